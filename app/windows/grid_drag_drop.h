#pragma once
// Drag and drop of rows between the tool table window's two grids. The views start their
// drags themselves (whole rows); this filter on their viewports accepts a drag only from
// the other grid (PrgToolsDragOver, DbToolsDragOver) and hands a drop to the commands
// (PrgToolsDragDrop: library rows into the part; DbToolsDragDrop: part rows into the
// library).
#include <QObject>

#include "addin_commands.h"

class QTableView;

namespace tarvik::app {

class GridDragDrop : public QObject {
  Q_OBJECT
 public:
  // Enables dragging and dropping on both views; lives as a child of `form`.
  explicit GridDragDrop(TMcSqlForm& form);

  // The grid a drag came from (None: from elsewhere).
  GridSide sideOf(const QObject* source) const;
  bool PrgToolsDragOver(const QObject* source) const;
  bool DbToolsDragOver(const QObject* source) const;
  void PrgToolsDragDrop();
  void DbToolsDragDrop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMcSqlForm& form_;
};

}  // namespace tarvik::app
