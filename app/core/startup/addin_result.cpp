#include "core/startup/addin_result.h"

#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::app {

AddInResultAction addInResultAction(protocol::WParam wParam, bool visibleProperty) {
  using Kind = AddInResultAction::Kind;
  AddInResultAction a;
  a.bringToFront = visibleProperty && wParam < 300;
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
    default: a.kind = Kind::None; break;
  }
  return a;
}

bool endsPartSession(AddInResultAction::Kind kind, const QString& currentCamFile,
                     const std::optional<QString>& publishedCamFile) {
  using Kind = AddInResultAction::Kind;
  if (kind == Kind::Hide || kind == Kind::Close) return true;
  if (kind != Kind::PartChanged || !publishedCamFile) return false;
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
