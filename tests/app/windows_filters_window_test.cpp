// The side panel's filters through the tool table window (offscreen) over real sample
// libraries: both grids follow the tool-type gallery, the range boxes, the check box and
// the reset button, and keep the filter across reloads.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "app_test_support.h"
#include "core/app_globals.h"
#include "core/data_module.h"
#include "core/ui_kinds.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/job_log.h"
#include "windows/tool_filter_panel.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using RowPredicate = std::function<bool(const ToolRow&)>;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

class FilterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    fs::create_directories(root_.path() / "app");
    fs::create_directories(root_.path() / "shared/mill/Tools");
    fs::create_directories(root_.path() / "work");
    // Every tool group once, some tools in two assemblies.
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "shared/mill/Tools/mill_mm.tooldb", 28));
    ASSERT_TRUE(apptest::writeSampleLibrary(root_.path() / "work/PartTools.ToolDb", 12));
    protocol::PartRecord r;
    r.camFileName = "/parts/a.mcam";
    r.groups = std::vector<protocol::MachineGroupEntry>{{1, "Machine Group-1"}};
    r.usedTools = ";";
    r.usedGuids = ";";
    r.usedGrps = ";";
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writePartRecord(*key, r), platform::RegStatus::Ok);

    form_ = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_);
    form_->resize(1200, 800);
    form_->setRibbonGallery(&gallery_);
    form_->OpenToolLibrary({}, true);
    ASSERT_TRUE(boxes_.boxes.empty());
    ASSERT_GT(form_->DbTable().rowCount(), 28);
    ASSERT_GT(form_->PartTable().rowCount(), 12);
  }
  void TearDown() override { form_.reset(); }

  static int count(ToolTable& table, const RowPredicate& passes) {
    int n = 0;
    for (int i = 0; i < table.rowCount(); ++i) n += table.inRange(i) && passes(table.row(i)) ? 1 : 0;
    return n;
  }
  // Both grids show exactly the rows that pass.
  void expectShown(const RowPredicate& passes) {
    EXPECT_EQ(form_->DbTools().model()->rowCount(), count(form_->DbTable(), passes));
    EXPECT_EQ(form_->PrgTools().model()->rowCount(), count(form_->PartTable(), passes));
    EXPECT_FALSE(form_->Updating());
  }
  QLineEdit* box(const char* name) const { return form_->findChild<QLineEdit*>(QString::fromUtf8(name)); }
  void validate(const char* name, const QString& text) {
    QLineEdit* b = box(name);
    ASSERT_TRUE(b) << name;
    b->setText(text);
    emit b->editingFinished();
  }
  QListWidgetItem* typeItem(int code) const {
    for (int i = 0; i < form_->ToolGroup()->count(); ++i)
      if (form_->ToolGroup()->item(i)->data(Qt::UserRole).toInt() == code) return form_->ToolGroup()->item(i);
    return nullptr;
  }

  struct QtApp {
    QtApp() { apptest::ensureQtApp(); }
  } app_;  // before the gallery
  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  std::unique_ptr<TMCDataModule> dm_;
  ui::RibbonGallery gallery_;
  std::unique_ptr<TMcSqlForm> form_;
};

TEST_F(FilterWindow, BothGridsFollowTheSidePanelAcrossReloads) {
  const auto all = [](const ToolRow&) { return true; };
  expectShown(all);
  EXPECT_FALSE(form_->FilterOk()->isChecked());
  const int libraryRows = form_->DbTable().rowCount();

  // A tool type: the type of the library's first row, checked in the gallery.
  const ToolRow first = form_->DbTable().row(0);
  const int code = first.toInt(ToolField::MCToolType);
  const double diameter = first.toDouble(ToolField::OverallDiameter);
  QListWidgetItem* item = typeItem(code);
  ASSERT_TRUE(item) << code;
  item->setCheckState(Qt::Checked);
  const auto ofType = [code](const ToolRow& r) { return !r.isNull(ToolField::MCToolType) && r.toInt(ToolField::MCToolType) == code; };
  expectShown(ofType);
  EXPECT_TRUE(form_->FilterOk()->isChecked());
  EXPECT_LT(form_->DbTools().model()->rowCount(), libraryRows);

  // A diameter range on top: up to the first row's diameter, typed with a point.
  validate("FindDiam", QStringLiteral("-%1").arg(diameter, 0, 'f', 3));
  const auto typeAndDiameter = [&](const ToolRow& r) {
    return ofType(r) && r.toDouble(ToolField::OverallDiameter) <= diameter;
  };
  expectShown(typeAndDiameter);
  ASSERT_GT(form_->DbTools().model()->rowCount(), 0);
  // The library table's current row is one the grid shows.
  ASSERT_GE(form_->DbTable().current(), 0);
  EXPECT_TRUE(typeAndDiameter(form_->DbTable().row(form_->DbTable().current())));

  // Reloads keep the filter; the tool count still counts all rows.
  form_->ReloadLibrary();
  form_->LoadPartTools(false);
  expectShown(typeAndDiameter);
  form_->OpenToolLibrary({}, true);
  expectShown(typeAndDiameter);
  EXPECT_EQ(globals_.StatusPanel.text(), QStringLiteral("%1 Werkzeuge").arg(libraryRows));
  EXPECT_TRUE(form_->FilterOk()->isChecked());
  EXPECT_EQ(box("FindDiam")->text(), QStringLiteral("-%1").arg(diameter, 0, 'f', 3));

  // The check box: off shows all rows and keeps the criteria, on filters again.
  form_->FilterOk()->setChecked(false);
  expectShown(all);
  EXPECT_EQ(item->checkState(), Qt::Checked);
  form_->FilterOk()->setChecked(true);
  expectShown(typeAndDiameter);

  // Tools without a corner radius pass the radius filter "0"; a bad text reads 0 as well.
  validate("FindDiam", QString());
  validate("FindCut_R", QStringLiteral("abc"));
  const auto typeNoRadius = [&](const ToolRow& r) { return ofType(r) && r.toDouble(ToolField::CornerRadius) == 0; };
  expectShown(typeNoRadius);

  // A cutting depth range from the first row's depth upwards, all types.
  item->setCheckState(Qt::Unchecked);
  validate("FindCut_R", QString());
  const double depth = first.toDouble(ToolField::CuttingDepth);
  validate("FindCutLen", QStringLiteral("%1-").arg(depth, 0, 'f', 1));
  expectShown([&](const ToolRow& r) { return r.toDouble(ToolField::CuttingDepth) >= depth - kRangeTolerance; });
  EXPECT_EQ(form_->filters().Filter().Types, " ");

  // Reset: everything shown, the panel cleared.
  form_->findChild<QToolButton*>(QStringLiteral("ResetFilterBtn"))->click();
  expectShown(all);
  EXPECT_FALSE(form_->FilterOk()->isChecked());
  EXPECT_TRUE(box("FindCutLen")->text().isEmpty());
  EXPECT_FALSE(form_->filters().filtered());
  for (int i = 0; i < form_->ToolGroup()->count(); ++i) EXPECT_EQ(form_->ToolGroup()->item(i)->checkState(), Qt::Unchecked);
}

TEST_F(FilterWindow, TheCurrentRowIsAlwaysOneTheGridShows) {
  ToolTable& library = form_->DbTable();
  const int code = library.row(0).toInt(ToolField::MCToolType);
  const auto ofType = [&](int row) { return library.row(row).toInt(ToolField::MCToolType) == code; };
  int other = -1;
  for (int i = library.rowCount() - 1; i >= 0 && other < 0; --i)
    if (!ofType(i)) other = i;
  ASSERT_GE(other, 0);
  library.setCurrent(other);
  ASSERT_EQ(form_->DbTools().currentIndex().row(), other);

  // Filtering hides the current row: the first shown row becomes current, in the grid too.
  typeItem(code)->setCheckState(Qt::Checked);
  ASSERT_GE(library.current(), 0);
  EXPECT_TRUE(ofType(library.current()));
  EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);

  // A reload that lands on a hidden row.
  library.setCurrent(other);
  EXPECT_TRUE(ofType(library.current()));
  form_->ReloadLibrary();
  ASSERT_GE(library.current(), 0);
  EXPECT_TRUE(ofType(library.current()));

  // A filter that shows nothing leaves no current row, so nothing hidden is acted on.
  validate("FindDiam", QStringLiteral("-0.5"));
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 0);
  EXPECT_EQ(library.current(), -1);
  EXPECT_EQ(form_->PartTable().current(), -1);
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->PartTable().current(), -1);

  // Filtering off again: the first row is current.
  form_->FilterOk()->setChecked(false);
  EXPECT_EQ(library.current(), 0);
  EXPECT_EQ(form_->PartTable().current(), 0);
  EXPECT_EQ(form_->DbTools().currentIndex().row(), 0);
}

}  // namespace
}  // namespace tarvik::app
