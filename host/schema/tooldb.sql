-- Tool library (".tooldb") schema of the CAM host stand-in.
--
-- One table per class of the host's object model: every tool has a row in
-- TlAssemblyItem, TlTool and TlToolMill, plus one row in the table of each further
-- class it belongs to (TlToolEndMill for end mills and slot mills, TlToolDrill for the
-- drill family, ...). Holders have a TlAssemblyItem and a TlHolder row, and one
-- TlAssemblyComponent row per component. Every tool has a TlOpParams row; milling and
-- hole-making parameters add a row to their own table.
--
-- Ids are 16-byte blobs holding a GUID in the Windows byte order (the first three
-- fields little-endian, the last eight bytes as written). The declared type GUID gives
-- them NUMERIC affinity, which leaves blobs alone: always bind ids as blobs.
-- Texts are declared NVARCHAR (TEXT affinity) so that a text that looks like a number
-- stays a text.
--
-- The layout of TlAssemblyItem is fixed: readers take the item's name from its ninth
-- column (index 8).

CREATE TABLE IF NOT EXISTS TlLibraryInfo (
  Key NVARCHAR(64) NOT NULL PRIMARY KEY,
  Value NVARCHAR(256)
);

CREATE TABLE IF NOT EXISTS TlManufacturer (
  ID GUID NOT NULL PRIMARY KEY,
  Name NVARCHAR(128) NOT NULL DEFAULT '',
  Description NVARCHAR(256) NOT NULL DEFAULT '',
  Website NVARCHAR(256) NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS TlCoolant (
  ID GUID NOT NULL PRIMARY KEY,
  FloodState INTEGER NOT NULL DEFAULT 0,
  MistState INTEGER NOT NULL DEFAULT 0,
  ToolState INTEGER NOT NULL DEFAULT 0,
  Custom1State INTEGER NOT NULL DEFAULT 0,
  Custom2State INTEGER NOT NULL DEFAULT 0,
  Custom3State INTEGER NOT NULL DEFAULT 0,
  Custom4State INTEGER NOT NULL DEFAULT 0,
  Custom5State INTEGER NOT NULL DEFAULT 0,
  Custom6State INTEGER NOT NULL DEFAULT 0,
  Custom7State INTEGER NOT NULL DEFAULT 0
);

-- Kind: 0 general, 1 milling (TlMillingOpParams row), 2 hole-making
-- (TlHolemakingOpParams row).
CREATE TABLE IF NOT EXISTS TlOpParams (
  ID GUID NOT NULL PRIMARY KEY,
  Kind INTEGER NOT NULL DEFAULT 0,
  Name NVARCHAR(64) NOT NULL DEFAULT '',
  IsMetric INTEGER NOT NULL DEFAULT 1,
  TlCoolantID GUID,
  MaterialSFMAdjust FLOAT NOT NULL DEFAULT 100,
  MaterialFPTAdjust FLOAT NOT NULL DEFAULT 100,
  FeedRate FLOAT NOT NULL DEFAULT 0,
  RetractRate FLOAT NOT NULL DEFAULT 0,
  SpindleSpeed INTEGER NOT NULL DEFAULT 0,
  PlungeRate FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TlOpParams_Coolant ON TlOpParams (TlCoolantID);

CREATE TABLE IF NOT EXISTS TlMillingOpParams (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlOpParams (ID),
  IsRough INTEGER NOT NULL DEFAULT 1,
  IsFinish INTEGER NOT NULL DEFAULT 1,
  StepoverRoughXY FLOAT NOT NULL DEFAULT 0,
  StepoverRoughZ FLOAT NOT NULL DEFAULT 0,
  StepoverFinishXY FLOAT NOT NULL DEFAULT 0,
  StepoverFinishZ FLOAT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlHolemakingOpParams (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlOpParams (ID),
  CannedCycleType INTEGER NOT NULL DEFAULT 0,
  PeckDepth FLOAT NOT NULL DEFAULT 0
);

-- Every tool and holder. ItemClass is the class of the object ("TlToolEndmill",
-- "TlHolder", ...). Column 8 is the name.
CREATE TABLE IF NOT EXISTS TlAssemblyItem (
  ID GUID NOT NULL PRIMARY KEY,
  ItemClass NVARCHAR(40) NOT NULL,
  Description NVARCHAR(256) NOT NULL DEFAULT '',
  CatalogID NVARCHAR(64) NOT NULL DEFAULT '',
  TlManufacturerID GUID,
  IsMetric INTEGER NOT NULL DEFAULT 1,
  IsCatalogItem INTEGER NOT NULL DEFAULT 0,
  GeometryFile NVARCHAR(260) NOT NULL DEFAULT '',
  Name NVARCHAR(256) NOT NULL DEFAULT '',
  StoredProfile TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS TlAssemblyItem_Manufacturer ON TlAssemblyItem (TlManufacturerID);

CREATE TABLE IF NOT EXISTS TlTool (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlAssemblyItem (ID),
  ToolNumber INTEGER NOT NULL DEFAULT 0,
  ToolStation INTEGER NOT NULL DEFAULT 0,
  IsCustom INTEGER NOT NULL DEFAULT 0,
  DisplayType INTEGER NOT NULL DEFAULT 0,
  MachineGroup INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolMill (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlTool (ID),
  MCToolType INTEGER NOT NULL DEFAULT 0,
  MfgToolCode NVARCHAR(128) NOT NULL DEFAULT '',
  Chuck NVARCHAR(128) NOT NULL DEFAULT '',
  OverallLength FLOAT NOT NULL DEFAULT 0,
  TruePhysicalLength FLOAT NOT NULL DEFAULT 0,
  OverallDiameter FLOAT NOT NULL DEFAULT 0,
  CuttingDepth FLOAT NOT NULL DEFAULT 0,
  FluteCount INTEGER NOT NULL DEFAULT 0,
  ArborDiameter FLOAT NOT NULL DEFAULT 0,
  ShoulderDiameter FLOAT NOT NULL DEFAULT 0,
  ShoulderLength FLOAT NOT NULL DEFAULT 0,
  TaperLength FLOAT NOT NULL DEFAULT 0,
  ShankType INTEGER NOT NULL DEFAULT 0,
  SpindleDir INTEGER NOT NULL DEFAULT 0,
  DiameterOffsetNum INTEGER NOT NULL DEFAULT 0,
  LengthOffsetNum INTEGER NOT NULL DEFAULT 0,
  ToolMaterialCode INTEGER NOT NULL DEFAULT 0,
  ToolMaterialName NVARCHAR(48) NOT NULL DEFAULT '',
  TlOpParamsID GUID NOT NULL REFERENCES TlOpParams (ID)
);
CREATE INDEX IF NOT EXISTS TlToolMill_OpParams ON TlToolMill (TlOpParamsID);

-- End mills and slot mills. TlRadiusType: 0 square, 1 chamfer, 2 corner radius,
-- 3 full radius.
CREATE TABLE IF NOT EXISTS TlToolEndMill (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  CornerRadius FLOAT NOT NULL DEFAULT 0,
  TlRadiusType INTEGER NOT NULL DEFAULT 0,
  TipDiameter FLOAT NOT NULL DEFAULT 0,
  TaperAngle FLOAT NOT NULL DEFAULT 0,
  ChamferLength FLOAT NOT NULL DEFAULT 0,
  CornerType INTEGER NOT NULL DEFAULT 0
);

-- Drills, centre drills, boring bars and counterbores.
CREATE TABLE IF NOT EXISTS TlToolDrill (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  TipAngle FLOAT NOT NULL DEFAULT 0,
  CornerRadius FLOAT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolBoring (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolDrill (ID),
  TaperAngle FLOAT NOT NULL DEFAULT 0,
  RadiusType INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolCounterBore (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolDrill (ID),
  PilotDiameter FLOAT NOT NULL DEFAULT 0,
  PilotLength FLOAT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolReamer (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  TipAngle FLOAT NOT NULL DEFAULT 0,
  ChamferLength FLOAT NOT NULL DEFAULT 0
);

-- Taps and thread mills. ThreadShape: 0 other, 1 metric, 2 trapezoidal.
CREATE TABLE IF NOT EXISTS TlToolThreading (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  TipAngle FLOAT NOT NULL DEFAULT 0,
  ThreadAngle FLOAT NOT NULL DEFAULT 0,
  ThreadPitch FLOAT NOT NULL DEFAULT 0,
  ThreadShape INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolFeedMill (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  UpperRadius FLOAT NOT NULL DEFAULT 0,
  LowerRadius FLOAT NOT NULL DEFAULT 0,
  TipDiameter FLOAT NOT NULL DEFAULT 0,
  ReliefTaperAngle FLOAT NOT NULL DEFAULT 0,
  LowerTaperAngle FLOAT NOT NULL DEFAULT 0,
  UpperTaperAngle FLOAT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlToolBarrelMill (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlToolMill (ID),
  BarrelLength FLOAT NOT NULL DEFAULT 0,
  ProfileRadius FLOAT NOT NULL DEFAULT 0,
  CornerRadius FLOAT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS TlHolder (
  ID GUID NOT NULL PRIMARY KEY REFERENCES TlAssemblyItem (ID),
  GaugeLength FLOAT NOT NULL DEFAULT 0
);

-- Components of an assembly item (the stages of a holder). CScalar is the length by
-- which the component shortens the projection of the tool it carries.
CREATE TABLE IF NOT EXISTS TlAssemblyComponent (
  ID GUID NOT NULL PRIMARY KEY,
  TlAssemblyItemId GUID NOT NULL REFERENCES TlAssemblyItem (ID),
  Position INTEGER NOT NULL DEFAULT 0,
  Name NVARCHAR(64) NOT NULL DEFAULT '',
  CScalar FLOAT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TlAssemblyComponent_Item ON TlAssemblyComponent (TlAssemblyItemId, Position);

-- A tool with its holder. MainTool and MainHolder hold TlAssemblyItem ids; a tool may
-- be the main tool of several assemblies. MachineGroup 0: no machine group.
CREATE TABLE IF NOT EXISTS TlAssembly (
  ID GUID NOT NULL PRIMARY KEY,
  Name NVARCHAR(64) NOT NULL DEFAULT '',
  Description NVARCHAR(256) NOT NULL DEFAULT '',
  MainTool GUID REFERENCES TlAssemblyItem (ID),
  MainHolder GUID REFERENCES TlAssemblyItem (ID),
  MachineGroup INTEGER NOT NULL DEFAULT 0,
  IsDefaultAssembly INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TlAssembly_MainTool ON TlAssembly (MainTool);
CREATE INDEX IF NOT EXISTS TlAssembly_MainHolder ON TlAssembly (MainHolder);
