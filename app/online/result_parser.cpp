/*
 * Turns the service's JSON replies about a job and about a tool's properties into a ToolTechRec,
 * and that record into the shared key's tool record. ParseJobOutput resets the record, sends each
 * output's key/value entries by key prefix to a process, tool or job reader, counts the entries
 * that matter and then derives diameter, feed and plunge values. ParseToolProperties adds geometry
 * without resetting the record, so it must run after ParseJobOutput. UnusableCuttingValue and
 * CarriedCuttingValues check and flag the cutting values; BuildToolRecord applies defaults and
 * converts units, and WriteToolRecord writes the result. A reply that breaks the expected
 * structure throws OnlineError of kind Reply.
 */
#include "online/result_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <numbers>
#include <string>

#include "online/number_text.h"
#include "online/online_error.h"
#include "online/url_text.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::online {
namespace {

[[noreturn]] void replyError(const std::string& message) {
  throw OnlineError(OnlineError::Kind::Reply, message);
}

// The text of a member's value: a string decoded, with its quotation marks removed; any
// other value its JSON text, quotation marks removed.
QString valueText(const QJsonValue& value) {
  QString text;
  if (value.isString()) {
    text = value.toString();
  } else {
    // QJsonDocument takes only an array or object, so a scalar is wrapped in an array: 12.5 gives
    // "[12.5]" and then "12.5", and true gives "true".
    QJsonArray wrapper{value};
    const QByteArray json = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    text = QString::fromUtf8(json.mid(1, json.size() - 2));  // without "[" and "]"
  }
  // Quotes inside a decoded string are removed as well, and an object such as {"a":1} becomes
  // {a:1}.
  text.remove(QLatin1Char('"'));
  return text;
}

// The object's members "key" and "value" as texts; a missing one breaks the reply.
struct Entry {
  QString key;
  QString value;
};

Entry entryOf(const QJsonValue& item, const char* listName) {
  const QJsonObject object = item.toObject();
  // The isObject test is needed because toObject on a non-object gives an empty object.
  if (!item.isObject() || !object.contains(QLatin1String("key")) ||
      !object.contains(QLatin1String("value"))) {
    replyError(std::string("an entry of \"") + listName + "\" lacks \"key\" or \"value\"");
  }
  return {valueText(object.value(QLatin1String("key"))), valueText(object.value(QLatin1String("value")))};
}

// The reply as a JSON object; nullopt when it is no JSON object.
std::optional<QJsonObject> parseObject(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  // A parse error and a top-level array both give nullopt.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QJsonArray listMember(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  // A missing member is undefined rather than an array, so it throws too; the nested "values" list
  // is not checked with contains first.
  if (!value.isArray()) replyError(std::string("the member \"") + name + "\" is no list");
  return value.toArray();
}

QString jsonText(const QJsonArray& list) {
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

bool endsWithAny(const QString& key, std::initializer_list<const char*> endings) {
  for (const char* ending : endings) {
    if (key.endsWith(QLatin1String(ending))) return true;
  }
  return false;
}

// A "process." entry: the first group fills values whether or not the key counts; the
// second group decides whether it counts. Returns whether it counts.
bool readProcessEntry(const QString& k, const QString& v, ToolTechRec& d) {
  auto& tv = d.TechVal;
  const auto put = [&d](std::size_t index, double value) {
    d.TechVal[index] = value;
    d.TechGiven[index] = true;
  };
  // Keys in this first group fill values but, unless they also match an ending below, do not
  // count: ".vc" sets CutSpeed yet returns false.
  if (k.endsWith(QLatin1String(".brand"))) {
    d.BrandStr = v;
  } else if (k.endsWith(QLatin1String(".cooling"))) {
    d.CoolCode = readInteger(v);
  } else if (k.endsWith(QLatin1String(".vc"))) {
    put(tv::CutSpeed, readNumber(v));
  } else if (endsWithAny(k, {".n", ".ndw"})) {
    put(tv::SpindleSpeed, readNumber(v));
  } else if (k.endsWith(QLatin1String(".fz"))) {
    put(tv::FeedPerTooth, readNumber(v));
  } else if (endsWithAny(k, {".vf", ".vfdw", ".vfmp"})) {
    put(tv::FeedRate, readNumber(v));
  } else if (k.endsWith(QLatin1String(".vfk"))) {
    put(tv::PlungeRate, readNumber(v));
  } else if (k.endsWith(QLatin1String(".dw"))) {
    // The value is halved: a ".dw" of 10 gives a width of cut of 5. Whichever of ".dw" and ".ae"
    // comes later wins.
    put(tv::WidthOfCut, readNumber(v) * 0.5);
  }

  if (k.endsWith(QLatin1String(".f"))) {
    put(tv::FeedPerTooth, readNumber(v));
  } else if (k.endsWith(QLatin1String("edges"))) {
    put(tv::Edges, readNumber(v));
  } else if (k.endsWith(QLatin1String(".md"))) {
    put(tv::JobMd, readNumber(v));
  } else if (k.endsWith(QLatin1String(".pc"))) {
    put(tv::JobPc, readNumber(v));
  } else if (k.endsWith(QLatin1String(".ap"))) {
    put(tv::DepthOfCut, readNumber(v));
  } else if (k.endsWith(QLatin1String(".l1"))) {
    const double length = readNumber(v);
    // Fills DepthOfCut and CutLength only while they are still 0, so an earlier ".ap" keeps its
    // depth; a later ".ap" overwrites the ".l1" value.
    if (tv[tv::DepthOfCut] == 0) put(tv::DepthOfCut, length);
    if (tv[tv::CutLength] == 0) put(tv::CutLength, length);
  } else if (k.endsWith(QLatin1String(".ae"))) {
    put(tv::WidthOfCut, readNumber(v));
  } else if (k.endsWith(QLatin1String("rchamfer"))) {
    put(tv::Angle, readNumber(v));
  } else {
    return false;
  }
  return true;
}

// An "etool." entry: property addresses as they stand (escapes kept), drawing addresses
// form-decoded. Returns whether it counts.
bool readToolEntry(const QString& k, QString v, QStringList& dxfFiles, QStringList& ePropUrls) {
  // Literal backslash-slash pairs become "/" for both lists; only drawing addresses then go
  // through formDecode.
  v.replace(QLatin1String("\\/"), QLatin1String("/"));
  if (k.endsWith(QLatin1String(".properties"))) {
    ePropUrls.append(v);
    return true;
  }
  v = formDecode(v);
  if (k.endsWith(QLatin1String(".dxf"))) {
    dxfFiles.append(v);
    return true;
  }
  return false;
}

QString withoutBackslashes(QString text) { return text.remove(QLatin1Char('\\')); }

// Any other key. Returns whether it counts.
bool readJobEntry(const QString& k, const QString& v, ToolTechRec& d) {
  if (k == QLatin1String("toolId")) {
    d.ArticleId = withoutBackslashes(v);
  } else if (k == QLatin1String("moduleId")) {
    d.ModuleId = withoutBackslashes(v);
    // The suffix is added to whatever ArticleId holds at that moment, so it survives only when
    // "toolId" came earlier in the reply.
    if (!d.ModuleId.isEmpty()) d.ArticleId += QLatin1Char('_') + d.ModuleId;
  } else if (k.startsWith(QLatin1String("toolName."))) {
    // "toolName.*" and "toolLabel" both set Description, so the later entry wins; only the label
    // has its backslashes removed.
    d.Description = v;
  } else if (k == QLatin1String("materialId")) {
    d.MaterialID = readInteger(v);
  } else if (k == QLatin1String("toolLabel")) {
    d.Description = withoutBackslashes(v);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int ParseJobOutput(QString& resStr, ToolTechRec& data, QStringList& dxfFiles,
                   QStringList& ePropUrls) {
  dxfFiles.clear();
  ePropUrls.clear();
  // Outputs are reset before any check, so even a reply that returns kNoJson or kNoMember leaves
  // an empty record and empty lists.
  data = ToolTechRec{};

  const auto reply = parseObject(resStr);
  if (!reply) return kNoJson;
  if (!reply->contains(QLatin1String("joboutputs"))) return kNoMember;
  const QJsonArray outputs = listMember(*reply, "joboutputs");
  // On success the caller's text is replaced by the compact JSON of the outputs list alone.
  resStr = jsonText(outputs);

  int count = 0;
  for (const QJsonValue& output : outputs) {
    const QJsonObject object = output.toObject();
    // Each output needs a "key", but its value is not used here.
    if (!output.isObject() || !object.contains(QLatin1String("key"))) {
      replyError("an output of \"joboutputs\" lacks \"key\"");
    }
    for (const QJsonValue& item : listMember(object, "values")) {
      const Entry e = entryOf(item, "values");
      bool counts = false;
      if (e.key.startsWith(QLatin1String("process."))) {
        counts = readProcessEntry(e.key, e.value, data);
      } else if (e.key.startsWith(QLatin1String("etool."))) {
        counts = readToolEntry(e.key, e.value, dxfFiles, ePropUrls);
      } else {
        counts = readJobEntry(e.key, e.value, data);
      }
      if (counts) ++count;
    }
  }

  auto& tv = data.TechVal;
  // Derived only when more than five entries counted and no diameter was given. For vc 100 and n
  // 3183: 100000/π/3183 ≈ 10.0003, times 100 rounds to 1000, giving 10.00. The derived diameter is
  // not marked in TechGiven.
  if (count > 5 && tv[tv::Diameter] == 0 && tv[tv::SpindleSpeed] > 0) {
    // The cutting diameter from cutting speed and spindle speed, to 0.01 mm.
    tv[tv::Diameter] = tv[tv::CutSpeed] * 1000 / std::numbers::pi / tv[tv::SpindleSpeed];
    tv[tv::Diameter] = std::nearbyint(tv[tv::Diameter] * 100) * 0.01;
  }
  auto& given = data.TechGiven;
  if (count > 5 && tv[tv::FeedRate] == 0) {
    // For n 3183, fz 0.05 and 4 edges, this gives 636.6.
    tv[tv::FeedRate] = tv[tv::SpindleSpeed] * tv[tv::FeedPerTooth] * tv[tv::Edges];
    // Derived only from values the reply gave; otherwise the product is no feed at all.
    given[tv::FeedRate] = given[tv::FeedRate] ||
                          (given[tv::SpindleSpeed] && given[tv::FeedPerTooth] && given[tv::Edges]);
  }
  // Applies whatever the count is; the plunge rate takes the feed rate's value and its given flag.
  if (tv[tv::PlungeRate] == 0) {
    tv[tv::PlungeRate] = tv[tv::FeedRate];
    given[tv::PlungeRate] = given[tv::PlungeRate] || given[tv::FeedRate];
  }
  return count;
}

int ParseToolProperties(QString& resStr, ToolTechRec& data) {
  const auto reply = parseObject(resStr);
  if (!reply) return kNoJson;
  // The classification is read even when "properties" is missing; a non-string value becomes
  // empty.
  if (reply->contains(QLatin1String("classification"))) {
    data.ClassDIN = reply->value(QLatin1String("classification")).toString();
    data.ClassDIN.remove(QLatin1Char('"'));
  }
  if (!reply->contains(QLatin1String("properties"))) return kNoMember;
  const QJsonArray properties = listMember(*reply, "properties");
  resStr = jsonText(properties);

  auto& tv = data.TechVal;
  auto& ti = data.TechInt;
  for (const QJsonValue& item : properties) {
    const Entry e = entryOf(item, "properties");
    const QString& k = e.key;
    // Parsed for every entry, even those kept as text.
    const double number = readNumber(e.value);
    auto isAny = [&k](std::initializer_list<const char*> keys) {
      for (const char* key : keys) {
        if (k == QLatin1String(key)) return true;
      }
      return false;
    };
    // Property values fill TechVal without setting TechGiven. "L" sets CutLength and Width
    // together, so a later "LF", "THLGTH" or "RADW" entry overrides one of them; "ZEFF" is used
    // only while "ZEFP" has not set a flute count of at least 1.
    if (k == QLatin1String("A2")) tv[tv::Diameter2] = number;
    else if (k == QLatin1String("BD")) tv[tv::PropBD] = number;
    else if (k == QLatin1String("CCMS")) data.ClampStr = e.value;
    else if (k == QLatin1String("CNSC")) ti[ti::CNSC] = readInteger(e.value);
    else if (k == QLatin1String("CXSC")) ti[ti::CXSC] = readInteger(e.value);
    else if (isAny({"DBC", "DC", "TD"})) tv[tv::Diameter] = number;
    else if (isAny({"DCON", "DMM"})) tv[tv::ShankDiameter] = number;
    else if (k == QLatin1String("DCX")) tv[tv::PropDCX] = number;
    else if (k == QLatin1String("DN")) tv[tv::ShoulderDiameter] = number;
    else if (isAny({"E1", "KAPR", "SIG"})) tv[tv::Angle] = number;
    else if (k == QLatin1String("J22")) data.Description = e.value;
    else if (k == QLatin1String("L")) tv[tv::CutLength] = tv[tv::Width] = number;
    else if (isAny({"LF", "THLGTH"})) tv[tv::CutLength] = number;
    else if (k == QLatin1String("LH")) tv[tv::PropLH] = number;
    else if (isAny({"LPR", "LU"})) tv[tv::ProjLength] = number;
    else if (k == QLatin1String("LSD")) tv[tv::NeckLength] = number;
    else if (k == QLatin1String("OAL")) tv[tv::OverallLength] = number;
    else if (k == QLatin1String("PL")) tv[tv::PropPL] = number;
    else if (isAny({"PRFRAD", "RE"})) tv[tv::CornerRadius] = number;
    else if (k == QLatin1String("RADW")) tv[tv::Width] = number;
    else if (k == QLatin1String("SUBSTRATE")) data.ToolMaterial = e.value;
    else if (k == QLatin1String("THFT")) data.NormStr = e.value;
    else if (k == QLatin1String("TP")) tv[tv::ThreadPitch] = number;
    else if (k == QLatin1String("WT")) tv[tv::PropWT] = number;
    else if (k == QLatin1String("ZEFP")) ti[ti::Flutes] = readInteger(e.value);
    else if (k == QLatin1String("ZEFF") && ti[ti::Flutes] < 1) ti[ti::Flutes] = readInteger(e.value);
  }

  // Classification 4000-82-1: the width of cut is the cutting diameter and the depth of
  // cut the width.
  if (data.ClassDIN == QLatin1String("4000-82-1") && tv[tv::WidthOfCut] == 0) {
    // Applies only while the job reply left the width of cut at 0.
    data.ToolTypeMC = 14;
    tv[tv::WidthOfCut] = tv[tv::Diameter];
    tv[tv::DepthOfCut] = tv[tv::Width];
    data.TechGiven[tv::WidthOfCut] = data.TechGiven[tv::WidthOfCut] || tv[tv::Diameter] != 0;
    data.TechGiven[tv::DepthOfCut] = data.TechGiven[tv::DepthOfCut] || tv[tv::Width] != 0;
  }
  return kPropertiesRead;
}

std::optional<CuttingValueFault> UnusableCuttingValue(const ToolTechRec& data) {
  const auto& tv = data.TechVal;
  const struct {
    const char* name;
    double value;
    double scale;  // to the key's unit
  } values[] = {
      {"FeedRate", tv[tv::FeedRate], 1},       {"FeedRateZ", tv[tv::PlungeRate], 1},
      {"SpindleSpeed", tv[tv::SpindleSpeed], 1}, {"TechnoAe", tv[tv::WidthOfCut], 1000},
      {"TechnoAp", tv[tv::DepthOfCut], 1000},
  };
  for (const auto& v : values) {
    // Values are checked in array order and the first failure is returned with its raw value;
    // width and depth are scaled ×1000 first, so 2.5 is tested as 2500.
    if (v.value < 0 || !protocol::roundForKey(v.value * v.scale)) {  // NaN and infinities round to nothing
      return CuttingValueFault{QString::fromLatin1(v.name), v.value};
    }
  }
  return std::nullopt;
}

protocol::CuttingCarried CarriedCuttingValues(const ToolTechRec& data) {
  const auto& given = data.TechGiven;
  const auto& tv = data.TechVal;
  protocol::CuttingCarried carried;
  carried.feedRate = given[tv::FeedRate];
  carried.spindleSpeed = given[tv::SpindleSpeed];
  // A width or depth of cut of 0 leaves the stepover: no value.
  carried.technoAe = given[tv::WidthOfCut] && tv[tv::WidthOfCut] > 0;
  carried.technoAp = given[tv::DepthOfCut] && tv[tv::DepthOfCut] > 0;
  // The plunge rate is element 4 when it is above 1, else the feed rate.
  carried.feedRateZ = (given[tv::PlungeRate] && tv[tv::PlungeRate] > 1.0) || given[tv::FeedRate];
  return carried;
}

protocol::ToolRecord BuildToolRecord(ToolTechRec& data, std::int32_t mcGroup,
                                     std::int32_t mcMachGroup) {
  auto& tv = data.TechVal;
  // The defaults are written back into data, so a later call or write sees 180°, the flute count
  // and the shank diameter.
  if (tv[tv::Angle] == 0) tv[tv::Angle] = 180;
  if (tv[tv::Edges] == 0) tv[tv::Edges] = data.TechInt[ti::Flutes];
  if (tv[tv::ShoulderDiameter] == 0) tv[tv::ShoulderDiameter] = tv[tv::ShankDiameter];

  protocol::ToolRecord r;
  r.articleNo = data.ArticleId.toStdString();
  r.description = data.Description.toStdString();
  r.toolMaterial = data.ToolMaterial.toStdString();
  r.toolGroup = mcGroup;
  r.mcMachGroup = mcMachGroup;
  r.zorMatId = data.MaterialID;
  r.coolantCode = data.CoolCode;
  r.feedRate = roundToInt32(tv[tv::FeedRate]);
  r.feedRateZ = roundToInt32(tv[tv::PlungeRate]);
  r.retractZ = protocol::kDefaultRetractZ;
  r.spindleSpeed = roundToInt32(tv[tv::SpindleSpeed]);
  r.diameter1 = tv[tv::Diameter];
  r.diameter2 = tv[tv::Diameter2];
  r.diamShank = tv[tv::ShankDiameter];
  r.diamShoulder = tv[tv::ShoulderDiameter];
  r.angle1 = tv[tv::Angle];
  r.radius1 = tv[tv::CornerRadius];
  r.radius2 = tv[tv::Radius2];
  r.cutLength = tv[tv::CutLength];
  r.projLength = tv[tv::ProjLength];
  r.ovLength = tv[tv::OverallLength];
  r.neckLength = tv[tv::NeckLength];
  r.width = tv[tv::Width];
  r.recess = tv[tv::Recess];
  r.threadPitch = tv[tv::ThreadPitch];
  r.cutSpeedVc = tv[tv::CutSpeed];
  r.countOfEdges = roundToInt32(tv[tv::Edges]);
  // Millimetres times 1000: a width of 2.5 becomes 2500.
  r.technoAe = roundToInt32(tv[tv::WidthOfCut] * 1000);
  r.technoAp = roundToInt32(tv[tv::DepthOfCut] * 1000);
  r.zorBrand = data.BrandStr.toStdString();
  r.zorDxfFile = data.DxfFile.toStdString();
  r.normIdStr = data.NormStr.toStdString();
  return r;
}

void WriteToolRecord(ToolTechRec& data, std::int32_t mcGroup, std::int32_t mcMachGroup) {
  const protocol::ToolRecord record = BuildToolRecord(data, mcGroup, mcMachGroup);
  protocol::RegStatus status = protocol::RegStatus::Ok;
  // The open status is named in the exception; writing happens only after the key has opened.
  auto key = protocol::openSharedKeyForWrite(&status);
  if (!key) {
    throw OnlineError(OnlineError::Kind::Registry,
                      "the shared key cannot be opened (" + std::string(platform::toString(status)) + ")");
  }
  // Writes the application side of the shared key; any status other than Ok throws with that
  // status named.
  status = protocol::writeToolRecord(*key, record, protocol::Side::Application);
  if (status != protocol::RegStatus::Ok) {
    throw OnlineError(OnlineError::Kind::Registry,
                      "the tool-data record cannot be written (" + std::string(platform::toString(status)) + ")");
  }
}

}  // namespace tarvik::online
