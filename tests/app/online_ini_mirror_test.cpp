// The client's ini mirror: values reach the file in the order given, written by the
// mirror's own thread; flush() and the mirror's end wait for them; a folder that is not
// there loses them without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app_test_support.h"
#include "online/ini_file.h"
#include "online/ini_mirror.h"
#include "tarvik/test/support.h"

namespace tarvik::online {
namespace {

namespace fs = std::filesystem;

TEST(OnlineIniMirror, ValuesReachTheFileInOrderBeforeItIsReadAndWhenTheMirrorEnds) {
  test::TempRoot root;
  const QString path = QString::fromStdString((root.path() / "TarvikGroup.ini").string());
  const auto value = [&](const char* section, const char* key) -> std::optional<QString> {
    const auto doc = IniDocument::load(path);
    return doc ? doc->value(section, key) : std::nullopt;
  };
  {
    IniMirror mirror(path);
    for (int i = 0; i < 200; ++i) mirror.write("Result", "JobData", QString::number(i));
    mirror.write("Session", "CurrentJob", "J-1");
    mirror.flush();
    EXPECT_EQ(value("Result", "JobData"), "199") << "the last of many";
    EXPECT_EQ(value("Session", "CurrentJob"), "J-1");

    mirror.write("Session", "CurrentJob", "");
    mirror.write("Config", "StationID", "station");
  }
  EXPECT_EQ(value("Session", "CurrentJob"), "") << "written before the mirror's end";
  EXPECT_EQ(value("Config", "StationID"), "station");
  EXPECT_EQ(apptest::readFileBytes(root.path() / "TarvikGroup.ini"),
            "[Result]\r\nJobData=199\r\n[Session]\r\nCurrentJob=\r\n[Config]\r\nStationID=station\r\n");
}

TEST(OnlineIniMirror, AFolderThatIsNotThereLosesTheValuesOnly) {
  test::TempRoot root;
  const fs::path missing = root.path() / "gone" / "TarvikGroup.ini";
  {
    IniMirror mirror(QString::fromStdString(missing.string()));
    mirror.write("Result", "JobData", "x");
    mirror.flush();
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
}  // namespace tarvik::online
