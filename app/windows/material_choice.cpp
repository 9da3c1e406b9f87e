/*
 * Lets the user pick a material from a grouped list. MaterialGridModel lays the material table out
 * as one header row per group followed by that group's materials. TMaterialForm shows the model
 * with a delayed find box, groups that open and close, a column layout stored in a file, and OK
 * and Cancel. MaterialChoice runs the form modally, then writes the chosen id to the globals, the
 * description to the material panel and the material to the database. Its material check opens the
 * same choice when the part has no material; a check asked for during a choice is deferred and
 * repeated afterwards.
 */
#include "material_choice.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <map>

#include "core/pictures/pictures.h"
#include "core/data/app_globals.h"
#include "core/data/cam_database.h"
#include "core/data/data_module.h"
#include "core/data/material_table.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "core/texts/ui_kinds.h"
#include "column_customization.h"
#include "find_syntax.h"
#include "fitted_header.h"
#include "flag_scope.h"
#include "grid_layout.h"

namespace tarvik::app {
namespace {

const QString kLayoutFileName = QStringLiteral("MaterialGrid.cfg");
const QString kLayoutViewName = QStringLiteral("Main");
// HideOrGroupColumn moves the group column to this visual position, or to the last one when there
// are fewer columns.
constexpr int kGroupColumnPosition = 10;
// Each edit restarts the single-shot find timer, so the find runs this long after the last
// keystroke.
constexpr int kFindDelayMs = 1500;
// The default height of material rows and the least height of group rows (groupRowHeight).
constexpr int kMaterialRowHeight = 24;
constexpr int kHeaderCaptionLines = 3;
constexpr QRgb kGroupTextColour = 0x004080;
// The headers' sections.
const QColor kSectionColour(0xFF, 0xB5, 0x6A);

// The application's override cursor for a scope: the hourglass, restored on every way out.
class HourglassScope {
 public:
  // Each setOverrideCursor pushes onto the application's cursor stack, so exactly one restore must
  // follow.
  HourglassScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourglassScope() { restore(); }
  HourglassScope(const HourglassScope&) = delete;
  HourglassScope& operator=(const HourglassScope&) = delete;
  // active_ makes restore idempotent. An early restore before the modal run and the later
  // destructor pop the cursor only once between them.
  void restore() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

// The layout of every named column of the view (all of them can be moved and hidden).
GridLayout captureMaterialLayout(const QTableView& view) {
  // Columns whose ColumnNameRole is empty are left out of the stored layout.
  GridLayout layout;
  const QHeaderView* header = view.horizontalHeader();
  for (int i = 0; i < view.model()->columnCount(); ++i) {
    const QString field = view.model()->headerData(i, Qt::Horizontal, ui::ColumnNameRole).toString();
    if (field.isEmpty()) continue;
    layout.push_back({field, header->visualIndex(i), layoutWidth(*header, i), !header->isSectionHidden(i)});
  }
  // Sorted by visual position, so the entries follow the order the user sees.
  std::sort(layout.begin(), layout.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  return layout;
}

void applyMaterialLayout(QTableView& view, GridLayout layout) {
  // Columns are placed from left to right. A stored field the model no longer has is skipped, and
  // a position beyond the last column is clamped to it.
  std::sort(layout.begin(), layout.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  QHeaderView* header = view.horizontalHeader();
  for (const ColumnState& state : layout) {
    int logical = -1;
    for (int i = 0; i < view.model()->columnCount(); ++i)
      if (view.model()->headerData(i, Qt::Horizontal, ui::ColumnNameRole).toString() == state.field) logical = i;
    if (logical < 0) continue;
    const int target = std::clamp(state.position, 0, header->count() - 1);
    if (header->visualIndex(logical) != target) header->moveSection(header->visualIndex(logical), target);
    setLayoutWidth(*header, logical, state.width);
    header->setSectionHidden(logical, !state.visible);
  }
}


// The material list's header: a column is fitted no narrower than its widest name (the
// group rows aside) as long as the names of all shown columns fit the width together;
// where they do not, each column keeps a readable width (numbers whole, names up to about
// 12 characters) and the list scrolls sideways when even those do not fit.
class MaterialHeader : public FittedHeader {
 public:
  using FittedHeader::FittedHeader;
  // Suppose the viewport is 800 px wide. If the visible columns' widest names add up to 700 px,
  // each column gets its own widest name. If they add up to 900 px, each gets the larger of the
  // base minimum and its readable width.
  int minimumColumnWidth(int logical) const override {
    const int least = FittedHeader::minimumColumnWidth(logical);
    int all = 0;
    for (int c = 0; c < count(); ++c)
      if (!isSectionHidden(c)) all += namesPixels(c);
    if (all <= viewport()->width()) return namesPixels(logical);
    return std::max(least, readableTextPixels(logical));
  }

 private:
  // The pixels of the column's widest name, at least the header's least section width.
  int namesPixels(int logical) const {
    return std::max(FittedHeader::minimumColumnWidth(logical), widestTextPixels(logical));
  }

 protected:
  // Group rows span every column, so measuring their text would widen the first column. With any
  // other model every row is measured.
  bool measuredRow(int row) const override {
    const auto* grid = qobject_cast<const MaterialGridModel*>(model());
    return !grid || !grid->isGroupRow(row);
  }
};

}  // namespace

// --- MaterialGridModel ---

MaterialGridModel::MaterialGridModel(MaterialLists& lists, QObject* parent)
    : QAbstractTableModel(parent), lists_(lists) {
  // The entries exist from construction on; BuildData calls rebuild again after it may have
  // reloaded the table.
  rebuild();
}

// Each entry holds its table row (−1 for a group row), its group id and the index of its group
// row. Collapsed groups are tracked by id, so their state survives a rebuild.
void MaterialGridModel::rebuild() {
  beginResetModel();
  const MaterialTable& table = lists_.MatTable;
  captions_.clear();
  hints_.clear();
  for (const MaterialField& f : table.fields()) {
    captions_.push_back(f.name);
    hints_.emplace_back();
  }
  entries_.clear();
  const int groupField = table.fieldIndex(kMatGrpIdField);
  // Groups in ascending order (rows without a group first), materials in table order.
  std::map<std::pair<bool, double>, std::vector<int>> groups;
  for (int r = 0; r < table.rowCount(); ++r) {
    const QVariant g = table.value(r, groupField);
    groups[{!g.isNull(), g.isNull() ? 0.0 : g.toDouble()}].push_back(r);
  }
  std::vector<std::optional<double>> stillCollapsed;
  // Every group here has at least one material, because a group exists only once a row was added
  // to it.
  for (const auto& [key, rows] : groups) {
    const std::optional<double> id = key.first ? std::optional<double>(key.second) : std::nullopt;
    const int groupRow = static_cast<int>(entries_.size());
    entries_.push_back({-1, id, groupRow});
    for (const int r : rows) entries_.push_back({r, id, groupRow});
    // Only groups that are still present stay collapsed; ids that vanished are dropped.
    if (std::find(collapsed_.begin(), collapsed_.end(), id) != collapsed_.end()) stillCollapsed.push_back(id);
  }
  collapsed_ = std::move(stillCollapsed);
  endResetModel();
}

QFont MaterialGridModel::groupFont() {
  QFont font(QStringLiteral("Segoe UI Semibold"));
  font.setPixelSize(19);
  font.setWeight(QFont::DemiBold);  // where the family is missing, the nearest heavy face
  return font;
}

// At least the material row height, or the group font's height plus 6 when that is larger.
int MaterialGridModel::groupRowHeight() { return std::max(kMaterialRowHeight, QFontMetrics(groupFont()).height() + 6); }

int MaterialGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int MaterialGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

bool MaterialGridModel::isGroupRow(int row) const {
  // A group row is marked by a negative table row; indices out of range are not group rows.
  return row >= 0 && row < rowCount() && entries_[static_cast<std::size_t>(row)].tableRow < 0;
}

int MaterialGridModel::tableRow(int row) const {
  return row >= 0 && row < rowCount() ? entries_[static_cast<std::size_t>(row)].tableRow : -1;
}

// Linear search; a negative or absent table row gives −1.
int MaterialGridModel::gridRow(int tableRow) const {
  if (tableRow < 0) return -1;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].tableRow == tableRow) return static_cast<int>(i);
  return -1;
}

// The name comes from the material groups when one is found. Otherwise the id is printed with 15
// significant digits, so 12 shows as "12" and 3.5 as "3.5". The null group's row has empty text.
QString MaterialGridModel::groupText(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const std::optional<double> id = entries_[static_cast<std::size_t>(row)].groupId;
  if (!id) return {};
  if (lists_.MaterialGroups) {
    const QString name = materialGroupName(*lists_.MaterialGroups, materialGroupKey(*id));
    if (!name.isEmpty()) return name;
  }
  return QString::number(*id, 'g', 15);
}

int MaterialGridModel::groupRowOf(int row) const {
  return row >= 0 && row < rowCount() ? entries_[static_cast<std::size_t>(row)].groupRow : -1;
}

// Any row that is not a group row counts as closed. The group ids are compared against collapsed_.
bool MaterialGridModel::isExpanded(int groupRow) const {
  if (!isGroupRow(groupRow)) return false;
  const auto& id = entries_[static_cast<std::size_t>(groupRow)].groupId;
  return std::find(collapsed_.begin(), collapsed_.end(), id) == collapsed_.end();
}

// Nothing changes and no signal fires when the state is already as asked. Only the arrow is
// refreshed here; hiding the rows is updateRows' work.
void MaterialGridModel::setExpanded(int groupRow, bool expanded) {
  if (!isGroupRow(groupRow) || isExpanded(groupRow) == expanded) return;
  const auto& id = entries_[static_cast<std::size_t>(groupRow)].groupId;
  if (expanded) std::erase(collapsed_, id);
  else collapsed_.push_back(id);
  emit dataChanged(index(groupRow, 0), index(groupRow, columnCount() - 1), {Qt::DecorationRole});
}

QVariant MaterialGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DecorationRole && isGroupRow(index.row())) {
    // An arrow before the group's name: down while its materials show, right when closed.
    QPixmap arrow(12, 12);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00, 0x40, 0x80));
    if (isExpanded(index.row())) painter.drawPolygon(QPolygonF{{1, 3}, {11, 3}, {6, 9}});
    else painter.drawPolygon(QPolygonF{{3, 1}, {3, 11}, {9, 6}});
    return arrow;
  }
  if (isGroupRow(index.row())) {
    // GroupStyle: Segoe UI Semibold 19 px, text #004080.
    if (role == Qt::FontRole) return groupFont();
    if (role == Qt::ForegroundRole) return QColor(kGroupTextColour);
  }
  // A cell's tooltip repeats its display text. Every other role is empty.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (isGroupRow(index.row())) return groupText(index.row());
  return lists_.MatTable.displayText(tableRow(index.row()), index.column());
}

QVariant MaterialGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const auto s = static_cast<std::size_t>(section);
  if (role == Qt::DisplayRole) return captions_[s];
  if (role == Qt::ToolTipRole) return hints_[s].isEmpty() ? QVariant() : QVariant(hints_[s]);
  if (role == ui::ColumnNameRole) return columnName(section);
  return {};
}

// A column's name is "MatView" plus the ASCII letters and digits of its field name. If "Länge" and
// "Lnge" both give "MatViewLnge", the second, at section 4, becomes "MatViewLnge4".
QString MaterialGridModel::columnName(int section) const {
  const auto& fields = lists_.MatTable.fields();
  if (section < 0 || section >= static_cast<int>(fields.size())) return {};
  const auto nameOf = [&fields](std::size_t i) {
    QString name = QStringLiteral("MatView");
    for (const QChar c : fields[i].name)
      if (c.unicode() < 0x80 && c.isLetterOrNumber()) name += c;
    return name;
  };
  const QString name = nameOf(static_cast<std::size_t>(section));
  for (int i = 0; i < section; ++i)
    if (nameOf(static_cast<std::size_t>(i)) == name) return name + QString::number(section);
  return name;
}

// Only the display and tooltip roles are stored. Any other role returns false and emits no change.
bool MaterialGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                      int role) {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return false;
  const auto s = static_cast<std::size_t>(section);
  if (role == Qt::DisplayRole) captions_[s] = value.toString();
  else if (role == Qt::ToolTipRole) hints_[s] = value.toString();
  else return false;
  emit headerDataChanged(orientation, section, section);
  return true;
}

// --- TMaterialForm ---

TMaterialForm::TMaterialForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                             QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), globals_(globals), dataModule_(dataModule),
      boxes_(boxes) {
  // The name is the selector of the orange frame in the style sheet below.
  setObjectName(QStringLiteral("MaterialForm"));
  setWindowTitle(QStringLiteral("Materialliste..."));
  QFont font(QStringLiteral("Segoe UI Semibold"));
  font.setPixelSize(13);
  setFont(font);
  setStyleSheet(QStringLiteral("#MaterialForm { border: 2px solid #FF8000; }"));
  resize(849, 475);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* grid = new QWidget(this);
  grid->setObjectName(QStringLiteral("MatGrid"));
  layout->addWidget(grid);
  auto* gridLayout = new QVBoxLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  gridLayout->addLayout(top);

  findBox_ = new QLineEdit(grid);  // unnamed: the grid's own find box stays out of the text table
  findBox_->setPlaceholderText(dataModule_.gridStrings().findPanelInfo);
  findBox_->setClearButtonEnabled(true);
  top->addWidget(findBox_, 1);
  findBtn_ = new QPushButton(dataModule_.gridStrings().findPanelFind, grid);  // the grid's own buttons
  clearBtn_ = new QPushButton(dataModule_.gridStrings().findPanelClear, grid);
  top->addWidget(findBtn_);
  top->addWidget(clearBtn_);
  okBtn_ = new QPushButton(QStringLiteral("OK"), this);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  okBtn_->setToolTip(QStringLiteral("Material als Auswahl\nübernehmen"));
  okBtn_->setFixedWidth(135);
  okBtn_->setIcon(pictureIcon(image::Material));
  okBtn_->setIconSize(QSize(24, 24));
  okBtn_->setStyleSheet(QStringLiteral("QPushButton { background: #FF7000; } QPushButton:hover { background: #FF9640; }"));
  top->addWidget(okBtn_);
  cancelBtn_ = new QPushButton(this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  cancelBtn_->setToolTip(QStringLiteral("abbruch"));
  cancelBtn_->setIcon(pictureIcon(image::Cancel));  // picture only
  cancelBtn_->setIconSize(QSize(24, 24));
  // When the picture is missing, a cross stands in as the button's text.
  if (cancelBtn_->icon().isNull()) cancelBtn_->setText(QStringLiteral("✕"));
  cancelBtn_->setFixedWidth(39);
  cancelBtn_->setStyleSheet(QStringLiteral("QPushButton { background: #FFB56A; } QPushButton:hover { background: red; }"));
  top->addWidget(cancelBtn_);

  matView_ = new QTableView(grid);
  matView_->setObjectName(QStringLiteral("MatView"));
  matView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  matView_->setSelectionMode(QAbstractItemView::SingleSelection);
  matView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  matView_->setTextElideMode(Qt::ElideRight);
  matView_->setWordWrap(false);
  // The row header in the columns' colour (coloured_header.h); clickable and highlighted
  // as a table's own row header.
  auto* rowHeader = new ColouredHeader(Qt::Vertical, matView_);
  rowHeader->setSectionsClickable(true);
  rowHeader->setHighlightSections(true);
  rowHeader->setSectionBackground(kSectionColour);
  matView_->setVerticalHeader(rowHeader);
  // Group rows are given their own, larger height in BuildData.
  matView_->verticalHeader()->setDefaultSectionSize(kMaterialRowHeight);
  matView_->verticalHeader()->setFixedWidth(24);
  // The columns are fitted to the window's width, in the proportions of the user's widths
  // (fitted_header.h); the captions wrap onto more lines, the header grows with them.
  auto* header = new MaterialHeader(matView_);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setCaptionLines(kHeaderCaptionLines);
  matView_->setHorizontalHeader(header);
  // The header's font is its own (not only its sections'): it measures its captions in it.
  // The sections' colour comes from the headers, not from the sheet (coloured_header.h).
  matView_->setStyleSheet(QStringLiteral(
      "QTableView { gridline-color: #FF8000; font-family: 'Segoe UI'; font-size: 13px; color: black; }"
      "QHeaderView { font-family: 'Segoe UI Semibold'; font-size: 13px; color: black; }"));
  header->setSectionBackground(kSectionColour);
  gridLayout->addWidget(matView_, 1);

  model_ = new MaterialGridModel(dataModule_.materials(), this);
  matView_->setModel(model_);

  // textEdited fires only for the user's typing, so a programmatic clear does not start a search.
  findTimer_ = new QTimer(this);
  findTimer_->setSingleShot(true);
  findTimer_->setInterval(kFindDelayMs);
  connect(findTimer_, &QTimer::timeout, this, [this] { applyFind(); });
  connect(findBox_, &QLineEdit::textEdited, findTimer_, qOverload<>(&QTimer::start));
  connect(findBtn_, &QPushButton::clicked, this, [this] {
    // Stopping the timer keeps a pending delayed find from running a second time.
    findTimer_->stop();
    applyFind();
  });
  connect(clearBtn_, &QPushButton::clicked, this, [this] {
    findTimer_->stop();
    findBox_->clear();
    applyFind();
  });
  // A click anywhere on a group row opens or closes the group.
  connect(matView_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (model_->isGroupRow(index.row())) toggleGroup(index.row());
  });
  // The filter turns the arrow keys, plus and minus on group rows into opening and closing.
  matView_->installEventFilter(this);
  // Quick column customization: every column but the id and the group.
  customize_ = new ColumnCustomizationButton(
      *matView_,
      [this](int logical) { return logical != columnOf(kMatIdField) && logical != columnOf(kMatGrpIdField); },
      [this] {
        if (!updating_) MatViewColumnSizeChanged();
      });
  customize_->setToolTip(dataModule_.gridStrings().quickCustomization);
  matView_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  // The header's context menu opens the same column list at the click position, mapped to screen
  // coordinates.
  connect(matView_->horizontalHeader(), &QWidget::customContextMenuRequested, customize_, [this](const QPoint& pos) {
    const QPoint at = matView_->horizontalHeader()->viewport()->mapToGlobal(pos);
    customize_->openList(&at);
  });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  // Enter on a material row, or a double click on it, chooses it as OK does.
  connect(matView_, &QAbstractItemView::activated, this, [this] { OkBtnClick(); });
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well
  // This keeps the table's current row on the grid's current row; GetMaterialId reads the current
  // row.
  connect(matView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { currentChanged(current); });
  // updating_ keeps BuildData's own moves, from restoring the layout and placing the group column,
  // from being written back to the layout file.
  const auto columnChanged = [this] {
    if (!updating_) MatViewColumnSizeChanged();
  };
  connect(matView_->horizontalHeader(), &QHeaderView::sectionMoved, this, columnChanged);
  connect(header, &FittedHeader::columnResized, this, columnChanged);  // the user's resizes only

  // Both calls are skipped when there is no text table.
  if (globals_.PrgText) {
    globals_.PrgText->TranslateForm(*this, true);
    globals_.PrgText->TranslateGridView(*matView_);
  }
}

TMaterialForm::~TMaterialForm() = default;

// A field index at or beyond the model's column count gives −1.
int TMaterialForm::columnOf(const QString& field) const {
  const int column = dataModule_.materials().MatTable.fieldIndex(field);
  return column < model_->columnCount() ? column : -1;
}

int TMaterialForm::columnPosition(const QString& field) const {
  const int logical = columnOf(field);
  return logical < 0 ? -1 : matView_->horizontalHeader()->visualIndex(logical);
}

// Does nothing for a field without a column.
void TMaterialForm::HideOrGroupColumn(const QString& FieldName, bool Group) {
  const int logical = columnOf(FieldName);
  if (logical < 0) return;
  QHeaderView* header = matView_->horizontalHeader();
  if (!Group) {
    // The find also skips hidden columns, so the id cannot be found by typing it.
    header->setSectionHidden(logical, true);  // also out of the find box's search
    return;
  }
  // The grid is grouped by this column (the model's group rows); it moves to position 10.
  const int target = std::min(kGroupColumnPosition, header->count() - 1);
  header->moveSection(header->visualIndex(logical), target);
  matGrpIdx_ = header->visualIndex(logical);
}

// Returns whether the list has more than one material; on false the caller frees the form.
bool TMaterialForm::BuildData(const QString& Path, int CurrMatId) {
  updating_ = true;
  MaterialTable& table = dataModule_.materials().MatTable;
  const QString cache = Path + kMaterialCacheFileName;
  // The cache file is read only when the table holds fewer than 10 rows. A load failure keeps the
  // table as it is and shows the error.
  if (table.rowCount() < 10 && QFile::exists(cache)) {
    try {
      table.loadFromFile(cache);
    } catch (const std::exception& e) {
      // The table stays as it is; the user learns why the list is short.
      boxes_.error(this, kMaterialCacheFileName, QString::fromStdString(e.what()));
    }
  }
  model_->rebuild();
  // A rebuild drops any earlier find, so every row starts as a match.
  matches_.assign(static_cast<std::size_t>(model_->rowCount()), 1);
  for (int r = 0; r < model_->rowCount(); ++r)
    if (model_->isGroupRow(r)) {
      // A group row spans the whole width and is given the group font's height.
      matView_->setSpan(r, 0, 1, model_->columnCount());
      matView_->verticalHeader()->resizeSection(r, MaterialGridModel::groupRowHeight());
    }
  updateRows();
  if (globals_.PrgText) globals_.PrgText->TranslateGridView(*matView_);

  iniFName_ = Path + kLayoutFileName;
  if (QFile::exists(iniFName_)) {
    if (const auto layout = GridLayoutFile::restore(iniFName_, kLayoutViewName))
      applyMaterialLayout(*matView_, *layout);
  }
  // The stored layout is applied first; the id column is then always hidden and the group column
  // always moved.
  HideOrGroupColumn(kMatIdField, false);
  HideOrGroupColumn(kMatGrpIdField, true);

  const bool result = table.rowCount() > 1;
  lastMatId_ = CurrMatId;
  // Ids of 0 and below, and lists that fail the check above, leave the table's position unchanged.
  if (result && CurrMatId > 0) table.locate(CurrMatId);
  const int groupColumn = columnOf(kMatGrpIdField);
  // The group column is also hidden: its value is shown by the group rows.
  if (groupColumn >= 0) matView_->horizontalHeader()->setSectionHidden(groupColumn, true);
  updating_ = false;
  return result;
}

// The id is the first field of the table's current row. Describe joins the first two visible,
// non-empty cells, scanning visual positions 0 to count − 3, as "Caption=value" with " | " between
// them, for example "Name=St37 | Norm=DIN". The last two positions never contribute.
int TMaterialForm::GetMaterialId(QString& Describe) const {
  const MaterialTable& table = dataModule_.materials().MatTable;
  const int row = table.currentRow();
  const int idField = 0;  // the first field: MatId
  const int id = table.value(row, idField).toInt();
  Describe = QLatin1String("");
  const QHeaderView* header = matView_->horizontalHeader();
  int entries = 0;
  for (int pos = 0; pos <= header->count() - 3 && entries < 2; ++pos) {
    const int logical = header->logicalIndex(pos);
    if (logical < 0 || header->isSectionHidden(logical)) continue;
    const QString value = table.displayText(row, logical);
    if (value.isEmpty()) continue;
    if (!Describe.isEmpty()) Describe += QStringLiteral(" | ");
    Describe += model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() + QLatin1Char('=') + value;
    ++entries;
  }
  return id;
}

void TMaterialForm::FormShow() {
  // The buttons are 125 % of the find box's height, so a 24 px hint gives 30 px.
  const int height = findBox_->sizeHint().height() * 125 / 100;
  okBtn_->setFixedHeight(height);
  cancelBtn_->setFixedHeight(height);
  const int table = dataModule_.materials().MatTable.findRow(lastMatId_);
  // gridRow gives −1 for a negative table row, and then nothing is selected.
  const int row = model_->gridRow(table);
  if (row >= 0) {
    const QHeaderView* header = matView_->horizontalHeader();
    int column = 0;
    // The cursor goes to the first visible column, because a hidden column cannot hold a visible
    // current cell.
    for (int pos = 0; pos < header->count(); ++pos)
      if (!header->isSectionHidden(header->logicalIndex(pos))) {
        column = header->logicalIndex(pos);
        break;
      }
    matView_->setCurrentIndex(model_->index(row, column));
    matView_->scrollTo(model_->index(row, column));
  }
}

void TMaterialForm::placeOver(const QWidget& toolTableWindow) {
  // The tool table window's bounds inside the main window, used as screen coordinates.
  const QRect bounds = toolTableWindow.geometry();
  // Uses the tool table window's screen, otherwise the primary screen, otherwise the dialog's own
  // height.
  const QScreen* screen = toolTableWindow.screen() ? toolTableWindow.screen() : QGuiApplication::primaryScreen();
  const int height = screen ? screen->geometry().height() : this->height();
  // The dialog takes the tool table window's left edge and width, starts at the top of the screen
  // and spans the screen's full height.
  setGeometry(bounds.left(), 0, bounds.width(), height);
}

void TMaterialForm::showEvent(QShowEvent* event) {
  // The base show runs first; FormShow then sizes the buttons and moves to the last material at
  // every show.
  QDialog::showEvent(event);
  FormShow();
}

void TMaterialForm::OkBtnClick() {
  // A group row (or no row) chooses nothing: the window stays open.
  const QModelIndex current = matView_->currentIndex();
  if (!current.isValid() || model_->isGroupRow(current.row())) return;
  accept();
}

bool TMaterialForm::eventFilter(QObject* watched, QEvent* event) {
  // Only group rows consume keys here; every other key and row goes to the default handling.
  if (watched == matView_ && event->type() == QEvent::KeyPress) {
    const int row = matView_->currentIndex().row();
    if (model_->isGroupRow(row)) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Right:
        case Qt::Key_Plus: setGroupExpanded(row, true); return true;
        case Qt::Key_Left:
        case Qt::Key_Minus: setGroupExpanded(row, false); return true;
        default: break;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TMaterialForm::toggleGroup(int row) { setGroupExpanded(row, !model_->isExpanded(row)); }

void TMaterialForm::setGroupExpanded(int row, bool expanded) {
  if (!model_->isGroupRow(row)) return;
  // The current row is taken before collapsing, because the model change can move the view's
  // current index.
  const int current = matView_->currentIndex().row();
  model_->setExpanded(row, expanded);
  updateRows();
  // A material that went out of sight leaves the focus on its group.
  if (!expanded && current >= 0 && model_->groupRowOf(current) == row && current != row)
    matView_->setCurrentIndex(model_->index(row, matView_->currentIndex().column()));
}

// A group row shows when any of its materials matches, even while the group is collapsed. A
// material shows when it matches and its group is open. A group with 3 materials and no match is
// hidden entirely.
void TMaterialForm::updateRows() {
  // If rows changed since the last find, every row counts as a match again.
  if (matches_.size() != static_cast<std::size_t>(model_->rowCount()))
    matches_.assign(static_cast<std::size_t>(model_->rowCount()), 1);
  std::vector<char> groupShown(matches_.size(), 0);
  for (int r = 0; r < model_->rowCount(); ++r)
    if (!model_->isGroupRow(r) && matches_[static_cast<std::size_t>(r)] && model_->groupRowOf(r) >= 0)
      groupShown[static_cast<std::size_t>(model_->groupRowOf(r))] = 1;
  for (int r = 0; r < model_->rowCount(); ++r) {
    const auto i = static_cast<std::size_t>(r);
    const bool shown = model_->isGroupRow(r) ? groupShown[i] != 0
                                             : matches_[i] && model_->isExpanded(model_->groupRowOf(r));
    // A row's hidden state is changed only where it differs, which avoids needless relayouts.
    if (matView_->isRowHidden(r) == shown) matView_->setRowHidden(r, !shown);
  }
}

// Nothing is stored until BuildData has set the file name. A failed write is only logged.
void TMaterialForm::MatViewColumnSizeChanged() {
  if (iniFName_.isEmpty()) return;
  QString error;
  if (!GridLayoutFile::store(iniFName_, kLayoutViewName, captureMaterialLayout(*matView_), &error))
    qWarning().noquote() << "material grid layout:" << iniFName_ << error;
}

void TMaterialForm::applyFind() {
  const FindQuery query(findBox_->text());
  const QHeaderView* header = matView_->horizontalHeader();
  // An empty query leaves every material matched and changes no group.
  matches_.assign(static_cast<std::size_t>(model_->rowCount()), 1);
  int first = -1;
  if (!query.empty()) {
    for (int r = 0; r < model_->rowCount(); ++r) {
      if (model_->isGroupRow(r)) continue;
      QStringList cells;
      for (int c = 0; c < model_->columnCount(); ++c)
        if (!header->isSectionHidden(c)) cells << model_->data(model_->index(r, c), Qt::DisplayRole).toString();
      const bool match = query.matches(cells);
      matches_[static_cast<std::size_t>(r)] = match ? 1 : 0;
      if (match) {
        model_->setExpanded(model_->groupRowOf(r), true);  // a group that holds a match opens
        // The first match in grid order becomes current in the first visible column and takes the
        // focus.
        if (first < 0) first = r;
      }
    }
  }
  updateRows();
  if (first >= 0) {
    int column = 0;
    for (int pos = 0; pos < header->count(); ++pos)
      if (!header->isSectionHidden(header->logicalIndex(pos))) {
        column = header->logicalIndex(pos);
        break;
      }
    matView_->setCurrentIndex(model_->index(first, column));
    matView_->setFocus();
  }
}

void TMaterialForm::currentChanged(const QModelIndex& current) {
  // Group rows map to −1 and leave the table's current row unchanged.
  const int row = model_->tableRow(current.row());
  if (row >= 0) dataModule_.materials().MatTable.setCurrentRow(row);
}

// --- MaterialChoice ---

MaterialChoice::MaterialChoice(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                               QWidget* owner)
    : globals_(globals), dataModule_(dataModule), boxes_(boxes), owner_(owner), hadOwner_(owner != nullptr),
      runner_([](TMaterialForm& form) { return form.exec(); }) {}

// Without a text table the German default text is used.
QString MaterialChoice::text(const QString& key, const QString& defaultText) const {
  return globals_.PrgText ? globals_.PrgText->Text(QStringLiteral("GenericText"), key, defaultText)
                          : defaultText;
}

// busy_ is held for the whole choice. A material check asked for meanwhile only sets checkPending_
// and runs here once busy_ is down again.
int MaterialChoice::ChooseMaterial() {
  int id = -1;
  {
    const FlagScope busy(busy_);
    id = chooseMaterial();
  }
  if (!busy_ && checkPending_) WMCheckMaterial();
  return id;
}

// While a choice or check runs, the request is only recorded.
void MaterialChoice::WMCheckMaterial() {
  if (busy_) {
    checkPending_ = true;
    return;
  }
  const FlagScope busy(busy_);
  // A request that arrives during a pass, such as from the modal dialog's event loop, causes one
  // more pass. The loop stops when no request remains or the window is closing.
  do {
    checkPending_ = false;
    checkMaterial();
  } while (checkPending_ && !closing());
}

int MaterialChoice::chooseMaterial() {
  HourglassScope hourglass;
  // Letting pending events run, user input aside, shows the hourglass before the slow load; a
  // close may begin during these events.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (closing()) return -1;  // the window closed meanwhile
  if (loader_) {
    try {
      loader_();
    } catch (const std::exception& e) {
      // A cache file that cannot be written: the list in memory serves this choice.
      boxes_.error(owner_, text(QStringLiteral("MaterialFail1"), QStringLiteral("Problem mit Werkstoff !")),
                   QString::fromStdString(e.what()));
    }
  }
  if (closing()) return -1;

  // The QPointer notices if the form is deleted with its owner during the modal run.
  QPointer<TMaterialForm> form = new TMaterialForm(globals_, dataModule_, boxes_, owner_);
  // Deleting through the pointer's data is harmless when the form is already gone.
  const auto freeForm = [&form] { delete form.data(); };
  // An empty or single-row list chooses nothing: the cursor is restored and −1 is returned.
  if (!form->BuildData(globals_.CommonDataDir, static_cast<int>(globals_.CurrentMaterialId))) {
    hourglass.restore();
    freeForm();
    return -1;
  }
  // Without an owner the dialog keeps its own size and place.
  if (owner_) form->placeOver(*owner_);
  hourglass.restore();  // the window's first show returns the cursor to the default
  // runner_ runs the form modally with exec unless it has been replaced.
  const int code = runner_(*form);
  if (!form) return -1;  // freed with its owner while it was open
  // Cancel, Esc, or a close that began during the dialog all discard the choice.
  if (code != QDialog::Accepted || closing()) {
    freeForm();
    return -1;
  }
  QString describe;
  const int id = form->GetMaterialId(describe);
  freeForm();
  // The id is kept in the globals and on the panel even if the save below fails; the failure is
  // only logged and shown.
  globals_.CurrentMaterialId = static_cast<std::uint32_t>(id);
  globals_.MaterialPanel.setText(describe);
  try {
    dataModule_.SaveCamMaterial(describe);
  } catch (const std::exception& e) {
    // The user learns what did not happen; the database's own words go to the log.
    qWarning().noquote() << "material choice: the material cannot be recorded:" << e.what();
    boxes_.error(owner_, text(QStringLiteral("MaterialFail1"), QStringLiteral("Problem mit Werkstoff !")),
                 text(QStringLiteral("MaterialSaveFail"),
                      QStringLiteral("Der Werkstoff konnte für dieses Teil nicht gespeichert werden !")));
  }
  return id;
}

// A found material ends the check. A read failure shows why and returns without opening the
// choice.
void MaterialChoice::checkMaterial() {
  try {
    if (dataModule_.FindCamMaterial(true)) return;
  } catch (const std::exception& e) {
    // The database's own words go to the log; the user is told in the program's words.
    qWarning().noquote() << "material check: the material cannot be read:" << e.what();
    // A closed connection gets its own report; an open one means the read itself failed.
    if (!dataModule_.DbConnect().isOpen()) {
      reportCamDatabaseClosed(globals_, boxes_, owner_);
    } else {
      boxes_.error(owner_, text(QStringLiteral("MaterialFail1"), QStringLiteral("Problem mit Werkstoff !")),
                   text(QStringLiteral("MaterialReadFail"),
                        QStringLiteral("Der Werkstoff dieses Teils konnte nicht gelesen werden !")));
    }
    return;
  }
  // Undefined material: the user is told, then the choice opens. busy_ is already held by
  // WMCheckMaterial.
  boxes_.info(owner_, text(QStringLiteral("MaterialFail1"), QStringLiteral("Problem mit Werkstoff !")),
              text(QStringLiteral("MaterialFail2"), QStringLiteral("Werkstoff ist undefiniert !")) +
                  QLatin1Char('\n') +
                  text(QStringLiteral("MaterialFail3"),
                       QStringLiteral("Bitte wählen Sie im folgenden Dialog den Werkstoff aus !")));
  if (closing()) return;  // the program ends: no fetch, no list
  chooseMaterial();
}

}  // namespace tarvik::app
