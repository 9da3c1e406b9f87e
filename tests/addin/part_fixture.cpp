/*
 * Turns a PartSpec into a part open in the host. It starts a new part, adds the machine groups,
 * then builds an end mill, holder and assembly for each AssemblySpec and adds it to its group, or
 * to the part when the group is 0. Used assemblies get an operation, and finally the part is
 * saved. Any failure returns at once with an empty list and the reason, leaving what was built so
 * far in the open part.
 */
#include "part_fixture.h"

namespace zor_test {

std::vector<std::string> buildPart(const PartSpec& part, const std::string& file, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::vector<std::string>{};
  };
  mcsdk::newPart();
  // Groups are added before any assembly so that assemblies can be placed in them.
  for (const auto& g : part.groups)
    if (!mcsdk::addMachineGroup(g.number, g.name, g.parent)) return fail("group " + g.name);

  std::vector<std::string> ids;
  for (const auto& a : part.assemblies) {
    auto tool = std::make_shared<TlToolEndmill>();
    tool->SetToolNumber(a.toolNumber);
    tool->SetName("Endmill T" + std::to_string(a.toolNumber));
    tool->SetOverallDiameter(10);
    auto holder = std::make_shared<TlHolder>();
    holder->SetName("Holder T" + std::to_string(a.toolNumber));
    auto assembly = std::make_shared<TlAssembly>();
    assembly->SetName("Assembly T" + std::to_string(a.toolNumber));
    assembly->SetMainTool(tool);
    assembly->SetMainHolder(holder);
    bool cancelled = false;
    // The host may set `cancelled`, but only the returned flag decides success.
    const bool added = a.group != 0 ? GetToolSystem().AddAssemblyToMachineGroup(assembly, a.group, cancelled)
                                    : GetToolSystem().AddAssembly(assembly);
    if (!added) return fail("assembly T" + std::to_string(a.toolNumber));
    // The operation takes the slot the assembly has after being added, and the assembly's group.
    if (a.used) mcsdk::addOperation(assembly->GetSlot(), "op T" + std::to_string(a.toolNumber), a.group);
    ids.push_back(assembly->GetID().ToString());
  }
  if (!mcsdk::savePart(file)) return fail("saving the part as " + file);
  // After the save: the open part has the empty entry, whatever the file keeps of it.
  if (part.emptyOperationEntry) mcsdk::removeOperation(mcsdk::addOperation(999, "removed"));
  return ids;
}

}  // namespace zor_test
