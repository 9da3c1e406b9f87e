// The host opens another part while another program holds "PartTools.ToolDb" locked,
// through the real main window and the real add-in in mchost: the add-in cannot write the
// new part's tools, so the window shows no row of the previous part, says why in German
// once, and refuses commands on the part until a publication succeeds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "main_window_host_fixture.h"
#include "windows/addin_channel.h"

namespace tarvik::app {
namespace {

using namespace hoststate;

class PartToolsFailure : public MainWindowWithHost {
 protected:
  void SetUp() override {
    MainWindowWithHost::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(test::run(binDir() / "mchost", {"sample-part", partB_.string(), "--tools", "6", "--seed", "3"}).exitCode, 0);
  }
  fs::path partB_ = root_.path() / "b.mcam";
};

TEST_F(PartToolsFailure, ALockedFileShowsNoRowOfTheOldPartAndCommandsWaitForAGoodPublication) {
  const fs::path partTools = work_ / "PartTools.ToolDb";
  const auto assembly = findRow(form_->DbTable(), [](const ToolRow& r) { return !r.text(ToolField::AsmID).isEmpty(); });
  ASSERT_TRUE(assembly);
  const QString locked =
      "Die Werkzeuge des Teils konnten nicht gelesen werden: die Datei ist von einem anderen Programm gesperrt !";
  ASSERT_NO_FATAL_FAILURE(lock(partTools, "EXCLUSIVE"));

  // The host opens part B; the add-in cannot write its tools.
  host("open " + partB_.string() + "\nsession\n");
  ASSERT_TRUE(serveEventsUntil([&] { return !boxes_.boxes.empty(); })) << host_->output();
  host("");  // every message of the add-in has been posted
  serveEventsUntil([&] { return !form_->addInChannel().busy(); });
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes_.boxes.size(), 1u) << "said once";
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  EXPECT_EQ(boxes_.boxes[0].caption, qpath(partTools));
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  EXPECT_EQ(form_->PartTable().rowCount(), 0) << "no row of part A";
  EXPECT_EQ(form_->GroupCount(), 0);

  // Handing a library item over is refused with the cause; the host's part stays as it is.
  boxes_.boxes.clear();
  const Items partB = listedItems(host("tools\n"));
  ASSERT_EQ(partB.size(), 6u);
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "Aktion abgebrochen !");
  EXPECT_EQ(boxes_.boxes[0].text, locked);
  EXPECT_EQ(listedItems(host("tools\n")), partB);

  // The lock goes; the next publication shows part B, and commands work again.
  unlock();
  boxes_.boxes.clear();
  host("session\n");
  ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 6; })) << host_->output();
  EXPECT_EQ(tableItems(form_->PartTable()), partB);
  EXPECT_EQ(fileItems(partTools), partB);
  ASSERT_NO_FATAL_FAILURE(editLibraryRow(*assembly));
  ASSERT_TRUE(serveEventsUntil([&] { return form_->PartTable().rowCount() == 7; })) << host_->output();
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace tarvik::app
