#pragma once
// Putting the tools that the tool factory builds from the tool-data record into the open
// part: the application's new tool (MSG_CREATE_TOOL), and the exports that callers inside
// the host use to build a single tool or a tool assembly and to look up a tool number.
//
// Everything runs on the host's user-interface thread, one call at a time (the factory's
// working copy and its open shared key are module-wide).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mcsdk/Operations.h"
#include "mcsdk/TlObjects.h"

namespace zor {

inline constexpr const char* kNoMachineGroupMessage = "MachineGroup:  is NULL !";
inline constexpr const char* kNoHolderMessage = "CreateHolder:  is NULL !";
inline constexpr const char* kHolderProfileCaption = "PelTooling: Problem with Holder Profile";
// The level a holder profile is drawn on: the tool number plus this.
inline constexpr int kHolderLevelBase = 100000;
// The mode of `createToolAssembly` that makes the new assembly take the place of the
// part's assembly with the same tool number in its operations.
inline constexpr std::int32_t kReplaceInOperationsMode = 12;

// The application's new tool: built from the record, added to the part and handed to the
// machine group `McMachGroup`; then its id is published as `NewToolGuid`, it is added to
// "PartTools.ToolDb" and the application comes to the front. 1 done, 0 no tool built, -1
// the part refused the tool, -2 the machine-group step was cancelled.
// `bringApplicationToFront` is called once the tool is published.
std::int32_t createToolForApplication(const std::function<void()>& bringApplicationToFront);

// The tool alone, in the part and its machine group `McMachGroup`, without publication:
// its slot; -1 no tool built; -3 the host did not take it.
std::int32_t createToolComponent();
// The tool with a holder "T<number>_Holder" (its profile from the level tool number +
// 100000) as the assembly "T<number>" in the active machine group: the assembly's slot; 0
// no tool built; -1 the assembly was not added. Mode 12 also binds the operations of the
// part's other assembly with that tool number to the new one and deletes the old one.
std::int32_t createToolAssembly(std::int32_t mode);
// The tool with an empty holder "<ArticleNo>_Holder" as the assembly
// "<ArticleNo>_Assembly" in the active machine group; results as `createToolAssembly`.
std::int32_t createMillToolAssembly();
// The slot of the part's first assembly with tool number `toolNumber`, else 0.
std::int32_t existsToolNo(std::int32_t toolNumber);

// The machine group of the working copy (`McMachGroup`; 1 when it was absent).
int GetTargetMachineGroup();
// An integer as decimal text.
std::string FormatLong(long value);
// A new assembly of `tool` and `holder` named `name` in the host's active machine group,
// added to the part; false (after a message when there is no active group) when it was
// not added.
bool BuildAssembly(const std::shared_ptr<TlTool>& tool, const std::shared_ptr<TlHolder>& holder,
                   const std::string& name, std::shared_ptr<TlAssembly>& out);
// Binds every operation that uses the slot of the part's other assembly with the working
// copy's tool number to `assembly`, then deletes that assembly. False (nothing changed)
// when there is no such assembly or the part has no operations.
bool ReplaceToolInOperations(const std::shared_ptr<TlAssembly>& assembly);
// The part's first assembly with tool number `toolNumber` whose id is not `assembly`'s.
std::shared_ptr<TlAssembly> FindOtherAssemblyByToolNumber(int toolNumber,
                                                          const std::shared_ptr<TlAssembly>& assembly);
// Makes the operation `record` (an entry of `list`) use `assembly`, sets its flags to 1
// and 0 and writes it back; false when the operation is not in the part or the host
// refused the binding.
bool RebindOperationTool(TpPartOpList& list, operation& record, const std::shared_ptr<TlAssembly>& assembly);

}  // namespace zor
