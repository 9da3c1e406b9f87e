#pragma once
// The quick column customization of a grid: a small button in the grid's top-left corner
// (and the header's context menu) opens a list of the columns the user may customize,
// in their order on screen, each with a check box. Unchecking hides a column, checking
// shows it, dragging an entry moves the column. Columns the list does not offer (never
// shown, or kept out by the grid) are left alone.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <functional>
#include <vector>

class QHeaderView;
class QListWidget;
class QTableView;

namespace tarvik::app {

// One entry of the list.
struct CustomColumn {
  int logical = -1;  // the column's logical index in the view
  QString caption;
  bool shown = true;
  friend bool operator==(const CustomColumn&, const CustomColumn&) = default;
};

// The columns `listed` accepts, in their visual order.
std::vector<CustomColumn> customizationColumns(const QHeaderView& header, const std::function<bool(int)>& listed);
// Gives the listed columns the order and visibility of `columns`: they take the visual
// positions the listed columns hold now, in the given order; other columns keep theirs.
void applyCustomization(QHeaderView& header, const std::vector<CustomColumn>& columns);

// The list itself (a popup); `changed` runs after each change the user makes.
class ColumnCustomizationList : public QFrame {
  Q_OBJECT
 public:
  ColumnCustomizationList(QTableView& view, std::function<bool(int)> listed, std::function<void()> changed,
                          QWidget* parent = nullptr);
  QListWidget& list() const { return *list_; }
  // Reads the list back into the view (after a check or a drag) and reports the change.
  void apply();

 private:
  QTableView& view_;
  std::function<bool(int)> listed_;
  std::function<void()> changed_;
  QListWidget* list_ = nullptr;
  bool filling_ = false;
};

// The button in the grid's corner; its hint is the grid's text for it.
class ColumnCustomizationButton : public QToolButton {
  Q_OBJECT
 public:
  ColumnCustomizationButton(QTableView& view, std::function<bool(int)> listed, std::function<void()> changed);
  // Opens the list at a point of the screen (the button's corner when null).
  ColumnCustomizationList* openList(const QPoint* at = nullptr);
  ColumnCustomizationList* openedList() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QTableView& view_;
  std::function<bool(int)> listed_;
  std::function<void()> changed_;
  QPointer<ColumnCustomizationList> list_;
};

}  // namespace tarvik::app
