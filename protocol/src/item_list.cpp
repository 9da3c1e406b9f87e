#include "tarvik/protocol/item_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "tarvik/platform/file_replace.h"
#include "tarvik/protocol/host_id.h"

namespace tarvik::protocol {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Next line of `text` from `pos`, without its line end; false at the end of the text.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  const std::size_t lf = text.find('\n', pos);
  const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
  line = text.substr(pos, end - pos);
  if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = lf == std::string_view::npos ? text.size() : lf + 1;
  return true;
}

}  // namespace

std::vector<ListItem> itemsFromRows(std::span<const ItemRow> rows) {
  std::vector<ListItem> items;
  for (const ItemRow& row : rows) {
    if (row.toolId.empty()) continue;
    if (!row.asmId.empty()) {
      items.push_back({ItemKind::Assembly, row.asmId});
    } else {
      items.push_back({ItemKind::Tool, row.toolId});
    }
  }
  return items;
}

std::string formatItemList(std::span<const ListItem> items) {
  std::string text;
  for (const ListItem& item : items) {
    text += item.kind == ItemKind::Assembly ? kItemKindAssembly : kItemKindTool;
    text += kLineEnd;
    text += item.id;
    text += kLineEnd;
  }
  return text;
}

std::vector<ListItem> parseItemList(std::string_view text) {
  std::vector<ListItem> items;
  std::size_t pos = 0;
  std::string_view kind;
  while (nextLine(text, pos, kind)) {
    std::string_view id;
    if (!nextLine(text, pos, id)) id = {};
    items.push_back({kind == kItemKindAssembly ? ItemKind::Assembly : ItemKind::Tool, std::string(id)});
  }
  return items;
}

ItemListWrite writeItemListFile(const std::filesystem::path& file, std::span<const ListItem> items,
                                std::string* error) {
  if (items.empty()) return ItemListWrite::NothingToWrite;
  // The add-in reads the list at once and every command writes it anew: it is not forced
  // to the disk, but every byte of it is checked before it takes the old list's place.
  platform::ReplaceOptions options;
  options.syncToDisk = false;
  std::string why;
  if (!platform::replaceFile(file.string(), formatItemList(items), &why, options)) {
    if (error) *error = "cannot replace " + file.string() + ": " + why;
    return ItemListWrite::Failed;
  }
  return ItemListWrite::Written;
}

std::optional<std::vector<ListItem>> readItemListFile(const std::filesystem::path& file) {
  // Opened without waiting (a FIFO or a device must not hold the host), then checked on
  // the open descriptor: only a regular file of sane size is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > kMaxItemListBytes)
    return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxItemListBytes) return std::nullopt;  // grew while read
  }
  // An item list is text: a NUL byte means some other file (an SQLite library has one in
  // its header).
  if (text.find('\0') != std::string::npos) return std::nullopt;
  // Any text parses into pairs of lines; an item list names at least one item by its id.
  std::vector<ListItem> items = parseItemList(text);
  if (std::none_of(items.begin(), items.end(), [](const ListItem& item) { return normalizeHostId(item.id).has_value(); }))
    return std::nullopt;
  return items;
}

}  // namespace tarvik::protocol
