/*
 * Lets rows be copied between the tool table form's two grids by drag and drop. The constructor
 * turns dragging on for both views and filters their viewports. For each drag event, eventFilter
 * works out which grid the viewport belongs to and which grid the drag came from, and asks
 * AddInCommands::AcceptsDrag whether that pair may drop. On a Drop, the form's commands do the
 * work through DropOnGrid.
 */
#include "grid_drag_drop.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTableView>
#include <exception>

#include "tool_table_form.h"

namespace tarvik::app {

// The form is the QObject parent, so form_ stays valid for this object's whole life.
GridDragDrop::GridDragDrop(TMcSqlForm& form) : QObject(&form), form_(form) {
  for (QTableView* view : {&form_.PrgTools(), &form_.DbTools()}) {
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setDropIndicatorShown(false);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
  }
}

GridSide GridDragDrop::sideOf(const QObject* source) const {
  if (!source) return GridSide::None;
  // The filter sees the viewport, while a drag's source is the view that started it, so both map
  // to the same side.
  if (source == &form_.PrgTools() || source == form_.PrgTools().viewport()) return GridSide::Part;
  if (source == &form_.DbTools() || source == form_.DbTools().viewport()) return GridSide::Library;
  return GridSide::None;
}

bool GridDragDrop::PrgToolsDragOver(const QObject* source) const {
  return AddInCommands::AcceptsDrag(sideOf(source), GridSide::Part);
}

bool GridDragDrop::DbToolsDragOver(const QObject* source) const {
  return AddInCommands::AcceptsDrag(sideOf(source), GridSide::Library);
}

void GridDragDrop::PrgToolsDragDrop() { form_.commands().DropOnGrid(GridSide::Part); }

void GridDragDrop::DbToolsDragDrop() { form_.commands().DropOnGrid(GridSide::Library); }

bool GridDragDrop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(watched, event);
  const GridSide target = sideOf(watched);
  if (target == GridSide::None) return QObject::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  const bool accepted = target == GridSide::Part ? PrgToolsDragOver(drop->source()) : DbToolsDragOver(drop->source());
  if (!accepted) {
    // Ignored and consumed, so the view's own drag handling never sees a drag it must not take.
    drop->ignore();
    return true;
  }
  // Forcing CopyAction keeps the source view from removing the dragged rows when the drag ends.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    try {
      if (target == GridSide::Part)
        PrgToolsDragDrop();
      else
        DbToolsDragDrop();
    } catch (const std::exception& e) {
      // Logged rather than rethrown, so no exception leaves Qt's event dispatch.
      qWarning("TarvikApp: the drop cannot be handed to the add-in: %s", e.what());
    }
  }
  // Consumed even when accepted, so the view never inserts the rows itself; the commands alone
  // change the grids.
  return true;
}

}  // namespace tarvik::app
