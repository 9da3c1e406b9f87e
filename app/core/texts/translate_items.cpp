// Adapters of the editors with items: check combo box, radio group, check list box,
// combo box, check group. Each item is an element of its own, named the component's
// name followed by the item's number (from 1). A negative Tag keeps a component out of
// the text table (not so a radio group); more than MaxItems items keep the items out
// (not so a check combo box).
#include <QComboBox>
#include <QListWidget>

#include "core/texts/translate_kinds.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app::adapters {
namespace {

constexpr int MaxItems = 20;

template <typename Get, typename Set>
void ItemElements(TextElementSink& sink, const QString& name, int count, Get get, Set set) {
  for (int i = 0; i < count; ++i) {
    sink.element(name + QString::number(i + 1),
                 {{AttrDescribe, get(i), [&set, i](const QString& t) { set(i, t); }}});
  }
}

bool TagAllows(const QObject& component) { return ui::tag(component) >= 0; }

// DESCRIBE = the group's title; then its items.
void ButtonGroupElements(ui::ButtonItemGroup& group, TextElementSink& sink) {
  const QString name = group.objectName();
  sink.element(name,
               {{AttrDescribe, group.title(), [&group](const QString& t) { group.setTitle(t); }}});
  if (group.itemCount() > MaxItems) return;
  ItemElements(
      sink, name, group.itemCount(), [&group](int i) { return group.itemCaption(i); },
      [&group](int i, const QString& t) { group.setItemCaption(i, t); });
}

}  // namespace

std::optional<Descend> CheckComboBox(QObject& component, TextElementSink& sink) {
  auto* combo = qobject_cast<ui::CheckComboBox*>(&component);
  if (!combo) return std::nullopt;
  if (!TagAllows(*combo)) return Descend::No;
  const QString name = combo->objectName();
  for (int i = 0; i < combo->count(); ++i) {
    sink.element(name + QString::number(i + 1),
                 {{AttrDescribe, combo->itemText(i),
                   [combo, i](const QString& t) { combo->setItemText(i, t); }},
                  {AttrCaption, combo->itemShortDescription(i),
                   [combo, i](const QString& t) { combo->setItemShortDescription(i, t); }}});
  }
  return Descend::No;
}

std::optional<Descend> RadioGroup(QObject& component, TextElementSink& sink) {
  auto* group = qobject_cast<ui::RadioGroup*>(&component);
  if (!group) return std::nullopt;
  ButtonGroupElements(*group, sink);
  return Descend::No;
}

std::optional<Descend> CheckGroup(QObject& component, TextElementSink& sink) {
  auto* group = qobject_cast<ui::CheckGroup*>(&component);
  if (!group) return std::nullopt;
  if (TagAllows(*group)) ButtonGroupElements(*group, sink);
  return Descend::No;
}

std::optional<Descend> CheckListBox(QObject& component, TextElementSink& sink) {
  auto* list = qobject_cast<ui::CheckListBox*>(&component);
  if (!list) return std::nullopt;
  if (!TagAllows(*list)) return Descend::No;
  sink.element(list->objectName(), {});
  if (list->count() > MaxItems) return Descend::No;
  ItemElements(
      sink, list->objectName(), list->count(), [list](int i) { return list->item(i)->text(); },
      [list](int i, const QString& t) { list->item(i)->setText(t); });
  return Descend::No;
}

std::optional<Descend> ComboBox(QObject& component, TextElementSink& sink) {
  auto* combo = qobject_cast<QComboBox*>(&component);
  if (!combo) return std::nullopt;
  if (!TagAllows(*combo)) return Descend::No;
  sink.element(combo->objectName(), {});
  if (combo->count() > MaxItems) return Descend::No;
  ItemElements(
      sink, combo->objectName(), combo->count(), [combo](int i) { return combo->itemText(i); },
      [combo](int i, const QString& t) { combo->setItemText(i, t); });
  return Descend::No;
}

}  // namespace tarvik::app::adapters
