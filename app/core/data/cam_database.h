#pragma once
// The application's own database "TG_DataBase.Db" in CommonDataDir and its table
// CAMTABLE: the material chosen for each part file (Status 1 rows) and the finished
// online jobs (Status 10 rows, one per article, tool and part file).
//
// Storage forms: CamToolId is a 16-byte blob in the Windows GUID layout (the empty GUID
// is 16 zero bytes); ActionTime is the local time as text "yyyy-MM-dd HH:mm:ss". Bind
// texts as texts and blobs as blobs: the declared types give NUMERIC affinity.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/tools/sql_connection.h"

namespace tarvik::app {

inline const QString kCamDatabaseFileName = QStringLiteral("TG_DataBase.Db");

// The statement that creates CAMTABLE: four pieces joined by one tab each.
QString camTableCreateStatement();

// Column positions of CAMTABLE.
enum CamColumn : int {
  CamStatus = 0, CamVendorArtNo, CamToolId, CamFile, CamGroupNo, CamUserName,
  CamIntVal1, CamIntVal2, CamValue1, CamValue2, CamActionTime, CamTsJson,
};
inline constexpr int kCamStatusMaterial = 1;
inline constexpr int kCamStatusJob = 10;

// Storage helpers for the online client and tests.
QByteArray camToolIdBlob(const QString& guidText);  // the empty GUID for an empty text
QString camToolIdText(const QByteArray& blob);      // empty when not 16 bytes
QString camActionTimeText(const QDateTime& localTime);

// A failure of the own database; its text carries the driver's message.
class CamDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The material row of a part file.
struct CamMaterialRow {
  QString vendorArtNo;
  std::uint32_t groupNo = 0;  // 0 when empty or not a valid id
  QString userName;
  QByteArray camToolId;
  QString actionTime;
};

class CamDatabase {
 public:
  CamDatabase();
  ~CamDatabase();

  // Connects to `folder` + "TG_DataBase.Db" (WAL, busy timeout). A missing file is created
  // together with `folder`; CAMTABLE is created when it is missing, also in an existing
  // file. Throws CamDatabaseError when the database can be neither opened nor created.
  void open(const QString& folder);
  bool isOpen() const;
  QString path() const { return path_; }
  // The connection (DbConnect).
  QSqlDatabase connection() const;

  // The first Status 1 row of camFile; nullopt when there is none. Throws CamDatabaseError.
  std::optional<CamMaterialRow> findMaterial(const QString& camFile) const;
  // Edits the first Status 1 row of camFile, or appends one (empty CamToolId, ActionTime
  // now); VendorArtNo, GroupNo and UserName take the given values. Throws CamDatabaseError.
  void saveMaterial(const QString& camFile, const QString& description, std::uint32_t materialId,
                    const QString& userName);
  // Edits the Status 10 row of the job's article, tool and part file, or appends one;
  // GroupNo, UserName, ActionTime (now) and TS_JSON take the given values. Only job rows
  // are looked at. Throws CamDatabaseError.
  void saveJob(const QString& articleNo, const QByteArray& camToolId, const QString& camFile,
               std::int32_t groupNo, const QString& userName, const QString& jobJson);

 private:
  // The steps after the connection opened: WAL, CAMTABLE created when missing, its
  // columns present. Throws CamDatabaseError.
  void prepareOpened(QSqlDatabase& db) const;
  void requireOpen() const;
  // The rowid of the first row that `select` (binding `keys`) finds; nullopt for none.
  std::optional<qlonglong> findRow(const QString& select, const QVariantList& keys) const;
  SqlConnection connection_;
  QString path_;
};

}  // namespace tarvik::app
