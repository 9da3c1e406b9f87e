/*
 * Turns the fixed gallery table into per-item texts, records the user's chosen tool group code and
 * steps the download animation's frames. loadToolGroupTexts pairs table index i with text section
 * i + 1, and clickItem maps a gallery row to that row's code. DownloadAnimation::tick loops the
 * frames until downloadReady clears looping_, then halts on the last frame.
 */
#include "tool_groups.h"

#include "core/texts/text_table.h"

namespace tarvik::app {
namespace {

// Items 14 and 15 show pictures 14 and 13: the right-hand tap has the second picture.
constexpr std::array<ToolGroupItem, kToolGroupItemCount> kItems{{
    {"Schaftfräser", 10, 0},
    {"Kugelfräser", 11, 1},
    {"Radienfräser", 19, 2},
    {"Stirnfräser", 13, 3},
    {"Formfräser", 15, 4},
    {"Fasenfräser", 12, 5},
    {"Nutenfräser", 14, 6},
    {"Konikfräser", 17, 7},
    {"Schwalbenschwanz", 16, 8},
    {"Ballfräser", 18, 9},
    {"Bohrer", 3, 10},
    {"Reibahle", 6, 11},
    {"Bohrstange", 7, 12},
    {"Gewindebohrer Rechts", 4, 14},
    {"Gewindebohrer Links", 5, 13},
    {"Zentrierbohrer", 1, 15},
    {"Senkbohrer", 2, 16},
    {"Flachsenker", 8, 17},
    {"Fasensenker", 9, 18},
    {"Benutzerdef. Werkzeug", 0, 19},
    {"Gravierwerkzeug/Stichel", 21, 20},
    {"Holzspiralbohrer", 22, 21},
    {"Hochvorschubfräser", 23, 22},
    {"Gewindefräser", 24, 23},
    {"Tonnenform", 25, 24},
    {"Kegelform", 26, 25},
    {"Linsenform", 27, 26},
}};

}  // namespace

const std::array<ToolGroupItem, kToolGroupItemCount>& toolGroupItems() { return kItems; }

QString toolIconSection(int n) {
  // Zero-padded to two digits: n = 7 gives "TOOL_ICON_07".
  return QStringLiteral("TOOL_ICON_%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::vector<ToolGroupTexts> loadToolGroupTexts(TPelPrgText* text) {
  std::vector<ToolGroupTexts> texts;
  texts.reserve(kItems.size());
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    // The German caption is the starting value of both keys, which GetText keeps or replaces with
    // the table's text.
    ToolGroupTexts item{QString::fromUtf8(kItems[i].caption), QString::fromUtf8(kItems[i].caption)};
    if (text) {
      // Sections count from 1, so index 0 reads "TOOL_ICON_01".
      const QString section = toolIconSection(static_cast<int>(i) + 1);
      text->GetText(section, QStringLiteral("Caption"), item.caption);
      text->GetText(section, QStringLiteral("Hint"), item.hint);
    }
    texts.push_back(std::move(item));
  }
  return texts;
}

void ToolGroupChoice::clickItem(int itemIndex) {
  // A row outside the table keeps the earlier code and the OK state.
  if (itemIndex < 0 || itemIndex >= kToolGroupItemCount) return;
  selGroup_ = kItems[static_cast<std::size_t>(itemIndex)].code;
  okEnabled_ = true;
}

// The frame count is at least 1, so tick never wraps into an empty cycle.
DownloadAnimation::DownloadAnimation(int frameCount) : frameCount_(frameCount < 1 ? 1 : frameCount) {}

bool DownloadAnimation::tick() {
  if (!running_) return false;
  // With frameCount 3 the frames go 0, 1, 2; then tick wraps to 0 while looping, or stops on 2
  // once downloadReady has been called.
  if (frame_ + 1 < frameCount_) {
    ++frame_;
    return true;
  }
  if (!looping_) {
    running_ = false;
    return false;
  }
  frame_ = 0;
  return true;
}

}  // namespace tarvik::app
