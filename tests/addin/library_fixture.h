#pragma once
// Tool libraries for the add-in's tests: sample libraries written with the host library,
// and what a library file holds, read back through the host.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/mcsdk.h"

namespace zor_test {

// A sample library of `tools` tools at `file` (see mcsdk::writeSampleLibrary: in every
// block of ten the second tool has no assembly and the third carries two assemblies).
bool writeLibrary(const std::filesystem::path& file, int tools, std::uint64_t seed = 1);

// The library's lists in the host's order; empty when the file does not open.
std::vector<std::shared_ptr<TlAssembly>> libraryAssemblies(const std::filesystem::path& file);
std::vector<std::shared_ptr<TlToolMill>> libraryMillTools(const std::filesystem::path& file);

// The ids of a list, as texts, in order.
template <typename List>
std::vector<std::string> idsOf(const List& list) {
  std::vector<std::string> ids;
  for (const auto& item : list) ids.push_back(item ? item->GetID().ToString() : "");
  return ids;
}

// The tool (mill tool) of the sample library that is the main tool of two assemblies,
// and the tool that has no assembly: the third and the second tool of the first block.
struct SampleLibraryIds {
  std::string sharedTool;      // main tool of two assemblies
  std::string firstOfShared;   // the first of those assemblies in host order
  std::string secondOfShared;  // the second
  std::string singleTool;      // a tool without assembly
  std::string plainAssembly;   // an assembly of its own tool (the first one)
  std::string plainTool;       // that assembly's main tool
};
SampleLibraryIds sampleLibraryIds(const std::filesystem::path& file);

// Plain bytes of a file, to check that a file was left unchanged.
std::string fileBytes(const std::filesystem::path& file);

// A new end mill in an assembly with a holder; `group` its machine group (0: none).
std::shared_ptr<TlAssembly> newAssembly(const std::string& name, int group = 0, double diameter = 10);

}  // namespace zor_test
