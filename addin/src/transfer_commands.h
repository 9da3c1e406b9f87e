#pragma once
// The application's commands that move tool assemblies and tools between the part open
// in the host, a tool library and the part-tools file. Each reads its values from the
// shared key (which it never creates), acts through the host and answers with an integer
// result; none shows a message. The dispatcher (ZorAppDlg::OnAppCommand) sends the
// outcome back to the application.
#include <cstdint>

namespace zor {

// Commands 1 and 11: hands the selection (`SelectionRecord`) to the part or takes it
// away. Results: 1, 2, 10 or 20 done (the code of what was handled), 0 an unknown
// selection kind, -1 shared key missing, -2 item not found, -3 the host refused, -4 the
// library update or deletion failed.
std::int32_t transferSelection(bool remove);

// Command 2: an empty library at `NewLibFile`. 1 created, 0 not created, -1 shared key
// missing.
std::int32_t createLibraryFromRegistry();

// Command 3: adds the items of the list file `TempFile` from the library `LibraryFile`
// to machine groups of the part. The number added; -1 the shared key, the list file or
// the library did not open, -2 / -3 the library's assembly / mill tool list was not read.
// The list file is deleted after a complete pass.
std::int32_t importTempFileToPart();

// Command 4: copies the part assemblies named in the list file `TempFile` (with new ids)
// into the library `LibraryFile`. The number copied, or -1 as for the import;
// `notWritten` (when given) gets the number of items found in the part that the library
// did not take (locked or read-only). The list file is deleted after a complete pass.
std::int32_t exportTempFileToLibrary(std::int32_t* notWritten = nullptr);

}  // namespace zor
