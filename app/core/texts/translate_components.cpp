// Which adapter handles a component, the walk over a window's components, and the grid
// columns.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QVariantMap>
#include <QWidget>
#include <array>

#include "core/texts/translate_kinds.h"
#include "core/texts/ui_kinds.h"

namespace tarvik::app {
namespace {

// In this order: kinds that derive from another kind of the list come before it.
constexpr std::array<adapters::Adapter, 18> Adapters{
    adapters::LayoutItemCaption,  // QLabel
    adapters::Image,              // QLabel
    adapters::Label,
    adapters::BarButton,  // QToolButton
    adapters::PushButton,
    adapters::CheckBox,
    adapters::LineEdit,
    adapters::BarEditItem,
    adapters::ToolButton,
    adapters::RibbonTab,          // may be a tab page
    adapters::BackstageTabSheet,  // may be a tab page
    adapters::CheckComboBox,      // QComboBox
    adapters::RadioGroup,         // QGroupBox
    adapters::CheckListBox,
    adapters::ComboBox,
    adapters::CheckGroup,  // QGroupBox
    adapters::TabPage,     // after every kind that may also be a page
    adapters::GroupBox,
};

// Widgets whose children are their own internals (editors, scroll bars, views).
bool IsComposite(const QObject& object) {
  if (qobject_cast<const QAbstractScrollArea*>(&object))
    return !qobject_cast<const QScrollArea*>(&object);
  return qobject_cast<const QAbstractButton*>(&object) || qobject_cast<const QComboBox*>(&object) ||
         qobject_cast<const QAbstractSpinBox*>(&object) ||
         qobject_cast<const QLineEdit*>(&object) || qobject_cast<const QTabBar*>(&object) ||
         qobject_cast<const QAbstractSlider*>(&object);
}

// Another window, or another form embedded here: its components are its own.
bool IsOtherForm(const QObject& object) {
  const auto* widget = qobject_cast<const QWidget*>(&object);
  return widget && (widget->isWindow() || ui::isForm(*widget));
}

// A component's own texts: those it had when the text table first saw it (the program's
// texts, before any translation or run-time change), kept on the component. A new element
// is seeded with them, never with what the program or another language wrote into the
// component since (a tool count, a library's path, a part's material, an English
// caption seeded into the German copy of a new language's file).
constexpr const char* OwnTextsProperty = "tarvikOwnTexts";

class OwnTextsSink final : public TextElementSink {
 public:
  OwnTextsSink(QObject& component, TextElementSink& sink) : component_(component), sink_(sink) {}

  void element(const QString& name, const std::vector<TextAttr>& attributes) override {
    QVariantMap own = component_.property(OwnTextsProperty).toMap();
    const qsizetype known = own.size();
    std::vector<TextAttr> seeded = attributes;
    for (TextAttr& attr : seeded) {
      const QString key = name + u'/' + QLatin1String(attr.attribute);
      const auto at = own.constFind(key);
      if (at == own.constEnd())
        own.insert(key, attr.current);
      else
        attr.current = at->toString();
    }
    if (own.size() != known) component_.setProperty(OwnTextsProperty, own);
    sink_.element(name, seeded);
  }

 private:
  QObject& component_;
  TextElementSink& sink_;
};

void Walk(QObject& parent, TextElementSink& sink) {
  // Copy: an adapter must not change the list we walk.
  const QObjectList children = parent.children();
  for (QObject* child : children) {
    if (IsOtherForm(*child)) continue;
    const QString name = child->objectName();
    std::optional<Descend> descend;
    // Unnamed components and Qt's own internals ("qt_...") are not translated.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
      OwnTextsSink own(*child, sink);
      descend = TranslateComponent(*child, own);
    }
    if (!descend) descend = IsComposite(*child) ? Descend::No : Descend::Yes;
    if (*descend == Descend::Yes) Walk(*child, sink);
  }
}

}  // namespace

std::optional<Descend> TranslateComponent(QObject& component, TextElementSink& sink) {
  for (adapters::Adapter adapter : Adapters) {
    if (auto handled = adapter(component, sink)) return handled;
  }
  return std::nullopt;
}

void TranslateOwnedComponents(QWidget& window, TextElementSink& sink) { Walk(window, sink); }

void TranslateGridColumns(QAbstractItemView& view, TextElementSink& columns) {
  OwnTextsSink sink(view, columns);
  QAbstractItemModel* model = view.model();
  if (!model) return;
  for (int column = 0; column < model->columnCount(); ++column) {
    const QString name = model->headerData(column, Qt::Horizontal, ui::ColumnNameRole).toString();
    if (name.isEmpty()) continue;
    auto header = [model, column](int role) {
      return model->headerData(column, Qt::Horizontal, role).toString();
    };
    auto set = [model, column](int role) {
      return [model, column, role](const QString& text) {
        model->setHeaderData(column, Qt::Horizontal, text, role);
      };
    };
    sink.element(name, {{AttrCaption, header(Qt::DisplayRole), set(Qt::DisplayRole)},
                        {AttrHint, header(Qt::ToolTipRole), set(Qt::ToolTipRole)}});
  }
}

}  // namespace tarvik::app
