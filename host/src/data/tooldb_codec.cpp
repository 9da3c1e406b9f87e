/*
 * Maps tool-library objects to and from database tables. Each class level of an object is a Table
 * of Columns, and each Column's getter and setter are built from member-function pointers. The
 * same descriptors produce both the upsert SQL and the select SQL. ToolDbWriter writes dependent
 * rows (manufacturer, coolant, operation parameters) before the rows that reference them, and
 * removes rows from tables the object's class no longer belongs to. ToolDbReader first reads a
 * class name or kind to pick the concrete type, then fills the object table by table. It caches
 * items, assemblies and manufacturers by id, so shared references come back as one object.
 */
#include "tooldb_codec.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "mchost_schema.h"

namespace mcsdk::detail {

namespace {

// ---- column descriptors: one per stored field, bound to the class's getter/setter ----

using Value = std::variant<std::monostate, std::int64_t, double, std::string, TlID>;

// One stored field. name is the SQL column name; get yields the value bound on write; set reads
// select column i back into the object. A Column with an empty set is still written, but
// loadTables skips it on load.
struct Column {
  const char* name;
  std::function<Value(const TlObject&)> get;
  std::function<void(TlObject&, const Statement&, int, ToolDbReader&)> set;  // may be empty
};

// Builds a Column from a getter/setter pair and picks the stored form from the getter's decayed
// return type T: strings as text, floating types as double, and everything else, bool and enums
// included, as a 64-bit integer. The value read back is converted to T before the setter is
// called.
template <class C, class R, class A>
Column field(const char* name, R (C::*getter)() const, void (C::*setter)(A)) {
  using T = std::decay_t<R>;
  Column c;
  c.name = name;
  c.get = [getter](const TlObject& o) -> Value {
    // The static_cast relies on the caller having matched this column's table to the object's
    // class, either through the table's applies predicate or through tablesFor.
    const T value = (static_cast<const C&>(o).*getter)();
    if constexpr (std::is_same_v<T, std::string>) return value;
    else if constexpr (std::is_floating_point_v<T>) return static_cast<double>(value);
    else return static_cast<std::int64_t>(value);
  };
  c.set = [setter](TlObject& o, const Statement& st, int i, ToolDbReader&) {
    C& object = static_cast<C&>(o);
    // Reading mirrors the write side. Text goes to strings and doubles to floating types. A bool
    // is true for any nonzero integer, so a stored 2 reads as true. Other types take a static_cast
    // of the 64-bit integer, which narrows values outside T's range.
    if constexpr (std::is_same_v<T, std::string>) (object.*setter)(st.getText(i));
    else if constexpr (std::is_floating_point_v<T>) (object.*setter)(st.getDouble(i));
    else if constexpr (std::is_same_v<T, bool>) (object.*setter)(st.getInt(i) != 0);
    else (object.*setter)(static_cast<T>(st.getInt(i)));
  };
  return c;
}

// One SQL table per class level. applies decides whether an object has a row in this table.
// columns gives the order used both for binding on write and for reading by position on load.
struct Table {
  const char* name;
  std::function<bool(const TlObject&)> applies;
  std::vector<Column> columns;
};

// Matches C and any class derived from C, which lets one object have rows in several tables of the
// same list.
template <class C>
bool isA(const TlObject& o) {
  return dynamic_cast<const C*>(&o) != nullptr;
}

// Name and Description use the TlObject base accessors, so every table list that stores them
// shares these builders.
Column nameColumn() { return field("Name", &TlObject::GetName, &TlObject::SetName); }
Column descriptionColumn() {
  return field("Description", &TlObject::GetDescription, &TlObject::SetDescription);
}

// Tables of tools and holders, base class first.
const std::vector<Table>& itemTables() {
  // Built once, on the first call. writeTool and writeHolder upsert in this list order, and
  // deleteFromLibrary clears item rows by walking the same list.
  static const std::vector<Table> tables = [] {
    std::vector<Table> t;
    // ItemClass has no setter. It is written from GetClassName and read separately by item, which
    // needs it to choose the concrete class before any table is loaded.
    t.push_back({"TlAssemblyItem", isA<TlAssemblyItem>,
                 {{"ItemClass", [](const TlObject& o) -> Value { return std::string(o.GetClassName()); }, {}},
                  descriptionColumn(),
                  field("CatalogID", &TlAssemblyItem::GetCatalogID, &TlAssemblyItem::SetCatalogID),
                  {"TlManufacturerID",
                   [](const TlObject& o) -> Value {
                     // A missing manufacturer becomes the monostate alternative, which bindValue
                     // writes as SQL NULL.
                     auto m = static_cast<const TlAssemblyItem&>(o).GetManufacturer();
                     if (!m) return std::monostate{};
                     return m->GetID();
                   },
                   [](TlObject& o, const Statement& st, int i, ToolDbReader& reader) {
                     // An empty id leaves the manufacturer as constructed. Otherwise
                     // reader.manufacturer returns the cached object or creates one, so an id with
                     // no manufacturer row still yields an object carrying that id.
                     TlID id = st.getID(i);
                     if (!id.IsEmpty())
                       static_cast<TlAssemblyItem&>(o).SetManufacturer(reader.manufacturer(id));
                   }},
                  field("IsMetric", &TlAssemblyItem::GetIsMetric, &TlAssemblyItem::SetIsMetric),
                  field("IsCatalogItem", &TlAssemblyItem::GetIsCatalogItem, &TlAssemblyItem::SetIsCatalogItem),
                  field("GeometryFile", &TlAssemblyItem::GetGeometryFile, &TlAssemblyItem::SetGeometryFile),
                  nameColumn(),
                  {"StoredProfile",
                   [](const TlObject& o) -> Value {
                     // The whole profile goes into one text column, in the form produced by
                     // profileToText and parsed back by profileFromText.
                     return profileToText(static_cast<const TlAssemblyItem&>(o).GetStoredProfile());
                   },
                   [](TlObject& o, const Statement& st, int i, ToolDbReader&) {
                     static_cast<TlAssemblyItem&>(o).SetStoredProfile(profileFromText(st.getText(i)));
                   }}}});
    t.push_back({"TlTool", isA<TlTool>,
                 {field("ToolNumber", &TlTool::GetToolNumber, &TlTool::SetToolNumber),
                  field("ToolStation", &TlTool::GetToolStation, &TlTool::SetToolStation),
                  field("IsCustom", &TlTool::GetIsCustom, &TlTool::SetIsCustom),
                  field("DisplayType", &TlTool::GetDisplayType, &TlTool::SetDisplayType),
                  field("MachineGroup", &TlTool::GetMachineGroup, &TlTool::SetMachineGroup)}});
    using M = TlToolMill;
    t.push_back({"TlToolMill", isA<TlToolMill>,
                 {field("MCToolType", &M::GetMCToolType, &M::SetMCToolType),
                  field("MfgToolCode", &M::GetMfgToolCode, &M::SetMfgToolCode),
                  field("Chuck", &M::GetChuck, &M::SetChuck),
                  field("OverallLength", &M::GetOverallLength, &M::SetOverallLength),
                  field("TruePhysicalLength", &M::GetTruePhysicalLength, &M::SetTruePhysicalLength),
                  field("OverallDiameter", &M::GetOverallDiameter, &M::SetOverallDiameter),
                  field("CuttingDepth", &M::GetCuttingDepth, &M::SetCuttingDepth),
                  field("FluteCount", &M::GetFluteCount, &M::SetFluteCount),
                  field("ArborDiameter", &M::GetArborDiameter, &M::SetArborDiameter),
                  field("ShoulderDiameter", &M::GetShoulderDiameter, &M::SetShoulderDiameter),
                  field("ShoulderLength", &M::GetShoulderLength, &M::SetShoulderLength),
                  field("TaperLength", &M::GetTaperLength, &M::SetTaperLength),
                  field("ShankType", &M::GetShankType, &M::SetShankType),
                  field("SpindleDir", &M::GetSpindleDir, &M::SetSpindleDir),
                  field("DiameterOffsetNum", &M::GetDiameterOffsetNum, &M::SetDiameterOffsetNum),
                  field("LengthOffsetNum", &M::GetLengthOffsetNum, &M::SetLengthOffsetNum),
                  {"ToolMaterialCode",
                   [](const TlObject& o) -> Value {
                     // This column is only written. Loading relies on it directly preceding
                     // ToolMaterialName, whose setter reads it at index i - 1, so reordering these
                     // two columns would load the wrong value as the code.
                     return static_cast<std::int64_t>(static_cast<const M&>(o).GetToolMaterialCode());
                   },
                   {}},
                  {"ToolMaterialName",
                   [](const TlObject& o) -> Value { return static_cast<const M&>(o).GetToolMaterialName(); },
                   [](TlObject& o, const Statement& st, int i, ToolDbReader&) {
                     // Stored after the code column, so both are read here.
                     static_cast<M&>(o).SetToolMaterialCode(static_cast<int>(st.getInt(i - 1)),
                                                            st.getText(i));
                   }},
                  {"TlOpParamsID",
                   [](const TlObject& o) -> Value {
                     // A tool without parameters writes NULL here.
                     auto p = static_cast<const M&>(o).GetOpParams();
                     if (!p) return std::monostate{};
                     return p->GetID();
                   },
                   [](TlObject& o, const Statement& st, int i, ToolDbReader& reader) {
                     // An empty id clears the parameters. Otherwise opParams returns null when no
                     // TlOpParams row exists, so a dangling id also leaves the tool without
                     // parameters.
                     TlID id = st.getID(i);
                     static_cast<M&>(o).SetOpParams(id.IsEmpty() ? nullptr : reader.opParams(id));
                   }}}});
    using E = TlToolEndmill;
    t.push_back({"TlToolEndMill", isA<TlToolEndmill>,
                 {field("CornerRadius", &E::GetCornerRadius, &E::SetCornerRadius),
                  field("TlRadiusType", &E::GetRadiusType, &E::SetRadiusType),
                  field("TipDiameter", &E::GetTipDiameter, &E::SetTipDiameter),
                  field("TaperAngle", &E::GetTaperAngle, &E::SetTaperAngle),
                  field("ChamferLength", &E::GetChamferLength, &E::SetChamferLength),
                  field("CornerType", &E::GetCornerType, &E::SetCornerType)}});
    using D = TlToolDrill;
    t.push_back({"TlToolDrill", isA<TlToolDrill>,
                 {field("TipAngle", &D::GetTipAngle, &D::SetTipAngle),
                  field("CornerRadius", &D::GetCornerRadius, &D::SetCornerRadius)}});
    t.push_back({"TlToolBoring", isA<TlToolBoring>,
                 {field("TaperAngle", &TlToolBoring::GetTaperAngle, &TlToolBoring::SetTaperAngle),
                  field("RadiusType", &TlToolBoring::GetRadiusType, &TlToolBoring::SetRadiusType)}});
    using CB = TlToolCounterBore;
    t.push_back({"TlToolCounterBore", isA<CB>,
                 {field("PilotDiameter", &CB::GetPilotDiameter, &CB::SetPilotDiameter),
                  field("PilotLength", &CB::GetPilotLength, &CB::SetPilotLength)}});
    using R = TlToolReamer;
    t.push_back({"TlToolReamer", isA<R>,
                 {field("TipAngle", &R::GetTipAngle, &R::SetTipAngle),
                  field("ChamferLength", &R::GetChamferLength, &R::SetChamferLength)}});
    using TH = TlToolThreading;
    t.push_back({"TlToolThreading", isA<TH>,
                 {field("TipAngle", &TH::GetTipAngle, &TH::SetTipAngle),
                  field("ThreadAngle", &TH::GetThreadAngle, &TH::SetThreadAngle),
                  field("ThreadPitch", &TH::GetThreadPitch, &TH::SetThreadPitch),
                  field("ThreadShape", &TH::GetThreadShape, &TH::SetThreadShape)}});
    using F = TlToolFeedMill;
    t.push_back({"TlToolFeedMill", isA<F>,
                 {field("UpperRadius", &F::GetUpperRadius, &F::SetUpperRadius),
                  field("LowerRadius", &F::GetLowerRadius, &F::SetLowerRadius),
                  field("TipDiameter", &F::GetTipDiameter, &F::SetTipDiameter),
                  field("ReliefTaperAngle", &F::GetReliefTaperAngle, &F::SetReliefTaperAngle),
                  field("LowerTaperAngle", &F::GetLowerTaperAngle, &F::SetLowerTaperAngle),
                  field("UpperTaperAngle", &F::GetUpperTaperAngle, &F::SetUpperTaperAngle)}});
    using B = TlToolBarrelMill;
    t.push_back({"TlToolBarrelMill", isA<B>,
                 {field("BarrelLength", &B::GetBarrelLength, &B::SetBarrelLength),
                  field("ProfileRadius", &B::GetProfileRadius, &B::SetProfileRadius),
                  field("CornerRadius", &B::GetCornerRadius, &B::SetCornerRadius)}});
    // Holders share only the TlAssemblyItem table with tools. Their components live in
    // TlAssemblyComponent, which writeHolder and item handle directly rather than through a
    // column.
    t.push_back({"TlHolder", isA<TlHolder>,
                 {field("GaugeLength", &TlHolder::GetGaugeLength, &TlHolder::SetGaugeLength)}});
    return t;
  }();
  return tables;
}

const std::vector<Table>& opParamsTables() {
  static const std::vector<Table> tables = [] {
    std::vector<Table> t;
    using P = TlOpParams;
    t.push_back({"TlOpParams", isA<P>,
                 {{"Kind", [](const TlObject& o) -> Value {
                     return static_cast<std::int64_t>(static_cast<const P&>(o).GetKind());
                   }, {}},
                  nameColumn(),
                  field("IsMetric", &P::GetIsMetric, &P::SetIsMetric),
                  {"TlCoolantID",
                   [](const TlObject& o) -> Value {
                     auto c = static_cast<const P&>(o).GetCoolant();
                     if (!c) return std::monostate{};
                     return c->GetID();
                   },
                   [](TlObject& o, const Statement& st, int i, ToolDbReader& reader) {
                     // Both an empty id and an id without a TlCoolant row give a null coolant,
                     // since coolant checks that the row exists before building an object.
                     TlID id = st.getID(i);
                     static_cast<P&>(o).SetCoolant(id.IsEmpty() ? nullptr : reader.coolant(id));
                   }},
                  field("MaterialSFMAdjust", &P::GetMaterialSFMAdjust, &P::SetMaterialSFMAdjust),
                  field("MaterialFPTAdjust", &P::GetMaterialFPTAdjust, &P::SetMaterialFPTAdjust),
                  field("FeedRate", &P::GetFeedRate, &P::SetFeedRate),
                  field("RetractRate", &P::GetRetractRate, &P::SetRetractRate),
                  field("SpindleSpeed", &P::GetSpindleSpeed, &P::SetSpindleSpeed),
                  field("PlungeRate", &P::GetPlungeRate, &P::SetPlungeRate)}});
    using MP = TlMillingOpParams;
    t.push_back({"TlMillingOpParams", isA<MP>,
                 {field("IsRough", &MP::GetIsRough, &MP::SetIsRough),
                  field("IsFinish", &MP::GetIsFinish, &MP::SetIsFinish),
                  field("StepoverRoughXY", &MP::GetStepoverRoughXY, &MP::SetStepoverRoughXY),
                  field("StepoverRoughZ", &MP::GetStepoverRoughZ, &MP::SetStepoverRoughZ),
                  field("StepoverFinishXY", &MP::GetStepoverFinishXY, &MP::SetStepoverFinishXY),
                  field("StepoverFinishZ", &MP::GetStepoverFinishZ, &MP::SetStepoverFinishZ)}});
    using HP = TlHolemakingOpParams;
    t.push_back({"TlHolemakingOpParams", isA<HP>,
                 {field("CannedCycleType", &HP::GetCannedCycleType, &HP::SetCannedCycleType),
                  field("PeckDepth", &HP::GetPeckDepth, &HP::SetPeckDepth)}});
    return t;
  }();
  return tables;
}

const std::vector<Table>& coolantTables() {
  static const std::vector<Table> tables = [] {
    // Sized by TlCoolant::kSwitches, and switch i takes the name at index i as its column.
    static const char* const kNames[TlCoolant::kSwitches] = {
        "FloodState",   "MistState",    "ToolState",    "Custom1State", "Custom2State",
        "Custom3State", "Custom4State", "Custom5State", "Custom6State", "Custom7State"};
    Table table{"TlCoolant", isA<TlCoolant>, {}};
    // Each lambda captures its own switch index i, while col is the position in the select result.
    // The two coincide because this table has no other columns, but they are separate values.
    for (int i = 0; i < TlCoolant::kSwitches; ++i) {
      table.columns.push_back(
          {kNames[i],
           [i](const TlObject& o) -> Value {
             return static_cast<std::int64_t>(static_cast<const TlCoolant&>(o).GetState(i));
           },
           [i](TlObject& o, const Statement& st, int col, ToolDbReader&) {
             static_cast<TlCoolant&>(o).SetState(i, static_cast<int>(st.getInt(col)));
           }});
    }
    return std::vector<Table>{table};
  }();
  return tables;
}

const std::vector<Table>& manufacturerTables() {
  static const std::vector<Table> tables = {
      {"TlManufacturer", isA<TlManufacturer>,
       {nameColumn(), descriptionColumn(),
        field("Website", &TlManufacturer::GetWebsite, &TlManufacturer::SetWebsite)}}};
  return tables;
}

// Picks the table list by family. Any object that is not parameters, coolant or manufacturer falls
// back to the item tables. Assemblies have no table list; writeAssembly and assembly handle them
// by hand.
const std::vector<Table>& tablesFor(const TlObject& o) {
  if (isA<TlOpParams>(o)) return opParamsTables();
  if (isA<TlCoolant>(o)) return coolantTables();
  if (isA<TlManufacturer>(o)) return manufacturerTables();
  return itemTables();
}

// monostate binds NULL and strings bind as string_view; TlID and the numeric alternatives go to
// the matching Statement::bind overloads.
void bindValue(Statement& st, int index, const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) st.bindNull(index);
        else if constexpr (std::is_same_v<T, std::string>) st.bind(index, std::string_view(x));
        else if constexpr (std::is_same_v<T, TlID>) st.bind(index, x);
        else st.bind(index, x);
      },
      v);
}

// For a table T with columns A and B this yields INSERT INTO T (ID, A, B) VALUES (?, ?, ?) ON
// CONFLICT(ID) DO UPDATE SET A=excluded.A, B=excluded.B. ID is always placeholder 1, so upsert
// binds the columns from 2. With no columns the update list stays empty, and a conflict is ignored
// instead.
std::string upsertSql(const Table& t) {
  std::string cols = "ID", marks = "?", updates;
  for (const auto& c : t.columns) {
    cols += ", ";
    cols += c.name;
    marks += ", ?";
    if (!updates.empty()) updates += ", ";
    updates += std::string(c.name) + "=excluded." + c.name;
  }
  std::string sql = std::string("INSERT INTO ") + t.name + " (" + cols + ") VALUES (" + marks + ")";
  sql += updates.empty() ? " ON CONFLICT(ID) DO NOTHING" : " ON CONFLICT(ID) DO UPDATE SET " + updates;
  return sql;
}

// Produces e.g. SELECT A, B FROM T WHERE ID=?. ID appears only in the WHERE clause, so result
// index 0 is the first column, matching the index loadTables passes to each setter.
std::string selectSql(const Table& t) {
  std::string cols;
  for (const auto& c : t.columns) {
    if (!cols.empty()) cols += ", ";
    cols += c.name;
  }
  return "SELECT " + cols + " FROM " + t.name + " WHERE ID=?";
}

// std::to_chars without a format writes the shortest text that from_chars parses back to the same
// double, so stored profiles round-trip exactly.
void appendNumber(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool isToolLibrary(Database& db) {
  // All five tables must exist for a library; columns are not checked.
  for (const char* t : {"TlAssemblyItem", "TlTool", "TlToolMill", "TlAssembly", "TlOpParams"})
    if (!db.tableExists(t)) return false;
  return true;
}

bool isLibraryFile(Database& db) {
  return isToolLibrary(db) && db.pragmaInt("application_id").value_or(0) != kPartApplicationId;
}

bool createToolSchema(Database& db) { return db.exec(kToolDbSchema); }

// Opens path for writing and creates the file when it is absent. With Links::Refuse,
// symlink_status sees a symbolic link itself, so the link is a non-regular file and is refused;
// otherwise the target is checked. Any existing non-regular path is refused.
bool openForRewrite(const std::string& path, Database& db, const std::function<bool(Database&)>& accept,
                    Database::Links links) {
  if (path.empty()) return false;
  std::error_code ec;
  const auto status = links == Database::Links::Refuse ? std::filesystem::symlink_status(path, ec)
                                                       : std::filesystem::status(path, ec);
  // When status fails and sets ec, the returned type is not_found or none, so exists is false and
  // the path is opened in Create mode.
  const bool exists = std::filesystem::exists(status);
  if (exists && !std::filesystem::is_regular_file(status)) return false;
  if (!db.open(path, exists ? Database::Mode::ReadWrite : Database::Mode::Create, links)) return false;
  const int tables = db.tableCount();
  // An empty database is accepted as is. One with tables needs the accept callback's approval. A
  // negative count fails both tests, so the open is refused.
  return tables == 0 || (tables > 0 && accept(db));
}

// Drops every user table, recreates the tool schema and lets fill write the new content, all
// inside one Transaction. It is committed only after every step succeeds, and each failing step
// returns before commit.
bool replaceContent(Database& db, const std::function<bool(Database&)>& fill) {
  Transaction tx(db);
  if (!tx.ok()) return false;
  std::vector<std::string> tables;
  {
    // Internal sqlite_ tables are left out because they cannot be dropped.
    Statement st(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    while (st.step()) tables.push_back(st.getText(0));
    // A step that stopped on an error rather than at the end of the rows aborts the whole
    // replacement.
    if (!st.done()) return false;
  }
  for (const auto& t : tables) {
    std::string sql = "DROP TABLE \"";
    // Names are quoted as identifiers and any embedded double quote is doubled, so a table named
    // a"b is dropped as "a""b".
    for (char c : t) {
      if (c == '"') sql += '"';
      sql += c;
    }
    sql += '"';
    if (!db.exec(sql.c_str())) return false;
  }
  if (!createToolSchema(db)) return false;
  // An empty fill leaves only the fresh, empty schema.
  if (fill && !fill(db)) return false;
  return tx.commit();
}

// ---- writer ----

ToolDbWriter::ToolDbWriter(Database& db) : db_(db) {}
ToolDbWriter::~ToolDbWriter() = default;

// Prepared statements are cached by their SQL text for the writer's lifetime. Equal text always
// returns the same Statement object, so a caller must finish with it before asking for that SQL
// again.
Statement& ToolDbWriter::statement(const std::string& sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

// Finds the table named tableName in the object's table list, binds ID to 1 and each column in
// order from 2, matching upsertSql. applies is not checked here. A name outside the object's list
// gives false.
bool ToolDbWriter::upsert(const char* tableName, const TlObject& object) {
  for (const auto& t : tablesFor(object)) {
    if (std::string_view(t.name) != tableName) continue;
    Statement& st = statement(upsertSql(t));
    if (!st.ok()) return false;
    st.bind(1, object.GetID());
    int i = 2;
    for (const auto& c : t.columns) bindValue(st, i++, c.get(object));
    return st.run();
  }
  return false;
}

// Deletes the object's id from every item table whose applies rejects it. An object rewritten
// under a different subclass therefore keeps no row in its former subclass's table.
bool ToolDbWriter::deleteOtherClassRows(const TlObject& object) {
  for (const auto& t : itemTables()) {
    if (t.applies(object)) continue;
    Statement& st = statement(std::string("DELETE FROM ") + t.name + " WHERE ID=?");
    if (!st.ok()) return false;
    st.bind(1, object.GetID());
    if (!st.run()) return false;
  }
  return true;
}

// Dispatches on dynamic type in this order. Only assemblies, mill tools, holders and manufacturers
// are written; any other object gives false.
bool ToolDbWriter::write(const TlObject& object) {
  if (auto a = dynamic_cast<const TlAssembly*>(&object)) return writeAssembly(*a);
  if (auto t = dynamic_cast<const TlToolMill*>(&object)) return writeTool(*t);
  if (auto h = dynamic_cast<const TlHolder*>(&object)) return writeHolder(*h);
  if (auto m = dynamic_cast<const TlManufacturer*>(&object)) return writeManufacturer(*m);
  return false;
}

bool ToolDbWriter::writeManufacturer(const TlManufacturer& m) { return upsert("TlManufacturer", m); }

bool ToolDbWriter::writeCoolant(const TlCoolant& c) { return upsert("TlCoolant", c); }

// The coolant row is written first. Each parameters table then either gets an upsert, when the
// object's class has that level, or a delete of this id, so changing a parameters object's kind
// leaves no rows of the old kind.
bool ToolDbWriter::writeOpParams(const TlOpParams& p) {
  if (p.GetCoolant() && !writeCoolant(*p.GetCoolant())) return false;
  for (const auto& t : opParamsTables()) {
    if (t.applies(p)) {
      if (!upsert(t.name, p)) return false;
    } else {
      Statement& st = statement(std::string("DELETE FROM ") + t.name + " WHERE ID=?");
      st.bind(1, p.GetID());
      if (!st.run()) return false;
    }
  }
  return true;
}

bool ToolDbWriter::writeTool(const TlToolMill& tool) {
  // Every tool has operation parameters in the file: a tool without them gets a general
  // row of defaults.
  std::shared_ptr<TlOpParams> params = tool.GetOpParams();
  // The tool is const, so a clone carries the default parameters instead. stored is whichever
  // object is then written.
  std::shared_ptr<TlToolMill> withParams;
  if (!params) {
    withParams = tool.Clone();
    params = std::make_shared<TlOpParams>();
    withParams->SetOpParams(params);
  }
  const TlToolMill& stored = withParams ? *withParams : tool;

  // Parameters that the tool no longer uses go with the old row.
  Statement& old = statement("SELECT TlOpParamsID FROM TlToolMill WHERE ID=?");
  old.bind(1, tool.GetID());
  // The stored parameters id is read before anything is written. A tool with no row yet gives an
  // empty id.
  TlID oldParams = old.step() ? old.getID(0) : TlID();
  old.reset();
  // When the tool now points to different parameters, the old parameter rows and their coolant are
  // removed. The coolant delete must run first, because its subquery finds TlCoolantID in the
  // TlOpParams row that the last delete removes.
  if (!oldParams.IsEmpty() && !(oldParams == params->GetID())) {
    // ?1 lets each statement take the id with a single bind.
    for (const char* sql : {"DELETE FROM TlCoolant WHERE ID=(SELECT TlCoolantID FROM TlOpParams WHERE ID=?1)",
                            "DELETE FROM TlMillingOpParams WHERE ID=?1",
                            "DELETE FROM TlHolemakingOpParams WHERE ID=?1",
                            "DELETE FROM TlOpParams WHERE ID=?1"}) {
      Statement& st = statement(sql);
      st.bind(1, oldParams);
      if (!st.run()) return false;
    }
  }
  // Dependents go first: manufacturer, then parameters with their coolant. Stale subclass rows are
  // removed next, and the item tables are upserted last, base first.
  if (auto m = stored.GetManufacturer(); m && !writeManufacturer(*m)) return false;
  if (!writeOpParams(*params)) return false;
  if (!deleteOtherClassRows(stored)) return false;
  for (const auto& t : itemTables())
    if (t.applies(stored) && !upsert(t.name, stored)) return false;
  return true;
}

bool ToolDbWriter::writeHolder(const TlHolder& holder) {
  if (auto m = holder.GetManufacturer(); m && !writeManufacturer(*m)) return false;
  if (!deleteOtherClassRows(holder)) return false;
  for (const auto& t : itemTables())
    if (t.applies(holder) && !upsert(t.name, holder)) return false;
  // Components are replaced wholesale. All of this holder's rows are deleted, then each component
  // is inserted with its index as Position, which item's ORDER BY uses to restore the order.
  Statement& clear = statement("DELETE FROM TlAssemblyComponent WHERE TlAssemblyItemId=?");
  clear.bind(1, holder.GetID());
  if (!clear.run()) return false;
  // INSERT OR REPLACE means a component id already stored, even under another holder, is
  // overwritten by this holder's row.
  Statement& add = statement(
      "INSERT OR REPLACE INTO TlAssemblyComponent (ID, TlAssemblyItemId, Position, Name, CScalar) "
      "VALUES (?, ?, ?, ?, ?)");
  int position = 0;
  for (const auto& c : holder.GetComponents()) {
    add.bind(1, c.id);
    add.bind(2, holder.GetID());
    add.bind(3, position++);
    add.bind(4, std::string_view(c.name));
    add.bind(5, c.cScalar);
    if (!add.run()) return false;
  }
  return true;
}

// The tool and holder are written before the assembly row that names them, through the same paths
// write uses for them.
bool ToolDbWriter::writeAssembly(const TlAssembly& a) {
  if (auto tool = a.GetMillTool(); tool && !writeTool(*tool)) return false;
  if (auto holder = a.GetMainHolder(); holder && !writeHolder(*holder)) return false;
  Statement& st = statement(
      "INSERT INTO TlAssembly (ID, Name, Description, MainTool, MainHolder, MachineGroup, "
      "IsDefaultAssembly) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(ID) DO UPDATE SET "
      "Name=excluded.Name, Description=excluded.Description, MainTool=excluded.MainTool, "
      "MainHolder=excluded.MainHolder, MachineGroup=excluded.MachineGroup, "
      "IsDefaultAssembly=excluded.IsDefaultAssembly");
  st.bind(1, a.GetID());
  st.bind(2, std::string_view(a.GetName()));
  st.bind(3, std::string_view(a.GetDescription()));
  // Without a mill tool, an empty TlID is bound for MainTool rather than the id the assembly
  // reports.
  st.bind(4, a.GetMillTool() ? a.GetMainToolID() : TlID(), true);
  st.bind(5, a.GetMainHolderID(), true);
  st.bind(6, a.GetMachineGroup());
  st.bind(7, a.GetIsDefaultAssembly());
  return st.run();
}

// ---- reader ----

ToolDbReader::ToolDbReader(Database& db) : db_(db) {}
ToolDbReader::~ToolDbReader() = default;

// Same by-text cache as the writer. Statements are reset after use here, because the same object
// is reused across loads.
Statement& ToolDbReader::statement(const std::string& sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

// For each table of the object's family that applies, selects the row by id and hands each column
// to its setter by position. A missing row leaves those fields as constructed. failed_ is only
// ever set to true, so after any error this call and later ones return false.
bool ToolDbReader::loadTables(TlObject& object) {
  for (const auto& t : tablesFor(object)) {
    if (!t.applies(object)) continue;
    Statement& st = statement(selectSql(t));
    if (!st.ok()) {
      failed_ = true;
      return false;
    }
    st.bind(1, object.GetID());
    if (st.step()) {
      int i = 0;
      for (const auto& c : t.columns) {
        if (c.set) c.set(object, st, i, *this);
        ++i;
      }
    } else if (!st.done()) {
      failed_ = true;
    }
    // The cached statement is reset so the next object can bind and step it.
    st.reset();
  }
  return !failed_;
}

// Uses a fresh, uncached statement and appends to ids rather than replacing them.
bool ToolDbReader::listIds(const std::string& sql, std::vector<TlID>& ids) {
  Statement st(db_, sql);
  while (st.step()) ids.push_back(st.getID(0));
  if (!st.done()) failed_ = true;
  return !failed_;
}

// A cached entry of another type under this id comes back as null from the cast.
std::shared_ptr<TlManufacturer> ToolDbReader::manufacturer(const TlID& id) {
  if (auto it = cache_.find(id); it != cache_.end())
    return std::dynamic_pointer_cast<TlManufacturer>(it->second);
  // A manufacturer that the file lacks is kept as a reference by id.
  auto m = std::make_shared<TlManufacturer>();
  m->SetID(id);
  // Cached before loading, so a later call for this id returns this same object, even when no row
  // was found.
  cache_[id] = m;
  loadTables(*m);
  return m;
}

// Coolants are not cached, so two parameters objects with the same coolant id get separate
// objects.
std::shared_ptr<TlCoolant> ToolDbReader::coolant(const TlID& id) {
  Statement& st = statement("SELECT 1 FROM TlCoolant WHERE ID=?");
  st.bind(1, id);
  bool present = st.step();
  st.reset();
  if (!present) return nullptr;
  auto c = std::make_shared<TlCoolant>();
  c->SetID(id);
  loadTables(*c);
  return c;
}

// Kind picks the concrete class: Milling and Holemaking get their subclasses, and any other value
// gets the base TlOpParams. loadTables then fills every table whose applies accepts that class.
std::shared_ptr<TlOpParams> ToolDbReader::opParams(const TlID& id) {
  Statement& st = statement("SELECT Kind FROM TlOpParams WHERE ID=?");
  st.bind(1, id);
  if (!st.step()) {
    if (!st.done()) failed_ = true;
    st.reset();
    return nullptr;
  }
  auto kind = static_cast<TlOpParams::Kind>(st.getInt(0));
  st.reset();
  std::shared_ptr<TlOpParams> p;
  switch (kind) {
    case TlOpParams::Kind::Milling: p = std::make_shared<TlMillingOpParams>(); break;
    case TlOpParams::Kind::Holemaking: p = std::make_shared<TlHolemakingOpParams>(); break;
    default: p = std::make_shared<TlOpParams>(); break;
  }
  p->SetID(id);
  // Clears any coolant the constructor may have set, so the result depends only on the stored row.
  p->SetCoolant(nullptr);
  loadTables(*p);
  return p;
}

std::shared_ptr<TlAssemblyItem> ToolDbReader::item(const TlID& id) {
  if (auto it = cache_.find(id); it != cache_.end())
    return std::dynamic_pointer_cast<TlAssemblyItem>(it->second);
  // The class name picks the concrete type through createObjectOfClass. A result that is not a
  // TlAssemblyItem gives null, and nothing is cached.
  Statement& st = statement("SELECT ItemClass FROM TlAssemblyItem WHERE ID=?");
  st.bind(1, id);
  std::string cls;
  if (st.step()) cls = st.getText(0);
  else if (!st.done()) failed_ = true;
  st.reset();
  auto object = std::dynamic_pointer_cast<TlAssemblyItem>(createObjectOfClass(cls));
  if (!object) return nullptr;
  object->SetID(id);
  // Cleared so the tool's parameters come only from what its TlToolMill row stores.
  if (auto tool = std::dynamic_pointer_cast<TlToolMill>(object)) tool->SetOpParams(nullptr);
  // Cached before loadTables, so later calls with this id return this same object.
  cache_[id] = object;
  loadTables(*object);
  if (auto holder = std::dynamic_pointer_cast<TlHolder>(object)) {
    // rowid breaks ties between components with equal Position.
    Statement& comp = statement(
        "SELECT ID, Name, CScalar FROM TlAssemblyComponent WHERE TlAssemblyItemId=? "
        "ORDER BY Position, rowid");
    comp.bind(1, id);
    std::vector<TlHolderComponent> components;
    while (comp.step())
      components.push_back(TlHolderComponent{comp.getID(0), comp.getText(1), comp.getDouble(2)});
    if (!comp.done()) failed_ = true;
    comp.reset();
    holder->SetComponents(components);
  }
  return object;
}

// Reads the assembly's own columns directly and caches the assembly, then resolves its tool and
// holder through item. Assemblies sharing a tool or holder therefore share one object. An item
// whose class does not match TlTool or TlHolder is set as null by the casts.
std::shared_ptr<TlAssembly> ToolDbReader::assembly(const TlID& id) {
  if (auto it = cache_.find(id); it != cache_.end())
    return std::dynamic_pointer_cast<TlAssembly>(it->second);
  Statement& st = statement(
      "SELECT Name, Description, MainTool, MainHolder, MachineGroup, IsDefaultAssembly "
      "FROM TlAssembly WHERE ID=?");
  st.bind(1, id);
  if (!st.step()) {
    if (!st.done()) failed_ = true;
    st.reset();
    return nullptr;
  }
  auto a = std::make_shared<TlAssembly>();
  a->SetID(id);
  a->SetName(st.getText(0));
  a->SetDescription(st.getText(1));
  // Both ids are copied out before reset, because reset ends access to the current row.
  TlID tool = st.getID(2), holder = st.getID(3);
  a->SetMachineGroup(static_cast<int>(st.getInt(4)));
  a->SetAsDefaultAssembly(st.getInt(5) != 0);
  st.reset();
  cache_[id] = a;
  // The assembly is cached before its parts are loaded, so it is already in cache_ while item
  // runs.
  if (!tool.IsEmpty()) a->SetMainTool(std::dynamic_pointer_cast<TlTool>(item(tool)));
  if (!holder.IsEmpty()) a->SetMainHolder(std::dynamic_pointer_cast<TlHolder>(item(holder)));
  return a;
}

// Tries assemblies, then items, then manufacturers. Coolants and parameters are never returned.
std::shared_ptr<TlObject> ToolDbReader::find(const TlID& id) {
  if (auto a = assembly(id)) return a;
  if (auto i = item(id)) return i;
  // An explicit presence check is needed because manufacturer builds an object even for an id with
  // no row.
  Statement& st = statement("SELECT 1 FROM TlManufacturer WHERE ID=?");
  st.bind(1, id);
  bool present = st.step();
  st.reset();
  if (present) return manufacturer(id);
  return nullptr;
}

// Lists ids in rowid order, then loads each one. Ids that do not resolve are skipped. Any read
// error during the loads empties out and returns false.
bool ToolDbReader::allAssemblies(std::vector<std::shared_ptr<TlAssembly>>& out, bool defaultsOnly) {
  out.clear();
  std::vector<TlID> ids;
  if (!listIds(defaultsOnly ? "SELECT ID FROM TlAssembly WHERE IsDefaultAssembly<>0 ORDER BY rowid"
                            : "SELECT ID FROM TlAssembly ORDER BY rowid",
               ids))
    return false;
  for (const auto& id : ids)
    if (auto a = assembly(id)) out.push_back(a);
  // failed_ may have been set by an earlier call on this reader, which also empties the result.
  if (failed_) out.clear();
  return !failed_;
}

// Same pattern as allAssemblies. Ids come from TlToolMill, and items that do not cast to
// TlToolMill are skipped.
bool ToolDbReader::allToolMills(std::vector<std::shared_ptr<TlToolMill>>& out) {
  out.clear();
  std::vector<TlID> ids;
  if (!listIds("SELECT ID FROM TlToolMill ORDER BY rowid", ids)) return false;
  for (const auto& id : ids)
    if (auto t = std::dynamic_pointer_cast<TlToolMill>(item(id))) out.push_back(t);
  if (failed_) out.clear();
  return !failed_;
}

bool ToolDbReader::allHolders(std::vector<std::shared_ptr<TlHolder>>& out) {
  out.clear();
  std::vector<TlID> ids;
  if (!listIds("SELECT ID FROM TlHolder ORDER BY rowid", ids)) return false;
  for (const auto& id : ids)
    if (auto h = std::dynamic_pointer_cast<TlHolder>(item(id))) out.push_back(h);
  if (failed_) out.clear();
  return !failed_;
}

bool ToolDbReader::allManufacturers(std::vector<std::shared_ptr<TlManufacturer>>& out) {
  out.clear();
  std::vector<TlID> ids;
  if (!listIds("SELECT ID FROM TlManufacturer ORDER BY rowid", ids)) return false;
  // manufacturer never returns null, so every listed id gets an entry.
  for (const auto& id : ids) out.push_back(manufacturer(id));
  if (failed_) out.clear();
  return !failed_;
}

// ---- deletion ----

bool deleteFromLibrary(Database& db, const TlID& id) {
  // run reports the statement's success; exists only reports whether a first row came back. Each
  // call prepares a fresh statement.
  auto run = [&db](const char* sql, const TlID& key) {
    Statement st(db, sql);
    st.bind(1, key);
    return st.run();
  };
  auto exists = [&db](const char* sql, const TlID& key) {
    Statement st(db, sql);
    st.bind(1, key);
    return st.step();
  };
  // An item (tool or holder) with its class rows, parameters and components.
  auto deleteItem = [&](const TlID& item) {
    // ok is chained with &&, so the first failure skips every later delete.
    bool ok = true;
    Statement params(db, "SELECT TlOpParamsID FROM TlToolMill WHERE ID=?");
    params.bind(1, item);
    // Holders have no TlToolMill row, so p stays empty and only item and component rows are
    // removed.
    TlID p = params.step() ? params.getID(0) : TlID();
    if (!p.IsEmpty()) {
      // The coolant goes first, while its TlOpParams row still names it.
      ok = ok && run("DELETE FROM TlCoolant WHERE ID=(SELECT TlCoolantID FROM TlOpParams WHERE ID=?)", p);
      ok = ok && run("DELETE FROM TlMillingOpParams WHERE ID=?", p);
      ok = ok && run("DELETE FROM TlHolemakingOpParams WHERE ID=?", p);
      ok = ok && run("DELETE FROM TlOpParams WHERE ID=?", p);
    }
    // Runs over every item table, whether or not the item has a row there. A DELETE that matches
    // nothing still succeeds.
    for (const auto& t : itemTables())
      ok = ok && run((std::string("DELETE FROM ") + t.name + " WHERE ID=?").c_str(), item);
    ok = ok && run("DELETE FROM TlAssemblyComponent WHERE TlAssemblyItemId=?", item);
    return ok;
  };
  // Deletes the assembly row, then each of its tool and holder that no remaining assembly uses as
  // MainTool or MainHolder; shared parts stay. An id with no assembly row gives false.
  auto deleteAssembly = [&](const TlID& asmId) {
    Statement st(db, "SELECT MainTool, MainHolder FROM TlAssembly WHERE ID=?");
    st.bind(1, asmId);
    if (!st.step()) return false;
    TlID tool = st.getID(0), holder = st.getID(1);
    if (!run("DELETE FROM TlAssembly WHERE ID=?", asmId)) return false;
    for (const TlID& part : {tool, holder}) {
      if (part.IsEmpty()) continue;
      // ?1 appears twice but is bound only once.
      if (exists("SELECT 1 FROM TlAssembly WHERE MainTool=?1 OR MainHolder=?1", part)) continue;
      if (!deleteItem(part)) return false;
    }
    return true;
  };

  // The id is checked as assembly, then item, then manufacturer. An id found in none of them gives
  // false.
  if (exists("SELECT 1 FROM TlAssembly WHERE ID=?", id)) return deleteAssembly(id);
  // Each assembly that uses the item as MainTool is deleted first, along with its holder when
  // nothing else uses it. Then the item's own rows go. Assemblies that hold it as MainHolder keep
  // their row but lose the reference.
  if (exists("SELECT 1 FROM TlAssemblyItem WHERE ID=?", id)) {
    std::vector<TlID> carriers;
    {
      Statement st(db, "SELECT ID FROM TlAssembly WHERE MainTool=? ORDER BY rowid");
      st.bind(1, id);
      while (st.step()) carriers.push_back(st.getID(0));
    }
    for (const auto& a : carriers)
      if (!deleteAssembly(a)) return false;
    // The last carrier may already have taken the tool along.
    if (!deleteItem(id)) return false;
    return run("UPDATE TlAssembly SET MainHolder=NULL WHERE MainHolder=?", id);
  }
  if (exists("SELECT 1 FROM TlManufacturer WHERE ID=?", id)) {
    // Items are unlinked from the manufacturer before its row is deleted, so they stay in the
    // library without one.
    return run("UPDATE TlAssemblyItem SET TlManufacturerID=NULL WHERE TlManufacturerID=?", id) &&
           run("DELETE FROM TlManufacturer WHERE ID=?", id);
  }
  return false;
}

// ---- profiles ----

std::string profileToText(const TlProfile& profile) {
  // Each segment becomes four numbers separated by spaces, and segments are joined by ';'. For
  // example, segments (0,0,1,2) and (1,2,3,4.5) give "0 0 1 2;1 2 3 4.5". An empty profile gives
  // an empty string.
  std::string out;
  for (const auto& s : profile.segments) {
    if (!out.empty()) out += ';';
    appendNumber(out, s.x1);
    out += ' ';
    appendNumber(out, s.y1);
    out += ' ';
    appendNumber(out, s.x2);
    out += ' ';
    appendNumber(out, s.y2);
  }
  return out;
}

TlProfile profileFromText(const std::string& text) {
  // Reads groups of four numbers and skips any run of spaces or ';' before each one, so the two
  // separators are interchangeable. "0 0 1 2;1 2 3 4.5" yields two segments.
  TlProfile profile;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
      while (p < end && (*p == ' ' || *p == ';')) ++p;
      // from_chars rejects a leading '+' and an empty range. A malformed number, a group cut
      // short, or a trailing separator therefore ends the parse, keeping only the complete
      // segments.
      auto r = std::from_chars(p, end, v[i]);
      if (r.ec != std::errc()) return profile;  // keep what was read before the fault
      p = r.ptr;
    }
    profile.segments.push_back({v[0], v[1], v[2], v[3]});
  }
  return profile;
}

}  // namespace mcsdk::detail
