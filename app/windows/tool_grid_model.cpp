/*
 * Presents a tool table's rows in Qt item views and filters them. ToolTableModel shows only the
 * rows the table reports as in range: rows_ maps each model row to its table row, and modelRowOf_
 * maps each table row back to its model row, or -1. The table's listener drives model resets, row
 * updates and current-row signals. ToolGridFilter is a proxy over that model. It keeps shown_
 * (proxy row to source row) and proxyRow_ (source row to proxy row), built from a row test,
 * per-column filters and a case-folded find text matched against cached per-row search texts.
 * distinctFilterValues orders the texts of a column's filter list, numbers first.
 */
#include "tool_grid_model.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <optional>

#include "core/pictures/pictures.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app {
namespace {

// Case-folds a text from `start` on, for the find box; plain ASCII (most of a library's
// texts) the quick way.
void foldCase(QString& text, qsizetype start = 0) {
  // When start equals the size there is nothing to fold, so the function returns before it takes a
  // pointer past the text.
  if (start >= text.size()) return;
  char16_t* begin = reinterpret_cast<char16_t*>(text.data()) + start;
  const char16_t* end = begin + (text.size() - start);
  for (char16_t* p = begin; p != end; ++p) {
    // At the first non-ASCII unit, Qt's toCaseFolded refolds the whole tail from start, which
    // includes the ASCII part already lowered here, and that tail replaces the old one. Example:
    // "Fräser" from 0 lowers "F" in place, then at "ä" the tail "fräser" is folded again and put
    // back.
    if (*p >= 0x80) {
      const QString folded = QStringView(text).mid(start).toString().toCaseFolded();
      text.truncate(start);
      text += folded;
      return;
    }
    // ASCII letters are lowered in place, for example 'M' becomes 'm'; digits and punctuation are
    // left as they are.
    if (*p >= u'A' && *p <= u'Z') *p = static_cast<char16_t>(*p + (u'a' - u'A'));
  }
}

// A field whose values are numbers (their texts have no letters to fold).
bool isNumberField(int field) {
  // The field indexes toolFieldDefs directly, so it must be a valid ToolField position.
  const ToolFieldType type = toolFieldDefs()[static_cast<std::size_t>(field)].type;
  return type == ToolFieldType::Double || type == ToolFieldType::Int32 || type == ToolFieldType::Byte;
}

// at() throws for a section out of range; every caller checks the section against columnCount()
// first.
const GridColumnDef& columnAt(int section) {
  return gridColumns().at(static_cast<std::size_t>(section));
}

}  // namespace

// Each model keeps its own copy of the captions and hints, so setHeaderData can replace them
// without touching the shared column table. The row maps are built before the listener is
// registered.
ToolTableModel::ToolTableModel(ToolTable& table, GridKind grid, QObject* parent)
    : QAbstractTableModel(parent), table_(table), grid_(grid) {
  for (const GridColumnDef& c : gridColumns()) {
    captions_.push_back(QString::fromUtf8(c.caption));
    hints_.push_back(QString::fromUtf8(c.hint));
  }
  rebuildRows();
  table_.setListener([this](ToolTable::Change change, int row) { onTableChange(change, row); });
}

// Clearing the listener stops the table from calling onTableChange on a destroyed model, because
// the lambda captures this.
ToolTableModel::~ToolTableModel() { table_.setListener({}); }

// Example: with table rows 0 to 3 and row 1 out of range, rows_ becomes {0, 2, 3} and modelRowOf_
// becomes {0, -1, 1, 2}.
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
      // After a reset the current row is announced again in model numbering; it is -1 when the
      // table's current row is not shown.
      emit currentRowChanged(modelRow(table_.current()));
      break;
    case ToolTable::Change::Row: {
      const int r = modelRow(row);
      // A change to a table row that is not shown (modelRow -1) is dropped. A shown row is
      // announced across all its columns.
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

// The text is displayText's even where data()'s display role is empty because a picture is drawn.
// Filters and the accessible text use it.
QString ToolTableModel::cellText(const QModelIndex& index) const {
  const int r = tableRow(index.row());
  // The check against table_.rowCount() also covers a table that shrank before rebuildRows ran.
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
      // A code without a column picture, or whose picture index lies outside the tool-type images,
      // draws nothing. Each valid index is rendered once and kept in toolTypePictures_.
      if (!image || *image < 0 || *image >= kToolTypeImageCount) return {};
      QPixmap& picture = toolTypePictures_[static_cast<std::size_t>(*image)];
      if (picture.isNull()) picture = smallToolTypeImage(*image, kGridPictureSize);
      return picture;
    }
    case ColumnDisplay::EdgeType: {
      bool ok = false;
      // The edge picture is rendered on each call as a square with the grid picture's height. A
      // value that does not read as an int draws nothing.
      const int type = value.toInt(&ok);
      return ok ? renderPicture(edgeTypeFile(type), QSize(kGridPictureSize.height(), kGridPictureSize.height()))
                : QPixmap();
    }
    default: return {};
  }
}

// Offers each measured row's display text and its estimated width to candidates, for finding a
// column's widest text. Returns false for a bad column and for picture columns, whose width data()
// decides.
bool ToolTableModel::offerColumnTexts(int column, const CharacterWidths& widths,
                                      const std::function<bool(int)>& measured,
                                      WidestTextCandidates& candidates) const {
  if (column < 0 || column >= columnCount()) return false;
  const GridColumnDef& def = columnAt(column);
  // Picture columns show no text where they draw a picture: data() knows which.
  if (def.display != ColumnDisplay::Text && def.display != ColumnDisplay::Label) return false;
  std::array<char, 64> number{};
  const int rows = rowCount();
  for (int modelRow = 0; modelRow < rows; ++modelRow) {
    // An empty measured function measures every row. Otherwise rows it rejects are skipped.
    if (measured && !measured(modelRow)) continue;
    const int r = tableRow(modelRow);
    if (r < 0 || r >= table_.rowCount()) {
      // A model row without a table row counts as an empty text of width 0.
      candidates.offer(modelRow, 0, QString());
      continue;
    }
    const ToolRow& row = table_.row(r);
    // Numbers are written into the stack buffer, and a QString is made only when candidates.takes
    // accepts the estimate, so most rows of a long table allocate nothing.
    const int length = displayNumberChars(row, def.field, number);
    if (length >= 0) {
      const QLatin1StringView text(number.data(), length);
      const int estimate = widths.estimate(text);
      if (candidates.takes(estimate)) candidates.offer(modelRow, estimate, QString(text));
      continue;
    }
    // Texts and numbers that displayNumberChars leaves to Qt's formatting (length -1) go through
    // displayText.
    const QString text = displayText(grid_, def.field, row[def.field]);
    candidates.offer(modelRow, widths.estimate(text), text);
  }
  return true;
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
        // The text is hidden only when a picture is really produced; for example, a tool-type code
        // without a picture still shows its text.
        if (!cellPicture(index).isNull()) return QString();
      }
      return displayText(grid_, column.field, value);
    case Qt::DecorationRole: {
      const QPixmap picture = cellPicture(index);
      return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case Qt::AccessibleTextRole: return cellText(index);
    case Qt::EditRole: return value;
    // TableRowRole gives the row in the tool table, not the model row.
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
        // For the edge type the image index is the raw radius-type value.
        case ColumnDisplay::EdgeType: return value;
        default: return {};
      }
    case Qt::ToolTipRole:
      if (column.display == ColumnDisplay::ToolType) return toolTypeCaption(value);
      if (column.display == ColumnDisplay::EdgeType) return cellText(index);
      // A label cell is cut with an ellipsis, so its tooltip carries the full value.
      if (column.display == ColumnDisplay::Label) return value.toString();
      return {};
    case Qt::TextAlignmentRole: {
      // The cases are checked in order: picture columns and part-grid columns marked centredInPart
      // are centred, labels are left and vertically centred, and every other column takes its
      // field's alignment.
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
    // ColumnNameRole gives the field's fixed name from toolFieldDefs, which stays the same when a
    // caption is retranslated.
    case ui::ColumnNameRole: return QString::fromUtf8(toolFieldDefs()[static_cast<std::size_t>(column.field)].name);
    default: return {};
  }
}

// Display and edit roles share one caption and the tooltip role sets the hint. Any other role
// returns false and emits nothing.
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
  // Items are never editable through this model; they can only be selected and dragged.
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool columnFilterAccepts(const ColumnFilter& filter, const QString& cellText) {
  switch (filter.kind) {
    // A cell of only whitespace counts as blank. A Value filter needs the cell text to match
    // exactly, with case.
    case ColumnFilter::Kind::Blanks: return cellText.trimmed().isEmpty();
    case ColumnFilter::Kind::NonBlanks: return !cellText.trimmed().isEmpty();
    case ColumnFilter::Kind::Value: return cellText == filter.value;
  }
  // Reached only for a kind outside the enum, which passes.
  return true;
}

namespace {

// The place of a cell text in a column's filter list: numbers first by value, then texts
// in case-insensitive order (ties in plain order). The first eight characters of a plain
// ASCII text, case-folded, as one integer decide most comparisons of two texts.
struct ValueKey {
  // text is false once the cell reads as a number. value points into the caller's vector of texts,
  // so keys must not outlive it.
  bool text = true;
  bool packed = false;  // head holds the text's first (up to) eight characters
  double number = 0;
  std::uint64_t head = 0;
  const QString* value = nullptr;
};

// Case-insensitive order of two texts: plain ASCII (most of a library's texts) folded on
// the way, without a folded copy; from the first other character on, Qt's comparison.
int compareFolded(const QString& a, const QString& b) {
  const char16_t* p = reinterpret_cast<const char16_t*>(a.constData());
  const char16_t* q = reinterpret_cast<const char16_t*>(b.constData());
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = p[i];
    char16_t y = q[i];
    if (x == y) continue;
    // Only the tails from the first differing unit are compared, since everything before them is
    // already identical.
    if (x >= 0x80 || y >= 0x80) return QStringView(a).mid(i).compare(QStringView(b).mid(i), Qt::CaseInsensitive);
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + (u'a' - u'A'));
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + (u'a' - u'A'));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Only a text that can start a number is read as one (the same reading as before, one
// read per row instead of one per comparison).
bool mayBeNumber(const QString& t) {
  for (const QChar c : t) {
    if (c.isSpace()) continue;
    return c.isDigit() || c == u'+' || c == u'-' || c == u'.' || c == u'i' || c == u'I' || c == u'n' || c == u'N';
  }
  return false;
}

// A plain number ("12", "-3.5", ".5", "1e-3") read directly; nullopt when the text is
// anything else (then the C locale reads it).
std::optional<double> plainNumber(const QString& t) {
  // Accepts at most 40 characters after an optional plus, made only of digits, '.', '-', '+', 'e'
  // and 'E', and from_chars must use all of them. Example: "+1e-3" drops the plus and reads 0.001.
  // "1,5", "-", "+" and "" give nullopt.
  char digits[40];
  qsizetype n = 0;
  qsizetype i = t.startsWith(u'+') ? 1 : 0;  // from_chars takes no plus sign
  if (t.size() - i > static_cast<qsizetype>(sizeof digits) || i == t.size()) return std::nullopt;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
      return std::nullopt;
    digits[n++] = static_cast<char>(c);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits, digits + n, value);
  if (ec != std::errc() || end != digits + n) return std::nullopt;
  return value;
}

ValueKey valueKey(const QString& t) {
  ValueKey key;
  key.value = &t;
  if (const std::optional<double> plain = plainNumber(t); plain && !std::isnan(*plain)) {
    key.text = false;
    key.number = *plain;
    return key;
  }
  if (mayBeNumber(t)) {
    bool ok = false;
    // Texts that the quick path rejects but that start like a number get the C locale's reading.
    // Whatever it cannot read stays a text.
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok && !std::isnan(v)) {  // a NaN has no place among numbers
      key.text = false;
      key.number = v;
      return key;
    }
  }
  // Up to eight folded ASCII characters are packed, one byte each, with the first character in the
  // top byte, so comparing the integers compares the texts' starts. Example: "Ab" packs to
  // 0x6162000000000000, below "abc" at 0x6162630000000000. A non-ASCII character among the first
  // eight leaves the key unpacked.
  key.packed = true;
  for (qsizetype i = 0; i < 8; ++i) {
    char16_t c = i < t.size() ? t[i].unicode() : 0;
    if (c >= 0x80) {
      key.packed = false;
      break;
    }
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    key.head = (key.head << 8) | c;  // a shorter text ends in zeros: it comes first
  }
  return key;
}

bool valueBefore(const ValueKey& a, const ValueKey& b) {
  // Numbers come before texts. Equal numbers such as "1" and "1.0" fall through to the text
  // comparison, which puts "1" first.
  if (a.text != b.text) return !a.text;
  if (!a.text && a.number != b.number) return a.number < b.number;
  // Differing heads decide. Equal or unpacked heads use the full folded comparison, and folded
  // ties are broken by plain order, so "Abc" comes before "abc" because 'A' is below 'a'.
  if (a.packed && b.packed && a.head != b.head) return a.head < b.head;
  const int c = compareFolded(*a.value, *b.value);
  return c != 0 ? c < 0 : *a.value < *b.value;
}

}  // namespace

// Only identical texts are equivalent under valueBefore, so duplicates end up next to each other,
// and comparing each key with the last value taken removes them. An empty input gives an empty
// list.
std::vector<QString> distinctFilterValues(const std::vector<QString>& texts) {
  // One sort in the list's order; equal texts end up side by side and are taken once.
  std::vector<ValueKey> keys;
  keys.reserve(texts.size());
  for (const QString& t : texts) keys.push_back(valueKey(t));
  std::sort(keys.begin(), keys.end(), valueBefore);
  std::vector<QString> values;
  values.reserve(keys.size());
  for (const ValueKey& k : keys)
    if (values.empty() || values.back() != *k.value) values.push_back(*k.value);
  return values;
}

// Blank cell texts are left out. cellText gives picture columns their text too, so those columns
// still offer values.
std::vector<QString> columnFilterValues(const ToolTableModel& model, int column) {
  if (column < 0 || column >= model.columnCount()) return {};
  const int rows = model.rowCount();
  std::vector<QString> texts;
  texts.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    QString text = model.cellText(model.index(r, column));
    if (!text.trimmed().isEmpty()) texts.push_back(std::move(text));
  }
  return distinctFilterValues(texts);
}

ToolGridFilter::ToolGridFilter(QObject* parent) : QAbstractProxyModel(parent) {}

const ToolTableModel* ToolGridFilter::source() const { return qobject_cast<const ToolTableModel*>(sourceModel()); }

// Changing the source happens inside one reset: the old source's connections are dropped, and the
// cached search texts, which belong to the old rows, are forgotten.
void ToolGridFilter::setSourceModel(QAbstractItemModel* model) {
  beginResetModel();
  for (const QMetaObject::Connection& c : sourceConnections_) disconnect(c);
  sourceConnections_.clear();
  QAbstractProxyModel::setSourceModel(model);
  forgetSearchTexts();
  if (model) {
    // The tool table model announces new rows as a reset and a changed row as changed
    // data; any other change of the source's shape is taken as a reset, too.
    const auto aboutToReset = [this] {
      beginResetModel();
      forgetSearchTexts();
    };
    const auto reset = [this] {
      rebuild();
      endResetModel();
    };
    using M = QAbstractItemModel;
    sourceConnections_ = {
        connect(model, &M::modelAboutToBeReset, this, aboutToReset),
        connect(model, &M::modelReset, this, reset),
        connect(model, &M::layoutAboutToBeChanged, this, aboutToReset),
        connect(model, &M::layoutChanged, this, reset),
        connect(model, &M::rowsAboutToBeInserted, this, aboutToReset),
        connect(model, &M::rowsInserted, this, reset),
        connect(model, &M::rowsAboutToBeRemoved, this, aboutToReset),
        connect(model, &M::rowsRemoved, this, reset),
        connect(model, &M::rowsAboutToBeMoved, this, aboutToReset),
        connect(model, &M::rowsMoved, this, reset),
        connect(model, &M::columnsAboutToBeInserted, this, aboutToReset),
        connect(model, &M::columnsInserted, this, reset),
        connect(model, &M::columnsAboutToBeRemoved, this, aboutToReset),
        connect(model, &M::columnsRemoved, this, reset),
        connect(model, &M::columnsAboutToBeMoved, this, aboutToReset),
        connect(model, &M::columnsMoved, this, reset),
        connect(model, &M::dataChanged, this, &ToolGridFilter::onSourceDataChanged),
        connect(model, &M::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                  // Horizontal sections are the source's own. Source row numbers do not match
                  // proxy rows, so a vertical change announces every shown row.
                  if (orientation == Qt::Horizontal) {
                    emit headerDataChanged(orientation, first, last);
                  } else if (!shown_.empty()) {
                    emit headerDataChanged(orientation, 0, static_cast<int>(shown_.size()) - 1);
                  }
                }),
    };
  }
  rebuild();
  endResetModel();
}

QModelIndex ToolGridFilter::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || proxyIndex.model() != this || !sourceModel()) return {};
  const int row = proxyIndex.row();
  if (row < 0 || row >= static_cast<int>(shown_.size())) return {};
  return sourceModel()->index(shown_[static_cast<std::size_t>(row)], proxyIndex.column());
}

QModelIndex ToolGridFilter::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) return {};
  const int row = sourceIndex.row();
  // Source rows that are filtered out hold -1 in proxyRow_ and map to an invalid index.
  if (row < 0 || row >= static_cast<int>(proxyRow_.size())) return {};
  const int shown = proxyRow_[static_cast<std::size_t>(row)];
  return shown < 0 ? QModelIndex() : index(shown, sourceIndex.column());
}

QModelIndex ToolGridFilter::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex ToolGridFilter::parent(const QModelIndex&) const { return {}; }

// The model is flat, so a sibling is just the index at that row and column.
QModelIndex ToolGridFilter::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

int ToolGridFilter::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ToolGridFilter::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool ToolGridFilter::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QVariant ToolGridFilter::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!sourceModel()) return {};
  // Columns are the source's; a row header is the one of the row's source row.
  if (orientation == Qt::Horizontal) return sourceModel()->headerData(section, orientation, role);
  if (section < 0 || section >= static_cast<int>(shown_.size())) return {};
  return sourceModel()->headerData(shown_[static_cast<std::size_t>(section)], orientation, role);
}

bool ToolGridFilter::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (!sourceModel()) return false;
  if (orientation == Qt::Horizontal) return sourceModel()->setHeaderData(section, orientation, value, role);
  if (section < 0 || section >= static_cast<int>(shown_.size())) return false;
  return sourceModel()->setHeaderData(shown_[static_cast<std::size_t>(section)], orientation, value, role);
}

// columnFilters_ grows only to hold a new filter, so clearing a column beyond its end does
// nothing. Setting an equal filter again does not refilter.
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
  // Columns without a slot get a reference to one static empty filter.
  static const std::optional<ColumnFilter> none;
  if (column < 0 || static_cast<std::size_t>(column) >= columnFilters_.size()) return none;
  return columnFilters_[static_cast<std::size_t>(column)];
}

void ToolGridFilter::forgetSearchTexts() { searchTexts_ = {}; }

// Needs a source model, which it dereferences. Joins the display text of every column whose show
// is not Never, each text ended by a newline. Example: cells "12.5" and "Fräser" give
// "12.5\nfräser\n".
QString ToolGridFilter::searchTextOf(int sourceRow) const {
  const ToolTableModel* model = source();
  const int tableRow = model->tableRow(sourceRow);
  if (tableRow < 0 || tableRow >= model->table().rowCount()) return {};
  const ToolRow& row = model->table().row(tableRow);
  QString text;
  text.reserve(256);
  for (const GridColumnDef& column : gridColumns()) {
    if (column.show == ColumnShow::Never) continue;
    const qsizetype start = text.size();
    text += displayText(model->grid(), column.field, row[column.field]);
    // A number's text has no letters to fold; a caption or a name has.
    if (!isNumberField(column.field) || column.display != ColumnDisplay::Text) foldCase(text, start);
    text += QLatin1Char('\n');  // a match never spans two cells
  }
  return text;
}

// Checks the row test against the table row, then each column filter against the cell text, then
// the find text. Without a source every row passes. A row without a table row skips the row test.
bool ToolGridFilter::accepts(int sourceRow) const {
  const ToolTableModel* model = source();
  if (!model) return true;
  if (rowTest_) {
    const int r = model->tableRow(sourceRow);
    if (r >= 0 && !rowTest_(model->table().row(r))) return false;
  }
  for (std::size_t c = 0; c < columnFilters_.size(); ++c) {
    if (!columnFilters_[c]) continue;
    const QString text = model->cellText(model->index(sourceRow, static_cast<int>(c)));
    if (!columnFilterAccepts(*columnFilters_[c], text)) return false;
  }
  if (foldedFind_.isEmpty()) return true;
  const auto r = static_cast<std::size_t>(sourceRow);
  // A row beyond the cached search texts cannot match. Rebuild and relayout fill the cache before
  // they test rows.
  if (r >= searchTexts_.size()) return false;
  return searchTexts_[r].contains(foldedFind_);
}

void ToolGridFilter::ensureSearchTexts() {
  const ToolTableModel* model = source();
  const int rows = model ? model->rowCount() : 0;
  // The cache is built only while a find text is set and its row count differs from the source's.
  // Resets clear it first, so a new table of the same size is still read again.
  if (foldedFind_.isEmpty() || static_cast<int>(searchTexts_.size()) == rows) return;
  searchTexts_.clear();
  searchTexts_.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) searchTexts_.push_back(searchTextOf(r));
}

void ToolGridFilter::shownRows(std::vector<int>& shown, std::vector<int>& proxyRow) const {
  const ToolTableModel* model = source();
  const int rows = model ? model->rowCount() : 0;
  shown.clear();
  shown.reserve(static_cast<std::size_t>(rows));
  proxyRow.assign(static_cast<std::size_t>(rows), -1);
  for (int r = 0; r < rows; ++r)
    if (accepts(r)) {
      proxyRow[static_cast<std::size_t>(r)] = static_cast<int>(shown.size());
      shown.push_back(r);
    }
}

// Emits nothing: setSourceModel and the reset handlers wrap it in begin and end reset.
void ToolGridFilter::rebuild() {
  ensureSearchTexts();
  shownRows(shown_, proxyRow_);
}

// Computes the new shown rows and emits a layout change only when they differ; refiltered is
// emitted in every case.
void ToolGridFilter::relayout() {
  ensureSearchTexts();
  std::vector<int> shown;
  std::vector<int> proxyRow;
  shownRows(shown, proxyRow);
  if (shown != shown_) {
    // One layout change: the views keep their current and selected rows where these are
    // still shown. Only rows change (the hint): the column headers keep their sections as
    // they are instead of taking them apart and putting them back.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each persistent index goes from its old proxy row to its source row through the old shown_,
    // then to its new proxy row through the new map. Example: with old shown_ {0, 2, 5} and new
    // {2, 5}, row 1 (source 2) moves to row 0 and row 0 (source 0) becomes invalid.
    for (const QModelIndex& i : from) {
      const int sourceRow = i.isValid() && i.row() < static_cast<int>(shown_.size())
                                ? shown_[static_cast<std::size_t>(i.row())]
                                : -1;
      const int row = sourceRow >= 0 ? proxyRow[static_cast<std::size_t>(sourceRow)] : -1;
      to.push_back(row >= 0 ? createIndex(row, i.column()) : QModelIndex());
    }
    // The swap must come after the mapping loop, which reads the old shown_.
    shown_.swap(shown);
    proxyRow_.swap(proxyRow);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
  emit refiltered();
}

// Clamps the range to the known source rows and refreshes the cached search texts of the changed
// rows. If a row's acceptance flipped it relays out; otherwise one dataChanged covers the shown
// rows in range. Example: source rows 3 to 5 with row 4 hidden and proxyRow {1, -1, 2} give proxy
// rows 1 to 2.
void ToolGridFilter::onSourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
  const int rows = static_cast<int>(proxyRow_.size());
  const int first = std::max(0, from.row());
  const int last = std::min(rows - 1, to.row());
  if (first > last) return;
  bool changed = false;
  int shownFirst = -1;
  int shownLast = -1;
  for (int r = first; r <= last; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (i < searchTexts_.size()) searchTexts_[i] = searchTextOf(r);
    const int shown = proxyRow_[i];
    if (accepts(r) != (shown >= 0)) changed = true;
    if (shown >= 0) {
      if (shownFirst < 0) shownFirst = shown;
      shownLast = shown;
    }
  }
  // A changed row that now passes the filters, or no longer does: the rows shown change.
  if (changed) {
    relayout();
    return;
  }
  if (shownFirst >= 0) emit dataChanged(index(shownFirst, from.column()), index(shownLast, to.column()), roles);
}

// The find text is kept folded so it can be matched against the folded search texts. An unchanged
// text does no work, and relayout builds the cache when it is needed.
void ToolGridFilter::setFindText(const QString& text) {
  if (text == findText_) return;
  findText_ = text;
  foldedFind_ = text;
  foldCase(foldedFind_);
  // The texts stay until the rows change (a load), also while the box is empty: the next
  // search does not put them together again.
  relayout();
}

// Only stores the test; refilter() or a later rebuild applies it.
void ToolGridFilter::setRowTest(RowTest test) { rowTest_ = std::move(test); }

void ToolGridFilter::refilter() { relayout(); }

}  // namespace tarvik::app
