#pragma once
// The application-wide globals of TarvikApp: folders, interface language, the part file
// and its material, the user name, the status-bar panels and the instances. One object
// holds them all; code that can be handed the object takes it as a parameter, and
// appGlobals() gives the process's one instance to the rest.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvik::app {

class TMCDataModule;
class TPelPrgText;

// What a status-bar panel shows: its text and image. Anyone may set it at any time; the
// main window, once it exists, listens and draws it. Safe while no window exists.
class StatusPanelState {
 public:
  using Listener = std::function<void(const StatusPanelState&)>;

  const QString& text() const { return text_; }
  // The panel's hint: the whole message when the text is its short form, else empty.
  const QString& hint() const { return hint_; }
  int imageIndex() const { return imageIndex_; }
  void setText(const QString& text, const QString& hint = {});
  void setImageIndex(int index);
  // One listener (the window that draws the panel); an empty function removes it.
  void setListener(Listener listener);

 private:
  void notify();
  QString text_;
  QString hint_;
  int imageIndex_ = -1;
  Listener listener_;
};

struct AppGlobals {
  AppGlobals();
  ~AppGlobals();
  AppGlobals(const AppGlobals&) = delete;
  AppGlobals& operator=(const AppGlobals&) = delete;

  bool ShowOnStart = false;
  bool StartAllowed = false;

  TMCDataModule* MCDataModule = nullptr;  // owned by the main block
  QWidget* ZorMainForm = nullptr;         // owned by the main block
  // The text table: created once by the data module, lives until the process ends.
  std::unique_ptr<TPelPrgText> PrgText;

  // Folders, each with a trailing "/".
  QString AppDir;         // the executable's folder
  QString UserDataDir;    // documents + AppFolderName: the work folder
  QString CommonDataDir;  // public documents + AppFolderName: own database, texts
  QString McSharedDir;    // the host's shared data folder (or AppDir without a host)

  QString LanguageCode;   // culture code, "de-DE" at start
  QString CurrentCamFile; // the host's part file, lower-cased
  std::uint32_t CurrentMaterialId = 0;
  QString WindowsUserName;

  // The job log (SessionLog): created by the tool table window, kept for the whole run;
  // the online job clears and fills it.
  std::optional<QStringList> SessionLog;

  StatusPanelState StatusIcon;     // panel 0: its image shows the online job's state
  StatusPanelState StatusPanel;    // panel 1: messages, tool count
  StatusPanelState ToolsPanel;     // panel 2: path of the open library
  StatusPanelState MaterialPanel;  // panel 3: material of the part
};

// The process's one instance.
AppGlobals& appGlobals();

}  // namespace tarvik::app
