/*
 * Implements the shared window and file helpers: the version comes from a build-time macro, window
 * raising goes through the platform layer or Qt, waiting runs a nested Qt event loop, and a
 * resource is copied into a fresh temporary file made with mkstemp.
 */
#include "core/base/app_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tarvik/platform/locations.h"

namespace tarvik::app {

QString GetAppVersion() { return QStringLiteral(TARVIK_APP_VERSION); }

void BringWindowToFront(platform::Hwnd h) {
  if (h == 0 || !platform::isWindow(h)) return;
  platform::bringWindowToFront(h);
}

void bringWidgetToFront(QWidget& window) {
  // Restored from minimized to the state it had before (maximized stays maximized), else
  // shown in its current state and size.
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  makeWidgetForeground(window);
}

void makeWidgetForeground(QWidget& window) {
  window.raise();
  window.activateWindow();
}

void WaitPumping(int ms) {
  // With no positive wait, only the events already queued are handled once; no nested loop is
  // started.
  if (ms <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QEventLoop loop;
  // The timer belongs to the loop, so it quits exactly that loop after `ms`.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QString ResourceToTempFile(const QString& name, const QString& type) {
  QFile resource(QStringLiteral(":/%1/%2").arg(type, name));
  if (!resource.open(QIODevice::ReadOnly))
    throw std::runtime_error("resource " + type.toStdString() + "/" + name.toStdString() +
                             ": " + resource.errorString().toStdString());
  const QByteArray bytes = resource.readAll();

  const std::filesystem::path folder = platform::tempDir();
  const QString folderText = QString::fromStdString(folder.string());
  std::string path = (folder / "~XXXXXX").string();
  // mkstemp replaces the six X characters in the buffer, so `path` holds the real file name
  // afterwards.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw TempFileError(std::strerror(errno), folderText);
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // A write may take fewer bytes than asked, so the loop advances by `n` until none are left; an
    // interrupted write is retried.
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close and unlink can overwrite it; a failed copy removes its partial
      // file.
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      throw TempFileError(why, folderText);
    }
    p += n;
    left -= n;
  }
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(path.c_str());
    throw TempFileError(why, folderText);
  }
  return QString::fromStdString(path);
}

}  // namespace tarvik::app
