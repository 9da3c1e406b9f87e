#pragma once
// The tool table window as the site of the commands to the add-in: its active grid, its
// tables, the rows selected in its views, its library and the add-in's window handles.
#include <vector>

#include "addin_commands.h"

namespace tarvik::app {

class FormCommandSite : public CommandSite {
 public:
  explicit FormCommandSite(TMcSqlForm& form) : form_(form) {}
  GridSide activeGrid() const override;
  ToolTable& table(GridSide side) override;
  std::vector<int> selectedRows(GridSide side) const override;
  QString libraryFile() const override;
  QString partSession() const override;
  QString partUnavailable() const override;
  platform::Hwnd mcClient() const override;
  void setMcClient(platform::Hwnd h) override;
  platform::Hwnd mcHost() const override;
  void setMcHost(platform::Hwnd h) override;
  QWidget* ownerWindow() const override;
  void bringToFront() override;

 private:
  TMcSqlForm& form_;
};

}  // namespace tarvik::app
