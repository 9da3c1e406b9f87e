#pragma once
// Pictures of tools, shared by the windows that show tools: the 27 tool-type images
// (48 x 37, one per kind of tool, indices as the tool-type gallery names them) and the mark
// of a tool that an operation uses. Both are SVG files of the picture set (pictures.h).
#include <QPixmap>
#include <QSize>

namespace tarvik::app {

inline constexpr int kToolTypeImageCount = 27;
inline constexpr QSize kToolTypeImageSize{48, 37};

// Image `index` (0 .. 26) in its own size; a null pixmap for other indices and for a
// missing or damaged file.
QPixmap toolTypeImage(int index);
// Image `index` drawn to fit `size` (proportions kept, centred); null for other indices
// or an empty size.
QPixmap toolTypeImage(int index, QSize size);
// Picture `index` of the tool grids' type column (pictures.h, smallToolTypeFile) drawn to
// fit `size`; null for other indices or an empty size.
QPixmap smallToolTypeImage(int index, QSize size);
// The used mark (a tick) in a picture of `size`; null for an empty size.
QPixmap usedMarkPicture(QSize size);

}  // namespace tarvik::app
