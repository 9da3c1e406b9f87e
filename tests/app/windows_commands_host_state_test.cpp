// The tool table window's commands against the real add-in in mchost, step by step as a
// user gives them, and after every step the part in the host, "PartTools.ToolDb" and the
// library file (read with the application's fixed SELECT through sqlite3) hold exactly
// what the grids show (the fixture: commands_host_state.h). This program stands in for
// the application's main window (class "TZorMainForm"): it receives the add-in's results
// and reloads the grids as the main window does, so no TarvikApp is started.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "commands_host_state.h"
#include "tarvik/protocol/messages.h"
#include "windows/addin_channel.h"
#include "windows/addin_commands.h"
#include "windows/job_log.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

TEST_F(CommandsKeepTheHostState, TwoAssembliesOfOneToolStayTwoItems) {
  expectAgreement("after the session");
  // The sample library's third tool is carried by two assemblies, the second with a long
  // holder.
  const auto name = [](const ToolRow& r) { return r.text(ToolField::AsmName).toStdString(); };
  const auto longOne = findRow(form_->DbTable(), [&](const ToolRow& r) { return name(r).ends_with(" long"); });
  ASSERT_TRUE(longOne);
  const auto shortOne = findRow(form_->DbTable(), [&](const ToolRow& r) {
    return r.text(ToolField::TlTool_ID).toStdString() == longOne->first &&
           r.text(ToolField::AsmID).toStdString() != longOne->second;
  });
  ASSERT_TRUE(shortOne);

  // "Werkzeug editieren" on the long one hands the long one to the part.
  enterLibraryGrid();
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *longOne));
  form_->EditOrRemoveInHost(false);
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_EQ(results_.back(), proto::RESULT_LIBRARY_CHANGED);
  const std::string tools = host("tools\n");
  EXPECT_NE(tools.find(" long\""), std::string::npos) << tools;
  expectAgreement("the long assembly handed over");

  // Removing the long one from the library removes the long one; the short one stays.
  boxes_.answer = true;
  enterLibraryGrid();
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *longOne));
  form_->EditOrRemoveInHost(true);
  ASSERT_TRUE(waitForResults(3)) << host_->output();
  EXPECT_EQ(results_.back(), proto::RESULT_LIBRARY_CHANGED);
  const Items library = fileItems(library_).value_or(Items{});
  EXPECT_FALSE(library.count(*longOne));
  EXPECT_TRUE(library.count(*shortOne));
  expectAgreement("the long assembly removed from the library");
}

TEST_F(CommandsKeepTheHostState, ASingleToolOfThePartIsUpdatedAndRemovedForGood) {
  // A library tool without an assembly goes to the part as a single tool.
  const auto single = findRow(form_->DbTable(), [](const ToolRow& r) { return r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(single);
  enterLibraryGrid();
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *single));
  form_->EditOrRemoveInHost(false);
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_EQ(results_.back(), proto::RESULT_LIBRARY_TOOL_CHANGED);
  const auto inPart = findRow(form_->PartTable(), [](const ToolRow& r) { return r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(inPart);
  expectAgreement("a single tool handed over");

  // Command 12 after a job writes its cutting data; the part-tools file shows them.
  enterPartGrid();
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *inPart));
  ToolTable& part = form_->PartTable();
  ToolRow row = part.row(part.current());
  row.set(ToolField::FeedRate, 1234.0);
  part.setRow(part.current(), row);
  SelectionInfo info;
  ASSERT_TRUE(form_->WriteSelectionToRegistry(info, true));
  ASSERT_TRUE(form_->commands().SendUpdateData());
  ASSERT_TRUE(waitForChannel());
  // The add-in rewrites the part-tools file at the host's next loop turn, after its
  // answer; the host's next script line comes after that turn.
  host("");
  form_->LoadPartTools(false);
  const auto updated = findRow(form_->PartTable(), [&](const ToolRow& r) {
    return r.text(ToolField::TlTool_ID).toStdString() == inPart->first;
  });
  ASSERT_TRUE(updated);
  for (int i = 0; i < part.rowCount(); ++i) {
    if (part.row(i).text(ToolField::TlTool_ID).toStdString() == inPart->first) {
      EXPECT_EQ(part.row(i).toDouble(ToolField::FeedRate), 1234.0);
    }
  }
  expectAgreement("the single tool updated");

  // Removed (unused: the user confirms): the host lets it go, the row leaves the grid.
  boxes_.answer = true;
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *inPart));
  form_->EditOrRemoveInHost(true);
  ASSERT_TRUE(waitForChannel());
  EXPECT_FALSE(tableItems(form_->PartTable()).count(*inPart));
  expectAgreement("the single tool removed");

  // "Werkzeug editieren" on another part row reloads the part: the removed tool stays
  // away.
  const auto other = findRow(form_->PartTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(other);
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *other));
  const std::size_t before = results_.size();
  form_->EditOrRemoveInHost(false);
  ASSERT_TRUE(waitForResults(before + 1)) << host_->output();
  EXPECT_FALSE(tableItems(form_->PartTable()).count(*inPart));
  expectAgreement("another part row handed over");
}

TEST_F(CommandsKeepTheHostState, AToolThatOperationsUseGoesOnlyWhenTheHostSaysYes) {
  const auto used = findRow(form_->PartTable(), [](const ToolRow& r) { return r.toInt(ToolField::IsUsed) == 1; });
  ASSERT_TRUE(used);
  ASSERT_NE(usedGuids().value_or("").find(used->second), std::string::npos);
  enterPartGrid();

  // The host is brought to the front, then asks; no answer counts as "no": the tool and
  // its row stay.
  const std::string asked = host("answer default\n");
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *used));
  form_->EditOrRemoveInHost(true);
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_EQ(results_.back(), proto::FAIL_HOST_REFUSED);
  EXPECT_EQ(resultWords_.back(), 0xFFFF'FFFF'FFFF'FFFDu) << "the whole parameter carries -3, sign-extended";
  EXPECT_TRUE(boxes_.boxes.empty()) << "the application asks nothing for a used tool";
  EXPECT_TRUE(tableItems(form_->PartTable()).count(*used));
  const std::string refused = host_->output().substr(host_->output().find("echo: step 1"));
  const auto front = refused.find("window: front main");
  const auto question = refused.find("msgbox: The tool in slot");
  ASSERT_NE(front, std::string::npos) << refused;
  ASSERT_NE(question, std::string::npos) << refused;
  EXPECT_LT(front, question) << "the host comes to the front before it asks";
  expectAgreement("the deletion refused");

  // "Yes": the tool goes, its operations are left without a tool, nothing calls a new
  // tool in that slot used.
  host("answer yes\n");
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *used));
  form_->EditOrRemoveInHost(true);
  ASSERT_TRUE(waitForChannel());
  EXPECT_FALSE(tableItems(form_->PartTable()).count(*used));
  EXPECT_NE(host("ops\n").find("slot=none"), std::string::npos);
  EXPECT_EQ(usedGuids().value_or("").find(used->second), std::string::npos);
  expectAgreement("the used tool deleted");

  // A library assembly dropped on the part takes a free slot, not the operations.
  const auto assembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(assembly);
  enterLibraryGrid();
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *assembly));
  const std::size_t before = results_.size();
  const Items partBefore = tableItems(form_->PartTable());
  ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Part));
  ASSERT_TRUE(waitForResults(before + 1)) << host_->output();
  int added = 0;
  for (int i = 0; i < form_->PartTable().rowCount(); ++i) {
    const ToolRow& row = form_->PartTable().row(i);
    if (partBefore.count({row.text(ToolField::TlTool_ID).toStdString(), row.text(ToolField::AsmID).toStdString()})) continue;
    ++added;
    EXPECT_EQ(row.toInt(ToolField::IsUsed), 2) << "the new tool is not used";
  }
  EXPECT_EQ(added, 1);
  EXPECT_NE(host("ops\n").find("slot=none"), std::string::npos) << "the operations still have no tool";
  expectAgreement("a library assembly dropped on the part");
}

TEST_F(CommandsKeepTheHostState, TwoDropsWhileTheHostIsBusy) {
  const auto first = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  const auto second = findRow(form_->DbTable(), [](const ToolRow& r) { return r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(first && second);
  const std::size_t partRows = static_cast<std::size_t>(form_->PartTable().rowCount());
  enterLibraryGrid();
  const fs::path list = work_ / "ToPartList.DAT";

  // The host is busy (stopped): the first drop waits for it with the wait cursor, the
  // second is refused with a message and touches neither the list nor the key.
  ASSERT_EQ(::kill(host_->pid(), SIGSTOP), 0);
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *first));
  ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Part));
  EXPECT_TRUE(form_->addInChannel().busy());
  const std::string firstList = apptest::readFileBytes(list);
  ASSERT_TRUE(selectItem(form_->DbTools(), form_->DbTable(), *second));
  EXPECT_FALSE(form_->commands().DropOnGrid(GridSide::Part));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, "MasterCam ist noch beschäftigt !");
  EXPECT_EQ(apptest::readFileBytes(list), firstList);

  // The host goes on: the first drop is carried out, whole.
  ASSERT_EQ(::kill(host_->pid(), SIGCONT), 0);
  ASSERT_TRUE(waitForResults(2)) << host_->output();
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(static_cast<std::size_t>(form_->PartTable().rowCount()), partRows + 1);
  expectAgreement("the first drop");

  // Now the second drop goes through.
  ASSERT_TRUE(form_->commands().DropOnGrid(GridSide::Part));
  ASSERT_TRUE(waitForResults(3)) << host_->output();
  EXPECT_EQ(static_cast<std::size_t>(form_->PartTable().rowCount()), partRows + 2);
  expectAgreement("the second drop");
}

}  // namespace
}  // namespace tarvik::app
