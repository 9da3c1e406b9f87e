// Every file the program replaces as a whole, on a write that comes up short (as on a
// full disk): the old file stays byte for byte, nothing is left beside it, and the
// failure reaches the log or the caller. The short write is real: the process's file
// size limit (RLIMIT_FSIZE, apptest::FileSizeLimit) makes the kernel cut every write past 4,096 bytes, the way a
// full disk cuts the write that fills it.
#include <gtest/gtest.h>

#include <QDir>
#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "app_test_support.h"
#include "core/data/material_table.h"
#include "core/texts/text_table.h"
#include "online/ini_file.h"
#include "online/ini_mirror.h"
#include "tarvik/test/support.h"
#include "windows/grid_layout.h"
#include "windows/job_log.h"

namespace tarvik::app {
namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

void writeBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the program's qWarning lines (from any thread) while it lives.
class Warnings {
 public:
  Warnings() {
    active_ = this;
    previous_ = qInstallMessageHandler(&Warnings::handle);
  }
  ~Warnings() {
    qInstallMessageHandler(previous_);
    active_ = nullptr;
  }
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;
  QString text() const {
    std::lock_guard lock(mutex_);
    return lines_.join(u'\n');
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& line) {
    std::lock_guard lock(active_->mutex_);
    active_->lines_ << line;
  }
  static inline Warnings* active_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  mutable std::mutex mutex_;
  QStringList lines_;
};

QStringList manyLines(const QString& prefix) {
  QStringList lines;
  for (int i = 0; i < 400; ++i) lines << QStringLiteral("%1%2=Inhalt der Zeile %2").arg(prefix).arg(i);
  return lines;
}

// Runs a material file save under the limit: the message of the error it throws.
QString materialFileError(const std::function<void()>& save) {
  apptest::FileSizeLimit limit(4096);
  try {
    save();
  } catch (const MaterialFileError& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

TEST(FileReplace, AShortWriteLeavesEveryOldFileWholeAndIsReported) {
  test::TempRoot root;
  apptest::ensureQtApp();
  const fs::path data = root.path() / "data";
  const fs::path work = root.path() / "work";
  const fs::path app = root.path() / "app";
  for (const fs::path& dir : {data / "Language", work, app}) fs::create_directories(dir);

  // Each case writes its old file(s), then saves new content larger than the limit and
  // answers with what reached the user or the log (empty: nothing).
  struct Case {
    const char* name;
    std::function<void()> writeOld;
    std::function<QString()> save;
  };
  const std::vector<Case> cases = {
      {"text table",
       [&] {
         writeBytes(data / "Language/de-DE_TarvikAppText.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARVIK_APP_TEXT>\n  <ADDITIVE>\n"
                    "    <GenericText Old=\"Alter Text\"/>\n  </ADDITIVE>\n</TARVIK_APP_TEXT>\n");
       },
       [&] {
         QString log;
         TPelPrgText text(qpath(data), "de-DE", {}, [&log](const QString& line) { log += line; });
         for (const QString& key : manyLines("Key")) text.Text("GenericText", key.section(u'=', 0, 0), key);
         {
           apptest::FileSizeLimit limit(4096);
           EXPECT_FALSE(text.SaveIfModified());
         }
         EXPECT_TRUE(text.Modified()) << "the texts stay for the next save";
         return log;
       }},
      {"grid layout DbGrid.cfg",
       [&] { writeBytes(work / "DbGrid.cfg", "[Main]\nVersion=1\nColumns=0\n"); },
       [&] {
         GridLayout layout;
         for (int i = 0; i < 200; ++i) layout.push_back({QStringLiteral("Column%1").arg(i), i, 80, true});
         QString error;
         apptest::FileSizeLimit limit(4096);
         EXPECT_FALSE(GridLayoutFile::store(qpath(work / "DbGrid.cfg"), "Main", layout, &error));
         return error;
       }},
      {"material cache TG_Material.MDB",
       [&] { writeBytes(data / "TG_Material.MDB", "{\"old\":true}"); },
       [&] {
         MaterialTable table;
         for (int id = 1; id <= 100; ++id) table.appendRow(id, id % 7);
         return materialFileError([&] { table.saveToFile(qpath(data / "TG_Material.MDB")); });
       }},
      {"material groups MaterialGroups.dat",
       [&] { writeBytes(data / "MaterialGroups.dat", "1,0=Stahl\r\n"); },
       [&] {
         return materialFileError([&] { saveMaterialGroups(manyLines("1,"), qpath(data / "MaterialGroups.dat")); });
       }},
      {"online settings file (flushed to the disk)",
       [&] { writeBytes(work / "TarvikOnline.ini", "[Service]\r\nClientId=old\r\n"); },
       [&] {
         online::IniDocument doc;
         for (const QString& line : manyLines("Key")) doc.setValue("Service", line.section(u'=', 0, 0), line);
         QString error;
         apptest::FileSizeLimit limit(4096);
         EXPECT_FALSE(doc.save(qpath(work / "TarvikOnline.ini"), true, &error));
         return error;
       }},
      {"online client ini TarvikGroup.ini (left to the cache)",
       [&] { writeBytes(work / "TarvikGroup.ini", "[Config]\r\nStationID=old\r\n"); },
       [&] {
         Warnings warnings;
         {
           online::IniMirror mirror(qpath(work / "TarvikGroup.ini"));
           apptest::FileSizeLimit limit(4096);
           // Each value alone is over the limit: however the mirror's thread batches them,
           // every write comes up short.
           for (int i = 0; i < 10; ++i)
             mirror.write("Session", QStringLiteral("Key%1").arg(i), QString(5000, QLatin1Char('x')));
           mirror.flush();
         }
         return warnings.text();
       }},
      {"job log zorLog.txt (both places)",
       [&] {
         writeBytes(app / "zorLog.txt", "old log next to the program\r\n");
         writeBytes(work / "zorLog.txt", "old log in the work folder\r\n");
       },
       [&] {
         apptest::FileSizeLimit limit(4096);
         const JobLogSave saved = SaveJobLog(manyLines("Job "), qpath(app) + "/", qpath(work) + "/");
         EXPECT_FALSE(saved.saved);
         return saved.error;
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.writeOld();
    const auto before = apptest::snapshotTree(root.path());
    const QString reported = c.save();
    EXPECT_EQ(apptest::snapshotTree(root.path()), before) << "an old file changed or a file was left";
    EXPECT_FALSE(reported.isEmpty()) << "the failure was not reported";
  }
  {
    apptest::FileSizeLimit limit(4096);
    EXPECT_TRUE(limit.set()) << "the file size limit could not be set";
  }
}

}  // namespace
}  // namespace tarvik::app
