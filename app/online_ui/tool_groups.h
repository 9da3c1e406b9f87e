#pragma once
// What the tool-type dialog offers and decides, without widgets: the 27 kinds of a new
// tool with their tool group codes and pictures, their texts from the text table, the
// user's choice and the download animation's frames. TMcGroupForm only draws these.
#include <QString>
#include <array>
#include <vector>

namespace tarvik::app {

class TPelPrgText;

// One kind of tool in the gallery, in gallery order.
struct ToolGroupItem {
  const char* caption;  // German caption; the hint is the same text
  int code;             // tool group code (ToolGroup of the tool-data record)
  int image;            // index of its picture in the tool-type images
};

inline constexpr int kToolGroupItemCount = 27;
const std::array<ToolGroupItem, kToolGroupItemCount>& toolGroupItems();

// Text-table section of the n-th item (n from 1): "TOOL_ICON_01" .. "TOOL_ICON_27".
QString toolIconSection(int n);

struct ToolGroupTexts {
  QString caption;
  QString hint;
};
// The items' caption and hint, in gallery order: each key ("Caption", "Hint") of the
// item's section as the text table holds it; a key the table lacks is stored there with
// the German text, which the item then shows. Without a text table: the German texts.
std::vector<ToolGroupTexts> loadToolGroupTexts(TPelPrgText* text);

// How the dialog was left: OK, Cancel, or its close box (no result).
enum class ToolTypeResult { None, Ok, Cancel };

// The user's choice: the code of the item clicked last (0 until one is clicked) and
// whether OK may be pressed.
class ToolGroupChoice {
 public:
  // itemIndex from 0 in gallery order; an index outside the gallery changes nothing.
  void clickItem(int itemIndex);
  int SelGroup() const { return selGroup_; }
  bool okEnabled() const { return okEnabled_; }

 private:
  int selGroup_ = 0;
  bool okEnabled_ = false;
};

// The looping download animation: frames 0 .. frameCount-1, over and over, until the
// download is ready; then it runs to the end of its current cycle and stops there.
class DownloadAnimation {
 public:
  explicit DownloadAnimation(int frameCount);
  int frame() const { return frame_; }
  bool running() const { return running_; }
  // Advances one frame; false once the animation has stopped.
  bool tick();
  void downloadReady() { looping_ = false; }

 private:
  int frameCount_;
  int frame_ = 0;
  bool looping_ = true;
  bool running_ = true;
};

// The left edge that centres a button on a window's outer width.
inline int centredLeft(int windowWidth, int buttonWidth) {
  return (windowWidth - buttonWidth) / 2;
}

}  // namespace tarvik::app
