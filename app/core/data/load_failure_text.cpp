/*
 * Turns a failed load's English error into a cause the user can read in the program's language.
 * loadCauseText picks the first known cause that the error text contains, and loadFailureText puts
 * a heading for a library or a part before it. The file name is added on a line of its own. Every
 * text goes through a TextLookup, whose German default stands in when there is no text table.
 */
#include "core/data/load_failure_text.h"

#include <QFileInfo>
#include <sqlite3.h>

#include "core/data/app_globals.h"
#include "core/data/session_loader.h"
#include "core/texts/text_table.h"

namespace tarvik::app {
namespace {

// SQLite's result codes that a load meets, found by SQLite's own text for the code.
struct SqliteCause {
  int code;
  const char* key;
  const char* german;
};
// SQLite has no code in the error string, so each code is matched by the text sqlite3_errstr gives
// for it; the first entry whose text occurs in the error decides.
constexpr SqliteCause kSqliteCauses[] = {
    {SQLITE_NOTADB, "NotADatabase", "Die Datei ist keine Datenbank."},
    {SQLITE_CORRUPT, "Corrupt", "Die Datei ist beschädigt."},
    {SQLITE_IOERR, "DiskError", "Lese-/Schreibfehler auf dem Datenträger."},
    {SQLITE_CANTOPEN, "CannotOpen", "Die Datei kann nicht geöffnet werden."},
    {SQLITE_BUSY, "Busy", "Die Datei ist gesperrt."},
    {SQLITE_LOCKED, "Locked", "Eine Tabelle der Datei ist gesperrt."},
    {SQLITE_READONLY, "ReadOnly", "Die Datei ist schreibgeschützt."},
    {SQLITE_PERM, "Permission", "Keine Berechtigung für die Datei."},
    {SQLITE_FULL, "DiskFull", "Der Datenträger ist voll."},
    {SQLITE_NOMEM, "NoMemory", "Nicht genug Arbeitsspeicher."},
};

// The loaders' own reasons (and SQLite's texts of a statement that does not fit the file).
struct TextCause {
  const char* contains;
  const char* key;
  const char* german;
};
// Matched as substrings of the error; three different reasons map to the same NoToolLibrary text.
constexpr TextCause kTextCauses[] = {
    {"no such table", "NoToolLibrary", "Die Datei ist keine Werkzeugbibliothek."},
    {"no such column", "NoToolLibrary", "Die Datei ist keine Werkzeugbibliothek."},
    {kNoNinthColumnReason, "NoToolLibrary", "Die Datei ist keine Werkzeugbibliothek."},
    {kSymbolicLinkReason, "SymbolicLink", "Die Datei ist eine Verknüpfung."},
    {kSharedKeyUnreadableReason, "SharedKey", "Der gemeinsame Schlüssel ist nicht lesbar."},
};

// An empty TextLookup gives the German text unchanged.
QString lookup(const TextLookup& text, const char* key, const char* german) {
  const QString fallback = QString::fromUtf8(german);
  return text ? text(QString::fromLatin1(kLoadErrorSection), QString::fromLatin1(key), fallback) : fallback;
}

}  // namespace

QString loadCauseText(const QString& error, const QString& file, const TextLookup& text) {
  // A missing file outranks any error text. Symbolic links are excluded because QFileInfo::exists
  // follows the link, so a dangling link would look missing; such a link reaches the SymbolicLink
  // cause instead.
  if (!file.isEmpty() && !QFileInfo(file).isSymLink() && !QFileInfo::exists(file))
    return lookup(text, "Missing", "Die Datei gibt es nicht.");
  for (const SqliteCause& c : kSqliteCauses)
    if (error.contains(QString::fromUtf8(sqlite3_errstr(c.code)))) return lookup(text, c.key, c.german);
  for (const TextCause& c : kTextCauses)
    if (error.contains(QLatin1String(c.contains))) return lookup(text, c.key, c.german);
  return lookup(text, "Unreadable", "Die Datei kann nicht gelesen werden.");
}

LoadFailureText loadFailureText(LoadKind kind, const LoadResult& result, const TextLookup& text) {
  // For example, a Part load whose error holds SQLite's text for SQLITE_BUSY gives the brief text
  // "Teil nicht geladen: Die Datei ist gesperrt."
  const QString heading = kind == LoadKind::Library ? lookup(text, "LibraryNotLoaded", "Bibliothek nicht geladen")
                                                    : lookup(text, "PartNotLoaded", "Teil nicht geladen");
  LoadFailureText t;
  t.brief = heading + QStringLiteral(": ") + loadCauseText(result.error, result.file, text);
  // When the result names no file, the whole text is the same as the brief one.
  t.whole = result.file.isEmpty() ? t.brief : t.brief + QLatin1Char('\n') + result.file;
  return t;
}

QString firstLine(const QString& message) {
  const qsizetype end = message.indexOf(QLatin1Char('\n'));
  // A message without a line break is returned whole.
  return end < 0 ? message : message.left(end);
}

TextLookup textLookup(const AppGlobals& globals) {
  return [&globals](const QString& section, const QString& key, const QString& german) {
    // PrgText is read on each call, so a text table created after the lookup is made is still
    // used.
    return globals.PrgText ? globals.PrgText->Text(section, key, german) : german;
  };
}

}  // namespace tarvik::app
