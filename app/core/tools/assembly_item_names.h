#pragma once
// The names of a library's TlAssemblyItem rows by their ids, as one block of UTF-8 text
// and an index: a library of 100,000 tools has 200,000 items, and a map of one QString
// per item took a quarter of its load to build and a tenth to free again.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tools/id_index.h"

namespace tarvik::app {

class AssemblyItemNames {
 public:
  // Adds an item's name (UTF-8); of two items with one id, the first one's name stays.
  void add(const HostIdBytes& id, const char* utf8, int size);
  // Makes the names added so far findable.
  void index();
  // The name of the item `id`; empty when there is none.
  QString name(const HostIdBytes& id) const;
  std::size_t size() const { return entries_.size(); }
  void clear();

 private:
  struct Entry {
    HostIdBytes id;
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::vector<Entry> entries_;
  std::string text_;
  IdIndex index_;
};

}  // namespace tarvik::app
