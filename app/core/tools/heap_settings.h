#pragma once
// How the C library's heap serves a program that loads large tool libraries again and
// again.

namespace tarvik::app {

// Large blocks (a library's rows, the tables of a load) come from the heap instead of
// mappings of their own, and freed heap up to kKeptFreeHeap stays with the process, so
// that a reload, a refresh or the next library reuses the memory of the previous one.
// By default every block above 32 MB is a fresh mapping, given back when freed, and the
// heap is trimmed as soon as 128 KB lie free at its top: a load of 100,000 tools then
// faulted in 60,000 fresh pages every time (about 10 us each on the build machine, 0.7 s
// in all), one of 20,000 tools almost none. Call once, before the first allocation that
// matters.
void keepLargeBlocksInHeap();

inline constexpr int kKeptFreeHeap = 512 * 1024 * 1024;

}  // namespace tarvik::app
