#pragma once
// The host's tool object model: tools, holders, assemblies, operation parameters,
// coolant and manufacturers. Objects are handed around as std::shared_ptr; setters store
// the value and getters return it, nothing is checked or derived unless said here.
//
// Ids: every object gets a new id when it is constructed. `Clone` makes a deep copy
// that keeps every id (and the slot); `ResetIDs` gives the object and everything it owns
// (a tool's operation parameters and their coolant, an assembly's tool and holder, a
// holder's components) new ids. A manufacturer is a shared reference, never owned: it
// keeps its id.
//
// Classes:
//   TlObject
//   ├─ TlAssemblyItem ─┬─ TlTool ─ TlToolMill ─┬─ TlToolDrill ─┬─ TlToolCenterDrill
//   │                  │                       │               ├─ TlToolBoring
//   │                  │                       │               └─ TlToolCounterBore
//   │                  │                       ├─ TlToolEndmill ─ TlToolSlotMill
//   │                  │                       ├─ TlToolReamer, TlToolThreading,
//   │                  │                       └─ TlToolFeedMill, TlToolBarrelMill
//   │                  └─ TlHolder
//   ├─ TlAssembly
//   ├─ TlOpParams ─┬─ TlMillingOpParams
//   │              └─ TlHolemakingOpParams
//   ├─ TlCoolant
//   └─ TlManufacturer
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/TlID.h"

class TlObject {
 public:
  virtual ~TlObject() = default;

  const TlID& GetID() const { return id_; }
  void SetID(const TlID& id) { id_ = id; }
  // The number under which the part's tool system keeps the object; 0 when not in a part.
  int GetSlot() const { return slot_; }
  void SetSlot(int slot) { slot_ = slot; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(const std::string& text) { description_ = text; }

  // The class name as it is stored in library files ("TlToolEndmill", "TlHolder", ...).
  virtual const char* GetClassName() const = 0;
  // A deep copy that keeps all ids and the slot.
  std::shared_ptr<TlObject> Clone() const { return CloneObject(); }
  // New ids for the object and every object it owns.
  virtual void ResetIDs();

 protected:
  TlObject();
  TlObject(const TlObject&) = default;
  TlObject& operator=(const TlObject&) = default;
  virtual std::shared_ptr<TlObject> CloneObject() const = 0;

 private:
  TlID id_;
  int slot_ = 0;
  std::string name_;
  std::string description_;
};

// Shared by the concrete classes: a typed Clone that hides the base one.
#define MCSDK_OBJECT_CLASS(Class)                                                      \
 public:                                                                              \
  const char* GetClassName() const override { return #Class; }                        \
  std::shared_ptr<Class> Clone() const {                                              \
    return std::static_pointer_cast<Class>(CloneObject());                            \
  }                                                                                   \
                                                                                      \
 protected:                                                                           \
  std::shared_ptr<TlObject> CloneObject() const override;                             \
                                                                                      \
 public:

// ---------------------------------------------------------------------------------------

class TlManufacturer : public TlObject {
  MCSDK_OBJECT_CLASS(TlManufacturer)
  const std::string& GetWebsite() const { return website_; }
  void SetWebsite(const std::string& url) { website_ = url; }

 private:
  std::string website_;
};

// Ten coolant switches; each state is a host number (1 off, 0 on as the add-in sets
// them; the host stores what it is given).
class TlCoolant : public TlObject {
  MCSDK_OBJECT_CLASS(TlCoolant)
  static constexpr int kSwitches = 10;
  // 0 flood, 1 mist, 2 tool, 3..9 custom 1..7.
  int GetState(int index) const { return (index >= 0 && index < kSwitches) ? states_[index] : 0; }
  void SetState(int index, int state) { if (index >= 0 && index < kSwitches) states_[index] = state; }
  void SetFloodState(int s) { SetState(0, s); }
  void SetMistState(int s) { SetState(1, s); }
  void SetToolState(int s) { SetState(2, s); }
  void SetCustom1State(int s) { SetState(3, s); }
  void SetCustom2State(int s) { SetState(4, s); }
  void SetCustom3State(int s) { SetState(5, s); }
  void SetCustom4State(int s) { SetState(6, s); }
  void SetCustom5State(int s) { SetState(7, s); }
  void SetCustom6State(int s) { SetState(8, s); }
  void SetCustom7State(int s) { SetState(9, s); }
  int GetFloodState() const { return GetState(0); }
  int GetMistState() const { return GetState(1); }
  int GetToolState() const { return GetState(2); }
  int GetCustom1State() const { return GetState(3); }
  int GetCustom2State() const { return GetState(4); }
  int GetCustom3State() const { return GetState(5); }
  int GetCustom4State() const { return GetState(6); }
  int GetCustom5State() const { return GetState(7); }
  int GetCustom6State() const { return GetState(8); }
  int GetCustom7State() const { return GetState(9); }

 private:
  int states_[kSwitches] = {};
};

// Operation defaults kept with a tool. A new object has a coolant object of its own.
class TlOpParams : public TlObject {
  MCSDK_OBJECT_CLASS(TlOpParams)
  TlOpParams();
  void ResetIDs() override;

  enum class Kind { General = 0, Milling = 1, Holemaking = 2 };
  virtual Kind GetKind() const { return Kind::General; }

  bool GetIsMetric() const { return isMetric_; }
  void SetIsMetric(bool v) { isMetric_ = v; }
  double GetFeedRate() const { return feedRate_; }
  void SetFeedRate(double v) { feedRate_ = v; }
  double GetPlungeRate() const { return plungeRate_; }
  void SetPlungeRate(double v) { plungeRate_ = v; }
  double GetRetractRate() const { return retractRate_; }
  void SetRetractRate(double v) { retractRate_ = v; }
  int GetSpindleSpeed() const { return spindleSpeed_; }
  void SetSpindleSpeed(int v) { spindleSpeed_ = v; }
  double GetMaterialSFMAdjust() const { return sfmAdjust_; }
  void SetMaterialSFMAdjust(double v) { sfmAdjust_ = v; }
  double GetMaterialFPTAdjust() const { return fptAdjust_; }
  void SetMaterialFPTAdjust(double v) { fptAdjust_ = v; }
  // The coolant object (owned); may be set to empty.
  std::shared_ptr<TlCoolant> GetCoolant() const { return coolant_; }
  void SetCoolant(const std::shared_ptr<TlCoolant>& c) { coolant_ = c; }

 protected:
  void CloneOwned();

 private:
  bool isMetric_ = true;
  double feedRate_ = 0;
  double plungeRate_ = 0;
  double retractRate_ = 0;
  int spindleSpeed_ = 0;
  double sfmAdjust_ = 100;
  double fptAdjust_ = 100;
  std::shared_ptr<TlCoolant> coolant_;
};

// Milling defaults: stepovers in percent of the tool diameter.
class TlMillingOpParams : public TlOpParams {
  MCSDK_OBJECT_CLASS(TlMillingOpParams)
  Kind GetKind() const override { return Kind::Milling; }
  bool GetIsRough() const { return isRough_; }
  void SetIsRough(bool v) { isRough_ = v; }
  bool GetIsFinish() const { return isFinish_; }
  void SetIsFinish(bool v) { isFinish_ = v; }
  double GetStepoverRoughXY() const { return roughXY_; }
  void SetStepoverRoughXY(double v) { roughXY_ = v; }
  double GetStepoverRoughZ() const { return roughZ_; }
  void SetStepoverRoughZ(double v) { roughZ_ = v; }
  double GetStepoverFinishXY() const { return finishXY_; }
  void SetStepoverFinishXY(double v) { finishXY_ = v; }
  double GetStepoverFinishZ() const { return finishZ_; }
  void SetStepoverFinishZ(double v) { finishZ_ = v; }

 private:
  bool isRough_ = true;
  bool isFinish_ = true;
  double roughXY_ = 50;
  double roughZ_ = 50;
  double finishXY_ = 10;
  double finishZ_ = 10;
};

class TlHolemakingOpParams : public TlOpParams {
  MCSDK_OBJECT_CLASS(TlHolemakingOpParams)
  Kind GetKind() const override { return Kind::Holemaking; }
  int GetCannedCycleType() const { return cannedCycleType_; }
  void SetCannedCycleType(int v) { cannedCycleType_ = v; }
  double GetPeckDepth() const { return peckDepth_; }
  void SetPeckDepth(double v) { peckDepth_ = v; }

 private:
  int cannedCycleType_ = 0;
  double peckDepth_ = 0;
};

// ---------------------------------------------------------------------------------------

// A stored 2D profile (the outline of a tool or holder): straight segments in the
// XZ half plane, in millimetres.
struct TlProfileSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TlProfileSegment&) const = default;
};
struct TlProfile {
  std::vector<TlProfileSegment> segments;
  bool IsEmpty() const { return segments.empty(); }
  bool operator==(const TlProfile&) const = default;
};

// Anything that can be part of an assembly: tools and holders.
class TlAssemblyItem : public TlObject {
 public:
  const std::string& GetCatalogID() const { return catalogId_; }
  void SetCatalogID(const std::string& v) { catalogId_ = v; }
  // The manufacturer is a reference to a library's entry; not owned, not cloned.
  std::shared_ptr<TlManufacturer> GetManufacturer() const { return manufacturer_; }
  void SetManufacturer(const std::shared_ptr<TlManufacturer>& m) { manufacturer_ = m; }
  bool GetIsMetric() const { return isMetric_; }
  void SetIsMetric(bool v) { isMetric_ = v; }
  bool GetIsCatalogItem() const { return isCatalogItem_; }
  void SetIsCatalogItem(bool v) { isCatalogItem_ = v; }
  const std::string& GetGeometryFile() const { return geometryFile_; }
  void SetGeometryFile(const std::string& v) { geometryFile_ = v; }
  const TlProfile& GetStoredProfile() const { return profile_; }
  void SetStoredProfile(const TlProfile& p) { profile_ = p; }

 protected:
  TlAssemblyItem() = default;

 private:
  std::string catalogId_;
  std::shared_ptr<TlManufacturer> manufacturer_;
  bool isMetric_ = true;
  bool isCatalogItem_ = false;
  std::string geometryFile_;
  TlProfile profile_;
};

class TlTool : public TlAssemblyItem {
 public:
  int GetToolNumber() const { return toolNumber_; }
  void SetToolNumber(int v) { toolNumber_ = v; }
  int GetToolStation() const { return toolStation_; }
  void SetToolStation(int v) { toolStation_ = v; }
  bool GetIsCustom() const { return isCustom_; }
  void SetIsCustom(bool v) { isCustom_ = v; }
  int GetDisplayType() const { return displayType_; }
  void SetDisplayType(int v) { displayType_ = v; }
  // 0: the tool names no machine group.
  int GetMachineGroup() const { return machineGroup_; }
  void SetMachineGroup(int v) { machineGroup_ = v; }
  const std::string& GetMfgToolCode() const { return mfgToolCode_; }
  void SetMfgToolCode(const std::string& v) { mfgToolCode_ = v; }

 protected:
  TlTool() = default;

 private:
  int toolNumber_ = 0;
  int toolStation_ = 0;
  bool isCustom_ = false;
  int displayType_ = 0;
  int machineGroup_ = 0;
  std::string mfgToolCode_;
};

// A milling tool. A new object carries operation parameters of the kind its class
// uses: milling parameters for end mills, slot, feed and barrel mills and for a plain
// TlToolMill; hole-making parameters for drills, reamers and threading tools.
class TlToolMill : public TlTool {
  MCSDK_OBJECT_CLASS(TlToolMill)
  TlToolMill();
  void ResetIDs() override;

  int GetMCToolType() const { return mcToolType_; }
  void SetMCToolType(int v) { mcToolType_ = v; }
  const std::string& GetChuck() const { return chuck_; }
  void SetChuck(const std::string& v) { chuck_ = v; }
  double GetOverallLength() const { return overallLength_; }
  void SetOverallLength(double v) { overallLength_ = v; }
  double GetTruePhysicalLength() const { return truePhysicalLength_; }
  void SetTruePhysicalLength(double v) { truePhysicalLength_ = v; }
  double GetOverallDiameter() const { return overallDiameter_; }
  void SetOverallDiameter(double v) { overallDiameter_ = v; }
  double GetCuttingDepth() const { return cuttingDepth_; }
  void SetCuttingDepth(double v) { cuttingDepth_ = v; }
  short GetFluteCount() const { return fluteCount_; }
  void SetFluteCount(short v) { fluteCount_ = v; }
  double GetArborDiameter() const { return arborDiameter_; }
  void SetArborDiameter(double v) { arborDiameter_ = v; }
  double GetShoulderDiameter() const { return shoulderDiameter_; }
  void SetShoulderDiameter(double v) { shoulderDiameter_ = v; }
  double GetShoulderLength() const { return shoulderLength_; }
  void SetShoulderLength(double v) { shoulderLength_ = v; }
  double GetTaperLength() const { return taperLength_; }
  void SetTaperLength(double v) { taperLength_ = v; }
  int GetShankType() const { return shankType_; }
  void SetShankType(int v) { shankType_ = v; }
  int GetSpindleDir() const { return spindleDir_; }
  void SetSpindleDir(int v) { spindleDir_ = v; }
  int GetDiameterOffsetNum() const { return diameterOffsetNum_; }
  void SetDiameterOffsetNum(int v) { diameterOffsetNum_ = v; }
  int GetLengthOffsetNum() const { return lengthOffsetNum_; }
  void SetLengthOffsetNum(int v) { lengthOffsetNum_ = v; }
  int GetToolMaterialCode() const { return toolMaterialCode_; }
  const std::string& GetToolMaterialName() const { return toolMaterialName_; }
  void SetToolMaterialCode(int code, const std::string& name) {
    toolMaterialCode_ = code;
    toolMaterialName_ = name;
  }
  // The operation parameters (owned); may be empty.
  std::shared_ptr<TlOpParams> GetOpParams() const { return opParams_; }
  void SetOpParams(const std::shared_ptr<TlOpParams>& p) { opParams_ = p; }

 protected:
  explicit TlToolMill(TlOpParams::Kind kind);
  void CloneOwned();

 private:
  int mcToolType_ = 0;
  std::string chuck_;
  double overallLength_ = 0;
  double truePhysicalLength_ = 0;
  double overallDiameter_ = 0;
  double cuttingDepth_ = 0;
  short fluteCount_ = 0;
  double arborDiameter_ = 0;
  double shoulderDiameter_ = 0;
  double shoulderLength_ = 0;
  double taperLength_ = 0;
  int shankType_ = 0;
  int spindleDir_ = 0;
  int diameterOffsetNum_ = 0;
  int lengthOffsetNum_ = 0;
  int toolMaterialCode_ = 0;
  std::string toolMaterialName_;
  std::shared_ptr<TlOpParams> opParams_;
};

class TlToolDrill : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolDrill)
  TlToolDrill() : TlToolMill(TlOpParams::Kind::Holemaking) {}
  double GetTipAngle() const { return tipAngle_; }
  void SetTipAngle(double v) { tipAngle_ = v; }
  double GetCornerRadius() const { return cornerRadius_; }
  void SetCornerRadius(double v) { cornerRadius_ = v; }

 private:
  double tipAngle_ = 0;
  double cornerRadius_ = 0;
};

class TlToolCenterDrill : public TlToolDrill {
  MCSDK_OBJECT_CLASS(TlToolCenterDrill)
};

class TlToolBoring : public TlToolDrill {
  MCSDK_OBJECT_CLASS(TlToolBoring)
  double GetTaperAngle() const { return taperAngle_; }
  void SetTaperAngle(double v) { taperAngle_ = v; }
  int GetRadiusType() const { return radiusType_; }
  void SetRadiusType(int v) { radiusType_ = v; }

 private:
  double taperAngle_ = 0;
  int radiusType_ = 0;
};

class TlToolCounterBore : public TlToolDrill {
  MCSDK_OBJECT_CLASS(TlToolCounterBore)
  double GetPilotDiameter() const { return pilotDiameter_; }
  void SetPilotDiameter(double v) { pilotDiameter_ = v; }
  double GetPilotLength() const { return pilotLength_; }
  void SetPilotLength(double v) { pilotLength_ = v; }

 private:
  double pilotDiameter_ = 0;
  double pilotLength_ = 0;
};

// Radius types: 0 square, 1 chamfer, 2 corner radius, 3 full radius.
class TlToolEndmill : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolEndmill)
  TlToolEndmill() = default;
  double GetCornerRadius() const { return cornerRadius_; }
  void SetCornerRadius(double v) { cornerRadius_ = v; }
  int GetRadiusType() const { return radiusType_; }
  void SetRadiusType(int v) { radiusType_ = v; }
  double GetTipDiameter() const { return tipDiameter_; }
  void SetTipDiameter(double v) { tipDiameter_ = v; }
  double GetTaperAngle() const { return taperAngle_; }
  void SetTaperAngle(double v) { taperAngle_ = v; }
  double GetChamferLength() const { return chamferLength_; }
  void SetChamferLength(double v) { chamferLength_ = v; }
  int GetCornerType() const { return cornerType_; }
  void SetCornerType(int v) { cornerType_ = v; }
  // The operation parameters when they are milling parameters, else empty.
  std::shared_ptr<TlMillingOpParams> GetMillingOpParams() const {
    return std::dynamic_pointer_cast<TlMillingOpParams>(GetOpParams());
  }

 private:
  double cornerRadius_ = 0;
  int radiusType_ = 0;
  double tipDiameter_ = 0;
  double taperAngle_ = 0;
  double chamferLength_ = 0;
  int cornerType_ = 0;
};

class TlToolSlotMill : public TlToolEndmill {
  MCSDK_OBJECT_CLASS(TlToolSlotMill)
};

class TlToolReamer : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolReamer)
  TlToolReamer() : TlToolMill(TlOpParams::Kind::Holemaking) {}
  double GetTipAngle() const { return tipAngle_; }
  void SetTipAngle(double v) { tipAngle_ = v; }
  double GetChamferLength() const { return chamferLength_; }
  void SetChamferLength(double v) { chamferLength_ = v; }

 private:
  double tipAngle_ = 0;
  double chamferLength_ = 0;
};

// Taps and thread mills. Thread shapes: 0 other, 1 metric, 2 trapezoidal.
class TlToolThreading : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolThreading)
  TlToolThreading() : TlToolMill(TlOpParams::Kind::Holemaking) {}
  double GetTipAngle() const { return tipAngle_; }
  void SetTipAngle(double v) { tipAngle_ = v; }
  double GetThreadAngle() const { return threadAngle_; }
  void SetThreadAngle(double v) { threadAngle_ = v; }
  double GetThreadPitch() const { return threadPitch_; }
  void SetThreadPitch(double v) { threadPitch_ = v; }
  int GetThreadShape() const { return threadShape_; }
  void SetThreadShape(int v) { threadShape_ = v; }

 private:
  double tipAngle_ = 0;
  double threadAngle_ = 0;
  double threadPitch_ = 0;
  int threadShape_ = 0;
};

class TlToolFeedMill : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolFeedMill)
  double GetUpperRadius() const { return upperRadius_; }
  void SetUpperRadius(double v) { upperRadius_ = v; }
  double GetLowerRadius() const { return lowerRadius_; }
  void SetLowerRadius(double v) { lowerRadius_ = v; }
  double GetTipDiameter() const { return tipDiameter_; }
  void SetTipDiameter(double v) { tipDiameter_ = v; }
  double GetReliefTaperAngle() const { return reliefTaperAngle_; }
  void SetReliefTaperAngle(double v) { reliefTaperAngle_ = v; }
  double GetLowerTaperAngle() const { return lowerTaperAngle_; }
  void SetLowerTaperAngle(double v) { lowerTaperAngle_ = v; }
  double GetUpperTaperAngle() const { return upperTaperAngle_; }
  void SetUpperTaperAngle(double v) { upperTaperAngle_ = v; }

 private:
  double upperRadius_ = 0;
  double lowerRadius_ = 0;
  double tipDiameter_ = 0;
  double reliefTaperAngle_ = 0;
  double lowerTaperAngle_ = 0;
  double upperTaperAngle_ = 0;
};

class TlToolBarrelMill : public TlToolMill {
  MCSDK_OBJECT_CLASS(TlToolBarrelMill)
  double GetBarrelLength() const { return barrelLength_; }
  void SetBarrelLength(double v) { barrelLength_ = v; }
  double GetProfileRadius() const { return profileRadius_; }
  void SetProfileRadius(double v) { profileRadius_ = v; }
  double GetCornerRadius() const { return cornerRadius_; }
  void SetCornerRadius(double v) { cornerRadius_ = v; }

 private:
  double barrelLength_ = 0;
  double profileRadius_ = 0;
  double cornerRadius_ = 0;
};

// ---------------------------------------------------------------------------------------

// One stage of a holder. `cScalar` is the length by which it shortens the projection
// of the tool it carries (projection = tool's overall length − cScalar).
struct TlHolderComponent {
  TlID id = TlID::NewID();
  std::string name;
  double cScalar = 0;
  bool operator==(const TlHolderComponent&) const = default;
};

class TlHolder : public TlAssemblyItem {
  MCSDK_OBJECT_CLASS(TlHolder)
  void ResetIDs() override;
  double GetGaugeLength() const { return gaugeLength_; }
  void SetGaugeLength(double v) { gaugeLength_ = v; }
  const std::vector<TlHolderComponent>& GetComponents() const { return components_; }
  void SetComponents(const std::vector<TlHolderComponent>& c) { components_ = c; }
  void AddComponent(const std::string& name, double cScalar) {
    components_.push_back(TlHolderComponent{TlID::NewID(), name, cScalar});
  }

 private:
  double gaugeLength_ = 0;
  std::vector<TlHolderComponent> components_;
};

// A tool with its holder; both owned (cloned and re-identified with the assembly).
class TlAssembly : public TlObject {
  MCSDK_OBJECT_CLASS(TlAssembly)
  void ResetIDs() override;

  std::shared_ptr<TlTool> GetMainTool() const { return mainTool_; }
  void SetMainTool(const std::shared_ptr<TlTool>& t) { mainTool_ = t; }
  // The main tool's id, or the empty id without a main tool.
  TlID GetMainToolID() const { return mainTool_ ? mainTool_->GetID() : TlID(); }
  // The main tool as a mill tool, or empty.
  std::shared_ptr<TlToolMill> GetMillTool() const {
    return std::dynamic_pointer_cast<TlToolMill>(mainTool_);
  }
  std::shared_ptr<TlHolder> GetMainHolder() const { return mainHolder_; }
  void SetMainHolder(const std::shared_ptr<TlHolder>& h) { mainHolder_ = h; }
  TlID GetMainHolderID() const { return mainHolder_ ? mainHolder_->GetID() : TlID(); }
  // The main tool's number, 0 without a main tool.
  int GetToolNumber() const { return mainTool_ ? mainTool_->GetToolNumber() : 0; }
  // 0: the assembly names no machine group.
  int GetMachineGroup() const { return machineGroup_; }
  void SetMachineGroup(int v) { machineGroup_ = v; }
  bool GetIsDefaultAssembly() const { return isDefault_; }
  void SetAsDefaultAssembly(bool v) { isDefault_ = v; }

 private:
  std::shared_ptr<TlTool> mainTool_;
  std::shared_ptr<TlHolder> mainHolder_;
  int machineGroup_ = 0;
  bool isDefault_ = false;
};

#undef MCSDK_OBJECT_CLASS

namespace mcsdk {
// A new object of the class stored under `className` in library files, or empty.
std::shared_ptr<TlObject> createObjectOfClass(const std::string& className);
}  // namespace mcsdk
