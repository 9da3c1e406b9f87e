/*
 * These are thin helpers over the host's tool library. writeLibrary passes the work to
 * mcsdk::writeSampleLibrary, and each of the two readers opens the file in its own
 * ToolLibrarySystem that ends with the call, so every read sees the file as it is on disk at that
 * moment. sampleLibraryIds joins both lists to pick out ids from the sample's first block.
 * newAssembly builds an end mill, a holder and an assembly in memory.
 */
#include "library_fixture.h"

#include <fstream>
#include <iterator>

namespace zor_test {

bool writeLibrary(const std::filesystem::path& file, int tools, std::uint64_t seed) {
  return mcsdk::writeSampleLibrary(file.string(), tools, seed);
}

std::vector<std::shared_ptr<TlAssembly>> libraryAssemblies(const std::filesystem::path& file) {
  ToolLibrarySystem library;
  std::vector<std::shared_ptr<TlAssembly>> list;
  if (library.OpenLibrary(file.string(), false, true)) library.GetAllTlAssemblies(list, false);
  return list;
}

std::vector<std::shared_ptr<TlToolMill>> libraryMillTools(const std::filesystem::path& file) {
  ToolLibrarySystem library;
  std::vector<std::shared_ptr<TlToolMill>> list;
  if (library.OpenLibrary(file.string(), false, true)) library.GetAllTlToolMills(list);
  return list;
}

SampleLibraryIds sampleLibraryIds(const std::filesystem::path& file) {
  SampleLibraryIds ids;
  const auto assemblies = libraryAssemblies(file);
  const auto tools = libraryMillTools(file);
  // Tools in the order written: the first block's second tool has no assembly, its third
  // carries two assemblies.
  if (tools.size() >= 3) {
    ids.plainTool = tools[0]->GetID().ToString();
    ids.singleTool = tools[1]->GetID().ToString();
    ids.sharedTool = tools[2]->GetID().ToString();
  }
  for (const auto& a : assemblies) {
    const std::string tool = a->GetMainToolID().ToString();
    // Only the first assembly whose main tool is the plain tool is kept.
    if (tool == ids.plainTool && ids.plainAssembly.empty()) ids.plainAssembly = a->GetID().ToString();
    // The first match fills firstOfShared and any later one writes secondOfShared, so two
    // assemblies land in host order.
    if (tool == ids.sharedTool) (ids.firstOfShared.empty() ? ids.firstOfShared : ids.secondOfShared) = a->GetID().ToString();
  }
  return ids;
}

std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary mode keeps the bytes exactly as stored, with no newline translation, so comparisons
  // detect any change.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The group is set on both the tool and the assembly.
std::shared_ptr<TlAssembly> newAssembly(const std::string& name, int group, double diameter) {
  auto tool = std::make_shared<TlToolEndmill>();
  tool->SetName(name + " tool");
  tool->SetOverallDiameter(diameter);
  tool->SetMachineGroup(group);
  auto holder = std::make_shared<TlHolder>();
  holder->SetName(name + " holder");
  auto assembly = std::make_shared<TlAssembly>();
  assembly->SetName(name);
  assembly->SetMainTool(tool);
  assembly->SetMainHolder(holder);
  assembly->SetMachineGroup(group);
  return assembly;
}

}  // namespace zor_test
