#pragma once
// Building blocks of the sample data (libraries, parts, the installed catalogue).
#include <memory>
#include <random>
#include <vector>

#include "mcsdk/TlObjects.h"

namespace mcsdk::detail {

// Ids from `rng` for the object and everything it owns.
void giveIds(TlObject& object, std::mt19937_64& rng);
// The catalogue's manufacturers with ids from `rng`.
std::vector<std::shared_ptr<TlManufacturer>> sampleManufacturers(std::mt19937_64& rng);
// A tool of tool group `group` with tool number `number`.
std::shared_ptr<TlToolMill> sampleTool(int group, int number, std::mt19937_64& rng,
                                       const std::vector<std::shared_ptr<TlManufacturer>>& makers);
// An assembly of `tool` with a holder of one component.
std::shared_ptr<TlAssembly> sampleAssembly(const std::shared_ptr<TlToolMill>& tool, bool longHolder);

}  // namespace mcsdk::detail
