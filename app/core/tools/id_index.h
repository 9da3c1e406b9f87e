#pragma once
// Rows found by a host id (the 16 bytes of a GUID): open addressing in one array, the id
// kept in its slot, so that a lookup touches one place in memory. A node-based map chases
// two or three pointers per lookup, which at 100,000 ids miss the processor's caches every
// time, and allocates (and later frees) one node per id.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvik::app {

using HostIdBytes = std::array<unsigned char, 16>;

class IdIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Slot {
    HostIdBytes id{};
    std::uint32_t first = kNone;  // kNone: the slot is free
    std::uint32_t last = kNone;
  };

  // Room for `ids` ids; empties the index.
  void reserve(std::size_t ids) {
    std::size_t capacity = 16;
    while (capacity < ids * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }
  void clear() {
    slots_.clear();
    mask_ = 0;
  }
  // The slot of `id` (reserve first), free (first == kNone) when the id is new.
  Slot& slot(const HostIdBytes& id) {
    for (std::size_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.first == kNone || s.id == id) return s;
    }
  }
  // The value first given to `id`; kNone when there is none.
  std::uint32_t find(const HostIdBytes& id) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.first == kNone) return kNone;
      if (s.id == id) return s.first;
    }
  }

 private:
  static std::size_t hash(const HostIdBytes& id) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.data(), 8);
    std::memcpy(&b, id.data() + 8, 8);
    return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace tarvik::app
