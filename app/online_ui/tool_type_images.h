#pragma once
// The pictures of the tool-type dialog: the 27 tool-type images (48 x 37, SVG files shared
// with the tool grids, core/pictures/tool_pictures.h) and the frames of the download
// animation, drawn by the program.
#include <QPixmap>

#include "core/pictures/tool_pictures.h"

namespace tarvik::app {

inline constexpr int kDownloadFrameCount = 12;

// Frame `frame` (0 .. kDownloadFrameCount-1) of the download animation, size x size.
QPixmap downloadFrame(int frame, int size);

}  // namespace tarvik::app
