// Adapters of the ribbon kinds: bar buttons (large, small, sub-items) with their screen
// tips, bar edit items and image combos, ribbon tabs with their groups, the backstage
// sheet.
#include "translate_kinds.h"
#include "ui_kinds.h"

namespace tarvik::app::adapters {
namespace {

// The element "ScrTip_" + name: CAPTION = header, DESCRIBE = description, FOOTER = footer.
void TranslateScreenTip(ui::ScreenTip& tip, TextElementSink& sink) {
  if (tip.objectName().isEmpty()) return;
  sink.element("ScrTip_" + tip.objectName(),
               {{AttrCaption, tip.header(), [&tip](const QString& t) { tip.setHeader(t); }},
                {AttrDescribe, tip.description(),
                 [&tip](const QString& t) { tip.setDescription(t); }},
                {AttrFooter, tip.footer(), [&tip](const QString& t) { tip.setFooter(t); }}});
}

}  // namespace

std::optional<Descend> BarButton(QObject& component, TextElementSink& sink) {
  auto* button = qobject_cast<ui::BarButton*>(&component);
  if (!button) return std::nullopt;
  sink.element(button->objectName(),
               {{AttrCaption, button->text(), [button](const QString& t) { button->setText(t); }},
                HintOf(*button),
                {AttrDescribe, button->description(),
                 [button](const QString& t) { button->setDescription(t); }}});
  if (auto* tip = button->screenTip()) TranslateScreenTip(*tip, sink);
  return Descend::No;
}

std::optional<Descend> BarEditItem(QObject& component, TextElementSink& sink) {
  auto* item = qobject_cast<ui::BarEditItem*>(&component);
  if (!item) return std::nullopt;
  sink.element(item->objectName(),
               {{AttrCaption, item->caption(), [item](const QString& t) { item->setCaption(t); }},
                HintOf(*item)});
  // The editor belongs to the item; its texts are set by code.
  return Descend::No;
}

std::optional<Descend> RibbonTab(QObject& component, TextElementSink& sink) {
  auto* tab = qobject_cast<ui::RibbonTab*>(&component);
  if (!tab) return std::nullopt;
  const QString name = tab->objectName();
  sink.element(name, {{AttrCaption, tab->caption(), [tab](const QString& t) { tab->setCaption(t); }}});
  int number = 0;
  for (ui::RibbonGroup* group : tab->groups()) {
    sink.element(name + "Group" + QString::number(++number),
                 {{AttrDescribe, group->caption(),
                   [group](const QString& t) { group->setCaption(t); }}});
  }
  // The buttons in its groups are components of their own.
  return Descend::Yes;
}

std::optional<Descend> BackstageTabSheet(QObject& component, TextElementSink& sink) {
  auto* sheet = qobject_cast<ui::BackstageTabSheet*>(&component);
  if (!sheet) return std::nullopt;
  sink.element(sheet->objectName(),
               {{AttrCaption, sheet->caption(), [sheet](const QString& t) { sheet->setCaption(t); }}});
  return Descend::Yes;
}

}  // namespace tarvik::app::adapters
