/*
 * Draws the tool-type and used-mark pictures through pictures.h, checking index and size against
 * kToolTypeImageCount before any path lookup; the one-argument form draws at kToolTypeImageSize,
 * 48 x 37.
 */
#include "core/pictures/tool_pictures.h"

#include "core/pictures/pictures.h"

namespace tarvik::app {

QPixmap toolTypeImage(int index) { return toolTypeImage(index, kToolTypeImageSize); }

QPixmap toolTypeImage(int index, QSize size) {
  if (index < 0 || index >= kToolTypeImageCount || size.isEmpty()) return {};
  return renderPicture(toolTypeFile(index), size);
}

QPixmap smallToolTypeImage(int index, QSize size) {
  if (index < 0 || index >= kToolTypeImageCount || size.isEmpty()) return {};
  return renderPicture(smallToolTypeFile(index), size);
}

QPixmap usedMarkPicture(QSize size) { return picture(NamedPicture::UsedMark, size); }

}  // namespace tarvik::app
