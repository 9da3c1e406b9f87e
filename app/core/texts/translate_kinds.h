#pragma once
// The adapters, one per widget kind. Each handles the component when it is of its kind
// (returning whether the walk descends into its children) and gives nullopt otherwise.
// TranslateComponent tries them in the order of the table in app/core/texts/README.md.
#include <QWidget>

#include "core/texts/translate_adapter.h"

namespace tarvik::app::adapters {

using Texts = std::vector<TextAttr>;

// An attribute read with the getter and applied with the setter of the widget.
template <typename W, typename Get, typename Set>
TextAttr Attr(const char* attribute, W& widget, Get get, Set set) {
  return {attribute, (widget.*get)(), [&widget, set](const QString& text) { (widget.*set)(text); }};
}

// HINT = the widget's tooltip.
inline TextAttr HintOf(QWidget& widget) {
  return Attr(AttrHint, widget, &QWidget::toolTip, &QWidget::setToolTip);
}

// A component of kind T as one element of its own name, with the texts that texts(T&)
// gives.
template <typename T, typename TextsOf>
std::optional<Descend> OneElement(QObject& component, TextElementSink& sink, Descend descend,
                                  TextsOf texts) {
  auto* widget = qobject_cast<T*>(&component);
  if (!widget) return std::nullopt;
  sink.element(widget->objectName(), texts(*widget));
  return descend;
}

using Adapter = std::optional<Descend> (*)(QObject&, TextElementSink&);

// Plain widgets (translate_widgets.cpp).
std::optional<Descend> LayoutItemCaption(QObject&, TextElementSink&);
std::optional<Descend> Image(QObject&, TextElementSink&);
std::optional<Descend> Label(QObject&, TextElementSink&);
std::optional<Descend> PushButton(QObject&, TextElementSink&);
std::optional<Descend> CheckBox(QObject&, TextElementSink&);
std::optional<Descend> LineEdit(QObject&, TextElementSink&);
std::optional<Descend> ToolButton(QObject&, TextElementSink&);
std::optional<Descend> TabPage(QObject&, TextElementSink&);
std::optional<Descend> GroupBox(QObject&, TextElementSink&);

// Ribbon and bar kinds (translate_ribbon.cpp).
std::optional<Descend> BarButton(QObject&, TextElementSink&);
std::optional<Descend> BarEditItem(QObject&, TextElementSink&);
std::optional<Descend> RibbonTab(QObject&, TextElementSink&);
std::optional<Descend> BackstageTabSheet(QObject&, TextElementSink&);

// Editors with items (translate_items.cpp).
std::optional<Descend> CheckComboBox(QObject&, TextElementSink&);
std::optional<Descend> RadioGroup(QObject&, TextElementSink&);
std::optional<Descend> CheckListBox(QObject&, TextElementSink&);
std::optional<Descend> ComboBox(QObject&, TextElementSink&);
std::optional<Descend> CheckGroup(QObject&, TextElementSink&);

}  // namespace tarvik::app::adapters
