/*
 * Keeps item names as slices of one UTF-8 string, each addressed by an offset and a size in
 * entries_, with an IdIndex that maps an id to its first entry. add only appends; names become
 * findable after index runs.
 */
#include "core/tools/assembly_item_names.h"

namespace tarvik::app {

void AssemblyItemNames::add(const HostIdBytes& id, const char* utf8, int size) {
  const auto n = static_cast<std::uint32_t>(size > 0 ? size : 0);
  entries_.push_back({id, static_cast<std::uint32_t>(text_.size()), n});
  if (n) text_.append(utf8, n);
}

void AssemblyItemNames::index() {
  // reserve empties the index, so each call rebuilds it from all entries, with at least twice as
  // many slots as entries.
  index_.reserve(entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    IdIndex::Slot& s = index_.slot(entries_[i].id);
    if (s.first != IdIndex::kNone) continue;  // the first item of an id keeps its name
    s.id = entries_[i].id;
    s.first = i;
  }
}

QString AssemblyItemNames::name(const HostIdBytes& id) const {
  const std::uint32_t i = index_.find(id);
  if (i == IdIndex::kNone) return {};
  const Entry& e = entries_[i];
  return QString::fromUtf8(text_.data() + e.offset, static_cast<qsizetype>(e.size));
}

void AssemblyItemNames::clear() {
  entries_.clear();
  text_.clear();
  index_.clear();
}

}  // namespace tarvik::app
