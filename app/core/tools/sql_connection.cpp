#include "core/tools/sql_connection.h"

#include <QUrl>
#include <atomic>

namespace tarvik::app {

SqlConnection::SqlConnection(const QString& prefix) {
  static std::atomic<int> counter{0};
  name_ = QStringLiteral("%1_%2").arg(prefix).arg(++counter);
  QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
}

SqlConnection::~SqlConnection() {
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase SqlConnection::database() const { return QSqlDatabase::database(name_, false); }

QString noCreateUri(const QString& path) {
  // QUrl encodes "%", "?", "#" and blanks in the path, so the file name cannot add
  // query parameters of its own.
  QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  return uri + QStringLiteral("?mode=rw");
}

QString readOnlyUri(const QString& path, bool immutable) {
  const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  return uri + (immutable ? QStringLiteral("?mode=ro&immutable=1") : QStringLiteral("?mode=ro"));
}

}  // namespace tarvik::app
