// DXF drawings and levels of the geometry database as stored profiles; DXF read with
// dxflib.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "drawing.h"
#include "mcsdk/ToolProfileImporter.h"

namespace mcsdk::detail {

namespace {

// dxflib calls these methods while it parses. LINE and ARC become ents and each polyline's
// vertices become lines, all in file order.
class EntityCollector : public DL_CreationAdapter {
 public:
  std::vector<ent> entities;

  void addLine(const DL_LineData& d) override { line(d.x1, d.y1, d.z1, d.x2, d.y2, d.z2); }

  void addArc(const DL_ArcData& d) override {
    // Values come from the file: an arc with one that is not a finite number is passed over.
    if (!std::isfinite(d.cx) || !std::isfinite(d.cy) || !std::isfinite(d.radius) ||
        !std::isfinite(d.angle1) || !std::isfinite(d.angle2))
      return;
    ent e;
    // The arc keeps its center in p1 and its angles as the file gives them; appendOutline treats
    // them as degrees.
    e.id = kArcEntity;
    e.p1 = {d.cx, d.cy, d.cz};
    e.radius = d.radius;
    e.startAngle = d.angle1;
    e.endAngle = d.angle2;
    entities.push_back(e);
  }

  void addPolyline(const DL_PolylineData& d) override {
    // Bit 1 of the polyline flags means closed; the vertex state starts over for each polyline.
    closed_ = (d.flags & 1) != 0;
    first_.reset();
    last_.reset();
  }

  void addVertex(const DL_VertexData& d) override {
    const McPoint3 p{d.x, d.y, d.z};
    // Each vertex after the first adds a line from the previous one, so n vertices give n-1 lines.
    if (last_) line(last_->x, last_->y, last_->z, p.x, p.y, p.z);
    else first_ = p;
    last_ = p;
  }

  // endEntity is called after every entity, so this reset also runs after entities that are not
  // polylines.
  void endEntity() override {
    // The closing line is added only when the last vertex differs from the first in x or y; z is
    // not compared.
    if (closed_ && first_ && last_ && (first_->x != last_->x || first_->y != last_->y))
      line(last_->x, last_->y, last_->z, first_->x, first_->y, first_->z);
    closed_ = false;
    first_.reset();
    last_.reset();
  }

 private:
  void line(double x1, double y1, double z1, double x2, double y2, double z2) {
    ent e;
    e.id = kLineEntity;
    e.p1 = {x1, y1, z1};
    e.p2 = {x2, y2, z2};
    entities.push_back(e);
  }
  bool closed_ = false;
  std::optional<McPoint3> first_, last_;
};

}  // namespace

bool readDxfEntities(const std::string& path, std::vector<ent>& out) {
  EntityCollector collector;
  DL_Dxf dxf;
  bool read = false;
  try {
    read = dxf.in(path, &collector);
  } catch (...) {
    // An exception from dxflib counts as a failed read, and out is left unchanged.
    read = false;
  }
  if (read) out = std::move(collector.entities);
  return read;
}

void appendOutline(const ent& e, double scale, TlProfile& profile) {
  auto segment = [&](double x1, double y1, double x2, double y2) {
    profile.segments.push_back({x1 * scale, y1 * scale, x2 * scale, y2 * scale});
  };
  if (e.id == kLineEntity) {
    segment(e.p1.x, e.p1.y, e.p2.x, e.p2.y);
    return;
  }
  // Any other kind of entity, and an arc with an angle that is not finite, adds nothing.
  if (e.id != kArcEntity || !std::isfinite(e.startAngle) || !std::isfinite(e.endAngle)) return;
  constexpr double kPi = 3.14159265358979323846;
  // The sweep is reduced to one turn, so the chord count stays small whatever the angles.
  auto turn = [](double degrees) {
    double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360.0 : a;
  };
  const double from = turn(e.startAngle);
  double sweep = turn(e.endAngle) - from;
  // Equal angles give a full circle: 30 to 30 has a sweep of 0, which becomes 360. From 350 to 10
  // the sweep is -340, which becomes 20.
  if (sweep <= 0) sweep += 360.0;
  const double start = from * kPi / 180, end = (from + sweep) * kPi / 180;
  // Chords span at most 10 degrees (pi/18), and there are at least two. A 20 degree sweep gives 2
  // chords, 25 degrees gives 3, and 360 degrees gives 36.
  const int steps = std::max(2, static_cast<int>(std::ceil((end - start) / (kPi / 18))));
  for (int i = 0; i < steps; ++i) {
    const double a = start + (end - start) * i / steps;
    const double b = start + (end - start) * (i + 1) / steps;
    segment(e.p1.x + e.radius * std::cos(a), e.p1.y + e.radius * std::sin(a),
            e.p1.x + e.radius * std::cos(b), e.p1.y + e.radius * std::sin(b));
  }
}

// The text with which the importer rejects levels; none: it reads them.
std::optional<std::string>& layerImportFailure() {
  // Unset until setLayerImportFailure sets a text, so layers are read by default.
  static std::optional<std::string> failure;
  return failure;
}

}  // namespace mcsdk::detail

TlProfileResult ToolProfileImporter::ImportFromFile(const std::string& path, double scale, bool) {
  TlProfileResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Status 1 means not found, 2 means unreadable and 3 means nothing to draw; errorText is set
    // only with one of these.
    result.status = 1;
    result.errorText = "Profile file not found: " + path;
    return result;
  }
  std::vector<ent> entities;
  if (!mcsdk::detail::readDxfEntities(path, entities)) {
    result.status = 2;
    result.errorText = "Profile file cannot be read: " + path;
    return result;
  }
  for (const ent& e : entities) mcsdk::detail::appendOutline(e, scale, result.profile);
  // Any entity that made at least one segment leaves the default status in place.
  if (result.profile.IsEmpty()) {
    result.status = 3;
    result.errorText = "Profile file holds no lines or arcs: " + path;
  }
  return result;
}

TlProfileResult ToolProfileImporter::ImportFromLayer(int level, double scale) {
  TlProfileResult result;
  // While a failure text is set, every layer import returns it with status 1 and an empty profile.
  if (const auto& failure = mcsdk::detail::layerImportFailure()) {
    result.status = 1;
    result.errorText = *failure;
    return result;
  }
  DB_LIST_ENT_PTR position = db_start();
  ent e;
  // The mask selects lines and arcs, visited in entry order. A level with nothing on it still gets
  // the default status, unlike the empty-file case of ImportFromFile.
  while (get_ent(&position, &e, 1, kLineEntity | kArcEntity)) {
    if (e.level == level) mcsdk::detail::appendOutline(e, scale, result.profile);
  }
  return result;
}

void mcsdk::setLayerImportFailure(std::optional<std::string> errorText) {
  // Passing nullopt clears the failure, and layers are read again.
  mcsdk::detail::layerImportFailure() = std::move(errorText);
}
