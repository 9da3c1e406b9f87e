#pragma once
// Item list files: the application lists the rows a drop carries; the add-in reads the
// list, acts on it and deletes it after a complete pass. Plain text in the system code
// page (UTF-8 here); every line, the last included, ends with CR LF. One pair of lines
// per item: the kind ("ASM" an assembly, "TOOL" a tool without assembly), then its id.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::protocol {

inline constexpr std::string_view kItemKindAssembly = "ASM";
inline constexpr std::string_view kItemKindTool = "TOOL";
// File names in the work folder.
inline constexpr std::string_view kToPartListFile = "ToPartList.DAT";        // CMD_IMPORT_TO_PART
inline constexpr std::string_view kAddToLibraryFile = "AddToLibrary.DAT";   // CMD_EXPORT_TO_LIBRARY

enum class ItemKind { Assembly, Tool };

struct ListItem {
  ItemKind kind = ItemKind::Tool;
  std::string id;
  friend bool operator==(const ListItem&, const ListItem&) = default;
};

// A selected grid row as the application sees it.
struct ItemRow {
  std::string toolId;
  std::string asmId;  // empty when the row has no assembly
};

// "ASM" with the assembly id when the row has one, else "TOOL" with the tool id; rows
// without a tool id are skipped. Order kept.
std::vector<ListItem> itemsFromRows(std::span<const ItemRow> rows);

// The file's text for these items.
std::string formatItemList(std::span<const ListItem> items);
// How the add-in reads the text: line by line, CR LF (or a lone LF) ends a line, the kind
// compared exactly with "ASM" (anything else is a tool); reading stops at the first kind
// line that cannot be read. A kind line without its id line gives an empty id.
std::vector<ListItem> parseItemList(std::string_view text);

enum class ItemListWrite { Written, NothingToWrite, Failed };
// Writes the list, replacing an existing file as a whole (platform::replaceFile: written
// beside it, every byte checked, then put in its place; a write that comes up short
// leaves the old file as it was). Writes nothing when `items` is empty. On failure
// `error` (if given) says why.
ItemListWrite writeItemListFile(const std::filesystem::path& file, std::span<const ListItem> items,
                                std::string* error = nullptr);
// The largest item list read: far above a drop of every row of a large library.
inline constexpr std::uintmax_t kMaxItemListBytes = 16u * 1024u * 1024u;
// nullopt when the file cannot be opened or read, or does not look like an item list: not
// a regular file (a directory, a device, a FIFO), larger than kMaxItemListBytes, holding
// a NUL byte (a binary file such as a tool library), or naming no item: no id line holds
// a braced GUID (an empty file, a plain text).
std::optional<std::vector<ListItem>> readItemListFile(const std::filesystem::path& file);

}  // namespace tarvik::protocol
