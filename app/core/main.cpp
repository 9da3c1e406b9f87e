// TarvikApp: the tool dealer's CAM workbench.
#include "startup.h"

int main(int argc, char** argv) { return tarvik::app::runTarvikApp(argc, argv); }
