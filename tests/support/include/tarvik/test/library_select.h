#pragma once
// The application's fixed SELECT over a tool library file, 42 columns by position, no
// WHERE, no ORDER BY: what the host's files and the add-in's "PartTools.ToolDb" must
// answer. Tests run it with the bare sqlite3 API, apart from the application's loader.
namespace tarvik::test {

inline constexpr const char* kLibrarySelect =
    "SELECT TlToolMill.ID,TlToolMill.MfgToolCode,TlToolMill.Chuck,TlTool.ToolNumber,"
    "TlTool.ToolStation,TlAssembly.Name,TlAssemblyItem.Name,TlToolMill.OverallLength,"
    "TlToolMill.MCToolType,TlToolMill.OverallDiameter,TlToolEndMill.CornerRadius,"
    "TlToolMill.CuttingDepth,TlToolMill.FluteCount,TlToolEndMill.TlRadiusType,"
    "TlAssemblyComponent.CScalar,TlAssembly.ID,TlAssembly.MainHolder,TlToolMill.TlOpParamsID,"
    "TlAssemblyItem.TlManufacturerID,TlOpParams.TlCoolantID,TlOpParams.MaterialSFMAdjust,"
    "TlOpParams.MaterialFPTAdjust,TlOpParams.FeedRate,TlOpParams.RetractRate,"
    "TlOpParams.SpindleSpeed,TlOpParams.PlungeRate,TlToolMill.DiameterOffsetNum,"
    "TlToolMill.LengthOffsetNum,TlTool.IsCustom,TlAssembly.Description,TlAssembly.MachineGroup,"
    "TlToolEndMill.TipDiameter,TlToolEndMill.TaperAngle,TlToolEndMill.ChamferLength,"
    "TlAssemblyItem.GeometryFile,TlAssemblyItem.IsCatalogItem,TlMillingOpParams.IsRough,"
    "TlMillingOpParams.IsFinish,TlMillingOpParams.StepoverRoughXY,"
    "TlMillingOpParams.StepoverRoughZ,TlMillingOpParams.StepoverFinishXY,"
    "TlMillingOpParams.StepoverFinishZ\n"
    "FROM TlToolMill\n"
    "LEFT JOIN TlAssembly ON TlAssembly.MainTool=TlToolMill.ID\n"
    "LEFT JOIN TlToolEndMill ON TlToolEndMill.ID=TlToolMill.ID\n"
    "INNER JOIN TlAssemblyItem ON TlAssemblyItem.ID=TlToolMill.ID\n"
    "INNER JOIN TlTool ON TlTool.ID=TlToolMill.ID\n"
    "INNER JOIN TlOpParams ON TlOpParams.ID=TlToolMill.TlOpParamsID\n"
    "LEFT JOIN TlMillingOpParams ON TlMillingOpParams.ID=TlToolMill.TlOpParamsID\n"
    "LEFT JOIN TlAssemblyComponent ON TlAssemblyComponent.TlAssemblyItemId=TlAssembly.MainHolder";

}  // namespace tarvik::test
