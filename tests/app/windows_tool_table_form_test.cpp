// The tool table window over real sample libraries and published part sessions (offscreen):
// opening libraries, the part's tools, the machine-group gallery, which grids are shown,
// re-reading library rows, the shared column layout, the texts and the job log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app_test_support.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/data/data_module.h"
#include "core/texts/text_table.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tarvik/test/support.h"
#include "windows/alert_manager.h"
#include "windows/grid_layout.h"
#include "windows/job_log.h"
#include "windows/tool_grid_view.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using View = TMcSqlForm::View;

// Converts a filesystem path into the QString form that the form, the globals and the helpers
// take, using the path's narrow string.
QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Shell opener that appends each path it is asked to open to a list owned by the fixture and
// reports success without opening anything. The job-log test reads that list to see which file
// would have been shown.
class RecordingOpener : public ShellOpener {
 public:
  explicit RecordingOpener(QStringList& opened) : opened_(opened) {}
  bool open(const QString& path) override {
    opened_ << path;
    return true;
  }

 private:
  // Refers to the fixture's opened_ list, so the form that owns this recorder has to be gone
  // before that list is; TearDown resets the form first.
  QStringList& opened_;
};

// Each test gets a temporary root with app, shared and work folders, a sample default library, a
// sample part-tools file and the assembly ids read from it. It also gets a fresh form wired to a
// recording message-box sink and to the recording opener.
class ToolTableWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::ensureQtApp();
    // AppDir is set before the data module is built because DataModuleOptions takes it on the next
    // line. The trailing slash lets file names be appended to the folder directly.
    globals_.AppDir = qpath(root_.path() / "app") + "/";
    dm_ = std::make_unique<TMCDataModule>(globals_, boxes_, DataModuleOptions{globals_.AppDir});
    globals_.McSharedDir = qpath(root_.path() / "shared") + "/";
    globals_.UserDataDir = qpath(root_.path() / "work") + "/";
    fs::create_directories(root_.path() / "app");
    // The default library sits under shared/mill/Tools, so its whole parent chain is created, not
    // the shared folder alone.
    fs::create_directories(defaultLibrary().parent_path());
    fs::create_directories(root_.path() / "work");
    // An ASSERT in SetUp stops the test before its body runs when a sample file cannot be written.
    ASSERT_TRUE(apptest::writeSampleLibrary(defaultLibrary(), 3));  // 4 rows
    ASSERT_TRUE(apptest::writeSampleLibrary(partTools(), 6));       // 7 rows
    // The part file is read once here so that publish() can name real assembly ids. At least three
    // are required because publish() uses the first three by index.
    asmIds_ = assemblyIds(partTools());
    ASSERT_GE(asmIds_.size(), 3u);
    form_ = makeForm();
  }
  void TearDown() override { form_.reset(); }

  // Builds a parentless form sized 1200x800 and gives it a new gallery. gallery_ is replaced on
  // every call, so a test that builds a second form must reset the old one first, since the old
  // form still points at the old gallery.
  std::unique_ptr<TMcSqlForm> makeForm() {
    auto form = std::make_unique<TMcSqlForm>(globals_, *dm_, boxes_, nullptr, std::make_unique<RecordingOpener>(opened_));
    form->resize(1200, 800);
    gallery_ = std::make_unique<ui::RibbonGallery>();
    form->setRibbonGallery(gallery_.get());
    return form;
  }

  fs::path defaultLibrary() const { return root_.path() / "shared/mill/Tools/mill_mm.tooldb"; }
  fs::path partTools() const { return root_.path() / "work/PartTools.ToolDb"; }
  fs::path layoutFile() const { return root_.path() / "work/DbGrid.cfg"; }

  // Loads every row of a library file into a scratch table through an empty query. It returns the
  // non-empty assembly ids in row order, so the result can be shorter than the row count.
  static std::vector<QString> assemblyIds(const fs::path& file) {
    ToolLibrary scratch;
    ToolQuery q;
    ToolTable all;
    scratch.load(qpath(file), {}, {}, q, &all);
    std::vector<QString> ids;
    for (int i = 0; i < all.rowCount(); ++i)
      if (!all.row(i).text(ToolField::AsmID).isEmpty()) ids.push_back(all.row(i).text(ToolField::AsmID));
    return ids;
  }

  // A session of the part with these groups; the first two assemblies are in group 3,
  // the third in group 5.
  void publish(const std::vector<protocol::MachineGroupEntry>& groups, const std::string& camFile = "/parts/a.mcam") {
    // The record goes to the shared key that the form reads when it loads part tools. The tests
    // change the session only by publishing again.
    protocol::PartRecord r;
    r.camFileName = camFile;
    r.groups = groups;
    r.usedTools = ";";
    // Only the first assembly is listed as used; the opening test counts exactly one used mark
    // because of this.
    r.usedGuids = ";" + asmIds_[0].toStdString();
    r.usedGrps = ";" + asmIds_[0].toStdString() + "=3" + asmIds_[1].toStdString() + "=3" +
                 asmIds_[2].toStdString() + "=5";
    // An ASSERT inside a void helper returns from the helper only; gtest still records the failure
    // against the calling test.
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writePartRecord(*key, r), platform::RegStatus::Ok);
  }
  // Function-local static, so every test can pass the same groups 1, 3 and 5 to publish() by
  // reference. Group 3 holds two assemblies and group 5 holds one, which matches the tool counts
  // in the gallery hints.
  static const std::vector<protocol::MachineGroupEntry>& threeGroups() {
    static const std::vector<protocol::MachineGroupEntry> g{
        {1, "Machine Group-1"}, {3, "Machine Group-3"}, {5, "Machine Group-5"}};
    return g;
  }
  // Writes one text value on the application side of the shared key; the tests use it to set
  // NewToolGuid before a reload.
  static void writeKeyText(protocol::ValueName value, const std::string& text) {
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(protocol::writeText(*key, value, text, protocol::Side::Application), platform::RegStatus::Ok);
  }
  // Gallery captions in item order, where index 0 is the all-groups entry.
  QStringList galleryCaptions() const {
    QStringList captions;
    for (int i = 0; i < gallery_->count(); ++i) captions << gallery_->item(i)->text();
    return captions;
  }
  // The text of the part grid's current row in a column.
  static QString currentText(const QTableView& view, int field) {
    // With no current index the result is an empty string, not a failure.
    const QModelIndex current = view.currentIndex();
    if (!current.isValid()) return {};
    // The row and the model both come from the view, so the text is read the way the grid shows
    // it. The column is the field's fixed grid column.
    return view.model()->index(current.row(), gridColumnIndex(field)).data().toString();
  }
  static int column(int field) { return gridColumnIndex(field); }

  // Declared first so it is destroyed last, after every member that might hold files inside the
  // temporary root.
  test::TempRoot root_;
  AppGlobals globals_;
  apptest::RecordingMessageBoxes boxes_;
  // Held by pointer because its options need globals_.AppDir, which SetUp sets before constructing
  // it.
  std::unique_ptr<TMCDataModule> dm_;
  QStringList opened_;
  std::unique_ptr<ui::RibbonGallery> gallery_;
  // Declared after gallery_, so even without TearDown the form is destroyed before the gallery it
  // was given.
  std::unique_ptr<TMcSqlForm> form_;
  std::vector<QString> asmIds_;
};

TEST_F(ToolTableWindow, OpeningTheLibraryLoadsBothGridsAndFocusesThePartGrid) {
  // The session has to exist before the open, because opening with true also loads the part tools
  // and fills the gallery from the published groups.
  publish(threeGroups());
  int materialChecks = 0;
  QObject::connect(form_.get(), &TMcSqlForm::checkMaterialRequested, [&] { ++materialChecks; });
  std::vector<bool> deleteAllowed;
  // Every emission is recorded, so the test can check both how often the signal came and with
  // which value.
  QObject::connect(form_.get(), &TMcSqlForm::deleteAllowedChanged, [&](bool on) { deleteAllowed.push_back(on); });
  // Before anything is opened, the part grid already carries the active header style and the
  // library grid the other one.
  EXPECT_EQ(form_->headerStyle(View::Part), "Header1");
  EXPECT_EQ(form_->headerStyle(View::Library), "Header2");

  // An empty path opens the default library under the shared folder; true also loads the part
  // tools.
  form_->OpenToolLibrary({}, true);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(form_->LibraryFile(), qpath(defaultLibrary()));
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 4);
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 7);
  // The status panel shows the library's row count, and the tools panel shows its path.
  EXPECT_EQ(globals_.StatusPanel.text(), "4 Werkzeuge");
  EXPECT_EQ(globals_.ToolsPanel.text(), qpath(defaultLibrary()));
  EXPECT_EQ(form_->ActiveView(), View::Part);
  EXPECT_EQ(form_->OtherView(), View::Library);
  // A single emission, true, when the part grid became the active view.
  EXPECT_EQ(deleteAllowed, std::vector<bool>{true});
  EXPECT_EQ(form_->PrgTools().currentIndex().row(), 0);
  EXPECT_EQ(form_->PartTable().current(), 0);
  // The first gallery item is the all-groups entry, yet the selected group reads 1, the number of
  // the first published group. The gallery test shows the same pair for index 0.
  EXPECT_EQ(form_->SelectedMachineGroup(), 1);
  // The all-groups item comes first, then one caption per published group in published order.
  EXPECT_EQ(galleryCaptions(), QStringList({"alle", "Machine Group-1", "Machine Group-3", "Machine Group-5"}));
  EXPECT_FALSE(gallery_->isHidden());
  // The used mark of the part grid: the first assembly is used.
  const QAbstractItemModel* part = form_->PrgTools().model();
  int used = 0;
  // Counts rows whose used-mark cell carries image index 51 in ImageIndexRole.
  for (int r = 0; r < part->rowCount(); ++r)
    used += part->index(r, column(ToolField::IsUsed)).data(ImageIndexRole).toInt() == 51 ? 1 : 0;
  EXPECT_EQ(used, 1);

  // The part file is new: the material check is asked for once, after the load.
  EXPECT_EQ(materialChecks, 0);
  // The request is not sent during the load itself; it arrives only once pending events are
  // processed.
  QApplication::processEvents();
  EXPECT_EQ(materialChecks, 1);
  // A reload of the same session does not ask again, even after events are processed.
  form_->LoadPartTools(false);
  QApplication::processEvents();
  EXPECT_EQ(materialChecks, 1);

  // Entering the library grid makes it the active one.
  form_->DbToolGridEnter(form_->DbToolGrid());
  EXPECT_EQ(form_->ActiveView(), View::Library);
  EXPECT_EQ(form_->headerStyle(View::Library), "Header1");
  EXPECT_EQ(form_->headerStyle(View::Part), "Header2");
  // A second entry changes nothing: the vector still holds two values, so the signal is sent only
  // when the allowed state changes.
  form_->DbToolGridEnter(form_->DbToolGrid());
  EXPECT_EQ(deleteAllowed, (std::vector<bool>{true, false}));
}

TEST_F(ToolTableWindow, AGivenLibraryPath) {
  publish(threeGroups());
  // Opens the default library so that it is known before the cases begin changing it.
  form_->OpenToolLibrary({}, false);
  ASSERT_EQ(form_->LibraryFile(), qpath(defaultLibrary()));
  const fs::path other = root_.path() / "libs/other.tooldb";
  fs::create_directories(other.parent_path());
  ASSERT_TRUE(apptest::writeSampleLibrary(other, 1));  // 1 row
  const fs::path missing = root_.path() / "libs/new.tooldb";

  // The cases run in order and share the form's state. Each one expects the library left by the
  // case before, so an open that fails keeps other.tooldb from the first case.
  struct Case {
    const char* name;
    fs::path path;
    std::optional<bool> creator;  // nullopt: none set; else whether it creates the file
    bool loadPart;
    QString libraryAfter;
    int libraryRows;
    int errorBoxes;
    int creatorCalls;
    bool partLoaded;
  } cases[] = {
      {"an existing library", other, std::nullopt, true, qpath(other), 1, 0, 0, true},
      {"a missing file without creator", missing, std::nullopt, true, qpath(other), 1, 1, 0, true},
      {"a creation that fails", missing, false, true, qpath(other), 1, 0, 1, false},
      {"a creation that works", missing, true, false, qpath(missing), 4, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    int calls = 0;
    if (c.creator) {
      const bool creates = *c.creator;
      // The lambda counts through this iteration's calls variable. The creator is cleared after
      // the loop, before the form could call it with that variable gone.
      form_->setLibraryCreator([&, creates](const QString& path) {
        ++calls;
        EXPECT_EQ(path, qpath(missing));
        // A creation that works writes a sample with argument 3, which is why the last case
        // expects 4 library rows.
        return creates && apptest::writeSampleLibrary(path.toStdString(), 3);
      });
    } else {
      form_->setLibraryCreator({});
    }
    // Closing the part table before each open lets partLoaded show whether this open loaded it
    // again.
    form_->PartTable().close();
    form_->OpenToolLibrary(qpath(c.path), c.loadPart);
    EXPECT_EQ(form_->LibraryFile(), c.libraryAfter);
    EXPECT_EQ(form_->DbTable().rowCount(), c.libraryRows);
    EXPECT_EQ(static_cast<int>(boxes_.boxes.size()), c.errorBoxes);
    EXPECT_EQ(calls, c.creatorCalls);
    // A missing file without a creator still loads the part after its error box. A failed creation
    // loads nothing and shows no box.
    EXPECT_EQ(form_->PartTable().rowCount() == 7, c.partLoaded);
    if (c.errorBoxes) {
      // The error text names the file that could not be opened.
      EXPECT_NE(boxes_.boxes[0].text.indexOf("new.tooldb"), -1) << boxes_.boxes[0].text.toStdString();
    }
  }
  // A missing library is never created by opening it.
  fs::remove(missing);
  // The last case created the file, so it is removed and the creator cleared before checking that
  // an open alone leaves no file.
  form_->setLibraryCreator({});
  form_->OpenToolLibrary(qpath(missing), false);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ToolTableWindow, TheMachineGroupGalleryRestrictsThePartGrid) {
  publish(threeGroups());
  form_->OpenToolLibrary({}, true);
  ASSERT_EQ(gallery_->count(), 4);

  // The steps run in order on one form, and each step's expectations depend on the state the
  // earlier steps left.
  struct Step {
    const char* name;
    std::function<void()> act;
    int partRows;
    int selectedGroup;
    int selectedIndex;
    bool galleryShown;
    const char* hint;  // the gallery's hint after the step; nullptr: not checked
  } steps[] = {
      {"click group 3", [&] { form_->GroupGalleryItemClick(2); }, 2, 3, 2, true, "Machine Group-3: 2 Werkzeuge"},
      {"reload keeps group 3", [&] { form_->LoadPartTools(false); }, 2, 3, 2, true, "Machine Group-3: 2 Werkzeuge"},
      {"click group 5", [&] { form_->GroupGalleryItemClick(3); }, 1, 5, 3, true, "Machine Group-5: 1 Werkzeuge"},
      {"groups shrink below the index",
       [&] {
         // Index 3 is still selected when only two groups remain. The grid falls back to all 7
         // rows, but group 5 and index 3 are remembered.
         publish({{1, "Machine Group-1"}, {3, "Machine Group-3"}});
         form_->LoadPartTools(false);
       },
       7, 5, 3, true, nullptr},
      {"one group hides the gallery",
       [&] {
         // With a single group the gallery is hidden, and the remembered selection still survives.
         publish({{1, "Machine Group-1"}});
         form_->LoadPartTools(false);
       },
       7, 5, 3, false, nullptr},
      {"three groups again select the remembered item",
       [&] {
         // Index 3 is valid again, so the restriction to group 5 and its one tool comes back
         // without a click.
         publish(threeGroups());
         form_->LoadPartTools(false);
       },
       1, 5, 3, true, "Machine Group-5: 1 Werkzeuge"},
      {"all groups", [&] { form_->GroupGalleryItemClick(0); }, 7, 1, 0, true, "7 Werkzeuge"},
      {"click group 3 again", [&] { form_->GroupGalleryItemClick(2); }, 2, 3, 2, true, nullptr},
      {"opening the library", [&] { form_->OpenToolLibrary({}, false); }, 2, 1, 2, true, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    // The restriction shows both in the view's model and in the table's record count.
    EXPECT_EQ(form_->PrgTools().model()->rowCount(), s.partRows);
    EXPECT_EQ(form_->PartTable().recordCount(), s.partRows);
    EXPECT_EQ(form_->SelectedMachineGroup(), s.selectedGroup);
    EXPECT_EQ(form_->SelectedGroupIndex(), s.selectedIndex);
    EXPECT_EQ(!gallery_->isHidden(), s.galleryShown);
    if (s.hint) {
      EXPECT_EQ(gallery_->toolTip(), QString::fromUtf8(s.hint));
    }
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A machine group without tools leaves no row current; "alle" makes the first row current
// again, so that the row commands have a row to act on.
TEST_F(ToolTableWindow, AllGroupsAfterAnEmptyGroupMakeTheFirstRowCurrent) {
  // No assembly is published in group 9, so selecting it at gallery index 3 leaves the grid empty.
  publish({{1, "Machine Group-1"}, {3, "Machine Group-3"}, {9, "Empty"}});
  form_->OpenToolLibrary({}, true);
  ASSERT_EQ(gallery_->count(), 4);
  form_->GroupGalleryItemClick(3);
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 0);
  // A current row of -1 means no row is current.
  EXPECT_EQ(form_->PartTable().current(), -1);
  form_->GroupGalleryItemClick(0);
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 7);
  EXPECT_EQ(form_->PartTable().current(), 0);
  EXPECT_EQ(form_->PrgTools().currentIndex().row(), 0);
}

TEST_F(ToolTableWindow, GroupValuesAreCheckedAndMissingOnesEndTheList) {
  publish(threeGroups());
  {
    auto key = protocol::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    // The group count is far above the three groups written; only the groups actually present are
    // read, giving 3.
    ASSERT_EQ(protocol::writeInt32(*key, protocol::value::GrpCount, 1000000), platform::RegStatus::Ok);
  }
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->GroupCount(), 3);
  EXPECT_EQ(gallery_->count(), 4);
  {
    auto key = protocol::openSharedKeyForWrite();
    // A negative count yields no groups at all and hides the gallery, while the part rows still
    // load.
    ASSERT_EQ(protocol::writeInt32(*key, protocol::value::GrpCount, -4), platform::RegStatus::Ok);
  }
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->GroupCount(), 0);
  EXPECT_TRUE(gallery_->isHidden());
  EXPECT_EQ(form_->PartTable().rowCount(), 7);
}

TEST_F(ToolTableWindow, WithTheLibraryGridOnlyAPartSessionDoesNotFocusThePartGrid) {
  // Layout 2 shows only the library grid, layout 1 only the part grid, and layout 0 both.
  form_->SetGridLayout(2);
  EXPECT_TRUE(form_->PrgToolGrid()->isHidden());
  EXPECT_FALSE(form_->DbToolGrid()->isHidden());
  publish(threeGroups());
  form_->OpenToolLibrary({}, true);
  // The part grid is hidden, so the load focuses neither grid, even though its rows are loaded.
  EXPECT_EQ(form_->ActiveView(), View::None);
  EXPECT_EQ(form_->PartTable().rowCount(), 7);
  EXPECT_EQ(gallery_->count(), 4);
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->ActiveView(), View::None);

  form_->SetGridLayout(1);
  EXPECT_FALSE(form_->PrgToolGrid()->isHidden());
  EXPECT_TRUE(form_->DbToolGrid()->isHidden());
  form_->SetGridLayout(0);
  EXPECT_FALSE(form_->PrgToolGrid()->isHidden());
  EXPECT_FALSE(form_->DbToolGrid()->isHidden());
  // With both grids shown again, a load makes the part grid active once more.
  form_->LoadPartTools(false);
  EXPECT_EQ(form_->ActiveView(), View::Part);
}

TEST_F(ToolTableWindow, TheHeightSplitsTheGridsAndSetsTheGalleryColumns) {
  form_->show();
  struct Case {
    int height;
    int columns;
  } cases[] = {{600, 4}, {699, 4}, {700, 3}, {900, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    form_->resize(1000, c.height);
    QApplication::processEvents();
    EXPECT_EQ(form_->toolGroupColumns(), c.columns);
    // The part grid takes about half the height, allowing 10 pixels for the frame and the gallery
    // row.
    EXPECT_NEAR(form_->PrgToolGrid()->height(), c.height / 2, 10);
  }
  form_->hide();
}

// Rows have one fixed height, worked out without measuring them: as tall as the tallest
// cell of any row measures (a line of text, the tool-type and used-mark pictures), so
// nothing is clipped, and no taller.
TEST_F(ToolTableWindow, RowsAreAsTallAsTheirCellsMeasure) {
  publish(threeGroups());
  form_->show();
  form_->OpenToolLibrary({}, true);
  QApplication::processEvents();
  for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
    SCOPED_TRACE(view->objectName().toStdString());
    ASSERT_GT(view->model()->rowCount(), 0);
    // Fixed mode means the rows are never measured one by one while they are shown.
    EXPECT_EQ(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    int measured = 0;
    // The cast reaches sizeHintForRow through the base class, where it is public; the call still
    // runs the table view's version. The expected height is the largest row or header hint over
    // all rows.
    for (int r = 0; r < view->model()->rowCount(); ++r)
      measured = std::max({measured, static_cast<const QAbstractItemView*>(view)->sizeHintForRow(r),
                                   view->verticalHeader()->sectionSizeHint(r)});
    // Each row has to equal that maximum exactly, neither clipped nor taller.
    for (int r = 0; r < view->model()->rowCount(); ++r) EXPECT_EQ(view->rowHeight(r), measured) << r;
  }
}

TEST_F(ToolTableWindow, WhichPartRowIsCurrentAfterALoad) {
  publish(threeGroups());
  form_->LoadPartTools(false);
  ToolTable& part = form_->PartTable();
  ASSERT_EQ(part.rowCount(), 7);
  // Tool ids are kept so that the later checks compare tools, not row numbers.
  const QString third = part.row(3).text(ToolField::TlTool_ID);
  const QString fifth = part.row(5).text(ToolField::TlTool_ID);

  // SelectNew without NewToolGuid: the first row.
  part.setCurrent(4);
  // Row 4 was current, but SelectNew without a stored NewToolGuid moves the current row to 0.
  form_->LoadPartTools(true);
  EXPECT_EQ(part.current(), 0);
  // Not SelectNew: the current tool stays current.
  part.setCurrent(5);
  form_->LoadPartTools(false);
  EXPECT_EQ(part.row(part.current()).text(ToolField::TlTool_ID), fifth);
  EXPECT_EQ(form_->PrgTools().currentIndex().row(), part.current());
  // SelectNew with NewToolGuid: that tool.
  writeKeyText(protocol::value::NewToolGuid, third.toStdString());
  form_->LoadPartTools(true);
  EXPECT_EQ(part.row(part.current()).text(ToolField::TlTool_ID), third);
  // The view's current row shows the same tool as the table's current row.
  EXPECT_EQ(currentText(form_->PrgTools(), ToolField::MfgToolCode), part.row(part.current()).text(ToolField::MfgToolCode));
}

TEST_F(ToolTableWindow, WithoutAPartSessionAnAlertAsksForTheHost) {
  // No session has been published, so the load opens an alert, leaves the part table closed and
  // shows no message box.
  form_->LoadPartTools(false);
  EXPECT_FALSE(form_->PartTable().isOpen());
  ASSERT_NE(form_->alertWindow(), nullptr);
  EXPECT_EQ(form_->alertWindow()->caption(), "?? Job ??");
  EXPECT_EQ(form_->alertWindow()->text(), "MasterCam OK ?");
  EXPECT_EQ(form_->alertWindow()->image(), 71);
  EXPECT_TRUE(form_->alertManager().isOpen(form_->alertWindow()));
  EXPECT_TRUE(boxes_.boxes.empty());
  // The form's alert pointer is cleared only after events are processed, not inside Close itself.
  form_->alertManager().Close(form_->alertWindow());
  QApplication::processEvents();
  EXPECT_EQ(form_->alertWindow(), nullptr);

  // A part-tools file that is no library: an error box, the rows stay.
  publish(threeGroups());
  form_->LoadPartTools(false);
  ASSERT_EQ(form_->PartTable().rowCount(), 7);
  // The part-tools file is replaced by an SQLite file that holds an unrelated table.
  fs::remove(partTools());
  apptest::SqliteFile(partTools(), true).exec("CREATE TABLE Other(x)");
  form_->LoadPartTools(false);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, "error");
  // The failed load shows exactly one error box and keeps the rows from the previous load.
  EXPECT_EQ(form_->PartTable().rowCount(), 7);
}

TEST_F(ToolTableWindow, LibraryRowsAreReadAgain) {
  form_->OpenToolLibrary({}, false);
  ToolTable& lib = form_->DbTable();
  ASSERT_EQ(lib.rowCount(), 4);
  lib.setCurrent(2);
  const QString id = lib.row(2).text(ToolField::TlTool_ID);
  const QString before1 = lib.row(1).text(ToolField::MfgToolCode);
  // The file is changed outside the form; every row's article code becomes NEW- followed by its
  // rowid.
  apptest::SqliteFile(defaultLibrary()).exec("UPDATE TlToolMill SET MfgToolCode = 'NEW-' || rowid");

  // Only the current row, 2, is read again: row 1 keeps its old code, and row 2 stays current.
  form_->RefreshLibraryTool();
  EXPECT_TRUE(lib.row(2).text(ToolField::MfgToolCode).startsWith("NEW-"));
  EXPECT_EQ(lib.row(1).text(ToolField::MfgToolCode), before1);
  EXPECT_EQ(lib.current(), 2);
  EXPECT_TRUE(currentText(form_->DbTools(), ToolField::MfgToolCode).startsWith("NEW-"));

  // A full reload reads all four rows again and finds the previous current row by its tool id.
  form_->ReloadLibrary();
  ASSERT_EQ(lib.rowCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(lib.row(i).text(ToolField::MfgToolCode).startsWith("NEW-")) << i;
  EXPECT_EQ(lib.row(lib.current()).text(ToolField::TlTool_ID), id);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Without a stored layout every shown column is at least as wide as its caption (or
// picture) in the header's font, and that widening is no layout of the user's: no file.
TEST_F(ToolTableWindow, ColumnsStartWideEnoughForTheirCaptionsAndStoreNothing) {
  form_->OpenToolLibrary({}, false);
  for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
    // The header has to be the grid's own header class, because contentsWidth is taken from it.
    auto* header = qobject_cast<ToolGridHeader*>(view->horizontalHeader());
    ASSERT_NE(header, nullptr);
    for (int c = 0; c < header->count(); ++c) {
      // Hidden columns are skipped; only shown columns must fit their captions.
      if (header->isSectionHidden(c)) continue;
      SCOPED_TRACE(header->model()->headerData(c, Qt::Horizontal).toString().toStdString());
      EXPECT_GE(header->sectionSize(c), header->contentsWidth(c));
    }
  }
  // The used-mark column is checked on its own at exactly 40 pixels.
  EXPECT_EQ(form_->PrgTools().horizontalHeader()->sectionSize(column(ToolField::IsUsed)), 40)
      << "the used mark's column draws no caption";
  // The widening is applied at open but not saved, so no layout file appears.
  EXPECT_FALSE(fs::exists(layoutFile()));
}

TEST_F(ToolTableWindow, BothGridsShareOneColumnLayout) {
  { std::ofstream(layoutFile()) << "[Other]\nkeep=1\n"; }
  form_->OpenToolLibrary({}, false);
  QHeaderView* part = form_->PrgTools().horizontalHeader();
  QHeaderView* lib = form_->DbTools().horizontalHeader();
  const int article = column(ToolField::MfgToolCode);
  const int name = column(ToolField::ToolName);

  // A column widened in the library grid widens the part grid's column; the file then
  // holds the library view's layout.
  lib->resizeSection(article, 222);
  EXPECT_EQ(part->sectionSize(article), 222);
  auto stored = GridLayoutFile::restore(qpath(layoutFile()), "Main");
  ASSERT_TRUE(stored);
  ASSERT_NE(findColumn(*stored, "MfgToolCode"), nullptr);
  EXPECT_EQ(findColumn(*stored, "MfgToolCode")->width, 222);
  EXPECT_EQ(*stored, captureLayout(form_->DbTools()));
  // A column moved in the part grid moves in the library grid.
  part->moveSection(part->visualIndex(name), 2);
  EXPECT_EQ(lib->visualIndex(name), 2);
  // The file now matches the part grid, so whichever grid changed last is the one written.
  EXPECT_EQ(*GridLayoutFile::restore(qpath(layoutFile()), "Main"), captureLayout(form_->PrgTools()));
  // A column hidden through the customization list.
  part->setSectionHidden(column(ToolField::HolderName), true);
  // The handler is called by hand after the hide; it carries the hidden state over to the library
  // grid.
  form_->PrgToolsColumnSizeChanged(&form_->PrgTools(), column(ToolField::HolderName));
  EXPECT_TRUE(lib->isSectionHidden(column(ToolField::HolderName)));
  // Other sections of the file stay.
  const std::string text = apptest::readFileBytes(layoutFile());
  EXPECT_NE(text.find("[Other]\nkeep=1\n"), std::string::npos) << text;

  // A new window restores the layout at its library open, and the restore writes nothing.
  form_.reset();
  form_ = makeForm();
  form_->OpenToolLibrary({}, false);
  for (QTableView* view : {&form_->PrgTools(), &form_->DbTools()}) {
    QHeaderView* h = view->horizontalHeader();
    EXPECT_EQ(h->sectionSize(article), 222);
    EXPECT_EQ(h->visualIndex(name), 2);
    EXPECT_TRUE(h->isSectionHidden(column(ToolField::HolderName)));
    EXPECT_TRUE(h->isSectionHidden(column(ToolField::TlTool_ID)));  // never shown
  }
  // The file's bytes are unchanged, so restoring the layout wrote nothing.
  EXPECT_EQ(apptest::readFileBytes(layoutFile()), text);
  EXPECT_FALSE(form_->Updating());
}

TEST_F(ToolTableWindow, TextsComeFromTheTextTable) {
  TPelPrgText& texts = *globals_.PrgText;
  // The text file's folder may not exist yet under the temporary root.
  fs::create_directories(fs::path(texts.FilePath().toStdString()).parent_path());
  {
    std::ofstream out(texts.FilePath().toStdString());
    // The file gives GRID.PrgTools a caption and hint for MfgToolCode, GRID.DbTools a caption for
    // ToolName, and two ADDITIVE texts.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARVIK_APP_TEXT>\n"
           " <GRID.PrgTools><COLUMN CAPTION=\"SPECIAL TEXT\">"
           "<MfgToolCode CAPTION=\"Article No\" HINT=\"Order number of the maker\"/></COLUMN></GRID.PrgTools>\n"
           " <GRID.DbTools><COLUMN><ToolName CAPTION=\"Not used\"/></COLUMN></GRID.DbTools>\n"
           " <ADDITIVE><TOOL_ICON_01 Caption=\"End mill\"/><GenericText EmptyCamProject=\"No part\"/></ADDITIVE>\n"
           "</TARVIK_APP_TEXT>\n";
  }
  texts.LoadTextFile();
  form_->ApplyLanguage();

  const int article = column(ToolField::MfgToolCode);
  const int name = column(ToolField::ToolName);
  for (const QAbstractItemModel* model : {form_->PrgTools().model(), form_->DbTools().model()}) {
    EXPECT_EQ(model->headerData(article, Qt::Horizontal).toString(), "Article No");
    EXPECT_EQ(model->headerData(article, Qt::Horizontal, Qt::ToolTipRole).toString(), "Order number of the maker");
    // The DbTools caption is not used: both grids take their column texts from GRID.PrgTools, so
    // the name keeps its default.
    EXPECT_EQ(model->headerData(name, Qt::Horizontal).toString(), "Werkzeugbezeichnung");
  }
  EXPECT_EQ(form_->ToolGroup()->item(0)->text(), "End mill");
  EXPECT_EQ(form_->ToolGroup()->item(0)->toolTip(), "Schaftfräser");  // no Hint: kept, default stored
  EXPECT_EQ(form_->ToolGroup()->item(1)->text(), "Kugelfräser");
  EXPECT_EQ(form_->partEmptyText(), "No part");
  EXPECT_EQ(texts.Text("TOOL_ICON_01", "Hint", "?"), "Schaftfräser");
  EXPECT_EQ(texts.Text("TOOL_ICON_27", "Caption", "?"), "Linsenform");
  // The columns of the part grid were seeded with their German texts.
  QDomElement columns = texts.GetSectionNode("GRID.PrgTools", "COLUMN", false);
  ASSERT_FALSE(columns.isNull());
  EXPECT_EQ(columns.firstChildElement("ToolName").attribute("CAPTION"), "Werkzeugbezeichnung");
  EXPECT_EQ(columns.firstChildElement("FeedRate").attribute("HINT"), "Vorschub in mm/min");
  // The window's own components go through the text table as a form of their own.
  texts.TranslateForm(*form_, true, {});
  // Translating the form writes a MAIN section under McSqlForm, with captions and hints for its
  // own controls.
  QDomElement main = texts.GetSectionNode("McSqlForm", "MAIN", false);
  ASSERT_FALSE(main.isNull());
  EXPECT_EQ(main.firstChildElement("lblFindCutLen").attribute("CAPTION"), "Schneidenlänge:");
  EXPECT_EQ(main.firstChildElement("FindCut_R").attribute("CAPTION"), "Eingabe Radius");
  EXPECT_EQ(main.firstChildElement("FilterOk").attribute("CAPTION"), "Filter");
  EXPECT_EQ(main.firstChildElement("ResetFilterBtn").attribute("HINT"), "Filter zurücksetzen\n(Reset)");
  QStringList names;
  for (QDomElement e = main.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) names << e.tagName();
  // Only these eight controls are written, in this order.
  EXPECT_EQ(names, QStringList({"FilterOk", "ResetFilterBtn", "lblFindDiam", "FindDiam", "lblFindCutLen",
                                "FindCutLen", "lblFindCut_R", "FindCut_R"}));
  // The find boxes show the grid component's prompt.
  dm_->LocalizeGridStrings();
  form_->ApplyLanguage();
  EXPECT_EQ(form_->findBox(View::Part)->placeholderText(), dm_->gridStrings().findPanelInfo);
  EXPECT_EQ(form_->findBox(View::Library)->placeholderText(), dm_->gridStrings().findPanelInfo);
}

// After a change of language the machine-group gallery's first item speaks it; the
// groups keep their names.
TEST_F(ToolTableWindow, TheGroupGallerysFirstItemFollowsTheLanguage) {
  publish(threeGroups());
  form_->OpenToolLibrary({}, true);
  ASSERT_EQ(gallery_->count(), 4);
  ASSERT_EQ(gallery_->item(0)->text(), "alle");
  const QString group = gallery_->item(1)->text();
  TPelPrgText& texts = *globals_.PrgText;
  fs::create_directories(fs::path(texts.FilePath().toStdString()).parent_path());
  // The file holds only the Choose1 text, which the gallery's first item uses.
  std::ofstream(texts.FilePath().toStdString())
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARVIK_APP_TEXT><ADDITIVE>"
         "<GenericText Choose1=\"all groups\"/></ADDITIVE></TARVIK_APP_TEXT>\n";
  texts.LoadTextFile();
  form_->ApplyLanguage();
  EXPECT_EQ(gallery_->item(0)->text(), "all groups");
  EXPECT_EQ(gallery_->item(0)->toolTip(), "all groups");
  // The group items keep the names from the session; only the first item follows the text table.
  EXPECT_EQ(gallery_->item(1)->text(), group);
}

TEST_F(ToolTableWindow, TheFindBoxFiltersItsGrid) {
  publish(threeGroups());
  form_->OpenToolLibrary({}, true);
  const QString article = form_->PartTable().row(4).text(ToolField::MfgToolCode);
  ASSERT_FALSE(article.isEmpty());
  // The search text is lower-cased yet still matches, so the find box ignores case.
  form_->findBox(View::Part)->setText(article.toLower());
  EXPECT_GE(form_->PrgTools().model()->rowCount(), 1);
  EXPECT_LT(form_->PrgTools().model()->rowCount(), 7);
  // The part grid's find box leaves the library grid untouched.
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 4);
  form_->findBox(View::Part)->setText("no such text anywhere");
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 0);
  form_->findBox(View::Part)->clear();
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 7);

  // A row test of the side panel applies to both grids, together with the find box.
  const int type = form_->PartTable().row(0).toInt(ToolField::MCToolType);
  form_->setToolFilter([type](const ToolRow& row) { return row.toInt(ToolField::MCToolType) == type; });
  int part = 0, lib = 0;
  // The expected counts are worked out from the table rows, not from the views.
  for (int i = 0; i < 7; ++i) part += form_->PartTable().row(i).toInt(ToolField::MCToolType) == type;
  for (int i = 0; i < 4; ++i) lib += form_->DbTable().row(i).toInt(ToolField::MCToolType) == type;
  ASSERT_GT(part, 0);
  // The assertions make sure the row test really hides some part rows but not all of them.
  ASSERT_LT(part, 7);
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), part);
  EXPECT_EQ(form_->DbTools().model()->rowCount(), lib);
  // The library's find box and the row test apply together; here the find box hides all 4 rows.
  form_->findBox(View::Library)->setText("no such text anywhere");
  EXPECT_EQ(form_->DbTools().model()->rowCount(), 0);
  form_->setToolFilter({});
  EXPECT_EQ(form_->PrgTools().model()->rowCount(), 7);
  // Once the row test is gone the part grid is back to 7 rows, but the library's find box still
  // hides all 4, and the status counts those.
  EXPECT_EQ(globals_.StatusPanel.text(), "4 Werkzeuge, 4 durch Filter ausgeblendet");  // the library's find box
}

// A grid that a filter empties says that its rows are hidden, not that nothing is there,
// and the tool count says how many rows the filters hide; a status message stays.
TEST_F(ToolTableWindow, RowsThatAFilterHidesAreToldApartFromNoRows) {
  // Before anything is loaded, the part grid shows the no-project text.
  EXPECT_EQ(form_->partEmptyText(), "Kein Mastercamprojekt geöffnet");  // nothing loaded
  publish(threeGroups());
  form_->OpenToolLibrary({}, true);
  ASSERT_EQ(globals_.StatusPanel.text(), "4 Werkzeuge");
  const QString hidden = "Alle Zeilen sind durch den Filter ausgeblendet";
  const struct {
    const char* name;
    ToolGridFilter::RowTest test;
    const char* partEmpty;
    const char* status;
  } cases[] = {
      {"all rows hidden", [](const ToolRow&) { return false; }, "Alle Zeilen sind durch den Filter ausgeblendet",
       "4 Werkzeuge, 4 durch Filter ausgeblendet"},
      {"no filter", {}, "Kein Mastercamprojekt geöffnet", "4 Werkzeuge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form_->setToolFilter(c.test);
    EXPECT_EQ(form_->partEmptyText(), c.partEmpty);
    // The library grid shows the hidden-rows text when a row test is set, and otherwise the grid
    // component's no-data text.
    EXPECT_EQ(form_->libraryEmptyText(), c.test ? hidden : dm_->gridStrings().noData);
    EXPECT_EQ(globals_.StatusPanel.text(), c.status);
  }
  // One library row hidden by a column filter.
  const int article = column(ToolField::MfgToolCode);
  // A value filter on row 0's article code hides the library rows whose code differs.
  form_->libraryFilter().setColumnFilter(
      article, ColumnFilter{ColumnFilter::Kind::Value, {form_->DbTable().row(0).text(ToolField::MfgToolCode)}});
  ASSERT_LT(form_->DbTools().model()->rowCount(), 4);
  // The hidden count is worked out as 4 minus the rows still shown.
  EXPECT_EQ(globals_.StatusPanel.text(),
            QString("4 Werkzeuge, %1 durch Filter ausgeblendet").arg(4 - form_->DbTools().model()->rowCount()));
  form_->libraryFilter().setColumnFilter(article, std::nullopt);
  EXPECT_EQ(globals_.StatusPanel.text(), "4 Werkzeuge");
  // Another message in the panel is not replaced by the count.
  globals_.StatusPanel.setText("Keine Verbindung");
  form_->setToolFilter([](const ToolRow&) { return false; });
  EXPECT_EQ(globals_.StatusPanel.text(), "Keine Verbindung");
}

TEST_F(ToolTableWindow, CtrlAndARightClickOnTheFilterBoxSaveTheJobLog) {
  ASSERT_TRUE(globals_.SessionLog);  // created with the window
  *globals_.SessionLog = QStringList{"Job start", "Größe 12"};
  // The same two lines as UTF-8 bytes, each ended by CR LF.
  const std::string expected = "Job start\r\nGr\xc3\xb6\xc3\x9f" "e 12\r\n";
  const fs::path nextToExe = root_.path() / "app/zorLog.txt";
  const fs::path inWork = root_.path() / "work/zorLog.txt";

  struct Case {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    QString appDir;
    fs::path written;  // empty: nothing written
  } cases[] = {
      {"right without ctrl", Qt::RightButton, Qt::NoModifier, globals_.AppDir, {}},
      {"left with ctrl", Qt::LeftButton, Qt::ControlModifier, globals_.AppDir, {}},
      {"right with ctrl", Qt::RightButton, Qt::ControlModifier, globals_.AppDir, nextToExe},
      {"right with ctrl and shift", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, globals_.AppDir, nextToExe},
      {"no program folder", Qt::RightButton, Qt::ControlModifier, qpath(root_.path() / "gone") + "/", inWork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(nextToExe);
    fs::remove(inWork);
    opened_.clear();
    globals_.AppDir = c.appDir;
    // The press goes straight to the filter button at (5,5) without going through the window
    // system.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), c.button, c.button, c.modifiers);
    QApplication::sendEvent(form_->FilterOk(), &press);
    if (c.written.empty()) {
      EXPECT_FALSE(fs::exists(nextToExe));
      EXPECT_FALSE(fs::exists(inWork));
      EXPECT_TRUE(opened_.isEmpty());
      continue;
    }
    EXPECT_EQ(apptest::readFileBytes(c.written), expected);
    // The written file is passed to the opener once.
    EXPECT_EQ(opened_, QStringList{qpath(c.written)});
  }
  EXPECT_TRUE(boxes_.boxes.empty());

  // Neither folder can be written: an error box, nothing opened.
  opened_.clear();
  globals_.AppDir = qpath(root_.path() / "gone") + "/";
  globals_.UserDataDir = qpath(root_.path() / "gone2") + "/";
  // The handler returns true even though both writes fail; the error box is captioned with the
  // log's file name.
  EXPECT_TRUE(form_->FilterOkMouseDown(Qt::RightButton, Qt::ControlModifier));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "zorLog.txt");
  EXPECT_TRUE(opened_.isEmpty());
}

}  // namespace
}  // namespace tarvik::app
