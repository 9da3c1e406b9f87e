// Adapters of the plain Qt widgets: labels, layout item captions, images, push buttons,
// check boxes, line edits, tool buttons, tab pages and group boxes.
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "translate_kinds.h"
#include "ui_kinds.h"

namespace tarvik::app::adapters {
namespace {

// CAPTION = the label's text.
TextAttr LabelText(QLabel& label) {
  return {AttrCaption, label.text(), [w = &label](const QString& text) { w->setText(text); }};
}

// CAPTION = the button's text.
TextAttr ButtonText(QAbstractButton& button) {
  return {AttrCaption, button.text(), [w = &button](const QString& text) { w->setText(text); }};
}

}  // namespace

std::optional<Descend> LayoutItemCaption(QObject& component, TextElementSink& sink) {
  auto* label = qobject_cast<ui::LayoutItemCaption*>(&component);
  if (!label) return std::nullopt;
  sink.element(label->objectName(), {LabelText(*label)});
  return Descend::No;
}

std::optional<Descend> Image(QObject& component, TextElementSink& sink) {
  auto* image = qobject_cast<ui::ImageBox*>(&component);
  if (!image) return std::nullopt;
  sink.element(image->objectName(), {HintOf(*image)});
  return Descend::No;
}

std::optional<Descend> Label(QObject& component, TextElementSink& sink) {
  auto* label = qobject_cast<QLabel*>(&component);
  if (!label) return std::nullopt;
  sink.element(label->objectName(), {LabelText(*label), HintOf(*label)});
  return Descend::No;
}

std::optional<Descend> PushButton(QObject& component, TextElementSink& sink) {
  auto* button = qobject_cast<QPushButton*>(&component);
  if (!button) return std::nullopt;
  // Only a command link button shows a description.
  auto* link = qobject_cast<QCommandLinkButton*>(button);
  TextAttr describe{AttrDescribe, link ? link->description() : QString(),
                    [link](const QString& text) {
                      if (link) link->setDescription(text);
                    }};
  sink.element(button->objectName(), {ButtonText(*button), HintOf(*button), describe});
  return Descend::No;
}

std::optional<Descend> CheckBox(QObject& component, TextElementSink& sink) {
  auto* box = qobject_cast<QCheckBox*>(&component);
  if (!box) return std::nullopt;
  sink.element(box->objectName(), {ButtonText(*box), HintOf(*box)});
  return Descend::No;
}

std::optional<Descend> LineEdit(QObject& component, TextElementSink& sink) {
  auto* edit = qobject_cast<QLineEdit*>(&component);
  if (!edit) return std::nullopt;
  // Only an edit with a prompt text (shown while it is empty) is in the text table.
  if (edit->placeholderText().isEmpty()) return Descend::No;
  TextAttr prompt{AttrCaption, edit->placeholderText(),
                  [edit](const QString& text) { edit->setPlaceholderText(text); }};
  sink.element(edit->objectName(), {prompt, HintOf(*edit)});
  return Descend::No;
}

std::optional<Descend> ToolButton(QObject& component, TextElementSink& sink) {
  auto* button = qobject_cast<QToolButton*>(&component);
  if (!button) return std::nullopt;
  sink.element(button->objectName(), {HintOf(*button)});
  return Descend::No;
}

std::optional<Descend> TabPage(QObject& component, TextElementSink& sink) {
  auto* page = qobject_cast<QWidget*>(&component);
  if (!page) return std::nullopt;
  // A page of a QTabWidget sits in the tab widget's stacked widget; its caption is the
  // tab's text.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs || tabs->indexOf(page) < 0) return std::nullopt;
  const int index = tabs->indexOf(page);
  TextAttr caption{AttrCaption, tabs->tabText(index),
                   [tabs, index](const QString& text) { tabs->setTabText(index, text); }};
  sink.element(page->objectName(), {caption});
  return Descend::Yes;
}

std::optional<Descend> GroupBox(QObject& component, TextElementSink& sink) {
  auto* box = qobject_cast<QGroupBox*>(&component);
  if (!box) return std::nullopt;
  TextAttr title{AttrCaption, box->title(), [box](const QString& text) { box->setTitle(text); }};
  sink.element(box->objectName(), {title, HintOf(*box)});
  return Descend::Yes;
}

}  // namespace tarvik::app::adapters
