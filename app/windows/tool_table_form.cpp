#include "tool_table_form.h"

#include <algorithm>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

#include "addin_commands.h"
#include "alert_manager.h"
#include "core/pictures/pictures.h"
#include "core/data/app_globals.h"
#include "core/data/data_module.h"
#include "core/data/load_failure_text.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "core/texts/ui_kinds.h"
#include "grid_layout.h"
#include "flag_scope.h"
#include "job_log.h"
#include "windows/gallery/picture_item_delegate.h"
#include "machine_group_gallery.h"
#include "tool_filter_panel.h"
#include "tool_grid_sizing.h"
#include "tool_gallery_delegate.h"
#include "tool_grid_view.h"
#include "column_customization.h"
#include "column_filter.h"
#include "tool_table_commands.h"

namespace tarvik::app {
namespace {

const QString kLayoutFileName = QStringLiteral("DbGrid.cfg");
const QString kLayoutViewName = QStringLiteral("Main");
const QString kPartSection = QStringLiteral("PrgTools");
constexpr int kNoSessionImage = 71;
constexpr int kCmdPanelWidth = 221;
// The machine-group gallery's cells: at least this wide, at most (a longer name is cut).
constexpr int kLeastGroupCellWidth = 64;
constexpr int kMostGroupCellWidth = 200;

const QString kHeader1 = QStringLiteral("Header1");
const QString kHeader2 = QStringLiteral("Header2");

QColor headerBackground(const QString& style) {
  return style == kHeader1 ? QColor(0xFF, 0xE6, 0xC4) : QColor(0xE9, 0xEC, 0xED);
}

// The header's font is its own, not only its sections': the header measures and cuts its
// captions in it. Its sections get their colour from the header itself
// (ColouredHeader::setSectionBackground), not from this sheet, which would hand the style a
// new palette for every section it paints.
const QString kHeaderSheet =
    QStringLiteral("QHeaderView{color:black;font-family:'Segoe UI Semibold';font-size:15px;}");

QString findBoxSheet(const QString& style) {
  return QStringLiteral("QLineEdit{background:%1;font-family:'Segoe UI Semibold';font-size:15px;"
                        "border:2px solid #A0A0A0;}QLineEdit:focus{border-color:#FF7000;}")
      .arg(headerBackground(style).name(QColor::HexRgb).toUpper());
}

// Repainting of a window is suspended for a scope, also when it is left by an exception.
class UpdatesLock {
 public:
  explicit UpdatesLock(QWidget& widget) : widget_(widget), was_(widget.updatesEnabled()) {
    widget_.setUpdatesEnabled(false);
  }
  ~UpdatesLock() { widget_.setUpdatesEnabled(was_); }
  UpdatesLock(const UpdatesLock&) = delete;
  UpdatesLock& operator=(const UpdatesLock&) = delete;

 private:
  QWidget& widget_;
  bool was_;
};

}  // namespace

TMcSqlForm::TMcSqlForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                       QWidget* parent, std::unique_ptr<ShellOpener> shell)
    : QWidget(parent),
      globals_(globals),
      dataModule_(dataModule),
      boxes_(boxes),
      shell_(shell ? std::move(shell) : std::make_unique<DesktopShellOpener>()),
      loader_(globals, dataModule) {
  // FormCreate
  updating_ = false;
  if (!globals_.SessionLog) globals_.SessionLog.emplace();
  buildComponents();
  attachCommands();
  attachFilters();
}

TMcSqlForm::~TMcSqlForm() {
  delete filters_;  // the side panel's handlers go before the grids they filter
  // The models stop listening before the tables (owned by the loader) go.
  delete prgTools_;
  delete dbTools_;
  delete partFilter_;
  delete libraryFilter_;
  delete partModel_;
  delete libraryModel_;
}

void TMcSqlForm::buildComponents() {
  setObjectName(QStringLiteral("McSqlForm"));
  setWindowTitle(QStringLiteral("Werkzeugtabellen"));
  ui::markForm(*this);  // embedded in the main window, translated as a form of its own
  alertManager_ = new AlertManager(this);
  setStyleSheet(QStringLiteral("font-family:Tahoma;font-size:11px;"));

  partModel_ = new ToolTableModel(loader_.PartTable(), GridKind::Part);
  libraryModel_ = new ToolTableModel(loader_.DbTable(), GridKind::Library);
  partFilter_ = new ToolGridFilter;
  libraryFilter_ = new ToolGridFilter;

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  vertSplitter_ = new QSplitter(Qt::Horizontal, this);
  vertSplitter_->setObjectName(QStringLiteral("VertSplitter"));
  vertSplitter_->setHandleWidth(8);
  layout->addWidget(vertSplitter_);

  mcPrgPanel_ = new QWidget(vertSplitter_);
  mcPrgPanel_->setObjectName(QStringLiteral("McPrgPanel"));
  auto* prgLayout = new QVBoxLayout(mcPrgPanel_);
  prgLayout->setContentsMargins(0, 0, 0, 0);
  horizSplitter_ = new QSplitter(Qt::Vertical, mcPrgPanel_);
  horizSplitter_->setObjectName(QStringLiteral("HorizSplitter"));
  horizSplitter_->setHandleWidth(8);
  prgLayout->addWidget(horizSplitter_);
  prgToolGrid_ = buildGrid(QStringLiteral("PrgToolGrid"), kPartSection, partModel_, partFilter_, prgTools_, prgFind_);
  dbToolGrid_ = buildGrid(QStringLiteral("DbToolGrid"), QStringLiteral("DbTools"), libraryModel_, libraryFilter_,
                          dbTools_, dbFind_);
  horizSplitter_->addWidget(prgToolGrid_);
  horizSplitter_->addWidget(dbToolGrid_);
  vertSplitter_->addWidget(mcPrgPanel_);

  cmdPanel_ = new QWidget(vertSplitter_);
  cmdPanel_->setObjectName(QStringLiteral("CmdPanel"));
  cmdPanel_->setMinimumWidth(192);
  cmdPanel_->setMaximumWidth(600);
  cmdPanel_->setStyleSheet(QStringLiteral("font-family:Tahoma;font-size:13px;"));
  buildSidePanel(cmdPanel_);
  cmdPanel_->installEventFilter(this);  // CmdPanelResize
  vertSplitter_->addWidget(cmdPanel_);
  vertSplitter_->setStretchFactor(0, 1);
  vertSplitter_->setStretchFactor(1, 0);
  vertSplitter_->setSizes({800, kCmdPanelWidth});

  partModel_->setParent(this);
  libraryModel_->setParent(this);
  partFilter_->setParent(this);
  libraryFilter_->setParent(this);
  for (ToolGridFilter* filter : {partFilter_, libraryFilter_}) {
    connect(filter, &ToolGridFilter::refiltered, this, &TMcSqlForm::showFilterState);
    connect(filter, &QAbstractItemModel::modelReset, this, &TMcSqlForm::showFilterState);
    connect(filter, &QAbstractItemModel::rowsInserted, this, &TMcSqlForm::showFilterState);
    connect(filter, &QAbstractItemModel::rowsRemoved, this, &TMcSqlForm::showFilterState);
  }
  applyHeaderStyles();
  {
    FlagScope guard(updating_);  // not the user's layout: nothing to store
    widenToCaptions(*prgTools_);
    widenToCaptions(*dbTools_);
  }
  applyGridStrings();
  showFilterState();
  orderFocusChain();
}

QWidget* TMcSqlForm::buildGrid(const QString& gridName, const QString& viewName, ToolTableModel* model,
                               ToolGridFilter* filter, ToolGridView*& view, FindPanel& find) {
  auto* grid = new QWidget;
  grid->setObjectName(gridName);
  auto* gridLayout = new QVBoxLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(2);
  // The find panel is part of the grid, not a component of the window's text section:
  // its texts are the grid's own (gridStrings()).
  auto* findRow = new QHBoxLayout;
  findRow->setSpacing(2);
  find.box = new QLineEdit(grid);
  find.box->setClearButtonEnabled(true);
  find.find = new QPushButton(grid);
  find.clear = new QPushButton(grid);
  findRow->addWidget(find.box, 1);
  findRow->addWidget(find.find);
  findRow->addWidget(find.clear);
  gridLayout->addLayout(findRow);
  view = new ToolGridView(grid);
  view->setObjectName(viewName);
  // Tab and Shift+Tab leave the grid (the arrows move inside it); the grid with the focus
  // is framed.
  view->setTabKeyNavigation(false);
  gridLayout->addWidget(view);
  filter->setSourceModel(model);
  bindView(*view, *model, *filter);
  connect(find.box, &QLineEdit::textChanged, filter, &ToolGridFilter::setFindText);
  connect(find.find, &QPushButton::clicked, filter, [box = find.box, filter] { filter->setFindText(box->text()); });
  connect(find.clear, &QPushButton::clicked, find.box, &QLineEdit::clear);
  return grid;
}

void TMcSqlForm::bindView(QTableView& view, ToolTableModel& model, ToolGridFilter& filter) {
  {
    FlagScope guard(updating_);
    view.setModel(&filter);
    applyInitialColumns(view);
  }
  QHeaderView* header = view.horizontalHeader();
  // The user's resizes only: fitting the columns to the grid's width stores nothing.
  connect(static_cast<ToolGridHeader*>(header), &FittedHeader::columnResized, this,
          [this, v = &view](int logical) { PrgToolsColumnSizeChanged(v, logical); });
  connect(header, &QHeaderView::sectionMoved, this,
          [this, v = &view](int logical, int, int) { PrgToolsColumnSizeChanged(v, logical); });
  // The quick column customization list (the corner button and the header's context
  // menu): the columns that can be shown, in their order, checked when shown.
  const auto listed = [](int logical) {
    return logical >= 0 && logical < static_cast<int>(gridColumns().size()) &&
           gridColumns()[static_cast<std::size_t>(logical)].show != ColumnShow::Never;
  };
  auto* customize = new ColumnCustomizationButton(view, listed, [this, v = &view] { ColumnsCustomized(v); });
  (&model == partModel_ ? prgCustomize_ : dbCustomize_) = customize;
  connect(header, &QWidget::customContextMenuRequested, customize, [customize, header](const QPoint& pos) {
    const QPoint at = header->viewport()->mapToGlobal(pos);
    customize->openList(&at);
  });
  // Column filter buttons: the library grid only (the part grid forbids column filters).
  if (&model == libraryModel_) {
    if (auto* toolHeader = qobject_cast<ToolGridHeader*>(header)) {
      toolHeader->setFilterButtons(
          [v = &view, f = &filter](int logical) {
            return logical == v->currentIndex().column() || f->columnFiltered(logical);
          },
          [f = &filter](int logical) { return f->columnFiltered(logical); });
      connect(toolHeader, &ToolGridHeader::filterButtonClicked, this,
              [this](int logical, const QPoint& at) { openColumnFilter(logical, at); });
      connect(view.selectionModel(), &QItemSelectionModel::currentChanged, toolHeader,
              [toolHeader] { toolHeader->viewport()->update(); });
      connect(&filter, &ToolGridFilter::refiltered, toolHeader, [toolHeader] { toolHeader->viewport()->update(); });
    }
  }

  // The table's current row and the view's current row follow each other.
  connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this, m = &model, f = &filter](const QModelIndex& current) {
            if (syncingCurrent_ || !current.isValid()) return;
            const int row = m->tableRow(f->mapToSource(current).row());
            if (row < 0) return;
            FlagScope guard(syncingCurrent_);
            m->table().setCurrent(row);
          });
  connect(&model, &ToolTableModel::currentRowChanged, this, [this, v = &view, m = &model, f = &filter](int modelRow) {
    if (syncingCurrent_) return;
    FlagScope guard(syncingCurrent_);
    const QModelIndex index = f->mapFromSource(m->index(modelRow, gridColumnIndex(ToolField::MfgToolCode)));
    if (!index.isValid()) {
      v->selectionModel()->clearCurrentIndex();
      return;
    }
    v->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  // Whatever filter changed (the find box, a column filter, the side panel), the current
  // row stays one the grid shows: the first shown row when it was hidden, none when no
  // row is shown.
  connect(&filter, &ToolGridFilter::refiltered, this, [m = &model, f = &filter] { keepCurrentShown(*m, *f); });
  view.installEventFilter(this);
}

void TMcSqlForm::buildSidePanel(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  toolGroup_ = new ui::RibbonGallery(panel);
  toolGroup_->setObjectName(QStringLiteral("ToolGroup"));
  toolGroup_->setViewMode(QListView::IconMode);
  toolGroup_->setResizeMode(QListView::Adjust);
  toolGroup_->setSelectionMode(QAbstractItemView::NoSelection);
  toolGroup_->setMouseTracking(true);  // the hot item
  toolGroup_->setItemDelegate(new ToolGalleryDelegate(toolGroup_));
  // The gallery with the keyboard focus is framed, the same width without it, so that
  // nothing moves when the focus comes.
  toolGroup_->setStyleSheet(
      QStringLiteral("QListView{border:2px solid transparent;}QListView:focus{border:2px solid #FF7000;}"));
  for (const ToolTypeItem& t : toolTypeItems()) {
    auto* item = new QListWidgetItem(QString::fromUtf8(t.caption), toolGroup_);
    item->setToolTip(QString::fromUtf8(t.caption));
    item->setData(Qt::UserRole, t.code);
    item->setData(ImageIndexRole, t.image);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  layout->addWidget(toolGroup_, 1);

  searchPanel_ = new QWidget(panel);
  searchPanel_->setObjectName(QStringLiteral("SearchPanel"));
  searchPanel_->setStyleSheet(QStringLiteral("font-family:'Segoe UI';font-size:15px;"));
  auto* search = new QVBoxLayout(searchPanel_);
  auto* filterPanel = new QWidget(searchPanel_);
  filterPanel->setObjectName(QStringLiteral("FilterPanel"));
  filterPanel->setFixedHeight(41);
  auto* filterRow = new QHBoxLayout(filterPanel);
  filterRow->setContentsMargins(0, 0, 0, 0);
  filterOk_ = new QCheckBox(QStringLiteral("Filter"), filterPanel);
  filterOk_->setObjectName(QStringLiteral("FilterOk"));
  filterOk_->setStyleSheet(QStringLiteral("font-family:'Segoe UI';font-size:19px;color:#004080;"));
  filterOk_->installEventFilter(this);
  resetFilterBtn_ = new QToolButton(filterPanel);
  resetFilterBtn_->setObjectName(QStringLiteral("ResetFilterBtn"));
  resetFilterBtn_->setAutoRaise(true);
  resetFilterBtn_->setIcon(pictureIcon(NamedPicture::FilterReset));
  resetFilterBtn_->setIconSize(QSize(24, 24));
  if (resetFilterBtn_->icon().isNull()) resetFilterBtn_->setText(QStringLiteral("⟲"));
  resetFilterBtn_->setToolTip(QStringLiteral("Filter zurücksetzen\n(Reset)"));
  filterRow->addWidget(filterOk_);
  filterRow->addStretch();
  filterRow->addWidget(resetFilterBtn_);
  search->addWidget(filterPanel);

  const QString editStyle = QStringLiteral(
      "QLineEdit{background:#E6E6E6;font-family:'Segoe UI';font-size:16px;color:#595959;}"
      "QLineEdit:focus{background:#FFBC79;}QLineEdit:hover{background:#FD8E7B;}");
  const struct {
    const char* label;
    const char* labelText;
    const char* edit;
    const char* prompt;
  } ranges[] = {
      {"lblFindDiam", "Durchmesser", "FindDiam", "Eingabe Ø "},
      {"lblFindCutLen", "Schneidenlänge:", "FindCutLen", "Eingabe SL"},
      {"lblFindCut_R", "Schneidenradius:", "FindCut_R", "Eingabe Radius"},
  };
  for (const auto& r : ranges) {
    auto* label = new QLabel(QString::fromUtf8(r.labelText), searchPanel_);
    label->setObjectName(QString::fromUtf8(r.label));
    auto* edit = new QLineEdit(searchPanel_);
    edit->setObjectName(QString::fromUtf8(r.edit));
    edit->setPlaceholderText(QString::fromUtf8(r.prompt));
    edit->setStyleSheet(editStyle);
    search->addWidget(label);
    search->addWidget(edit);
  }
  layout->addWidget(searchPanel_);
}

void TMcSqlForm::orderFocusChain() {
  // The part grid's find box and grid, the library grid's, then the side panel from top to
  // bottom.
  QList<QWidget*> chain{prgFind_.box, prgFind_.find, prgFind_.clear, prgTools_,
                        dbFind_.box,  dbFind_.find,  dbFind_.clear,  dbTools_,
                        toolGroup_,   filterOk_,     resetFilterBtn_};
  for (const char* name : {"FindDiam", "FindCutLen", "FindCut_R"})
    if (auto* edit = searchPanel_->findChild<QLineEdit*>(QString::fromLatin1(name))) chain << edit;
  for (QWidget* w : chain)
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::StrongFocus);
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  lastFocusStop_ = chain.back();
}

// --- loading ---

void TMcSqlForm::OpenToolLibrary(const QString& path, bool loadPart) {
  selectedMachineGroup_ = 1;
  SessionLoadResult result;
  {
    UpdatesLock lock(*this);
    if (!path.isEmpty() && !QFileInfo(path).isFile() && libraryCreator_) {
      // The add-in creates the library first; its failure has been shown.
      if (!libraryCreator_(path)) return;
    }
    try {
      result = loader_.OpenToolLibrary(path, loadPart);
    } catch (const std::exception& e) {
      boxes_.error(nullptr, QStringLiteral("TarvikApp"), QString::fromUtf8(e.what()));
      return;
    }
    restoreLayout();
  }
  showFilterState();  // the load has set the tool count
  if (result.library && !result.library->loaded()) showLoadFailure(*result.library, QStringLiteral("library"));
  if (result.part) partLoaded(*result.part);
  // The part grid takes the focus with its first row; not possible while it is hidden.
  if (!prgToolGrid_->isHidden()) {
    focusPartGrid();
    if (partFilter_->rowCount() > 0)
      PrgTools().selectionModel()->setCurrentIndex(partFilter_->index(0, gridColumnIndex(ToolField::MfgToolCode)),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void TMcSqlForm::LoadPartTools(bool selectNew) {
  PartLoadResult result;
  try {
    result = loader_.LoadPartTools(selectNew);
  } catch (const std::exception& e) {
    boxes_.error(nullptr, QStringLiteral("TarvikApp"), QString::fromUtf8(e.what()));
    return;
  }
  partLoaded(result);
}

void TMcSqlForm::partLoaded(const PartLoadResult& result) {
  switch (result.status) {
    case LoadResult::Status::NoSession:
      alertWindow_ = alertManager_->Show(QStringLiteral("?? Job ??"), QStringLiteral("MasterCam OK ?"), kNoSessionImage);
      return;
    case LoadResult::Status::Failed: showLoadFailure(result, QStringLiteral("part")); return;
    case LoadResult::Status::Unpublished: {
      const QString message = partToolsFailureText(result.failure);
      globals_.StatusPanel.setText(message);
      BuildGroupGallery(0);  // no groups: the gallery goes
      const std::pair told(result.session, result.failure);
      if (failureTold_ != told) {
        failureTold_ = told;
        emit partToolsUnavailable(result.file, message);
      }
      return;
    }
    case LoadResult::Status::Loaded: break;
  }
  failureTold_.reset();
  if (!prgToolGrid_->isHidden()) focusPartGrid();
  BuildGroupGallery(selectedGroupIndex_);
  if (result.camFileChanged)
    QMetaObject::invokeMethod(this, [this] { emit checkMaterialRequested(); }, Qt::QueuedConnection);
}

void TMcSqlForm::showLoadFailure(const LoadResult& result, const QString& what) {
  const LoadKind kind = what == QLatin1String("part") ? LoadKind::Part : LoadKind::Library;
  boxes_.error(nullptr, QStringLiteral("TarvikApp"), loadFailureText(kind, result, textLookup(globals_)).whole);
}

void TMcSqlForm::focusPartGrid() {
  prgTools_->setFocus(Qt::OtherFocusReason);
  DbToolGridEnter(prgToolGrid_);
}

void TMcSqlForm::restoreLayout() {
  const QString file = layoutFile();
  if (!QFileInfo::exists(file)) return;
  const std::optional<GridLayout> layout = GridLayoutFile::restore(file, kLayoutViewName);
  if (!layout) return;
  FlagScope guard(updating_);
  applyLayout(PrgTools(), *layout);
  applyLayout(DbTools(), *layout);
}

void TMcSqlForm::RefreshLibraryTool() {
  const LoadResult result = loader_.RefreshLibraryTool();
  if (!result.loaded() && !result.error.isEmpty()) showLoadFailure(result, QStringLiteral("library"));
}

void TMcSqlForm::ReloadLibrary() {
  const LoadResult result = loader_.ReloadLibrary();
  showFilterState();  // the load has set the tool count
  if (!result.loaded() && !result.error.isEmpty()) showLoadFailure(result, QStringLiteral("library"));
}

void TMcSqlForm::setToolFilter(ToolGridFilter::RowTest test) {
  libraryFilter_->setRowTest(test);
  partFilter_->setRowTest(std::move(test));
  libraryFilter_->refilter();
  partFilter_->refilter();
}

// --- machine groups ---

void TMcSqlForm::setRibbonGallery(ui::RibbonGallery* gallery) {
  if (ribbonGallery_) disconnect(ribbonGallery_, nullptr, this, nullptr);
  ribbonGallery_ = gallery;
  if (!gallery) return;
  gallery->setSelectionMode(QAbstractItemView::SingleSelection);
  gallery->setViewMode(QListView::IconMode);
  gallery->setFlow(QListView::LeftToRight);
  gallery->setWrapping(false);
  connect(gallery, &QListWidget::itemClicked, this,
          [this, gallery](QListWidgetItem* item) { GroupGalleryItemClick(gallery->row(item)); });
}

void TMcSqlForm::BuildGroupGallery(int index) {
  ui::RibbonGallery* gallery = ribbonGallery_;
  if (!gallery) return;
  const std::vector<GroupGalleryItem> items =
      groupGalleryItems(Groups(), allGroupsCaption());
  if (items.empty()) {
    gallery->hide();
    return;
  }
  {
    const QSignalBlocker blocker(gallery);
    gallery->clear();
    for (const GroupGalleryItem& g : items) {
      auto* item = new QListWidgetItem(g.caption, gallery);
      item->setData(ImageIndexRole, g.image);
      item->setIcon(pictureIcon(machineGroupFile(g.image)));
      item->setToolTip(g.caption);  // the whole name where the caption is cut
    }
    // All items in one row: the gallery is as wide as its items where the ribbon has the
    // room, else narrower down to one item with a scroll bar under it (a small screen
    // keeps the whole window on it).
    // Cells as wide as the captions need on their two lines (a very long name is cut).
    QSize cell = gallery->gridSize();
    if (const auto* pictures = qobject_cast<const PictureItemDelegate*>(gallery->itemDelegate())) {
      cell = pictures->cellSize(*gallery, kLeastGroupCellWidth, kMostGroupCellWidth);
      gallery->setGridSize(cell);
    }
    if (cell.isValid()) {
      const int frame = 2 * gallery->frameWidth();
      const int bar = gallery->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      gallery->setFixedHeight(cell.height() + frame + bar);
      gallery->setMaximumWidth(cell.width() * gallery->count() + frame);
      gallery->setMinimumWidth(cell.width() + frame);
      gallery->updateGeometry();  // its wish: the width of all its items
    }
  }
  gallery->show();
  if (index > 0 && index < gallery->count()) {
    {
      const QSignalBlocker blocker(gallery);
      gallery->setCurrentRow(index);
    }
    GroupGalleryItemClick(index);
  }
}

void TMcSqlForm::GroupGalleryItemClick(int index) {
  QToolTip::hideText();
  selectedGroupIndex_ = index;
  const std::optional<GroupChoice> choice = chooseMachineGroup(index, Groups(), PartTable());
  if (!choice) return;
  selectedMachineGroup_ = choice->selectedMachineGroup;
  if (ui::RibbonGallery* gallery = ribbonGallery_) {
    if (QListWidgetItem* item = gallery->item(index)) item->setToolTip(choice->hint);
    gallery->setToolTip(choice->hint);
  }
}

// --- grids ---

void TMcSqlForm::SetGridLayout(int kind) {
  gridLayoutKind_ = kind;
  if (kind == 1) {
    dbToolGrid_->hide();
    prgToolGrid_->show();
  } else if (kind == 2) {
    prgToolGrid_->hide();
    dbToolGrid_->show();
  } else {
    prgToolGrid_->show();
    dbToolGrid_->show();
    const int h = height();
    horizSplitter_->setSizes({h / 2, h - h / 2});
  }
}

void TMcSqlForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // FormResize
  const int h = height();
  if (!prgToolGrid_->isHidden() && !dbToolGrid_->isHidden()) horizSplitter_->setSizes({h / 2, h - h / 2});
  toolGroupColumns_ = h >= 700 ? 3 : 4;
  CmdPanelResize();
}

void TMcSqlForm::CmdPanelResize() {
  // The search panel stays under the gallery (its layout keeps the order); the gallery's
  // items share the panel's width in toolGroupColumns_ columns, or in fewer where such
  // narrow items could not show their captions whole.
  // The room left of a vertical scroll bar, so that the columns stay when one appears.
  const int width = toolGroup_->contentsRect().width() - toolGroup_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 1;
  if (width <= 0) return;
  QStringList captions;
  for (int i = 0; i < toolGroup_->count(); ++i) captions << toolGroup_->item(i)->text();
  auto* delegate = static_cast<ToolGalleryDelegate*>(toolGroup_->itemDelegate());
  const int least = delegate->leastCellWidthFor(captions, toolGroup_->font());
  const int columns = std::clamp(width / least, 1, toolGroupColumns_);
  delegate->setCellWidth(width / columns);
}

int TMcSqlForm::shownToolGroupColumns() const {
  const auto* delegate = static_cast<const ToolGalleryDelegate*>(toolGroup_->itemDelegate());
  const int cell = delegate->cellWidth();
  return cell > 0 ? toolGroup_->viewport()->width() / cell : 0;
}

void TMcSqlForm::DbToolGridEnter(QWidget* grid) {
  if (!grid) return;
  const bool part = grid == prgToolGrid_ || grid == prgTools_;
  const bool library = grid == dbToolGrid_ || grid == dbTools_;
  if (!part && !library) return;
  const View entered = part ? View::Part : View::Library;
  if (entered == activeView_) return;
  activeView_ = entered;
  emit deleteAllowedChanged(part);
  applyHeaderStyles();
}

TMcSqlForm::View TMcSqlForm::OtherView() const {
  switch (activeView_) {
    case View::Part: return View::Library;
    case View::Library: return View::Part;
    case View::None: break;
  }
  return View::None;
}

QString TMcSqlForm::headerStyle(View view) const {
  // Before a grid is entered the part grid looks active.
  const View active = activeView_ == View::None ? View::Part : activeView_;
  return view == active ? kHeader1 : kHeader2;
}

void TMcSqlForm::applyHeaderStyles() {
  for (const View v : {View::Part, View::Library}) {
    const QString style = headerStyle(v);
    QHeaderView* header = viewOf(v)->horizontalHeader();
    if (header->styleSheet() != kHeaderSheet) header->setStyleSheet(kHeaderSheet);
    if (auto* coloured = qobject_cast<ColouredHeader*>(header)) coloured->setSectionBackground(headerBackground(style));
    findBox(v)->setStyleSheet(findBoxSheet(style));
  }
}

void TMcSqlForm::ColumnsCustomized(QTableView* view) {
  if (updating_ || (view != prgTools_ && view != dbTools_)) return;
  const GridLayout layout = captureLayout(*view);
  {
    FlagScope guard(updating_);
    applyLayout(view == prgTools_ ? *dbTools_ : *prgTools_, layout);
  }
  QString error;
  if (!GridLayoutFile::store(layoutFile(), kLayoutViewName, layout, &error))
    qWarning("TarvikApp: the grid layout cannot be stored in %s: %s", qUtf8Printable(layoutFile()),
             qUtf8Printable(error));
}

void TMcSqlForm::PrgToolsColumnSizeChanged(QTableView* view, int logicalColumn) {
  if (updating_ || !view || logicalColumn < 0) return;
  const bool fromPart = view == prgTools_;
  if (!fromPart && view != dbTools_) return;
  QTableView* other = fromPart ? dbTools_ : prgTools_;
  const QString field = view->model()->headerData(logicalColumn, Qt::Horizontal, ui::ColumnNameRole).toString();
  const GridLayout layout = captureLayout(*view);
  if (findColumn(layout, field)) {
    FlagScope guard(updating_);
    // The other view's column of the same field follows: position, width and visibility;
    // and so do the widths of the columns that took up a resize (the grids fit their
    // columns to their width).
    applyLayout(*other, layout);
  }
  QString error;
  if (!GridLayoutFile::store(layoutFile(), kLayoutViewName, layout, &error))
    qWarning("TarvikApp: the grid layout cannot be stored in %s: %s", qUtf8Printable(layoutFile()),
             qUtf8Printable(error));
}

// --- texts ---

QString TMcSqlForm::text(const QString& section, const QString& key, const QString& defaultText) const {
  return globals_.PrgText ? globals_.PrgText->Text(section, key, defaultText) : defaultText;
}

QString TMcSqlForm::allGroupsCaption() const {
  return text(QStringLiteral("GenericText"), QStringLiteral("Choose1"), QStringLiteral("alle"));
}

void TMcSqlForm::ApplyLanguage() {
  if (TPelPrgText* table = globals_.PrgText.get()) {
    table->TranslateGridView(PrgTools(), kPartSection);
    // CopyColumnCaptions: the library grid takes the part grid's captions and hints.
    for (int c = 0; c < partModel_->columnCount(); ++c) {
      libraryModel_->setHeaderData(c, Qt::Horizontal, partModel_->headerData(c, Qt::Horizontal, Qt::DisplayRole),
                                   Qt::DisplayRole);
      libraryModel_->setHeaderData(c, Qt::Horizontal, partModel_->headerData(c, Qt::Horizontal, Qt::ToolTipRole),
                                   Qt::ToolTipRole);
    }
    // The defaults are the tool types' own German captions (caption and hint alike), never
    // what another language's file gave the items.
    const auto& types = toolTypeItems();
    for (int n = 1; n <= toolGroup_->count() && n <= static_cast<int>(types.size()); ++n) {
      QListWidgetItem* item = toolGroup_->item(n - 1);
      const QString section = QStringLiteral("TOOL_ICON_%1").arg(n, 2, 10, QLatin1Char('0'));
      const QString own = QString::fromUtf8(types[static_cast<std::size_t>(n - 1)].caption);
      QString caption = own;
      if (table->GetText(section, QStringLiteral("Caption"), caption) && caption != own) table->NoteTranslatedText();
      item->setText(caption);
      QString hint = own;
      table->GetText(section, QStringLiteral("Hint"), hint);
      item->setToolTip(hint);
    }
    // Captions break inside words where the patterns of the language they are in allow it.
    table->WhenHyphenationLoaded(toolGroup_, [this](std::shared_ptr<const Hyphenator> patterns) {
      static_cast<ToolGalleryDelegate*>(toolGroup_->itemDelegate())->setHyphenation(std::move(patterns));
      CmdPanelResize();
    });
    CmdPanelResize();  // the gallery's items follow their new captions
  }
  // The machine-group gallery's first item ("all groups") speaks the new language too.
  if (ribbonGallery_ && ribbonGallery_->count() > 0) {
    QListWidgetItem* all = ribbonGallery_->item(0);
    const QString caption = allGroupsCaption();
    all->setText(caption);
    all->setToolTip(caption);
  }
  applyGridStrings();
  showFilterState();
}

void TMcSqlForm::showFilterState() {
  // A grid that a filter empties says so, not that there is nothing to show.
  const QString hidden = text(QStringLiteral("GenericText"), QStringLiteral("AllRowsFiltered"),
                              QStringLiteral("Alle Zeilen sind durch den Filter ausgeblendet"));
  const bool partHidden = partModel_->rowCount() > 0 && partFilter_->rowCount() == 0;
  prgTools_->setEmptyText(partHidden ? hidden
                                     : text(QStringLiteral("GenericText"), QStringLiteral("EmptyCamProject"),
                                            QStringLiteral("Kein Mastercamprojekt geöffnet")));
  const bool libraryHidden = libraryModel_->rowCount() > 0 && libraryFilter_->rowCount() == 0;
  dbTools_->setEmptyText(libraryHidden ? hidden : dataModule_.gridStrings().noData);

  // The library's tool count tells how many rows a filter hides; a panel that shows
  // another message keeps it.
  if (!loader_.DbTable().isOpen()) return;
  const QString count = toolCountText(globals_, loader_.DbTable().recordCount());
  const QString shown = globals_.StatusPanel.text();
  if (shown != count && shown != countShown_) return;
  const int hiddenRows = libraryModel_->rowCount() - libraryFilter_->rowCount();
  countShown_ = hiddenRows > 0 ? count + text(QStringLiteral("GenericText"), QStringLiteral("RowsHidden"),
                                              QStringLiteral(", %1 durch Filter ausgeblendet"))
                                             .arg(hiddenRows)
                               : count;
  if (countShown_ != shown) globals_.StatusPanel.setText(countShown_);
}

void TMcSqlForm::applyGridStrings() {
  const GridStrings& texts = dataModule_.gridStrings();
  for (FindPanel* panel : {&prgFind_, &dbFind_}) {
    panel->box->setPlaceholderText(texts.findPanelInfo);
    panel->find->setText(texts.findPanelFind);
    panel->clear->setText(texts.findPanelClear);
  }
  for (ColumnCustomizationButton* button : {prgCustomize_, dbCustomize_})
    if (button) button->setToolTip(texts.quickCustomization);
}

// --- the log-saving gesture ---

bool TMcSqlForm::FilterOkMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (!isLogSaveGesture(button, modifiers) || !globals_.SessionLog) return false;
  const JobLogSave saved = SaveJobLog(*globals_.SessionLog, globals_.AppDir, globals_.UserDataDir);
  if (!saved.saved) {
    boxes_.error(nullptr, kJobLogFileName, QStringLiteral("%1: %2").arg(saved.path, saved.error));
    return true;
  }
  if (!shell_->open(saved.path)) qWarning("TarvikApp: %s cannot be opened", qUtf8Printable(saved.path));
  return true;
}

bool TMcSqlForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && watched == columnFilterList_) {
    dbTools_->horizontalHeader()->viewport()->update();
  } else if (event->type() == QEvent::Resize && watched == cmdPanel_) {
    CmdPanelResize();
  } else if (event->type() == QEvent::KeyPress && (watched == prgTools_ || watched == dbTools_)) {
    // Ctrl+Tab and Ctrl+Shift+Tab leave a grid as Tab and Shift+Tab do.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers().testFlag(Qt::ControlModifier) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
      return focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
  } else if (event->type() == QEvent::FocusIn && (watched == prgTools_ || watched == dbTools_)) {
    DbToolGridEnter(static_cast<QWidget*>(watched));
  } else if (event->type() == QEvent::MouseButtonPress && watched == filterOk_) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    try {
      FilterOkMouseDown(mouse->button(), mouse->modifiers());
    } catch (const std::exception& e) {
      qWarning("TarvikApp: the job log cannot be saved: %s", e.what());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- accessors ---

QTableView& TMcSqlForm::PrgTools() const { return *prgTools_; }
QTableView& TMcSqlForm::DbTools() const { return *dbTools_; }

QTableView* TMcSqlForm::viewOf(View view) const { return view == View::Library ? dbTools_ : prgTools_; }

QLineEdit* TMcSqlForm::findBox(View view) const { return view == View::Library ? dbFind_.box : prgFind_.box; }
QPushButton* TMcSqlForm::findButton(View view) const { return view == View::Library ? dbFind_.find : prgFind_.find; }
QPushButton* TMcSqlForm::clearButton(View view) const { return view == View::Library ? dbFind_.clear : prgFind_.clear; }
ColumnCustomizationButton* TMcSqlForm::customizationButton(View view) const {
  return view == View::Library ? dbCustomize_ : prgCustomize_;
}

ColumnFilterList* TMcSqlForm::openColumnFilter(int column, const QPoint& at) {
  if (column < 0 || column >= libraryModel_->columnCount()) return nullptr;
  if (!columnFilterList_) {
    // One list window for the library grid, filled anew at each opening.
    columnFilterList_ = new ColumnFilterList(*libraryFilter_, this);
    columnFilterList_->installEventFilter(this);  // its close repaints the header's buttons
    columnFilterList_->setEntryFont(dbTools_->font());  // the grid's, not the window's smaller one
  }
  // It opens under the button or, where the screen ends first, over the header.
  columnFilterList_->fill(*libraryModel_, column, dataModule_.gridStrings());
  columnFilterList_->popUp(at, at.y() - dbTools_->horizontalHeader()->height());
  return columnFilterList_;
}

QString TMcSqlForm::partEmptyText() const { return prgTools_->emptyText(); }
QString TMcSqlForm::libraryEmptyText() const { return dbTools_->emptyText(); }

QString TMcSqlForm::partToolsFailureText(protocol::PartToolsFailure failure) const {
  const QString section = QStringLiteral("EndProcText");
  QString cause;
  switch (failure) {
    case protocol::PartToolsFailure::Locked:
      cause = text(section, QStringLiteral("PartToolsLocked"), QStringLiteral("die Datei ist von einem anderen Programm gesperrt"));
      break;
    case protocol::PartToolsFailure::NotWritable:
      cause = text(section, QStringLiteral("PartToolsNotWritable"), QStringLiteral("die Datei kann nicht geschrieben werden"));
      break;
    case protocol::PartToolsFailure::DiskFull:
      cause = text(section, QStringLiteral("PartToolsDiskFull"), QStringLiteral("der Datenträger ist voll"));
      break;
    case protocol::PartToolsFailure::None:
    case protocol::PartToolsFailure::Other:
      cause = text(section, QStringLiteral("PartToolsNotSaved"), QStringLiteral("die Datei konnte nicht geschrieben werden"));
      break;
  }
  return text(section, QStringLiteral("PartToolsFailed"), QStringLiteral("Die Werkzeuge des Teils konnten nicht gelesen werden")) +
         QStringLiteral(": ") + cause + QStringLiteral(" !");
}

AlertWindow* TMcSqlForm::alertWindow() const { return alertWindow_.data(); }

void TMcSqlForm::ShowAlert(const QString& caption, const QString& text, int image) {
  alertWindow_ = alertManager_->Show(caption, text, image);
}

QString TMcSqlForm::layoutFile() const { return globals_.UserDataDir + kLayoutFileName; }

}  // namespace tarvik::app
