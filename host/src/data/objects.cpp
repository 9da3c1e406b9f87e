/*
 * Gives tool library objects their ids, their deep copies and their construction by class name.
 * Each object draws a new id when it is constructed. ResetIDs renews the id of an object and of
 * what it owns, going down through assemblies, tools, op params, coolant and holder components. A
 * clone starts as a copy made with the copy constructor; then CloneOwned, or the assembly's own
 * code, replaces each owned pointer with a clone, so the copy does not point at the original's
 * owned objects. createObjectOfClass turns a class name into a default-constructed object.
 */
#include <functional>
#include <map>

#include "mcsdk/TlObjects.h"

// Every newly constructed object starts with a fresh id from TlID::NewID.
TlObject::TlObject() : id_(TlID::NewID()) {}

void TlObject::ResetIDs() { id_ = TlID::NewID(); }

// --- operation parameters ---

TlOpParams::TlOpParams() : coolant_(std::make_shared<TlCoolant>()) {}

void TlOpParams::ResetIDs() {
  TlObject::ResetIDs();
  // The owned coolant gets a new id together with its owner.
  if (coolant_) coolant_->ResetIDs();
}

void TlOpParams::CloneOwned() {
  // After the copy, coolant_ points at the original's coolant; it is swapped for a clone so the
  // two objects no longer point at the same one.
  if (coolant_) coolant_ = coolant_->Clone();
}

// --- tools ---

TlToolMill::TlToolMill() : TlToolMill(TlOpParams::Kind::Milling) {}

// The kind picks which op params class the tool owns; the default constructor uses Milling.
TlToolMill::TlToolMill(TlOpParams::Kind kind) {
  switch (kind) {
    case TlOpParams::Kind::Milling: opParams_ = std::make_shared<TlMillingOpParams>(); break;
    case TlOpParams::Kind::Holemaking: opParams_ = std::make_shared<TlHolemakingOpParams>(); break;
    case TlOpParams::Kind::General: opParams_ = std::make_shared<TlOpParams>(); break;
  }
}

void TlToolMill::ResetIDs() {
  TlObject::ResetIDs();
  if (opParams_) opParams_->ResetIDs();
}

void TlToolMill::CloneOwned() {
  // Clone returns a TlObject pointer, which is cast back to op params.
  if (opParams_) opParams_ = std::static_pointer_cast<TlOpParams>(opParams_->Clone());
}

void TlHolder::ResetIDs() {
  TlObject::ResetIDs();
  // Holder components are values, not objects, so each one is given its new id directly.
  for (auto& c : components_) c.id = TlID::NewID();
}

void TlAssembly::ResetIDs() {
  TlObject::ResetIDs();
  if (mainTool_) mainTool_->ResetIDs();
  if (mainHolder_) mainHolder_->ResetIDs();
}

// --- clones: a copy of the object, then deep copies of what it owns ---

namespace {
template <class T>
std::shared_ptr<T> copyOf(const T& object) {
  return std::make_shared<T>(object);
}
}  // namespace

std::shared_ptr<TlObject> TlManufacturer::CloneObject() const { return copyOf(*this); }
std::shared_ptr<TlObject> TlCoolant::CloneObject() const { return copyOf(*this); }

// For each listed class, CloneObject copies the object as its own class and then calls CloneOwned
// on the copy, so inherited owned parts such as a tool's op params are cloned too.
#define MCSDK_CLONE_OWNING(Class)                        \
  std::shared_ptr<TlObject> Class::CloneObject() const { \
    auto copy = copyOf(*this);                           \
    copy->CloneOwned();                                  \
    return copy;                                         \
  }
MCSDK_CLONE_OWNING(TlOpParams)
MCSDK_CLONE_OWNING(TlMillingOpParams)
MCSDK_CLONE_OWNING(TlHolemakingOpParams)
MCSDK_CLONE_OWNING(TlToolMill)
MCSDK_CLONE_OWNING(TlToolDrill)
MCSDK_CLONE_OWNING(TlToolCenterDrill)
MCSDK_CLONE_OWNING(TlToolBoring)
MCSDK_CLONE_OWNING(TlToolCounterBore)
MCSDK_CLONE_OWNING(TlToolEndmill)
MCSDK_CLONE_OWNING(TlToolSlotMill)
MCSDK_CLONE_OWNING(TlToolReamer)
MCSDK_CLONE_OWNING(TlToolThreading)
MCSDK_CLONE_OWNING(TlToolFeedMill)
MCSDK_CLONE_OWNING(TlToolBarrelMill)
#undef MCSDK_CLONE_OWNING

std::shared_ptr<TlObject> TlHolder::CloneObject() const { return copyOf(*this); }

std::shared_ptr<TlObject> TlAssembly::CloneObject() const {
  auto copy = copyOf(*this);
  // The assembly clones its tool and holder here instead of through CloneOwned; a null tool or
  // holder stays null.
  if (mainTool_) copy->mainTool_ = std::static_pointer_cast<TlTool>(mainTool_->Clone());
  if (mainHolder_) copy->mainHolder_ = mainHolder_->Clone();
  return copy;
}

namespace mcsdk {

std::shared_ptr<TlObject> createObjectOfClass(const std::string& className) {
  using Maker = std::function<std::shared_ptr<TlObject>()>;
  // The table is built on the first call. A name must match exactly, and an unknown name gives
  // null.
  static const std::map<std::string, Maker, std::less<>> kMakers = {
      {"TlToolMill", [] { return std::make_shared<TlToolMill>(); }},
      {"TlToolDrill", [] { return std::make_shared<TlToolDrill>(); }},
      {"TlToolCenterDrill", [] { return std::make_shared<TlToolCenterDrill>(); }},
      {"TlToolBoring", [] { return std::make_shared<TlToolBoring>(); }},
      {"TlToolCounterBore", [] { return std::make_shared<TlToolCounterBore>(); }},
      {"TlToolEndmill", [] { return std::make_shared<TlToolEndmill>(); }},
      {"TlToolSlotMill", [] { return std::make_shared<TlToolSlotMill>(); }},
      {"TlToolReamer", [] { return std::make_shared<TlToolReamer>(); }},
      {"TlToolThreading", [] { return std::make_shared<TlToolThreading>(); }},
      {"TlToolFeedMill", [] { return std::make_shared<TlToolFeedMill>(); }},
      {"TlToolBarrelMill", [] { return std::make_shared<TlToolBarrelMill>(); }},
      {"TlHolder", [] { return std::make_shared<TlHolder>(); }},
      {"TlAssembly", [] { return std::make_shared<TlAssembly>(); }},
      {"TlOpParams", [] { return std::make_shared<TlOpParams>(); }},
      {"TlMillingOpParams", [] { return std::make_shared<TlMillingOpParams>(); }},
      {"TlHolemakingOpParams", [] { return std::make_shared<TlHolemakingOpParams>(); }},
      {"TlCoolant", [] { return std::make_shared<TlCoolant>(); }},
      {"TlManufacturer", [] { return std::make_shared<TlManufacturer>(); }},
  };
  auto it = kMakers.find(className);
  return it == kMakers.end() ? nullptr : it->second();
}

}  // namespace mcsdk
