#pragma once
// A named QtSql connection owned for its lifetime: the connection is closed and removed
// from QtSql's registry when the owner goes.
#include <QSqlDatabase>
#include <QString>

namespace tarvik::app {

class SqlConnection {
 public:
  // A QSQLITE connection under a name unique in this process ("<prefix>_<n>").
  explicit SqlConnection(const QString& prefix);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  QSqlDatabase database() const;
  const QString& name() const { return name_; }

 private:
  QString name_;
};

// The text to give QSQLITE (with the option QSQLITE_OPEN_URI) so that it opens an
// existing file for reading and writing and never creates a missing one: a "file:" URI
// with every special character of the path percent-encoded, and mode=rw.
QString noCreateUri(const QString& path);

// The same for a connection that only reads (mode=ro): it never creates, writes,
// checkpoints a journal into or switches the journal mode of the file. `immutable` adds
// immutable=1 for a file on a medium nothing can write: SQLite then reads the file alone,
// without locks and without the shared-memory file a WAL-mode file otherwise needs beside
// it.
QString readOnlyUri(const QString& path, bool immutable = false);

// Connect options shared by every connection: how long to wait for another process's lock.
inline constexpr int kBusyTimeoutMs = 5000;

}  // namespace tarvik::app
