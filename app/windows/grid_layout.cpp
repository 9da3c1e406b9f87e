/*
 * Reads and writes the shared grid layout file and moves layouts between a QTableView and
 * ColumnState lists. parseIni splits the text into a preamble and sections, keeping each line as
 * read, so store can write other views' sections back unchanged. store then drops the view's own
 * sections, appends fresh ones and hands the whole text to replaceFile. restore reads the header's
 * version and each "<view>.Column.<field>" section. captureLayout and applyLayout find columns
 * through the model's ColumnNameRole header data and touch only the columns the column set marks
 * as showable.
 */
#include "grid_layout.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <charconv>

#include "core/base/file_read.h"
#include "core/base/file_replace.h"
#include "core/texts/ui_kinds.h"
#include "fitted_header.h"
#include "tool_grid_columns.h"

namespace tarvik::app {
namespace {

// Written into the view's header section; restore gives up on a header with another version.
constexpr int kFormatVersion = 1;
const QString kColumnSection = QStringLiteral(".Column.");

struct Section {
  QString name;
  QStringList lines;  // the lines after the header, as read
};

struct IniText {
  QStringList preamble;  // lines before the first section
  std::vector<Section> sections;
};

// Header lines are recognised after trimming, and other lines keep their spaces. A CR before each
// LF is dropped, so "[Main]\r\nVersion=1\r\n" gives section "Main" with the single line
// "Version=1".
IniText parseIni(const QString& text) {
  IniText ini;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      ini.sections.push_back({trimmed.mid(1, trimmed.size() - 2), {}});
      continue;
    }
    if (ini.sections.empty())
      ini.preamble << line;
    else
      ini.sections.back().lines << line;
  }
  // The split leaves an empty last line for a final line break.
  QStringList& last = ini.sections.empty() ? ini.preamble : ini.sections.back().lines;
  while (!last.isEmpty() && last.back().trimmed().isEmpty()) last.pop_back();
  return ini;
}

// Case-insensitive: for "Main" this matches "Main", "main" and "Main.Column.X", but not "MainX".
bool belongsToView(const QString& section, const QString& viewName) {
  return section.compare(viewName, Qt::CaseInsensitive) == 0 ||
         section.startsWith(viewName + QLatin1Char('.'), Qt::CaseInsensitive);
}

// The first line with the key wins; eq > 0 skips lines with an empty key such as "=5".
std::optional<QString> valueOf(const Section& section, const QString& key) {
  for (const QString& line : section.lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return std::nullopt;
}

std::optional<int> intValue(const Section& section, const QString& key) {
  const std::optional<QString> text = valueOf(section, key);
  if (!text) return std::nullopt;
  const QByteArray bytes = text->toLatin1();
  int n = 0;
  // The whole text must be the number: "12px", "" or a value outside int give nullopt, as does a
  // leading '+'.
  const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), n);
  if (ec != std::errc() || end != bytes.constData() + bytes.size()) return std::nullopt;
  return n;
}

bool customizable(const QString& field) {
  // Only fields with a column definition whose show is not Never take part in layouts.
  const GridColumnDef* column = gridColumnForField(toolFieldIndex(field));
  return column && column->show != ColumnShow::Never;
}

QString fieldOfColumn(const QTableView& view, int logical) {
  if (!view.model()) return {};
  return view.model()->headerData(logical, Qt::Horizontal, ui::ColumnNameRole).toString();
}

}  // namespace

// Exact, case-sensitive match on the field; the first one wins.
const ColumnState* findColumn(const GridLayout& layout, const QString& field) {
  for (const ColumnState& c : layout)
    if (c.field == field) return &c;
  return nullptr;
}

bool GridLayoutFile::store(const QString& path, const QString& viewName, const GridLayout& layout,
                           QString* error) {
  // A missing file starts as empty text, so store creates it.
  IniText ini;
  if (QFileInfo::exists(path)) {
    // A file that cannot be read (also one that is no regular file or is too large) is
    // left as it is.
    QString why;
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxTextFileBytes, &why);
    if (!bytes) {
      if (error) *error = why;
      return false;
    }
    ini = parseIni(QString::fromUtf8(*bytes));
  }
  // Drops all of the view's sections, also column sections of fields the new layout no longer
  // names.
  std::erase_if(ini.sections, [&](const Section& s) { return belongsToView(s.name, viewName); });
  ini.sections.push_back({viewName, {QStringLiteral("Version=%1").arg(kFormatVersion),
                                     QStringLiteral("Columns=%1").arg(layout.size())}});
  // One section per column, e.g. field MfgToolCode at position 2 becomes [Main.Column.MfgToolCode]
  // with Index=2.
  for (const ColumnState& c : layout)
    ini.sections.push_back({viewName + kColumnSection + c.field,
                            {QStringLiteral("Index=%1").arg(c.position), QStringLiteral("Width=%1").arg(c.width),
                             QStringLiteral("Visible=%1").arg(c.visible ? 1 : 0)}});

  // The preamble comes first, then each section; every line ends with LF, whatever the file used
  // before.
  QString text;
  for (const QString& line : ini.preamble) text += line + QLatin1Char('\n');
  for (const Section& s : ini.sections) {
    text += QLatin1Char('[') + s.name + QStringLiteral("]\n");
    for (const QString& line : s.lines) text += line + QLatin1Char('\n');
  }
  return replaceFile(path, text.toUtf8(), error);
}

std::optional<GridLayout> GridLayoutFile::restore(const QString& path, const QString& viewName) {
  // Only a regular file of sane size, read without waiting on it.
  QString why;
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxTextFileBytes, &why);
  if (!bytes) {
    if (QFileInfo::exists(path))
      qWarning("TarvikApp: the grid layout %s cannot be read (%s); the grids keep their columns",
               qUtf8Printable(path), qUtf8Printable(why));
    return std::nullopt;
  }
  const IniText ini = parseIni(QString::fromUtf8(*bytes));
  bool found = false;
  GridLayout layout;
  const QString prefix = viewName + kColumnSection;
  for (const Section& s : ini.sections) {
    // A layout of another format version is not ours to read: the grids keep their
    // defaults, and the file stays until the user changes a column.
    if (s.name.compare(viewName, Qt::CaseInsensitive) == 0) {
      const std::optional<int> version = intValue(s, QStringLiteral("Version"));
      // A header without a Version key is read as the current format.
      if (version && *version != kFormatVersion) return std::nullopt;
      found = true;
    }
    if (!s.name.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // The field keeps the file's spelling after the prefix; findColumn later compares it
    // case-sensitively.
    const QString field = s.name.mid(prefix.size());
    const std::optional<int> index = intValue(s, QStringLiteral("Index"));
    const std::optional<int> width = intValue(s, QStringLiteral("Width"));
    const std::optional<int> visible = intValue(s, QStringLiteral("Visible"));
    // An entry missing a key, or with a negative index or width, is skipped; any nonzero Visible
    // means shown.
    if (field.isEmpty() || !index || !width || !visible || *index < 0 || *width < 0) continue;
    layout.push_back({field, *index, *width, *visible != 0});
  }
  // Column sections without the view's header section give no layout.
  if (!found) return std::nullopt;
  return layout;
}

int columnOfField(const QTableView& view, const QString& field) {
  if (!view.model() || field.isEmpty()) return -1;
  for (int i = 0; i < view.model()->columnCount(); ++i)
    if (fieldOfColumn(view, i) == field) return i;
  return -1;
}

GridLayout captureLayout(const QTableView& view) {
  GridLayout layout;
  if (!view.model()) return layout;
  const QHeaderView* header = view.horizontalHeader();
  for (int i = 0; i < view.model()->columnCount(); ++i) {
    const QString field = fieldOfColumn(view, i);
    if (!customizable(field)) continue;
    // The position is the visual index among all columns, hidden and non-customizable ones
    // included.
    layout.push_back({field, header->visualIndex(i), layoutWidth(*header, i), !header->isSectionHidden(i)});
  }
  std::sort(layout.begin(), layout.end(),
            [](const ColumnState& a, const ColumnState& b) { return a.position < b.position; });
  return layout;
}

bool applyColumnState(QTableView& view, const ColumnState& state) {
  const int logical = columnOfField(view, state.field);
  if (logical < 0 || !customizable(state.field)) return false;
  QHeaderView* header = view.horizontalHeader();
  const int count = header->count();
  // A stored position past the last column goes to the last one: with 10 columns, position 24
  // becomes 9. A view without columns never gets here, because columnOfField returned -1.
  const int target = std::clamp(state.position, 0, count - 1);
  const int from = header->visualIndex(logical);
  // moveSection works on visual indices, hence from rather than logical.
  if (from != target) header->moveSection(from, target);
  setLayoutWidth(*header, logical, state.width);
  header->setSectionHidden(logical, !state.visible);
  return true;
}

void applyLayout(QTableView& view, const GridLayout& layout) {
  GridLayout ordered = layout;
  // Applied from the lowest position up, so columns are placed from the left.
  std::sort(ordered.begin(), ordered.end(),
            [](const ColumnState& a, const ColumnState& b) { return a.position < b.position; });
  for (const ColumnState& state : ordered) applyColumnState(view, state);
}

}  // namespace tarvik::app
