#pragma once
// Reading a file the program only takes when it is sane: a regular file of bounded size.
// A pipe, a device or a folder in the file's place is never opened for a blocking read
// (a named pipe would hold the caller for ever), and a huge file is never read whole.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvik::app {

// The largest text table or layout file the program reads.
inline constexpr qint64 kMaxTextFileBytes = qint64{4} << 20;

// The whole content of path when it is a regular file (a symbolic link to one counts) of
// at most maxBytes; nullopt otherwise, with the reason in error.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error = nullptr);

}  // namespace tarvik::app
