#pragma once
// The material list from the online service: LoadOnlineMaterials fetches the material
// groups and the materials once per run and language, fills the material table and the
// group list of the data module, and keeps both in their cache files in the shared data
// folder ("TG_Material.MDB", "MaterialGroups.dat"), from which they come when the
// service cannot be reached.
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/data/material_table.h"
#include "online/online_settings.h"
#include "online/online_state.h"

class QWidget;

namespace tarvik::app {
struct AppGlobals;
class MessageBoxes;
}  // namespace tarvik::app

namespace tarvik::online {

class THttpClient;

// The run's one REST client (WebApi), made on first use with the settings and the work
// folder; the material list and the job run share it. get() throws OnlineError when the
// settings cannot be read (and tries again at the next call).
class WebApiHolder {
 public:
  using SettingsProvider = std::function<OnlineSettings()>;
  // The settings file (loadOnlineSettings) and the process's job state.
  WebApiHolder(app::AppGlobals& globals, app::MessageBoxes& boxes);
  WebApiHolder(app::AppGlobals& globals, app::MessageBoxes& boxes, SettingsProvider settings,
               OnlineState& state = onlineState());
  ~WebApiHolder();
  WebApiHolder(const WebApiHolder&) = delete;
  WebApiHolder& operator=(const WebApiHolder&) = delete;
  THttpClient& get();
  bool exists() const { return client_ != nullptr; }
  // The client when it was made; nullptr before.
  THttpClient* current() const { return client_.get(); }
  OnlineState& state() const { return state_; }

 private:
  app::AppGlobals& globals_;
  app::MessageBoxes& boxes_;
  SettingsProvider settings_;
  OnlineState& state_;
  std::unique_ptr<THttpClient> client_;
};

// The text of a reply's member value: a string decoded (a "\/" is "/"), any other value
// its JSON text; every double quote removed and blanks and control characters trimmed at
// both ends. A name (group name, norm id, property name) also loses every backslash.
QString materialValueText(const QJsonValue& value, bool isName);

// The lines "id=name" of a material-groups reply, the first "." of the id turned into ",".
// Throws OnlineError (Reply) for a reply that is no JSON object or lacks a member; the
// lines read before stay in `groups`.
void readMaterialGroups(const QString& reply, QStringList& groups);
// The materials of a materials reply into the table: a new MatId appends a row, a known
// one keeps its group and gets the new texts. A norm id or property name that names no
// field calls `beep` and is dropped. Throws OnlineError (Reply) for a reply that is no
// JSON object or an element that lacks a member; the materials before it stay, the
// broken one is not taken.
void readMaterials(const QString& reply, app::MaterialTable& table, const std::function<void()>& beep);

class MaterialListLoader {
 public:
  using WebApiProvider = std::function<THttpClient&()>;
  // owner: the window the error box belongs to (the tool table window).
  MaterialListLoader(app::AppGlobals& globals, app::MaterialLists& lists, app::MessageBoxes& boxes,
                     WebApiProvider webApi, QWidget* owner = nullptr);
  // The system's beep by default.
  void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  // Does nothing while MaterialGroups holds more than one line. Otherwise fetches groups
  // and materials (a failure shows the error box; what was read before stays), then saves
  // the table when it holds more than 100 rows and the groups when there are more than 9,
  // else takes the groups from "MaterialGroups.dat" when that file exists. Throws
  // MaterialFileError when a cache file cannot be written or read.
  void LoadOnlineMaterials();

 private:
  QString text(const QString& key, const QString& defaultText) const;

  app::AppGlobals& globals_;
  app::MaterialLists& lists_;
  app::MessageBoxes& boxes_;
  WebApiProvider webApi_;
  QWidget* owner_;
  std::function<void()> beep_;
};

}  // namespace tarvik::online
