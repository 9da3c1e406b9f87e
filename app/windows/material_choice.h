#pragma once
// The material of the part file: the material list window TMaterialForm (the service's
// materials grouped by material group, with a find box), ChooseMaterial, which records
// the chosen material for the current part file in CAMTABLE and shows it in the status
// bar, and WMCheckMaterial, which asks for a material when a newly loaded part file has
// none recorded.
//
// The material list itself comes from the online client (LoadOnlineMaterials): the
// program hands it over as a function, since this folder does not depend on the client.
#include <QAbstractTableModel>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace tarvik::app {

struct AppGlobals;
class MessageBoxes;
class MaterialTable;
class TMCDataModule;
struct MaterialLists;
class ColumnCustomizationButton;

// The rows of the material table under one group row per material group (groups in
// ascending order, materials in MatId order). The columns are the table's fields; the
// header names each column (ui::ColumnNameRole, see columnName) and takes translated
// captions and hints.
class MaterialGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit MaterialGridModel(MaterialLists& lists, QObject* parent = nullptr);
  // Builds the rows again from the table.
  void rebuild();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

  // The column's name for the text table and the layout file: "MatView" and the ASCII
  // letters and digits of its field ("Kc 1.1 [N/mm²]" is "MatViewKc11Nmm").
  QString columnName(int section) const;

  bool isGroupRow(int row) const;
  // The group rows' font (GroupStyle) and the height of a group row that holds it.
  static QFont groupFont();
  static int groupRowHeight();
  // The material table's row shown at this grid row; -1 for a group row.
  int tableRow(int row) const;
  // The grid row that shows this table row; -1 when none.
  int gridRow(int tableRow) const;
  // The group rows' text (MatGroupDisplayText): the name stored in MaterialGroups under
  // the group id's key, else the id's plain text.
  QString groupText(int row) const;
  // The group row of a row (itself for a group row); -1 when none.
  int groupRowOf(int row) const;
  // Whether a group row shows its materials (all do at first); a rebuild keeps the state
  // of the groups that are still there.
  bool isExpanded(int groupRow) const;
  void setExpanded(int groupRow, bool expanded);

 private:
  struct Entry {
    int tableRow = -1;  // -1: a group row
    std::optional<double> groupId;
    int groupRow = -1;  // the row of its group
  };
  MaterialLists& lists_;
  std::vector<Entry> entries_;
  std::vector<std::optional<double>> collapsed_;  // the groups the user closed
  std::vector<QString> captions_;
  std::vector<QString> hints_;
};

class TMaterialForm : public QDialog {
  Q_OBJECT
 public:
  // FormCreate: components, translation of the window and of the grid view, the find
  // box's prompt.
  TMaterialForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                QWidget* owner = nullptr);
  ~TMaterialForm() override;

  // Path: a folder with a trailing "/"; true when the table holds more than one
  // material. Loads "TG_Material.MDB" when the table holds fewer than 10 rows.
  bool BuildData(const QString& Path, int CurrMatId);
  // The MatId of the table's current row; Describe: up to two "caption=text" entries of
  // the shown, non-empty columns before the last two positions, joined by " | ".
  int GetMaterialId(QString& Describe) const;
  // Places the window as the choice shows it: the left and right edges of the tool table
  // window, the screen's whole height.
  void placeOver(const QWidget& toolTableWindow);
  // FormShow: the row of LastMatId gets the focus.
  void FormShow();
  void OkBtnClick();
  // A column was moved or resized: the layout goes into "MaterialGrid.cfg".
  void MatViewColumnSizeChanged();
  // Applies the find box's text now (the box applies it 1500 ms after the last key), in
  // the extended search syntax (find_syntax.h). Groups that hold a match open.
  void applyFind();
  // Opens or closes the materials of a group row (a click on it, or the keys Right / "+"
  // and Left / "-").
  void toggleGroup(int row);
  void setGroupExpanded(int row, bool expanded);

  QTableView& MatView() const { return *matView_; }
  MaterialGridModel& model() const { return *model_; }
  QLineEdit& findBox() const { return *findBox_; }
  QPushButton& OkBtn() const { return *okBtn_; }
  QPushButton& CancelBtn() const { return *cancelBtn_; }
  QPushButton& findButton() const { return *findBtn_; }
  QPushButton& clearButton() const { return *clearBtn_; }
  ColumnCustomizationButton& customizationButton() const { return *customize_; }
  int MatGrpIdx() const { return matGrpIdx_; }
  const QString& IniFName() const { return iniFName_; }
  // The visual position of the column of that field; -1 when none.
  int columnPosition(const QString& field) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Rows shown: a material when it matches the find text and its group is open; a group
  // while one of its materials matches.
  void updateRows();
  void HideOrGroupColumn(const QString& FieldName, bool Group);
  int columnOf(const QString& field) const;
  void currentChanged(const QModelIndex& current);

  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  MessageBoxes& boxes_;
  MaterialGridModel* model_ = nullptr;
  QTableView* matView_ = nullptr;
  QLineEdit* findBox_ = nullptr;
  QTimer* findTimer_ = nullptr;
  QPushButton* okBtn_ = nullptr;
  QPushButton* cancelBtn_ = nullptr;
  QPushButton* findBtn_ = nullptr;
  QPushButton* clearBtn_ = nullptr;
  ColumnCustomizationButton* customize_ = nullptr;
  std::vector<char> matches_;  // per grid row: passes the find text
  QString iniFName_;
  int matGrpIdx_ = -1;
  int lastMatId_ = 0;
  bool updating_ = false;
};

// ChooseMaterial and WMCheckMaterial of the tool table window.
class MaterialChoice {
 public:
  // Shows the window modally; the dialog's result code.
  using ModalRunner = std::function<int(TMaterialForm&)>;
  // owner: the tool table window (owner of the window and the boxes, its bounds place it).
  MaterialChoice(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
                 QWidget* owner = nullptr);

  // LoadOnlineMaterials of the online client (nothing when not set).
  void setOnlineLoader(std::function<void()> loader) { loader_ = std::move(loader); }
  // exec() by default; tests choose a row and accept.
  void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }
  // Whether the program is closing (the main window's close was asked, e.g. by the
  // add-in's code 334 while a box of the choice was open): the choice then does nothing
  // more, as when its owner is gone.
  void setCloseAsked(std::function<bool()> closeAsked) { closeAsked_ = std::move(closeAsked); }

  // The chosen material id, or -1 when nothing was chosen.
  int ChooseMaterial();
  // MSG_CHECK_MATERIAL: shows the part file's material, or asks for one. A check asked
  // for while the choice's box or window is open (a part loaded meanwhile, from the
  // modal loop) waits until it is closed and then runs once for the part loaded then:
  // boxes never pile up inside each other's loops when nobody answers them.
  void WMCheckMaterial();

 private:
  int chooseMaterial();
  void checkMaterial();
  QString text(const QString& key, const QString& defaultText) const;
  // The owner is gone or a close was asked: nothing more is to be done.
  bool closing() const { return (hadOwner_ && !owner_) || (closeAsked_ && closeAsked_()); }

  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  MessageBoxes& boxes_;
  QPointer<QWidget> owner_;
  bool hadOwner_ = false;
  std::function<void()> loader_;
  ModalRunner runner_;
  std::function<bool()> closeAsked_;
  bool busy_ = false;          // a box or the window of the choice is open
  bool checkPending_ = false;  // a check was asked for meanwhile
};

}  // namespace tarvik::app
