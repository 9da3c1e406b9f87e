/*
 * Turns the add-in's answers into decisions the main window carries out. addInResultAction maps a
 * result code to an action kind and a bring-to-front flag. commandFailureText picks the user's
 * message for a failed command. endsPartSession decides, from the code and the part file that
 * publishedCamFile reads from the shared key, whether the held part session is over. None of these
 * touch a window.
 */
#include "core/startup/addin_result.h"

#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::app {

AddInResultAction addInResultAction(protocol::WParam wParam, bool visibleProperty) {
  using Kind = AddInResultAction::Kind;
  AddInResultAction a;
  // Compared unsigned, so a negative code sign-extends to a huge number: 30 with a visible window
  // comes to the front, -4 and 333 do not.
  a.bringToFront = visibleProperty && wParam < 300;
  // Both part-changed codes share one kind, as do both library-changed codes and the three plain
  // command failures.
  switch (protocol::fromWParam(wParam)) {
    case protocol::RESULT_PART_CHANGED_NO_GROUPS:
    case protocol::RESULT_PART_CHANGED: a.kind = Kind::PartChanged; break;
    case protocol::RESULT_LIBRARY_CHANGED:
    case protocol::RESULT_LIBRARY_TOOL_CHANGED: a.kind = Kind::LibraryChanged; break;
    case protocol::RESULT_LIBRARY_EXPORTED: a.kind = Kind::LibraryExported; break;
    case protocol::RESULT_HIDE_APPLICATION: a.kind = Kind::Hide; break;
    case protocol::RESULT_CLOSE_APPLICATION: a.kind = Kind::Close; break;
    case protocol::FAIL_LIBRARY_UPDATE: a.kind = Kind::LibraryUpdateFailed; break;
    case protocol::FAIL_PART_CHANGED: a.kind = Kind::PartSwitched; break;
    case protocol::FAIL_NOT_OPENED:
    case protocol::FAIL_NOT_FOUND:
    case protocol::FAIL_HOST_REFUSED: a.kind = Kind::CommandFailed; break;
    default: a.kind = Kind::None; break;
  }
  return a;
}

std::optional<FailureText> commandFailureText(std::int32_t command, std::int32_t code) {
  const FailureText libraryNotUpdated{QStringLiteral("LibraryUpdateFailed"),
                                      QStringLiteral("Die Bibliothek konnte nicht aktualisiert werden !")};
  const FailureText libraryNotRead{QStringLiteral("LibraryReadFailed"),
                                   QStringLiteral("Die Bibliothek konnte nicht gelesen werden !")};
  const FailureText notHandedOver{QStringLiteral("HandOverFailed"),
                                  QStringLiteral("Das Werkzeug konnte nicht übernommen werden !")};
  const FailureText notRemoved{QStringLiteral("RemoveFailed"),
                               QStringLiteral("Das Werkzeug konnte nicht gelöscht werden !")};
  // FAIL_PART_CHANGED is not in this set, so a command refused for a part no longer open gets no
  // text here.
  const bool failure = code == protocol::FAIL_NOT_OPENED || code == protocol::FAIL_NOT_FOUND ||
                       code == protocol::FAIL_HOST_REFUSED || code == protocol::FAIL_LIBRARY_UPDATE;
  if (!failure) return std::nullopt;
  switch (command) {
    case protocol::CMD_ADD_TO_PART:
      return code == protocol::FAIL_LIBRARY_UPDATE ? libraryNotUpdated : notHandedOver;
    case protocol::CMD_REMOVE:
      // A removal whose item was not found is not reported.
      if (code == protocol::FAIL_NOT_FOUND) return std::nullopt;
      return code == protocol::FAIL_LIBRARY_UPDATE ? libraryNotUpdated : notRemoved;
    case protocol::CMD_IMPORT_TO_PART:
      // std::optional gives both branches one type; an import answered with FAIL_LIBRARY_UPDATE
      // says nothing, every other failure says the library could not be read.
      return code == protocol::FAIL_LIBRARY_UPDATE ? std::nullopt : std::optional(libraryNotRead);
    case protocol::CMD_EXPORT_TO_LIBRARY:
      return code == protocol::FAIL_LIBRARY_UPDATE ? libraryNotUpdated : libraryNotRead;
    default: return std::nullopt;
  }
}

bool endsPartSession(AddInResultAction::Kind kind, const QString& currentCamFile,
                     const std::optional<QString>& publishedCamFile) {
  using Kind = AddInResultAction::Kind;
  if (kind == Kind::Hide || kind == Kind::Close) return true;
  if (kind != Kind::PartChanged || !publishedCamFile) return false;
  // Only the published name is lower-cased here, so "Part.CAM" against "part.cam" keeps the
  // session; a PartChanged without a published name never ends it.
  return publishedCamFile->toLower() != currentCamFile;
}

std::optional<QString> publishedCamFile() {
  const std::optional<platform::RegKey> key = protocol::openSharedKeyReadOnly();
  if (!key) return std::nullopt;
  const std::optional<std::string> name = protocol::readText(*key, protocol::value::CamFileName);
  if (!name) return std::nullopt;
  return QString::fromStdString(*name);
}

}  // namespace tarvik::app
