#pragma once
// The pictures of the tool-type dialog, drawn by the program: the 27 tool-type images
// (48 x 37, one per kind of tool, indices as the gallery names them) and the frames of
// the download animation.
#include <QPixmap>

namespace tarvik::app {

inline constexpr int kToolTypeImageCount = 27;
inline constexpr int kDownloadFrameCount = 12;

// Image `index` (0 .. 26); a null pixmap for other indices.
QPixmap toolTypeImage(int index);
// Frame `frame` (0 .. kDownloadFrameCount-1) of the download animation, size x size.
QPixmap downloadFrame(int frame, int size);

}  // namespace tarvik::app
