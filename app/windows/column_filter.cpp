#include "column_filter.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data_module.h"
#include "tool_grid_model.h"

namespace tarvik::app {
namespace {

enum Entry { kAll = -1, kBlanks = -2, kNonBlanks = -3, kEmpty = -4 };
constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

ColumnFilterList::ColumnFilterList(const ToolTableModel& model, ToolGridFilter& filter, int column,
                                   const GridStrings& texts, QWidget* parent)
    : QFrame(parent, Qt::Popup), filter_(filter), column_(column) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  list_ = new QListWidget(this);
  list_->setUniformItemSizes(true);  // a library column can hold thousands of values
  layout->addWidget(list_);

  const std::optional<ColumnFilter>& current = filter.columnFilter(column);
  const auto add = [this](const QString& text, int entry, bool checked) {
    auto* item = new QListWidgetItem(text, list_);
    item->setData(kEntryRole, entry);
    if (checked) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
      list_->setCurrentItem(item);
    }
  };
  const std::vector<QString> values = columnFilterValues(model, column);
  if (values.empty()) {
    auto* item = new QListWidgetItem(texts.filterEmpty, list_);
    item->setData(kEntryRole, kEmpty);
    item->setFlags(Qt::ItemIsEnabled);
  } else {
    add(texts.filterAll, kAll, !current);
    add(texts.filterBlanks, kBlanks, current && current->kind == ColumnFilter::Kind::Blanks);
    add(texts.filterNonBlanks, kNonBlanks, current && current->kind == ColumnFilter::Kind::NonBlanks);
    for (const QString& v : values) {
      auto* item = new QListWidgetItem(v, list_);
      item->setData(kEntryRole, 0);
      if (current && current->kind == ColumnFilter::Kind::Value && current->value == v) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        list_->setCurrentItem(item);
      }
    }
  }
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
  const int rows = std::min(list_->count(), 20);
  resize(std::max(160, list_->sizeHintForColumn(0) + 40), std::max(1, rows) * std::max(18, list_->sizeHintForRow(0)) + 8);
}

void ColumnFilterList::choose(int row) {
  const QListWidgetItem* item = list_->item(row);
  if (!item) return;
  switch (item->data(kEntryRole).toInt()) {
    case kEmpty: return;
    case kAll: filter_.setColumnFilter(column_, std::nullopt); break;
    case kBlanks: filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::Blanks, {}}); break;
    case kNonBlanks: filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::NonBlanks, {}}); break;
    default: filter_.setColumnFilter(column_, ColumnFilter{ColumnFilter::Kind::Value, item->text()}); break;
  }
  close();
}

}  // namespace tarvik::app
