#include "tool_grid_model.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

#include "core/pictures.h"
#include "core/ui_kinds.h"

namespace tarvik::app {
namespace {

const GridColumnDef& columnAt(int section) {
  return gridColumns().at(static_cast<std::size_t>(section));
}

}  // namespace

ToolTableModel::ToolTableModel(ToolTable& table, GridKind grid, QObject* parent)
    : QAbstractTableModel(parent), table_(table), grid_(grid) {
  for (const GridColumnDef& c : gridColumns()) {
    captions_.push_back(QString::fromUtf8(c.caption));
    hints_.push_back(QString::fromUtf8(c.hint));
  }
  rebuildRows();
  table_.setListener([this](ToolTable::Change change, int row) { onTableChange(change, row); });
}

ToolTableModel::~ToolTableModel() { table_.setListener({}); }

void ToolTableModel::rebuildRows() {
  rows_.clear();
  modelRowOf_.assign(static_cast<std::size_t>(table_.rowCount()), -1);
  for (int i = 0; i < table_.rowCount(); ++i)
    if (table_.inRange(i)) {
      modelRowOf_[static_cast<std::size_t>(i)] = static_cast<int>(rows_.size());
      rows_.push_back(i);
    }
}

void ToolTableModel::onTableChange(ToolTable::Change change, int row) {
  switch (change) {
    case ToolTable::Change::Reset:
      beginResetModel();
      rebuildRows();
      endResetModel();
      emit currentRowChanged(modelRow(table_.current()));
      break;
    case ToolTable::Change::Row: {
      const int r = modelRow(row);
      if (r >= 0) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
      break;
    }
    case ToolTable::Change::Current: emit currentRowChanged(modelRow(row)); break;
  }
}

int ToolTableModel::tableRow(int modelRow) const {
  if (modelRow < 0 || modelRow >= static_cast<int>(rows_.size())) return -1;
  return rows_[static_cast<std::size_t>(modelRow)];
}

int ToolTableModel::modelRow(int tableRow) const {
  if (tableRow < 0 || tableRow >= static_cast<int>(modelRowOf_.size())) return -1;
  return modelRowOf_[static_cast<std::size_t>(tableRow)];
}

int ToolTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ToolTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(gridColumns().size());
}

QString ToolTableModel::cellText(const QModelIndex& index) const {
  const int r = tableRow(index.row());
  if (r < 0 || r >= table_.rowCount() || index.column() < 0 || index.column() >= columnCount()) return {};
  const GridColumnDef& column = columnAt(index.column());
  return displayText(grid_, column.field, table_.row(r)[column.field]);
}

QPixmap ToolTableModel::cellPicture(const QModelIndex& index) const {
  const int r = tableRow(index.row());
  if (r < 0 || r >= table_.rowCount() || index.column() < 0 || index.column() >= columnCount()) return {};
  const GridColumnDef& column = columnAt(index.column());
  const QVariant& value = table_.row(r)[column.field];
  switch (column.display) {
    case ColumnDisplay::UsedMark:
      // Only a used tool is marked; the unused mark is left blank.
      if (usedMarkImage(grid_, value) != usedMarkImage(grid_, 1)) return {};
      if (usedPicture_.isNull()) usedPicture_ = usedMarkPicture(kGridPictureSize);
      return usedPicture_;
    case ColumnDisplay::ToolType: {
      const std::optional<int> image = toolTypeColumnImage(value);
      if (!image || *image < 0 || *image >= kToolTypeImageCount) return {};
      QPixmap& picture = toolTypePictures_[static_cast<std::size_t>(*image)];
      if (picture.isNull()) picture = toolTypeImage(*image, kGridPictureSize);
      return picture;
    }
    case ColumnDisplay::EdgeType: {
      bool ok = false;
      const int type = value.toInt(&ok);
      return ok ? renderPicture(edgeTypeFile(type), QSize(kGridPictureSize.height(), kGridPictureSize.height()))
                : QPixmap();
    }
    default: return {};
  }
}

QVariant ToolTableModel::data(const QModelIndex& index, int role) const {
  const int r = tableRow(index.row());
  if (r < 0 || r >= table_.rowCount() || index.column() < 0 || index.column() >= columnCount()) return {};
  const GridColumnDef& column = columnAt(index.column());
  const QVariant& value = table_.row(r)[column.field];
  switch (role) {
    case Qt::DisplayRole:
      // A cell with a picture shows no text; the text stays its tooltip.
      if (column.display == ColumnDisplay::UsedMark || column.display == ColumnDisplay::ToolType ||
          column.display == ColumnDisplay::EdgeType) {
        if (!cellPicture(index).isNull()) return QString();
      }
      return displayText(grid_, column.field, value);
    case Qt::DecorationRole: {
      const QPixmap picture = cellPicture(index);
      return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case Qt::AccessibleTextRole: return cellText(index);
    case Qt::EditRole: return value;
    case TableRowRole: return r;
    case ImageIndexRole:
      switch (column.display) {
        case ColumnDisplay::UsedMark: {
          const auto image = usedMarkImage(grid_, value);
          return image ? QVariant(*image) : QVariant();
        }
        case ColumnDisplay::ToolType: {
          const auto image = toolTypeColumnImage(value);
          return image ? QVariant(*image) : QVariant();
        }
        case ColumnDisplay::EdgeType: return value;
        default: return {};
      }
    case Qt::ToolTipRole:
      if (column.display == ColumnDisplay::ToolType) return toolTypeCaption(value);
      if (column.display == ColumnDisplay::EdgeType) return cellText(index);
      if (column.display == ColumnDisplay::Label) return value.toString();
      return {};
    case Qt::TextAlignmentRole: {
      if (column.display == ColumnDisplay::ToolType || column.display == ColumnDisplay::UsedMark ||
          column.display == ColumnDisplay::EdgeType ||
          (column.centredInPart && grid_ == GridKind::Part))
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
      if (column.display == ColumnDisplay::Label) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      return QVariant::fromValue(toolFieldDefs()[static_cast<std::size_t>(column.field)].alignment);
    }
    default: return {};
  }
}

QVariant ToolTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  const GridColumnDef& column = columnAt(section);
  const auto i = static_cast<std::size_t>(section);
  switch (role) {
    // The caption stays the column's text also where the header does not draw it.
    case Qt::DisplayRole:
    case Qt::EditRole: return captions_[i];
    case Qt::ToolTipRole: return hints_[i];
    case ui::ColumnNameRole: return QString::fromUtf8(toolFieldDefs()[static_cast<std::size_t>(column.field)].name);
    default: return {};
  }
}

bool ToolTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return false;
  const auto i = static_cast<std::size_t>(section);
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    captions_[i] = value.toString();
  else if (role == Qt::ToolTipRole)
    hints_[i] = value.toString();
  else
    return false;
  emit headerDataChanged(Qt::Horizontal, section, section);
  return true;
}

Qt::ItemFlags ToolTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool columnFilterAccepts(const ColumnFilter& filter, const QString& cellText) {
  switch (filter.kind) {
    case ColumnFilter::Kind::Blanks: return cellText.trimmed().isEmpty();
    case ColumnFilter::Kind::NonBlanks: return !cellText.trimmed().isEmpty();
    case ColumnFilter::Kind::Value: return cellText == filter.value;
  }
  return true;
}

std::vector<QString> columnFilterValues(const ToolTableModel& model, int column) {
  std::vector<QString> values;
  if (column < 0 || column >= model.columnCount()) return values;
  QSet<QString> seen;
  for (int r = 0; r < model.rowCount(); ++r) {
    const QString text = model.cellText(model.index(r, column));
    if (text.trimmed().isEmpty() || seen.contains(text)) continue;
    seen.insert(text);
    values.push_back(text);
  }
  // Numbers by value (the grids show them with "." whatever the locale), texts after
  // them in case-insensitive order.
  const auto number = [](const QString& t) {
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return std::pair<bool, double>(ok, ok ? v : 0.0);
  };
  std::sort(values.begin(), values.end(), [&](const QString& a, const QString& b) {
    const auto na = number(a);
    const auto nb = number(b);
    if (na.first != nb.first) return na.first;
    if (na.first && na.second != nb.second) return na.second < nb.second;
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return values;
}

ToolGridFilter::ToolGridFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void ToolGridFilter::setColumnFilter(int column, std::optional<ColumnFilter> filter) {
  if (column < 0) return;
  if (static_cast<std::size_t>(column) >= columnFilters_.size()) {
    if (!filter) return;
    columnFilters_.resize(static_cast<std::size_t>(column) + 1);
  }
  auto& slot = columnFilters_[static_cast<std::size_t>(column)];
  if (slot == filter) return;
  slot = std::move(filter);
  refilter();
}

const std::optional<ColumnFilter>& ToolGridFilter::columnFilter(int column) const {
  static const std::optional<ColumnFilter> none;
  if (column < 0 || static_cast<std::size_t>(column) >= columnFilters_.size()) return none;
  return columnFilters_[static_cast<std::size_t>(column)];
}

void ToolGridFilter::setSourceModel(QAbstractItemModel* model) {
  if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
  const auto forgetAll = [this] {
    searchTexts_.clear();
    searchTextReady_.clear();
  };
  forgetAll();
  // Connected before the base class connects its own handlers, so the texts are gone
  // before it filters the changed rows.
  if (model) {
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forgetAll);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, forgetAll);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
      for (int r = from.row(); r <= to.row(); ++r)
        if (r >= 0 && r < static_cast<int>(searchTextReady_.size())) searchTextReady_[static_cast<std::size_t>(r)] = false;
    });
  }
  QSortFilterProxyModel::setSourceModel(model);
}

const QString& ToolGridFilter::searchText(int sourceRow) const {
  const auto* model = static_cast<const ToolTableModel*>(sourceModel());
  const int rows = model->rowCount();
  if (static_cast<int>(searchTexts_.size()) != rows) {
    searchTexts_.assign(static_cast<std::size_t>(rows), QString());
    searchTextReady_.assign(static_cast<std::size_t>(rows), false);
  }
  const auto r = static_cast<std::size_t>(sourceRow);
  if (!searchTextReady_[r]) {
    QString text;
    for (int c = 0; c < model->columnCount(); ++c) {
      if (gridColumns()[static_cast<std::size_t>(c)].show == ColumnShow::Never) continue;
      text += model->cellText(model->index(sourceRow, c));
      text += QLatin1Char('\n');  // a match never spans two cells
    }
    searchTexts_[r] = std::move(text);
    searchTextReady_[r] = true;
  }
  return searchTexts_[r];
}

void ToolGridFilter::setFindText(const QString& text) {
  if (text == findText_) return;
  findText_ = text;
  if (findText_.isEmpty()) {
    // Nothing is searched: the texts are not kept.
    searchTexts_ = {};
    searchTextReady_ = {};
  }
  refilter();
}

void ToolGridFilter::setRowTest(RowTest test) { rowTest_ = std::move(test); }

void ToolGridFilter::refilter() { invalidateFilter(); }

bool ToolGridFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const auto* model = qobject_cast<const ToolTableModel*>(sourceModel());
  if (!model) return true;
  if (rowTest_) {
    const int r = model->tableRow(sourceRow);
    if (r >= 0 && !rowTest_(const_cast<ToolTableModel*>(model)->table().row(r))) return false;
  }
  for (std::size_t c = 0; c < columnFilters_.size(); ++c) {
    if (!columnFilters_[c]) continue;
    const QString text = model->cellText(model->index(sourceRow, static_cast<int>(c), sourceParent));
    if (!columnFilterAccepts(*columnFilters_[c], text)) return false;
  }
  if (findText_.isEmpty() || sourceParent.isValid()) return true;
  if (sourceRow < 0 || sourceRow >= model->rowCount()) return false;
  return searchText(sourceRow).contains(findText_, Qt::CaseInsensitive);
}

}  // namespace tarvik::app
