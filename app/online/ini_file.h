#pragma once
// Initialisation files as the Windows profile functions keep them: "[Section]" lines and
// "key=value" lines below them. Sections and keys are found without regard to case and to
// blanks around them; a written key keeps its exact text (the client's "ArticleNo " ends
// in a blank). Files are UTF-8 and replaced as a whole, never left half-written.
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvik::online {

class IniDocument {
 public:
  // The lines of `path`; a missing file gives an empty document. nullopt (with a reason in
  // `error`) when the file exists but cannot be read.
  static std::optional<IniDocument> load(const QString& path, QString* error = nullptr);

  std::optional<QString> value(const QString& section, const QString& key) const;
  // Replaces the key's line, or adds the key at the end of its section, or the section at
  // the end of the file. Characters below U+0020 in the value become blanks, so a value
  // can never add lines, keys or sections.
  void setValue(const QString& section, const QString& key, const QString& value);

  // How a saved file reaches the disk: flushed before it takes the old file's place, or
  // left to the system's cache as the Windows profile functions do (a crash of the
  // program never leaves a half-written file either way; a power cut may lose the last
  // writes). Settings that must survive are flushed.
  enum class Flush { ToDisk, Cache };

  // Writes the whole file into a new file that takes the old one's place only when every
  // byte reached it (the old file stays on any failure); the folder must exist.
  // `ownerOnly` gives the file permissions for its owner only; otherwise an existing file
  // keeps its permissions.
  bool save(const QString& path, bool ownerOnly = false, QString* error = nullptr, Flush flush = Flush::ToDisk) const;

  const QStringList& lines() const { return lines_; }

 private:
  // Index of the section's header line, or -1.
  qsizetype findSection(const QString& section) const;
  // End of the section that starts at `header`: the next header line or the end.
  qsizetype sectionEnd(qsizetype header) const;
  QStringList lines_;
};

}  // namespace tarvik::online
