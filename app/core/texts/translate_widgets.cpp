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

#include "core/texts/translate_kinds.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app::adapters {
namespace {

// The label's text as CAPTION; shared by the plain label and the layout item caption adapters.
TextAttr LabelText(QLabel& label) {
  return Attr(AttrCaption, label, &QLabel::text, &QLabel::setText);
}

// The button's text as CAPTION, for push buttons and check boxes alike.
TextAttr ButtonText(QAbstractButton& button) {
  return Attr(AttrCaption, button, &QAbstractButton::text, &QAbstractButton::setText);
}

}  // namespace

// Tried before Label, so a layout item caption, though a QLabel, gives only CAPTION and no HINT.
std::optional<Descend> LayoutItemCaption(QObject& component, TextElementSink& sink) {
  return OneElement<ui::LayoutItemCaption>(component, sink, Descend::No,
                                           [](QLabel& label) { return Texts{LabelText(label)}; });
}

// Tried before Label, so an image box gets no CAPTION, only its tooltip as HINT.
std::optional<Descend> Image(QObject& component, TextElementSink& sink) {
  return OneElement<ui::ImageBox>(component, sink, Descend::No,
                                  [](QWidget& image) { return Texts{HintOf(image)}; });
}

// Any other QLabel: CAPTION and HINT, and the walk does not go into it.
std::optional<Descend> Label(QObject& component, TextElementSink& sink) {
  return OneElement<QLabel>(component, sink, Descend::No, [](QLabel& label) {
    return Texts{LabelText(label), HintOf(label)};
  });
}

// Every push button carries DESCRIBE, so all push buttons have the same attributes; for a plain
// one DESCRIBE reads empty and applying it does nothing.
std::optional<Descend> PushButton(QObject& component, TextElementSink& sink) {
  return OneElement<QPushButton>(component, sink, Descend::No, [](QPushButton& button) {
    // Only a command link button shows a description.
    auto* link = qobject_cast<QCommandLinkButton*>(&button);
    TextAttr describe{AttrDescribe, link ? link->description() : QString(),
                      [link](const QString& text) {
                        if (link) link->setDescription(text);
                      }};
    return Texts{ButtonText(button), HintOf(button), describe};
  });
}

// Check boxes that are items of a check group never reach this adapter, because CheckGroup returns
// Descend::No for its group.
std::optional<Descend> CheckBox(QObject& component, TextElementSink& sink) {
  return OneElement<QCheckBox>(component, sink, Descend::No, [](QCheckBox& box) {
    return Texts{ButtonText(box), HintOf(box)};
  });
}

// Returning Descend::No rather than nullopt for an edit without a prompt ends the adapter search,
// so it yields no element at all.
std::optional<Descend> LineEdit(QObject& component, TextElementSink& sink) {
  auto* edit = qobject_cast<QLineEdit*>(&component);
  if (!edit) return std::nullopt;
  // Only an edit with a prompt text (shown while it is empty) is in the text table.
  if (edit->placeholderText().isEmpty()) return Descend::No;
  sink.element(edit->objectName(), {Attr(AttrCaption, *edit, &QLineEdit::placeholderText,
                                         &QLineEdit::setPlaceholderText),
                                    HintOf(*edit)});
  return Descend::No;
}

// Tried after BarButton, which is also a QToolButton; other tool buttons give only HINT, and their
// text is left as it is.
std::optional<Descend> ToolButton(QObject& component, TextElementSink& sink) {
  return OneElement<QToolButton>(component, sink, Descend::No,
                                 [](QWidget& button) { return Texts{HintOf(button)}; });
}

// Next to last, so ribbon tabs and backstage sheets that are also pages are claimed first by their
// own adapters.
std::optional<Descend> TabPage(QObject& component, TextElementSink& sink) {
  auto* page = qobject_cast<QWidget*>(&component);
  if (!page) return std::nullopt;
  // A page of a QTabWidget sits in the tab widget's stacked widget; its caption is the
  // tab's text.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  // nullopt, not Descend::No, so a widget that is not a tab page still reaches GroupBox and then
  // the walk's composite test.
  if (!tabs || tabs->indexOf(page) < 0) return std::nullopt;
  const int index = tabs->indexOf(page);
  sink.element(page->objectName(),
               {{AttrCaption, tabs->tabText(index),
                 [tabs, index](const QString& text) { tabs->setTabText(index, text); }}});
  // A page's widgets are components of their own, so the walk goes on into it.
  return Descend::Yes;
}

// Last, so radio and check groups, which are QGroupBox too, are caught first; an ordinary group
// box's children are walked.
std::optional<Descend> GroupBox(QObject& component, TextElementSink& sink) {
  return OneElement<QGroupBox>(component, sink, Descend::Yes, [](QGroupBox& box) {
    return Texts{Attr(AttrCaption, box, &QGroupBox::title, &QGroupBox::setTitle), HintOf(box)};
  });
}

}  // namespace tarvik::app::adapters
