/*
 * Keeps the run's material table in memory: a list of typed field definitions and rows of QVariant
 * cells, one cell per field, kept in MatId order by appendRow and by loadFromFile. The table is
 * written to its JSON cache file and read back; a load checks every field definition and cell and
 * changes the table only when the whole file passes. The material-group list is stored as plain
 * lines, and group ids are turned into the text keys that lead those lines.
 */
#include "core/data/material_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/base/file_replace.h"

namespace tarvik::app {
namespace {

const QString kFormatName = QStringLiteral("TarvikMaterialTable");
constexpr int kFormatVersion = 1;

// Every file failure is thrown as one MaterialFileError whose text is "path: reason".
[[noreturn]] void fileError(const QString& path, const QString& reason) {
  throw MaterialFileError((path + QStringLiteral(": ") + reason).toStdString());
}

QString typeName(MaterialField::Type type) {
  switch (type) {
    case MaterialField::Type::Integer: return QStringLiteral("integer");
    case MaterialField::Type::Float: return QStringLiteral("float");
    case MaterialField::Type::Text: break;
  }
  return QStringLiteral("text");
}

// Inverse of typeName; an unknown type name gives nullopt, which loadFromFile rejects.
std::optional<MaterialField::Type> typeOf(const QString& name) {
  if (name == QLatin1String("integer")) return MaterialField::Type::Integer;
  if (name == QLatin1String("float")) return MaterialField::Type::Float;
  if (name == QLatin1String("text")) return MaterialField::Type::Text;
  return std::nullopt;
}

// A text cut to `size` characters, never inside a surrogate pair.
QString cutText(const QString& text, int size) {
  // A size of zero or less never cuts. For size 24, when the 24th character is a high surrogate
  // the text is cut to 23, so the pair is not split.
  if (size <= 0 || text.size() <= size) return text;
  int end = size;
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

// A value of the cache file checked against its field; nullopt when it does not fit.
std::optional<QVariant> cellOf(const QJsonValue& value, const MaterialField& field) {
  // JSON null is read as an empty value for every field type.
  if (value.isNull()) return QVariant();
  switch (field.type) {
    case MaterialField::Type::Integer: {
      if (!value.isDouble()) return std::nullopt;
      const double d = value.toDouble();
      // A JSON number becomes an integer only when it is whole and fits in 32 bits: 3.5 or
      // 3000000000 give nullopt.
      if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
      return QVariant(static_cast<int>(d));
    }
    case MaterialField::Type::Float:
      if (!value.isDouble()) return std::nullopt;
      return QVariant(value.toDouble());
    case MaterialField::Type::Text:
      if (!value.isString()) return std::nullopt;
      // A text longer than the field's size is cut rather than rejected.
      return QVariant(cutText(value.toString(), field.size));
  }
  return std::nullopt;
}

}  // namespace

MaterialTable::MaterialTable() : fields_(standardFields()) {}

// 19 fields in all: the integer MatId, the float MatGrpId, then 12 norm and 5 property columns,
// all of them texts of kMaterialTextSize characters.
std::vector<MaterialField> MaterialTable::standardFields() {
  std::vector<MaterialField> fields{{kMatIdField, MaterialField::Type::Integer, 0},
                                    {kMatGrpIdField, MaterialField::Type::Float, 0}};
  for (const char* name : {"SS", "B.S", "UNI", "StNr", "AISI/SAE", "DIN EN", "JIS", "DIN", "AFNOR",
                           "GOST", "UNE", "CSN"})
    fields.push_back({QString::fromUtf8(name), MaterialField::Type::Text, kMaterialTextSize});
  for (const char* name : {"Zugfestigkeit [N/mm²]", "Härte", "E-Modul [kN/mm²]", "Kc 1.1 [N/mm²]", "m"})
    fields.push_back({QString::fromUtf8(name), MaterialField::Type::Text, kMaterialTextSize});
  return fields;
}

// Linear search for an exact, case-sensitive match; the first field with that name wins.
int MaterialTable::fieldIndex(const QString& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == name) return static_cast<int>(i);
  return -1;
}

QVariant MaterialTable::value(int row, int field) const {
  if (row < 0 || row >= rowCount() || field < 0 || field >= static_cast<int>(fields_.size())) return {};
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)];
}

QString MaterialTable::displayText(int row, int field) const {
  const QVariant v = value(row, field);
  if (v.isNull()) return {};
  // `field` is in range here, because an out-of-range position made `value` return null.
  switch (fields_[static_cast<std::size_t>(field)].type) {
    case MaterialField::Type::Integer: return QString::number(v.toInt());
    case MaterialField::Type::Float: return QString::number(v.toDouble(), 'g', 15);
    case MaterialField::Type::Text: break;
  }
  return v.toString();
}

// Gives the first row with that id when several rows share it; rows with a null MatId never match.
int MaterialTable::findRow(int matId) const {
  const int idField = fieldIndex(kMatIdField);
  if (idField < 0) return -1;
  for (int r = 0; r < rowCount(); ++r) {
    const QVariant v = value(r, idField);
    if (!v.isNull() && v.toInt() == matId) return r;
  }
  return -1;
}

// Every cell other than MatId and MatGrpId starts as null.
int MaterialTable::appendRow(int matId, double groupId) {
  const int idField = fieldIndex(kMatIdField);
  const int groupField = fieldIndex(kMatGrpIdField);
  std::vector<QVariant> row(fields_.size());
  if (idField >= 0) row[static_cast<std::size_t>(idField)] = matId;
  if (groupField >= 0) row[static_cast<std::size_t>(groupField)] = groupId;
  // The index on MatId: the row goes after every row with a smaller or equal id.
  int pos = rowCount();
  if (idField >= 0) {
    pos = 0;
    while (pos < rowCount() && !value(pos, idField).isNull() && value(pos, idField).toInt() <= matId) ++pos;
  }
  rows_.insert(rows_.begin() + pos, std::move(row));
  // The current row keeps pointing at the same material after the insert shifts it down; a table
  // with no current row makes the new row current.
  if (current_ >= pos) ++current_;
  if (current_ < 0) current_ = pos;
  return pos;
}

bool MaterialTable::setText(int row, const QString& fieldName, const QString& text) {
  const int field = fieldIndex(fieldName);
  if (field < 0 || row < 0 || row >= rowCount()) return false;
  const MaterialField& def = fields_[static_cast<std::size_t>(field)];
  // Integer and float fields cannot be set through this call.
  if (def.type != MaterialField::Type::Text) return false;
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)] = cutText(text, def.size);
  return true;
}

void MaterialTable::setCurrentRow(int row) {
  // Out-of-range positions are clamped: with 10 rows, 15 gives 9 and -3 gives 0.
  current_ = rows_.empty() ? -1 : std::clamp(row, 0, rowCount() - 1);
}

bool MaterialTable::locate(int matId) {
  const int row = findRow(matId);
  if (row < 0) return false;
  current_ = row;
  return true;
}

void MaterialTable::saveToFile(const QString& path) const {
  QJsonArray fields;
  for (const MaterialField& f : fields_) {
    QJsonObject o{{QStringLiteral("name"), f.name}, {QStringLiteral("type"), typeName(f.type)}};
    // Only text fields carry a size; loadFromFile reads a missing size as 0.
    if (f.type == MaterialField::Type::Text) o.insert(QStringLiteral("size"), f.size);
    fields.append(o);
  }
  QJsonArray rows;
  for (const auto& row : rows_) {
    QJsonArray cells;
    // Null cells are written as JSON null, which cellOf reads back as null.
    for (const QVariant& v : row) cells.append(v.isNull() ? QJsonValue() : QJsonValue::fromVariant(v));
    rows.append(cells);
  }
  const QJsonObject doc{{QStringLiteral("format"), kFormatName},
                        {QStringLiteral("version"), kFormatVersion},
                        {QStringLiteral("fields"), fields},
                        {QStringLiteral("rows"), rows}};
  const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Compact);
  QString error;
  // The table is unchanged either way; a failed write throws with replaceFile's reason.
  if (!replaceFile(path, bytes, &error)) fileError(path, error);
}

void MaterialTable::loadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fileError(path, file.errorString());
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
  // A file that is not JSON, or whose top level is not an object, is rejected before any field is
  // read.
  if (parseError.error != QJsonParseError::NoError || !doc.isObject())
    fileError(path, QStringLiteral("not a material table"));
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != kFormatName ||
      root.value(QStringLiteral("version")).toInt() != kFormatVersion)
    fileError(path, QStringLiteral("not a material table of this version"));

  // Fields and rows are built in locals and assigned only after every check has passed, so a throw
  // leaves the current table as it was.
  std::vector<MaterialField> fields;
  for (const QJsonValue& f : root.value(QStringLiteral("fields")).toArray()) {
    const QJsonObject o = f.toObject();
    const QString name = o.value(QStringLiteral("name")).toString();
    const auto type = typeOf(o.value(QStringLiteral("type")).toString());
    const int size = o.value(QStringLiteral("size")).toInt(0);
    if (name.isEmpty() || !type || size < 0) fileError(path, QStringLiteral("a field definition is broken"));
    // Non-text fields get size 0 whatever the file says.
    fields.push_back({name, *type, *type == MaterialField::Type::Text ? size : 0});
  }
  if (fields.empty()) fileError(path, QStringLiteral("no field definitions"));

  std::vector<std::vector<QVariant>> rows;
  for (const QJsonValue& r : root.value(QStringLiteral("rows")).toArray()) {
    const QJsonArray cells = r.toArray();
    // Every row must be an array with exactly one cell per field definition.
    if (!r.isArray() || cells.size() != static_cast<qsizetype>(fields.size()))
      fileError(path, QStringLiteral("a row does not match the fields"));
    std::vector<QVariant> row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto cell = cellOf(cells.at(static_cast<qsizetype>(i)), fields[i]);
      if (!cell) fileError(path, QStringLiteral("a value does not match its field ") + fields[i].name);
      row.push_back(std::move(*cell));
    }
    rows.push_back(std::move(row));
  }
  fields_ = std::move(fields);
  rows_ = std::move(rows);
  // Kept in the order of MatId, whatever order the file holds.
  const int idField = fieldIndex(kMatIdField);
  if (idField >= 0)
    std::stable_sort(rows_.begin(), rows_.end(), [idField](const auto& a, const auto& b) {
      const QVariant& x = a[static_cast<std::size_t>(idField)];
      const QVariant& y = b[static_cast<std::size_t>(idField)];
      // Rows with a null MatId sort after all others; stable_sort keeps rows with equal ids in
      // file order.
      if (x.isNull() || y.isNull()) return !x.isNull() && y.isNull();
      return x.toInt() < y.toInt();
    });
  // A load always makes the first row current, or none when the file has no rows.
  current_ = rows_.empty() ? -1 : 0;
}

void saveMaterialGroups(const QStringList& lines, const QString& path) {
  QByteArray bytes;
  // Each line, the last one included, is followed by CR LF.
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  QString error;
  if (!replaceFile(path, bytes, &error)) fileError(path, error);
}

QStringList loadMaterialGroups(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fileError(path, file.errorString());
  QString text = QString::fromUtf8(file.readAll());
  // CR LF and a lone CR both become LF, so files with any of these line ends split alike.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // The terminator after the last line would leave one empty entry; "A\r\nB\r\n" gives just "A"
  // and "B".
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString materialGroupKey(double groupId) {
  // Up to 15 significant digits with "." as the decimal point, which is then turned into the ","
  // the group lines use.
  QString key = QString::number(groupId, 'g', 15);
  const qsizetype dot = key.indexOf(QLatin1Char('.'));
  if (dot >= 0) key[dot] = QLatin1Char(',');
  if (!key.contains(QLatin1Char(','))) key += QStringLiteral(",0");
  return key;
}

QString materialGroupName(const QStringList& groups, const QString& key) {
  for (const QString& line : groups) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Compares the whole text before the first "=" with the key, so the key "1,5" does not match a
    // line "11,5=…". A name that itself holds "=" is kept whole, and the first matching line wins.
    if (eq >= 0 && line.left(eq) == key) return line.mid(eq + 1);
  }
  return {};
}

}  // namespace tarvik::app
