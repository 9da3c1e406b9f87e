// Adapters of the ribbon kinds: bar buttons (large, small, sub-items) with their screen
// tips, bar edit items and image combos, ribbon tabs with their groups, the backstage
// sheet.
#include "core/texts/translate_kinds.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app::adapters {
namespace {

using ui::ScreenTip;

// The element "ScrTip_" + name: CAPTION = header, DESCRIBE = description, FOOTER = footer.
void TranslateScreenTip(ScreenTip& tip, TextElementSink& sink) {
  if (tip.objectName().isEmpty()) return;
  sink.element("ScrTip_" + tip.objectName(),
               {Attr(AttrCaption, tip, &ScreenTip::header, &ScreenTip::setHeader),
                Attr(AttrDescribe, tip, &ScreenTip::description, &ScreenTip::setDescription),
                Attr(AttrFooter, tip, &ScreenTip::footer, &ScreenTip::setFooter)});
}

}  // namespace

std::optional<Descend> BarButton(QObject& component, TextElementSink& sink) {
  using ui::BarButton;
  auto handled = OneElement<BarButton>(component, sink, Descend::No, [](BarButton& button) {
    return Texts{Attr(AttrCaption, button, &BarButton::text, &BarButton::setText), HintOf(button),
                 Attr(AttrDescribe, button, &BarButton::description, &BarButton::setDescription)};
  });
  if (handled) {
    if (auto* tip = static_cast<BarButton&>(component).screenTip()) TranslateScreenTip(*tip, sink);
  }
  return handled;
}

std::optional<Descend> BarEditItem(QObject& component, TextElementSink& sink) {
  using ui::BarEditItem;
  // The editor belongs to the item; its texts are set by code.
  return OneElement<BarEditItem>(component, sink, Descend::No, [](BarEditItem& item) {
    return Texts{Attr(AttrCaption, item, &BarEditItem::caption, &BarEditItem::setCaption),
                 HintOf(item)};
  });
}

std::optional<Descend> RibbonTab(QObject& component, TextElementSink& sink) {
  using ui::RibbonTab;
  // The buttons in its groups are components of their own: the walk goes on into it.
  auto handled = OneElement<RibbonTab>(component, sink, Descend::Yes, [](RibbonTab& tab) {
    return Texts{Attr(AttrCaption, tab, &RibbonTab::caption, &RibbonTab::setCaption)};
  });
  if (handled) {
    const auto& tab = static_cast<RibbonTab&>(component);
    int number = 0;
    for (ui::RibbonGroup* group : tab.groups()) {
      sink.element(
          tab.objectName() + "Group" + QString::number(++number),
          {Attr(AttrDescribe, *group, &ui::RibbonGroup::caption, &ui::RibbonGroup::setCaption)});
    }
  }
  return handled;
}

std::optional<Descend> BackstageTabSheet(QObject& component, TextElementSink& sink) {
  using ui::BackstageTabSheet;
  return OneElement<BackstageTabSheet>(component, sink, Descend::Yes, [](BackstageTabSheet& sheet) {
    return Texts{
        Attr(AttrCaption, sheet, &BackstageTabSheet::caption, &BackstageTabSheet::setCaption)};
  });
}

}  // namespace tarvik::app::adapters
