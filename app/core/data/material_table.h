#pragma once
// The material list of the run: the in-memory material table `MatTable` (one row per
// material of the online service, kept in the order of `MatId`) and the material-group
// list `MaterialGroups` (lines "group id with a decimal comma=group name"). The online
// fetch fills both and writes their cache files; the material list window reads them.
//
// Cache files (in CommonDataDir):
//   "TG_Material.MDB"    the table with its field definitions, a JSON document of ours:
//                        {"format":"TarvikMaterialTable","version":1,
//                         "fields":[{"name":"MatId","type":"integer"},...,
//                                   {"name":"SS","type":"text","size":24},...],
//                         "rows":[[12,1.1,"X5CrNi18-10",...],...]}
//   "MaterialGroups.dat" the group lines, UTF-8, CR LF after every line.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarvik::app {

inline const QString kMaterialCacheFileName = QStringLiteral("TG_Material.MDB");
inline const QString kMaterialGroupsFileName = QStringLiteral("MaterialGroups.dat");
inline const QString kMatIdField = QStringLiteral("MatId");
inline const QString kMatGrpIdField = QStringLiteral("MatGrpId");
inline constexpr int kMaterialTextSize = 24;

// A cache file that cannot be read or written; the text names the file and the reason.
class MaterialFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MaterialField {
  enum class Type { Integer, Float, Text };
  QString name;
  Type type = Type::Text;
  int size = 0;  // characters of a text field
  friend bool operator==(const MaterialField&, const MaterialField&) = default;
};

class MaterialTable {
 public:
  // The table with its standard fields: MatId, MatGrpId, the 12 norms and 5 properties.
  MaterialTable();
  static std::vector<MaterialField> standardFields();

  const std::vector<MaterialField>& fields() const { return fields_; }
  // Position of the field of exactly that name; -1 when the table has none.
  int fieldIndex(const QString& name) const;

  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Null for an empty value or a position out of range.
  QVariant value(int row, int field) const;
  // The value shown for it: integers in decimal, floats with "." (up to 15 digits), texts.
  QString displayText(int row, int field) const;

  // The row of that MatId; -1 when none.
  int findRow(int matId) const;
  // Adds a row with MatId and MatGrpId at its place in MatId order; returns its position.
  int appendRow(int matId, double groupId);
  // Sets a text field of the row, cut to the field's size; false when the table has no
  // field of that name (or it is not a text field).
  bool setText(int row, const QString& fieldName, const QString& text);

  // The current row (-1 when the table is empty); locate() moves it to the row of MatId.
  int currentRow() const { return current_; }
  void setCurrentRow(int row);
  bool locate(int matId);

  // TG_Material.MDB: write atomically / read with its field definitions. A failed load
  // leaves the table unchanged. Both throw MaterialFileError.
  void saveToFile(const QString& path) const;
  void loadFromFile(const QString& path);

 private:
  std::vector<MaterialField> fields_;
  std::vector<std::vector<QVariant>> rows_;
  int current_ = -1;
};

// MaterialGroups.dat: write atomically (throws MaterialFileError) / read the lines
// (throws MaterialFileError when the file cannot be read).
void saveMaterialGroups(const QStringList& lines, const QString& path);
QStringList loadMaterialGroups(const QString& path);

// The material table and the group list; the data module holds the one of the run.
// MaterialGroups is absent until the first fetch creates it; a change of language
// empties it so that the next material choice fetches again.
struct MaterialLists {
  MaterialTable MatTable;
  std::optional<QStringList> MaterialGroups;
};

// A group id as a key of MaterialGroups: its text with the first "." turned into ",",
// and ",0" appended when it then holds no "," (3 gives "3,0", 1.5 gives "1,5").
QString materialGroupKey(double groupId);
// The name stored for a key ("key=name"); empty when there is no such line.
QString materialGroupName(const QStringList& groups, const QString& key);

}  // namespace tarvik::app
