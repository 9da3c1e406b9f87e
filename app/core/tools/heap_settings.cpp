#include "core/tools/heap_settings.h"

#include <malloc.h>

#include <QtDebug>

namespace tarvik::app {

void keepLargeBlocksInHeap() {
  // Each setting only changes how fast memory is handed out; a refusal is logged.
  if (mallopt(M_MMAP_MAX, 0) != 1) qWarning("the heap keeps mapping large blocks of their own");
  if (mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap) != 1) qWarning("the heap gives freed memory back at once");
}

}  // namespace tarvik::app
