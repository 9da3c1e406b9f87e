#pragma once
// The service's job reply and tool properties read into ToolTechRec, and the tool-data
// record written from it into the shared key for the add-in.
//
// The text of a key or value is the member's decoded string with every quotation mark
// removed; a number, true, false or null gives its JSON text. Keys compare exactly.
// A reply that breaks the structure (a list that is no list, an output without "key" or
// "values", an entry without "key" or "value", a "%" without two hexadecimal digits in a
// drawing address) throws OnlineError (Reply); what was filled up to there stays.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "online/online_records.h"
#include "tarvik/protocol/records.h"

namespace tarvik::online {

// Result of ParseJobOutput / ParseToolProperties when the text is no JSON object and when
// the expected member is missing; ParseToolProperties gives kPropertiesRead after the list.
inline constexpr int kNoJson = -1;
inline constexpr int kNoMember = -2;
inline constexpr int kPropertiesRead = -3;

// Resets `data` and both lists, then reads the "joboutputs" of the job reply. Returns the
// count of recognised values (or kNoJson / kNoMember); `resStr` becomes the JSON text of
// the "joboutputs" list. Derives the cutting diameter, the feed rate and the plunge rate
// where the reply left them out.
int ParseJobOutput(QString& resStr, ToolTechRec& data, QStringList& dxfFiles,
                   QStringList& ePropUrls);

// Lays the "classification" and "properties" of the tool's properties reply over `data`.
// `resStr` becomes the JSON text of the "properties" list.
int ParseToolProperties(QString& resStr, ToolTechRec& data);

// Applies the record's defaults to `data` itself (angle 180, edges from the flute count,
// shoulder from the shank) and returns the tool-data record for tool group `mcGroup` and
// machine group `mcMachGroup`. Integers are rounded halves to even and kept in 32 bits.
protocol::ToolRecord BuildToolRecord(ToolTechRec& data, std::int32_t mcGroup,
                                     std::int32_t mcMachGroup);

// A cutting value of a job result that the shared key cannot carry.
struct CuttingValueFault {
  QString name;  // the shared key's value: "FeedRate", "FeedRateZ", "SpindleSpeed", "TechnoAe", "TechnoAp"
  double value;  // as the result gave it (ae and ap in mm)
};

// The first of the result's feed, plunge rate, spindle speed, width and depth of cut that
// is negative, not a finite number, or above 2^31 - 1 once rounded in the unit the shared
// key carries (mm/min, 1/min, micrometres); nullopt when all five can be stored.
std::optional<CuttingValueFault> UnusableCuttingValue(const ToolTechRec& data);

// The cutting values (feed, speed, ae, ap, plunge rate as the grid row takes it) that the
// result gave; a value it did not give (and a width or depth of cut of 0) is none, and the
// host keeps its own.
protocol::CuttingCarried CarriedCuttingValues(const ToolTechRec& data);

// BuildToolRecord into the shared key (created when missing). Throws OnlineError
// (Registry) when the key cannot be opened or a value cannot be written.
void WriteToolRecord(ToolTechRec& data, std::int32_t mcGroup, std::int32_t mcMachGroup);

}  // namespace tarvik::online
