// DXF drawings as stored profiles, read with dxflib.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "mcsdk/ToolProfileImporter.h"

namespace {

class ProfileCollector : public DL_CreationAdapter {
 public:
  explicit ProfileCollector(double scale) : scale_(scale) {}
  TlProfile profile;

  void addLine(const DL_LineData& d) override { segment(d.x1, d.y1, d.x2, d.y2); }

  void addArc(const DL_ArcData& d) override {
    constexpr double kPi = 3.14159265358979323846;
    // Angles come from the file: an arc with a value that is not a finite number is
    // passed over, and the sweep is reduced to one turn, so the chord count stays small.
    if (!std::isfinite(d.cx) || !std::isfinite(d.cy) || !std::isfinite(d.radius) ||
        !std::isfinite(d.angle1) || !std::isfinite(d.angle2))
      return;
    auto turn = [](double degrees) {
      double a = std::fmod(degrees, 360.0);
      return a < 0 ? a + 360.0 : a;
    };
    const double from = turn(d.angle1);
    double sweep = turn(d.angle2) - from;
    if (sweep <= 0) sweep += 360.0;
    double start = from * kPi / 180, end = (from + sweep) * kPi / 180;
    const int steps = std::max(2, static_cast<int>(std::ceil((end - start) / (kPi / 18))));
    for (int i = 0; i < steps; ++i) {
      double a = start + (end - start) * i / steps, b = start + (end - start) * (i + 1) / steps;
      segment(d.cx + d.radius * std::cos(a), d.cy + d.radius * std::sin(a),
              d.cx + d.radius * std::cos(b), d.cy + d.radius * std::sin(b));
    }
  }

  void addPolyline(const DL_PolylineData& d) override {
    closed_ = (d.flags & 1) != 0;
    first_.reset();
    last_.reset();
  }

  void addVertex(const DL_VertexData& d) override {
    if (last_) segment(last_->first, last_->second, d.x, d.y);
    else first_ = std::make_pair(d.x, d.y);
    last_ = std::make_pair(d.x, d.y);
  }

  void endEntity() override {
    if (closed_ && first_ && last_ && *first_ != *last_)
      segment(last_->first, last_->second, first_->first, first_->second);
    closed_ = false;
    first_.reset();
    last_.reset();
  }

 private:
  void segment(double x1, double y1, double x2, double y2) {
    profile.segments.push_back({x1 * scale_, y1 * scale_, x2 * scale_, y2 * scale_});
  }
  double scale_;
  bool closed_ = false;
  std::optional<std::pair<double, double>> first_, last_;
};

}  // namespace

TlProfileResult ToolProfileImporter::ImportFromFile(const std::string& path, double scale, bool) {
  TlProfileResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.status = 1;
    result.errorText = "Profile file not found: " + path;
    return result;
  }
  ProfileCollector collector(scale);
  DL_Dxf dxf;
  bool read = false;
  try {
    read = dxf.in(path, &collector);
  } catch (...) {
    read = false;
  }
  if (!read) {
    result.status = 2;
    result.errorText = "Profile file cannot be read: " + path;
    return result;
  }
  if (collector.profile.IsEmpty()) {
    result.status = 3;
    result.errorText = "Profile file holds no lines or arcs: " + path;
    return result;
  }
  result.profile = std::move(collector.profile);
  return result;
}

TlProfileResult ToolProfileImporter::ImportFromLayer(int, double) { return {}; }
