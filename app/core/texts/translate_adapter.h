#pragma once
// How the text table sees a component: as named elements, each with a few texts that
// can be read (to seed the file) and set (to apply the file). One adapter per widget
// kind describes its component this way; the text table decides, per element, whether
// to seed or apply.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QObject;
class QWidget;

namespace tarvik::app {

// Attribute names of the text file.
inline constexpr const char* AttrCaption = "CAPTION";
inline constexpr const char* AttrHint = "HINT";
inline constexpr const char* AttrDescribe = "DESCRIBE";
inline constexpr const char* AttrFooter = "FOOTER";

// One text of an element: its attribute, the component's current text, and how a text
// from the file is set on the component (called only inside TextElementSink::element).
struct TextAttr {
  const char* attribute;
  QString current;
  std::function<void(const QString&)> apply;
};

// Receives the elements of one component (all under the same parent element).
class TextElementSink {
 public:
  virtual ~TextElementSink() = default;
  // Seeds the element when it is new, applies it when it exists. An element without
  // attributes is only added.
  virtual void element(const QString& name, const std::vector<TextAttr>& attributes) = 0;
};

// Whether the walk over a window continues into a component's children.
enum class Descend { No, Yes };

// Translates one component of a kind the text table knows and tells whether its children
// are components of their own; nullopt when the text table does not translate its kind.
// The component must have a name (objectName); unnamed ones are the caller's to skip.
std::optional<Descend> TranslateComponent(QObject& component, TextElementSink& sink);

// Every named component that the window owns, in the order of ownership (depth first),
// goes through TranslateComponent. Internals of composite widgets are left out.
void TranslateOwnedComponents(QWidget& window, TextElementSink& sink);

// The columns of a grid view (model's horizontal header): one element per named column
// with CAPTION (header text) and HINT (header tooltip).
void TranslateGridColumns(QAbstractItemView& view, TextElementSink& sink);

}  // namespace tarvik::app
