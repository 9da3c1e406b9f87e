#pragma once
// The plain records the REST client hands to the windows: one tool's online data and the
// MQTT channel of one job.
#include <QString>
#include <array>
#include <cstdint>

namespace tarvik::online {

// Number of cutting and geometry values in ToolTechRec::TechVal, and their indices.
inline constexpr std::size_t kTechValCount = 29;
inline constexpr std::size_t kTechIntCount = 4;

namespace tv {
inline constexpr std::size_t CutSpeed = 0;       // vc, m/min
inline constexpr std::size_t SpindleSpeed = 1;   // n, 1/min
inline constexpr std::size_t FeedPerTooth = 2;   // fz, mm
inline constexpr std::size_t FeedRate = 3;       // vf, mm/min
inline constexpr std::size_t PlungeRate = 4;     // mm/min
inline constexpr std::size_t Edges = 5;          // number of cutting edges
inline constexpr std::size_t JobPc = 6;          // the job value ending in ".pc"
inline constexpr std::size_t JobMd = 7;          // the job value ending in ".md"
inline constexpr std::size_t DepthOfCut = 8;     // ap
inline constexpr std::size_t WidthOfCut = 9;     // ae
inline constexpr std::size_t Diameter = 10;      // cutting diameter
inline constexpr std::size_t Diameter2 = 11;
inline constexpr std::size_t Angle = 12;         // degrees
inline constexpr std::size_t CornerRadius = 13;
inline constexpr std::size_t Radius2 = 14;
inline constexpr std::size_t PropBD = 15;
inline constexpr std::size_t CutLength = 16;
inline constexpr std::size_t OverallLength = 17;
inline constexpr std::size_t PropLH = 18;
inline constexpr std::size_t ProjLength = 19;
inline constexpr std::size_t PropPL = 20;
inline constexpr std::size_t NeckLength = 21;
inline constexpr std::size_t ShankDiameter = 22;
inline constexpr std::size_t ShoulderDiameter = 23;
inline constexpr std::size_t PropDCX = 24;
inline constexpr std::size_t Recess = 25;
inline constexpr std::size_t ThreadPitch = 26;
inline constexpr std::size_t Width = 27;
inline constexpr std::size_t PropWT = 28;
}  // namespace tv

namespace ti {
inline constexpr std::size_t CNSC = 0;
inline constexpr std::size_t CXSC = 1;
inline constexpr std::size_t Flutes = 2;  // effective cutting-edge count
inline constexpr std::size_t Spare = 3;
}  // namespace ti

// One tool's online data, filled from the job result and the tool's properties.
struct ToolTechRec {
  std::int32_t ToolTypeMC = 0;  // 14 for the classification rule of the properties
  std::int32_t MaterialID = 0;
  QString ArticleId;            // tool id, + "_" + module id when the job names a module
  QString ModuleId;
  QString Description;
  QString ToolMaterial;
  QString ToolCoating;
  QString ClampStr;
  std::int32_t CoolCode = 0;
  QString IsCoated;
  QString BrandStr;
  QString DxfFile;              // full path of the first profile drawing, when it downloaded
  QString ClassDIN;
  QString NormStr;
  std::array<double, kTechValCount> TechVal{};
  std::array<std::int32_t, kTechIntCount> TechInt{};
  // Which TechVal values the job's reply (or the tool's properties) gave or derived; a value
  // not given stays 0 in TechVal.
  std::array<bool, kTechValCount> TechGiven{};

  friend bool operator==(const ToolTechRec&, const ToolTechRec&) = default;
};

// The MQTT channel of one job.
struct MqttRec {
  QString Topic;
  QString Url;
  QString User;
  QString Pwd;  // in memory only; never written or logged
  std::int32_t SubIdNo = 0;
  bool Active = false;
  bool Error = false;

  friend bool operator==(const MqttRec&, const MqttRec&) = default;
};

}  // namespace tarvik::online
