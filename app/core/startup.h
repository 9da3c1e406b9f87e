#pragma once
// The main block of TarvikApp: start mode and access check, the per-user lock, the wait
// cursors, the data module, the main window and the message loop.

namespace tarvik::app {

// Runs the application; the exit code of the process. 0 in every case the block ends by
// itself (a refused access entry and a handed-over second start included).
int runTarvikApp(int argc, char** argv);

}  // namespace tarvik::app
