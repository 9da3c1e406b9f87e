#pragma once
// What the user reads when a tool library or the part's tools could not be loaded, in the
// program's language. The loaders' causes are English (SQLite's text of a result code,
// the loader's own reasons); each common one becomes a text of the text table with a
// German default, and the file's name stays beside it. The English cause is for the log.
//
//   const LoadFailureText t = loadFailureText(LoadKind::Library, result, lookup);
//   boxes.error(owner, "TarvikApp", t.whole);        // the box: everything
//   status.setText(t.brief, t.whole);                // the status bar: short, the rest as hint
#include <QString>
#include <functional>

namespace tarvik::app {

struct AppGlobals;
struct LoadResult;

enum class LoadKind { Library, Part };

// A text of the text table: (section, key, German default) → the text to show.
using TextLookup = std::function<QString(const QString& section, const QString& key, const QString& german)>;

struct LoadFailureText {
  QString brief;  // "Bibliothek nicht geladen: Die Datei ist keine Datenbank."
  QString whole;  // brief, then the file on a line of its own (when the load named one)
};

// The part-tools load's own reasons, as it gives them (their causes are found by them).
inline constexpr const char* kSharedKeyUnreadableReason = "the shared key cannot be opened";
inline constexpr const char* kSymbolicLinkReason = "is a symbolic link, not the part's tools";

// The section of the text table that holds these texts.
inline constexpr const char* kLoadErrorSection = "LoadError";

// The cause alone: the text of the first known cause that `error` holds, else the general
// "cannot be read" text. A file that does not exist says so whatever SQLite said.
QString loadCauseText(const QString& error, const QString& file, const TextLookup& text);

LoadFailureText loadFailureText(LoadKind kind, const LoadResult& result, const TextLookup& text);

// The program's text table as a lookup (the German default while there is none); it reads
// `globals` when called, so it must not outlive them.
TextLookup textLookup(const AppGlobals& globals);

// The first line of a message: the short form a status bar shows of it.
QString firstLine(const QString& message);

}  // namespace tarvik::app
