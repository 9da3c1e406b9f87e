/*
 * Turns the online service's JSON replies into material group lines and material table rows, and
 * runs the load that fills both once and falls back to the cache files. LoadOnlineMaterials gets
 * the REST client from its provider and passes the groups reply to readMaterialGroups, then the
 * materials reply to readMaterials. Any exception from the client or the parsers ends the fetch
 * with an error box, and what was read until then stays. The helpers in the unnamed namespace
 * check each reply's shape and throw OnlineError of kind Reply, so a broken reply stops reading at
 * the element where it breaks. WebApiHolder builds the shared client lazily on its first get().
 */
#include "material_list.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtDebug>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/data/app_globals.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "online/http_client.h"
#include "online/online_error.h"
#include "online/online_settings.h"
#include "online/online_state.h"

namespace tarvik::online {
namespace {

[[noreturn]] void replyError(const std::string& message) {
  throw OnlineError(OnlineError::Kind::Reply, message);
}

// The emptiness test runs before the parse-error test, so an empty reply reports "no reply"
// instead of a parse failure.
QJsonObject replyObject(const QString& reply, const char* what) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
  if (reply.isEmpty()) replyError(std::string("no reply for the ") + what);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    replyError(std::string("the reply for the ") + what + " is no JSON object");
  return doc.object();
}

// A missing member and a member that is not an array both throw; an empty array is accepted and
// yields no lines.
QJsonArray listOf(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (!value.isArray()) replyError(std::string("the member \"") + name + "\" is missing or no list");
  return value.toArray();
}

// A non-object element and an object without the member both throw, naming the list so the message
// shows where the reply broke.
QJsonValue memberOf(const QJsonValue& element, const char* name, const char* listName) {
  const QJsonObject object = element.toObject();
  if (!element.isObject() || !object.contains(QLatin1String(name)))
    replyError(std::string("an element of \"") + listName + "\" lacks \"" + name + "\"");
  return object.value(QLatin1String(name));
}

// Only code units up to U+0020 and DEL count here, so non-ASCII whitespace such as U+00A0 survives
// the trimming.
bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; }

// A group's line keeps its shape in "MaterialGroups.dat": control characters (line breaks
// included) become blanks.
QString blankControls(QString text) {
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return text;
}

// MatId: the leading decimal digits of the text; 0 when there are none. Beyond the
// 32-bit range the largest 32-bit value.
int leadingDigits(const QString& text) {
  // The check after each digit keeps n small: it never exceeds the int maximum times ten plus
  // nine. "42kg" gives 42, "kg" gives 0, and "99999999999" gives 2147483647.
  long long n = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    n = n * 10 + (c.unicode() - '0');
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  }
  return static_cast<int>(n);
}

// The group id: the whole text must be a number with "." as decimal mark ("1,5" arrives
// as "1.5"); anything else breaks the reply.
double groupNumber(const QString& text) {
  // Only these characters pass, so "inf", "nan" or hex text fail before conversion. The C locale
  // makes "." the only decimal mark; "1e999" passes the character test but is not finite and
  // throws as well.
  static const QString allowed = QStringLiteral("0123456789+-.eE");
  bool ok = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return allowed.contains(c); });
  double value = 0;
  if (ok) value = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(value))
    replyError("the material group id \"" + text.toStdString() + "\" is no number");
  return value;
}

}  // namespace

QString materialValueText(const QJsonValue& value, bool isName) {
  QString text;
  if (value.isString()) {
    text = value.toString();
  } else {
    // A non-string value is wrapped in a one-element array so QJsonDocument can print it: the
    // number 12 prints as "[12]" and becomes "12", and null becomes "null".
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    text = QString::fromUtf8(json.mid(1, json.size() - 2));  // without "[" and "]"
  }
  text.remove(QLatin1Char('"'));
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlankOrControl(text.at(begin))) ++begin;
  while (end > begin && isBlankOrControl(text.at(end - 1))) --end;
  text = text.mid(begin, end - begin);
  // Values keep their backslashes; only names lose them.
  if (isName) text.remove(QLatin1Char('\\'));
  return text;
}

void readMaterialGroups(const QString& reply, QStringList& groups) {
  const QJsonObject root = replyObject(reply, "material groups");
  for (const QJsonValue& element : listOf(root, "materialgroups")) {
    QString id = blankControls(materialValueText(memberOf(element, "id", "materialgroups"), false));
    const QString name = blankControls(materialValueText(memberOf(element, "name", "materialgroups"), true));
    // Only the first dot becomes a comma: id "1.5" with name "Steel" gives the line "1,5=Steel".
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    if (dot >= 0) id[dot] = QLatin1Char(',');
    groups.append(id + QLatin1Char('=') + name);
  }
}

void readMaterials(const QString& reply, app::MaterialTable& table, const std::function<void()>& beep) {
  const QJsonObject root = replyObject(reply, "materials");
  for (const QJsonValue& element : listOf(root, "materials")) {
    // The whole element is read before the row changes: a broken one is not taken.
    const int matId = leadingDigits(materialValueText(memberOf(element, "id", "materials"), false));
    QString groupText = materialValueText(memberOf(element, "materialgroupid", "materials"), false);
    groupText.replace(QLatin1Char(','), QLatin1Char('.'));
    // A group text of "1,5" becomes "1.5" and then 1.5; it is parsed before any row is touched, so
    // a bad group leaves the table unchanged.
    const double group = groupNumber(groupText);
    std::vector<std::pair<QString, QString>> texts;
    const auto readList = [&](const char* listName, const char* nameMember) {
      const QJsonObject object = element.toObject();
      const QJsonValue list = object.value(QLatin1String(listName));
      if (!list.isArray())
        replyError(std::string("a material lacks the list \"") + listName + "\"");
      for (const QJsonValue& item : list.toArray())
        texts.emplace_back(materialValueText(memberOf(item, nameMember, listName), true),
                           materialValueText(memberOf(item, "value", listName), false));
    };
    readList("norms", "id");
    readList("properties", "name");

    // The group number is only used when the row is new; an existing MatId keeps its group and
    // only gets its texts updated.
    int row = table.findRow(matId);
    if (row < 0) row = table.appendRow(matId, group);
    // A refused pair beeps and is skipped, and the remaining pairs of the same material are still
    // set.
    for (const auto& [field, value] : texts)
      if (!table.setText(row, field, value) && beep) beep();
  }
}

WebApiHolder::WebApiHolder(app::AppGlobals& globals, app::MessageBoxes& boxes)
    : WebApiHolder(globals, boxes, [] { return loadOnlineSettings(); }) {}

WebApiHolder::WebApiHolder(app::AppGlobals& globals, app::MessageBoxes& boxes, SettingsProvider settings,
                           OnlineState& state)
    : globals_(globals), boxes_(boxes), settings_(std::move(settings)), state_(state) {}

WebApiHolder::~WebApiHolder() = default;

THttpClient& WebApiHolder::get() {
  // If settings_() throws, client_ stays empty and the next get() calls the provider again. Once
  // made, the client lives as long as the holder.
  if (!client_)
    client_ = std::make_unique<THttpClient>(globals_.UserDataDir, settings_(), boxes_, state_, globals_);
  return *client_;
}

MaterialListLoader::MaterialListLoader(app::AppGlobals& globals, app::MaterialLists& lists,
                                       app::MessageBoxes& boxes, WebApiProvider webApi, QWidget* owner)
    : globals_(globals), lists_(lists), boxes_(boxes), webApi_(std::move(webApi)), owner_(owner),
      beep_([] { QApplication::beep(); }) {}

QString MaterialListLoader::text(const QString& key, const QString& defaultText) const {
  // Without a text table, the built-in German defaults are shown.
  return globals_.PrgText ? globals_.PrgText->Text(QStringLiteral("GenericText"), key, defaultText)
                          : defaultText;
}

void MaterialListLoader::LoadOnlineMaterials() {
  auto& groups = lists_.MaterialGroups;
  // More than one line counts as already loaded; an empty or single-line list is cleared and
  // fetched again.
  if (groups && groups->size() > 1) return;
  if (groups) groups->clear();
  else groups.emplace();

  try {
    // A missing provider becomes an exception so it takes the same error-box path as a failed
    // request.
    if (!webApi_) throw OnlineError(OnlineError::Kind::Settings, "no online client");
    THttpClient& client = webApi_();
    // Groups come first: if their request or reply fails, the materials request is never made.
    readMaterialGroups(client.GetMaterial(true), *groups);
    readMaterials(client.GetMaterial(false), lists_.MatTable, beep_);
  } catch (const std::exception& e) {
    qWarning().noquote() << "material list:" << e.what();
    boxes_.error(owner_, text(QStringLiteral("MaterialFail1"), QStringLiteral("Problem mit Werkstoff !")),
                 text(QStringLiteral("MaterialGroupFail"),
                      QStringLiteral("Problem mit Anforderung der Materialgruppen !")));
  }

  // The thresholds keep a short or failed fetch from overwriting the caches. With 9 or fewer group
  // lines, the file's lines replace what was fetched.
  if (lists_.MatTable.rowCount() > 100)
    lists_.MatTable.saveToFile(globals_.CommonDataDir + app::kMaterialCacheFileName);
  const QString groupsFile = globals_.CommonDataDir + app::kMaterialGroupsFileName;
  if (groups->size() > 9)
    app::saveMaterialGroups(*groups, groupsFile);
  else if (QFile::exists(groupsFile))
    *groups = app::loadMaterialGroups(groupsFile);
}

}  // namespace tarvik::online
