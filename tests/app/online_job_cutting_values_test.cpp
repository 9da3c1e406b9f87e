// Cutting values of a job result on their whole road: the fake online service answers the
// job with them, the job run takes them into the part grid's row and the selection, and
// command 12 carries them through the real add-in in mchost into the part, whose saved
// file is read with sqlite3. A value that the shared key cannot carry stops the result
// before anything is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSqlQuery>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands_host_state.h"
#include "core/data/app_globals.h"
#include "core/data/cam_database.h"
#include "online/job_run.h"
#include "online_test_support.h"
#include "tarvik/protocol/host_id.h"
#include "windows/addin_commands.h"
#include "windows/tool_table_form.h"

namespace tarvik::app {
namespace {

using namespace hoststate;
using onlinetest::Reply;

const std::string kApi = "/krevantservices/api/v2/";

// The job run's windows: the tool table window of the fixture (its part grid, its
// commands to the add-in, the own database); the user ends the job in the front end.
class FormJobSite : public online::JobRunSite {
 public:
  FormJobSite(TMcSqlForm& form, CamDatabase& db) : form_(form), db_(db) {}
  ToolTable* activeTable() override { return &form_.PartTable(); }
  bool writeSelectionWithCuttingData(const proto::CuttingCarried& carried) override {
    SelectionInfo info;
    return form_.commands().WriteSelectionToRegistry(info, true, carried);
  }
  std::optional<std::int32_t> sendUpdateData() override { return form_.commands().UpdateDataAndWait(); }
  bool addInReady() override { return form_.commands().AddInReady(); }
  bool closeHostToolManager() override { return form_.commands().CloseHostToolManager(); }
  pf::Hwnd mcClient() const override { return form_.McClient(); }
  pf::Hwnd mcHost() const override { return form_.McHost(); }
  void setWindowHandles(pf::Hwnd client, pf::Hwnd host) override {
    form_.setMcClient(client);
    form_.setMcHost(host);
  }
  std::int32_t selectedMachineGroup() const override { return form_.SelectedMachineGroup(); }
  CamDatabase* camDatabase() override { return &db_; }
  bool showBrowser(const online::BrowserRequest&) override { return true; }
  std::optional<std::int32_t> chooseToolType(const std::function<void()>&) override { return std::nullopt; }
  void loadPartToolsSelectingNew() override {}
  void showAlert(const QString&, const QString&, int) override {}
  void bringToFront() override {}

 private:
  TMcSqlForm& form_;
  CamDatabase& db_;
};

// A tool's cutting values as a part or library file holds them.
struct FileValues {
  double feed = 0, plunge = 0;
  long long speed = 0;
  double roughXY = 0, roughZ = 0;
  double diameter = 0;
  bool endMill = false;
  friend bool operator==(const FileValues&, const FileValues&) = default;
};

std::ostream& operator<<(std::ostream& out, const FileValues& v) {
  return out << "{feed " << v.feed << ", plunge " << v.plunge << ", speed " << v.speed << ", xy " << v.roughXY
             << ", z " << v.roughZ << ", diameter " << v.diameter << (v.endMill ? ", end mill}" : "}");
}

std::optional<FileValues> fileValues(const fs::path& file, const std::string& toolId) {
  const auto id = proto::hostIdToBytes(toolId);
  const ReadOnlyFile db(file);
  const auto st = db.prepare(
      "SELECT o.FeedRate, o.PlungeRate, o.SpindleSpeed, m.StepoverRoughXY, m.StepoverRoughZ, t.OverallDiameter, "
      "EXISTS (SELECT 1 FROM TlToolEndMill e WHERE e.ID = t.ID) FROM TlToolMill t "
      "JOIN TlOpParams o ON o.ID = t.TlOpParamsID LEFT JOIN TlMillingOpParams m ON m.ID = o.ID WHERE t.ID = ?");
  if (!id || !st || sqlite3_bind_blob(st.get(), 1, id->data(), static_cast<int>(id->size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_step(st.get()) != SQLITE_ROW) {
    return std::nullopt;
  }
  sqlite3_stmt* row = st.get();
  return FileValues{sqlite3_column_double(row, 0), sqlite3_column_double(row, 1), sqlite3_column_int64(row, 2),
                    sqlite3_column_double(row, 3), sqlite3_column_double(row, 4), sqlite3_column_double(row, 5),
                    sqlite3_column_int(row, 6) != 0};
}

class JobCuttingValuesThroughTheHost : public CommandsKeepTheHostState {
 protected:
  void SetUp() override {
    CommandsKeepTheHostState::SetUp();
    if (HasFatalFailure()) return;
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    certs_ = onlinetest::makeCertificates(root_.path() / "certs");
    service_ = std::make_unique<onlinetest::FakeService>(certs_.serverCert, certs_.serverKey);
    settings_.identityAddress = settings_.serviceAddress = QString::fromStdString(service_->origin());
    settings_.frontEndAddress = "https://front.test";
    settings_.caFile = QString::fromStdString(certs_.caCert.string());
    settings_.brokerPort = service_->port();  // no broker: the job ends in the front end
    settings_.timeoutMs = 20'000;
    globals_.CurrentCamFile = qpath(part_);
    globals_.WindowsUserName = "tester";
    dm_->DbConnect().open(qpath(root_.path() / "common") + "/");
    site_.emplace(*form_, dm_->DbConnect());
    run_ = std::make_unique<online::OnlineJobRun>(*site_, globals_, boxes_, [this] { return settings_; }, state_);
  }
  void TearDown() override {
    run_.reset();
    CommandsKeepTheHostState::TearDown();
  }

  // The job J-1 whose result carries these texts as feed, plunge rate, speed, ae and ap.
  void scriptJob(const std::string& vf, const std::string& vfk, const std::string& n, const std::string& ae,
                 const std::string& ap) {
    scriptJobValues({{"n", n}, {"vf", vf}, {"vfk", vfk}, {"ae", ae}, {"ap", ap}});
  }
  // The job J-1 whose result carries these "process.m." values (and the article ART-9).
  void scriptJobValues(const std::vector<std::pair<std::string, std::string>>& values) {
    service_->script("POST", "/connect/Token", {Reply{200, R"({"access_token":"tok-1"})"}});
    service_->script("POST", kApi + "jobs/", {Reply{200, R"({"id":"J-1","topic":"jobs/J-1","mqttUrl":"wss://127.0.0.1/"})"}});
    service_->script("PUT", kApi + "jobs/J-1/input", {Reply{200, ""}});
    std::string list = R"({"key":"toolId","value":"ART-9"})";
    for (const auto& [key, text] : values) list += R"(,{"key":"process.m.)" + key + R"(","value":")" + text + R"("})";
    service_->script("GET", kApi + "jobs/J-1", {Reply{200, R"({"joboutputs":[{"key":"o","values":[)" + list + "]}]}"}});
    service_->script("GET", kApi + "etool/properties/ART-9", {Reply{200, R"({"properties":[]})"}});
    service_->script("DELETE", kApi + "jobs/J-1", {Reply{204, ""}});
  }
  // An end mill of the part with milling parameters and a rough XY stepover, whose tool
  // belongs to an assembly; its diameter.
  std::optional<std::pair<Item, double>> partEndMill() {
    for (int i = 0; i < form_->PartTable().rowCount(); ++i) {
      const ToolRow& row = form_->PartTable().row(i);
      if (row.text(ToolField::AsmID).isEmpty()) continue;
      const auto values = fileValues(work_ / "PartTools.ToolDb", row.text(ToolField::TlTool_ID).toStdString());
      if (!values || !values->endMill || !(values->diameter > 0) || !(values->roughXY > 0)) continue;
      return std::pair{Item{row.text(ToolField::TlTool_ID).toStdString(), row.text(ToolField::AsmID).toStdString()},
                       values->diameter};
    }
    return std::nullopt;
  }
  // The part as the host holds it now, saved to its own file and read back with sqlite3
  // (a save under another name would be another part for the add-in).
  std::optional<FileValues> partValues(const std::string& toolId) {
    host("save\n");
    return fileValues(part_, toolId);
  }
  std::size_t camRows() {
    QSqlQuery q(dm_->DbConnect().connection());
    q.exec("SELECT COUNT(*) FROM CAMTABLE WHERE Status = 10");
    return q.next() ? static_cast<std::size_t>(q.value(0).toLongLong()) : 0;
  }

  onlinetest::Certificates certs_;
  std::unique_ptr<onlinetest::FakeService> service_;
  online::OnlineSettings settings_;
  online::OnlineState state_;
  std::optional<FormJobSite> site_;
  std::unique_ptr<online::OnlineJobRun> run_;
};

TEST_F(JobCuttingValuesThroughTheHost, OnlyValuesTheSharedKeyCarriesReachThePart) {
  // An end mill of the part with milling parameters, whose tool belongs to an assembly.
  std::optional<Item> item;
  double diameter = 0;
  for (int i = 0; i < form_->PartTable().rowCount() && !item; ++i) {
    const ToolRow& row = form_->PartTable().row(i);
    if (row.text(ToolField::AsmID).isEmpty()) continue;
    const auto values = fileValues(work_ / "PartTools.ToolDb", row.text(ToolField::TlTool_ID).toStdString());
    if (!values || !values->endMill || !(values->diameter > 0) || !(values->roughXY > 0)) continue;
    item = Item{row.text(ToolField::TlTool_ID).toStdString(), row.text(ToolField::AsmID).toStdString()};
    diameter = values->diameter;
  }
  ASSERT_TRUE(item) << "the sample part has an end mill";
  enterPartGrid();

  constexpr double kMax = 2147483647;
  struct Taken {
    double feed, plunge;
    long long speed;
    double aeMicrometres, apMicrometres;  // 0: the stepover stays
  };
  struct Case {
    const char* name;
    std::string vf, vfk, n, ae, ap;
    std::optional<Taken> taken;  // nullopt: refused, the part keeps its values
    const char* named = "";      // the value the job log names when refused
  };
  const Case cases[] = {
      {"ordinary values", "1200", "300", "5000", "3", "2.5", Taken{1200, 300, 5000, 3000, 2500}},
      {"the largest values that fit", "2147483647", "2147483647", "2147483647", "2147483.647", "0.001",
       Taken{kMax, kMax, 2147483647, kMax, 1}},
      {"zero (ae and ap 0 leave the stepovers)", "0", "0", "0", "0", "0", Taken{0, 0, 0, 0, 0}},
      {"texts without a number read as 0", "NaN", "Infinity", "inf", "-", "x", Taken{0, 0, 0, 0, 0}},
      {"a negative feed", "-1200", "300", "5000", "3", "2.5", std::nullopt, "FeedRate = -1200"},
      {"a negative plunge rate", "1200", "-5", "5000", "3", "2.5", std::nullopt, "FeedRateZ = -5"},
      {"a negative speed", "1200", "300", "-1", "3", "2.5", std::nullopt, "SpindleSpeed = -1"},
      {"a negative depth of cut", "1200", "300", "5000", "3", "-0.5", std::nullopt, "TechnoAp = -0.5"},
      {"a feed of 2^31", "2147483648", "300", "5000", "3", "2.5", std::nullopt, "FeedRate = 2147483648"},
      {"a huge feed", "1e300", "300", "5000", "3", "2.5", std::nullopt, "FeedRate = 1.0000000000000001e+300"},
      {"an infinite feed", "1e999", "300", "5000", "3", "2.5", std::nullopt, "FeedRate = inf"},
      {"a huge speed", "1200", "300", "1e300", "3", "2.5", std::nullopt, "SpindleSpeed = 1.0000000000000001e+300"},
      {"a width of cut beyond 2^31 micrometres", "1200", "300", "5000", "2147483.648", "2.5", std::nullopt,
       "TechnoAe = 2147483.648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptJob(c.vf, c.vfk, c.n, c.ae, c.ap);
    ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), *item));
    const ToolRow rowBefore = form_->PartTable().row(form_->PartTable().current());
    const std::optional<FileValues> before = partValues(item->first);
    ASSERT_TRUE(before);
    const std::size_t deletes = service_->requestsTo("DELETE", kApi + "jobs/J-1").size();
    const std::size_t rows = camRows();
    boxes_.boxes.clear();

    EXPECT_EQ(run_->RunOnlineJob(false), c.taken.has_value()) << globals_.SessionLog->join("\n").toStdString();
    ASSERT_TRUE(waitForChannel());
    const std::optional<FileValues> after = partValues(item->first);
    ASSERT_TRUE(after);
    const int current = form_->PartTable().current();
    ASSERT_GE(current, 0);
    const ToolRow& row = form_->PartTable().row(current);
    if (c.taken) {
      const auto stepover = [&](double micrometres, double previous) {
        return micrometres > 0 ? micrometres / diameter * 0.1 : previous;
      };
      const FileValues expected{c.taken->feed,
                                c.taken->plunge,
                                c.taken->speed,
                                stepover(c.taken->aeMicrometres, before->roughXY),
                                stepover(c.taken->apMicrometres, before->roughZ),
                                diameter,
                                true};
      EXPECT_EQ(*after, expected);
      EXPECT_EQ(row.toDouble(ToolField::FeedRate), c.taken->feed);
      EXPECT_EQ(row.toInt(ToolField::SpindleSpeed), c.taken->speed);
      EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::Success);
      EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), deletes + 1);
      EXPECT_EQ(camRows(), 1u);
    } else {
      // Nothing reached the host, the grid or the own database; the job stays.
      EXPECT_EQ(*after, *before);
      for (const int field : {ToolField::MfgToolCode, ToolField::FeedRate, ToolField::SpindleSpeed,
                              ToolField::PlungeRate, ToolField::aeRough, ToolField::apRough})
        EXPECT_EQ(row[field].toString().toStdString(), rowBefore[field].toString().toStdString()) << "field " << field;
      EXPECT_EQ(camRows(), rows);
      EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), deletes);
      EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::NoResult);
      EXPECT_EQ(globals_.StatusPanel.text(), "Ungültige Schnittdaten: keine Daten übernommen !");
      EXPECT_TRUE(globals_.SessionLog->join("\n").contains(c.named)) << globals_.SessionLog->join("\n").toStdString();
    }
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

// A value the result does not give reaches the host as no value: the part keeps its own. A
// result that gives none is unusable as a whole.
TEST_F(JobCuttingValuesThroughTheHost, AValueTheResultDoesNotGiveKeepsThePartsValue) {
  const auto endMill = partEndMill();
  ASSERT_TRUE(endMill) << "the sample part has an end mill";
  const auto& [item, diameter] = *endMill;
  enterPartGrid();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    // What changes in the part (nullopt: it keeps its value); all nullopt: refused.
    std::optional<double> feed, plunge;
    std::optional<long long> speed;
    std::optional<double> aeMicrometres, apMicrometres;
  };
  const Case cases[] = {
      {"only the speed", {{"n", "4321"}}, std::nullopt, std::nullopt, 4321, std::nullopt, std::nullopt},
      {"only the feed (the plunge rate follows it)", {{"vf", "987"}}, 987, 987, std::nullopt, std::nullopt,
       std::nullopt},
      {"only the depth of cut", {{"ap", "1.5"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1500},
      {"only the article", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"no cutting value", {{"vc", "120"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"only widths and depths of cut of 0", {{"ae", "0"}, {"ap", "0"}}, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool refused = !c.feed && !c.plunge && !c.speed && !c.aeMicrometres && !c.apMicrometres;
    scriptJobValues(c.values);
    ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), item));
    const ToolRow rowBefore = form_->PartTable().row(form_->PartTable().current());
    const std::optional<FileValues> before = partValues(item.first);
    ASSERT_TRUE(before);
    const std::size_t deletes = service_->requestsTo("DELETE", kApi + "jobs/J-1").size();
    const std::size_t rows = camRows();

    EXPECT_EQ(run_->RunOnlineJob(false), !refused) << globals_.SessionLog->join("\n").toStdString();
    ASSERT_TRUE(waitForChannel());
    const std::optional<FileValues> after = partValues(item.first);
    ASSERT_TRUE(after);
    FileValues expected = *before;
    if (c.feed) expected.feed = *c.feed;
    if (c.plunge) expected.plunge = *c.plunge;
    if (c.speed) expected.speed = *c.speed;
    if (c.aeMicrometres) expected.roughXY = *c.aeMicrometres / diameter * 0.1;
    if (c.apMicrometres) expected.roughZ = *c.apMicrometres / diameter * 0.1;
    EXPECT_EQ(*after, expected);
    const ToolRow& row = form_->PartTable().row(form_->PartTable().current());
    EXPECT_EQ(row.toDouble(ToolField::FeedRate), c.feed.value_or(rowBefore.toDouble(ToolField::FeedRate)));
    EXPECT_EQ(row.toInt(ToolField::SpindleSpeed), c.speed.value_or(rowBefore.toInt(ToolField::SpindleSpeed)));
    if (refused) {
      EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::NoResult);
      EXPECT_EQ(globals_.StatusPanel.text(), "Ungültige Schnittdaten: keine Daten übernommen !");
      EXPECT_EQ(row.text(ToolField::MfgToolCode), rowBefore.text(ToolField::MfgToolCode));
      EXPECT_EQ(camRows(), rows);
      EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), deletes);
    } else {
      EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::Success);
      EXPECT_EQ(service_->requestsTo("DELETE", kApi + "jobs/J-1").size(), deletes + 1);
    }
  }
}

// A result that comes while the add-in has not taken the previous command is not taken
// over: nothing reaches the grid, the own database or the part, the job stays, the status
// says why; once the host is free the same job's result is taken.
TEST_F(JobCuttingValuesThroughTheHost, AResultWhileTheAddInIsBusyIsKeptForTheNextTry) {
  const auto endMill = partEndMill();
  ASSERT_TRUE(endMill);
  const Item& item = endMill->first;
  enterPartGrid();
  scriptJob("1111", "222", "3333", "0", "0");
  ASSERT_TRUE(selectItem(form_->PrgTools(), form_->PartTable(), item));
  const ToolRow rowBefore = form_->PartTable().row(form_->PartTable().current());
  const std::optional<FileValues> before = partValues(item.first);
  ASSERT_TRUE(before);

  // The host is busy with an earlier command (stopped while it has not answered).
  proto::WindowHandles handles;
  {
    const auto key = proto::openSharedKeyReadOnly();
    ASSERT_TRUE(key);
    proto::readWindowHandles(*key, handles);
  }
  ASSERT_NE(handles.mcClient, 0u);
  ASSERT_EQ(::kill(host_->pid(), SIGSTOP), 0);
  ASSERT_TRUE(form_->addInChannel().start(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::toWParam(0)));
  boxes_.boxes.clear();
  EXPECT_FALSE(run_->RunOnlineJob(false)) << globals_.SessionLog->join("\n").toStdString();
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::NoResult);
  EXPECT_EQ(globals_.StatusPanel.text(), "MasterCam ist noch beschäftigt !");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "MasterCam ist noch beschäftigt !");
  const ToolRow& row = form_->PartTable().row(form_->PartTable().current());
  for (const int field : {ToolField::MfgToolCode, ToolField::FeedRate, ToolField::SpindleSpeed, ToolField::PlungeRate})
    EXPECT_EQ(row[field].toString().toStdString(), rowBefore[field].toString().toStdString()) << "field " << field;
  EXPECT_EQ(camRows(), 0u);
  EXPECT_TRUE(service_->requestsTo("DELETE", kApi + "jobs/J-1").empty());

  ASSERT_EQ(::kill(host_->pid(), SIGCONT), 0);
  ASSERT_TRUE(waitForChannel());
  EXPECT_EQ(partValues(item.first), before) << "command 12 never went out";

  // The next try takes the kept job's result into the part.
  ASSERT_TRUE(run_->RunOnlineJob(false)) << globals_.SessionLog->join("\n").toStdString();
  ASSERT_TRUE(waitForChannel());
  EXPECT_EQ(service_->requestsTo("POST", kApi + "jobs/").size(), 1u) << "the same job";
  const std::optional<FileValues> after = partValues(item.first);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->feed, 1111);
  EXPECT_EQ(after->plunge, 222);
  EXPECT_EQ(after->speed, 3333);
  EXPECT_EQ(camRows(), 1u);
  EXPECT_EQ(globals_.StatusIcon.imageIndex(), online::job_icon::Success);
}

}  // namespace
}  // namespace tarvik::app
