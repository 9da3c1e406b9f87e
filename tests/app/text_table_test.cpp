// The text table: seeding a window into a new language file, applying a translator's
// file on the next run, the moments of saving, broken files, and free texts.
#include "core/texts/text_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/texts/ui_kinds.h"
#include "tarvik/test/support.h"

namespace {

using tarvik::app::TPelPrgText;
namespace ui = tarvik::ui;

// One QApplication serves the whole test program, built on the first call. argc and argv are
// static because QApplication keeps references to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "text_table_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
  // here. Fingerprint tells them apart.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // An ASSERT in a void helper returns only from the helper, but the failure still marks the test.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// What lies at path, without ever opening a pipe: a regular file's bytes, else its kind.
QByteArray Fingerprint(const QString& path) {
  // symlink_status does not follow a link, and only regular files are ever read.
  const auto status = std::filesystem::symlink_status(path.toStdString());
  switch (status.type()) {
    case std::filesystem::file_type::regular: return "file:" + ReadAll(path);
    case std::filesystem::file_type::not_found: return "none";
    // Other kinds are told apart by their enum value, so a pipe and a folder give different
    // fingerprints.
    default: return "kind " + QByteArray::number(static_cast<int>(status.type()));
  }
}

// valid with a chain of elements below its root, so that the deepest element lies
// `depth` levels deep (the root is level 1).
QByteArray NestedTo(const QByteArray& valid, int depth) {
  // Worked example: depth 3 inserts "<Deep><Deep></Deep></Deep>" before the root's closing tag,
  // which puts Deep elements at levels 2 and 3.
  QByteArray chain;
  for (int i = 1; i < depth; ++i) chain += "<Deep>";
  for (int i = 1; i < depth; ++i) chain += "</Deep>";
  QByteArray text = valid;
  return text.replace("</TARVIK_APP_TEXT>", chain + "</TARVIK_APP_TEXT>");
}

QDomDocument Parse(const QString& path) {
  QDomDocument doc;
  // Uses EXPECT rather than ASSERT, so an unparsable file gives an empty document whose lookups
  // return null elements.
  EXPECT_TRUE(doc.setContent(ReadAll(path))) << path.toStdString();
  return doc;
}

// An element of the window section "FixtureForm" (under MAIN).
QDomElement MainChild(const QDomDocument& doc, const QString& name) {
  // firstChildElement on a null element gives a null element, so a missing level ends in isNull()
  // rather than a crash.
  return doc.documentElement()
      .firstChildElement("FixtureForm")
      .firstChildElement("MAIN")
      .firstChildElement(name);
}

// A window with one component of every kind the text table translates, and the
// cases around them (negative Tag, too many items, no name, no prompt text).
std::unique_ptr<QWidget> MakeFixtureForm() {
  // Every widget ends up owned by form, through the layout or as a direct child, so the unique_ptr
  // frees the whole tree.
  auto form = std::make_unique<QWidget>();
  form->setObjectName("FixtureForm");
  form->setWindowTitle("Werkzeugtabelle");
  auto* layout = new QVBoxLayout(form.get());
  // Names and lays out a widget. The name is the element the text table writes under MAIN.
  auto add = [&](QWidget* w, const char* name) {
    w->setObjectName(name);
    layout->addWidget(w);
    return w;
  };

  auto* label = new QLabel("Beschriftung");
  label->setToolTip("Hinweis Beschriftung");
  add(label, "Label1");
  // A label without a tooltip: its element gets CAPTION but no HINT.
  add(new QLabel("Ohne Hinweis"), "Label2");
  auto* layoutItem = new ui::LayoutItemCaption;
  layoutItem->setText("Feldname");
  add(layoutItem, "LayoutItem1");

  auto* ribbon = new ui::RibbonBar;
  add(ribbon, "MainRibbon");
  auto* tab = new ui::RibbonTab;
  tab->setObjectName("MainTab");
  tab->setCaption("Hauptmenü");
  ribbon->addRibbonTab(tab);
  auto* group1 = tab->addGroup("Werkzeugmanager");
  auto* group2 = tab->addGroup("Auswahl Werkzeugtabellen");

  // The screen tip is a child of the form, not of the button. Its element "ScrTip_Tip1" carries
  // the header, description and footer.
  auto* tip = new ui::ScreenTip(form.get());
  tip->setObjectName("Tip1");
  tip->setHeader("Version:");
  tip->setDescription("Beschreibung der Version");
  tip->setFooter("Fußzeile");
  auto* large = new ui::LargeBarButton;
  large->setObjectName("LargeBtn");
  large->setText("Öffne Werkzeug Bibliothek");
  large->setToolTip("Öffne globale Werkzeugbibliothek");
  large->setDescription("Bibliothek öffnen");
  large->setScreenTip(tip);
  group1->addWidget(large);
  auto* small = new ui::BarButton;
  small->setObjectName("SmallBtn");
  small->setText("Werkzeug löschen");
  group1->addWidget(small);
  // This button has no object name, so none of its texts reach the file.
  auto* unnamed = new ui::BarButton;
  unnamed->setText("Unbenannt");
  unnamed->setToolTip("Unbenannter Hinweis");
  group1->addWidget(unnamed);
  auto* sub = new ui::BarSubItem;
  sub->setObjectName("SubItem");
  sub->setText("Weitere");
  group2->addWidget(sub);
  auto* editItem = new ui::BarEditItem;
  editItem->setObjectName("EditItem");
  editItem->setCaption("Tabellen");
  editItem->setToolTip("Tabellen wählen");
  editItem->setEditor(new QLineEdit);
  group2->addWidget(editItem);
  auto* imageCombo = new ui::BarImageCombo;
  imageCombo->setObjectName("ImageCombo");
  imageCombo->setCaption("Bilder");
  group2->addWidget(imageCombo);

  // The command link gives CAPTION, HINT and DESCRIBE from its text, tooltip and description.
  auto* link = new QCommandLinkButton("Weiter", "Zum nächsten Schritt");
  link->setToolTip("Weiter gehen");
  add(link, "LinkBtn");
  add(new QPushButton("Abbrechen"), "PushBtn");
  auto* check = new QCheckBox("Filter");
  check->setToolTip("Filter an und aus");
  add(check, "Check1");
  add(new QCheckBox("Gebunden"), "DbCheck1");
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("Eingabe Radius");
  edit->setToolTip("Schneidenradius");
  add(edit, "Edit1");
  // An edit without placeholder text gets no element.
  add(new QLineEdit, "Edit2");
  auto* toolButton = new QToolButton;
  toolButton->setToolTip("Filter zurücksetzen");
  add(toolButton, "ToolBtn");
  auto* image = new ui::ImageBox;
  image->setToolTip("Logo");
  add(image, "Logo");

  auto* tabs = new QTabWidget;
  add(tabs, "Pages");
  auto* sheet = new QWidget;
  sheet->setObjectName("Sheet1");
  tabs->addTab(sheet, "Seite eins");
  auto* backstage = new ui::BackstageTabSheet;
  backstage->setObjectName("Backstage");
  // The tab starts with no text. Setting the caption afterwards must carry over to the tab, which
  // the Backstage probe checks.
  tabs->addTab(backstage, QString());
  backstage->setCaption("V 2020");

  auto* checkCombo = new ui::CheckComboBox;
  // Check combo items become CheckCombo1 and CheckCombo2, with the item text as DESCRIBE and the
  // short description as CAPTION. The box itself gets no element.
  checkCombo->addCheckItem("Stahl", "St");
  checkCombo->addCheckItem("Aluminium", "Al");
  add(checkCombo, "CheckCombo");
  // A group of 20 items is written item by item (Radio201 to Radio2020). With 21 items, as in
  // Radio21, only the group's title is written.
  auto* radio20 = new ui::RadioGroup;
  radio20->setTitle("Zwanzig");
  for (int i = 1; i <= 20; ++i) radio20->addItem("Wahl " + QString::number(i));
  add(radio20, "Radio20");
  auto* radio21 = new ui::RadioGroup;
  radio21->setTitle("Einundzwanzig");
  for (int i = 1; i <= 21; ++i) radio21->addItem("Option " + QString::number(i));
  add(radio21, "Radio21");
  auto* checkList = new ui::CheckListBox;
  checkList->addCheckItem("Erster Eintrag");
  add(checkList, "CheckList");
  auto* combo = new QComboBox;
  combo->addItems({"Beide Listen", "NC Werkzeuge"});
  add(combo, "Combo");
  auto* comboNeg = new QComboBox;
  comboNeg->addItems({"Nicht übersetzt"});
  // A negative Tag keeps the box and its items out of the file.
  ui::setTag(*comboNeg, -1);
  add(comboNeg, "ComboNeg");
  auto* checkGroup = new ui::CheckGroup;
  checkGroup->setTitle("Schneiden");
  checkGroup->addItem("Zwei Schneiden");
  add(checkGroup, "CheckGrp");
  auto* groupBox = new QGroupBox("Gruppe");
  groupBox->setToolTip("Gruppenhinweis");
  add(groupBox, "Group1");
  // A label inside a group box is still written under the form's MAIN.
  auto* inner = new QLabel("Innen", groupBox);
  inner->setObjectName("InnerLabel");

  // Another form embedded here and a dialog of this window have sections of their own.
  auto* embedded = new QWidget;
  // Marked as a form, it gets its own section, so its label is not written under FixtureForm's
  // MAIN.
  ui::markForm(*embedded);
  add(embedded, "EmbeddedForm");
  (new QLabel("Eingebettet", embedded))->setObjectName("EmbeddedLabel");
  // A dialog of the window also gets its own section, so DialogLabel is absent from MAIN.
  auto* dialog = new QDialog(form.get());
  dialog->setObjectName("ChildDialog");
  (new QLabel("Dialog", dialog))->setObjectName("DialogLabel");
  return form;
}

// A grid of three columns; the third has no name.
struct FixtureGrid {
  // The model is declared before the view, so the view is destroyed first and never outlives the
  // model it shows.
  QStandardItemModel model{0, 3};
  QTableView view;
  FixtureGrid() {
    view.setObjectName("PrgTools");
    // Columns are known by ColumnNameRole. The empty name of the third column makes the table skip
    // it, both when seeding and when applying.
    const char* names[] = {"ToolNumber", "ToolName", ""};
    const char* captions[] = {"Wkzg.-Nr.", "Werkzeugbezeichnung", "Ohne Namen"};
    // ToolName has an empty hint, which is not written.
    const char* hints[] = {"Werkzeug Nummer", "", "Kein Hinweis"};
    for (int c = 0; c < 3; ++c) {
      model.setHeaderData(c, Qt::Horizontal, names[c], ui::ColumnNameRole);
      model.setHeaderData(c, Qt::Horizontal, captions[c], Qt::DisplayRole);
      model.setHeaderData(c, Qt::Horizontal, hints[c], Qt::ToolTipRole);
    }
    view.setModel(&model);
  }
  QString header(int column, int role) const {
    return model.headerData(column, Qt::Horizontal, role).toString();
  }
};

template <typename T>
T* Find(QWidget& form, const char* name) {
  // A missing child records a failure that names it.
  auto* found = form.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// One text of the fixture: its element, attribute, and how to read it off the window.
struct Probe {
  const char* element;
  const char* attribute;
  std::function<QString(QWidget&)> read;
};

const std::vector<Probe>& Probes() {
  // Built once on first use. The lambdas capture nothing and read whatever form they are given.
  static const std::vector<Probe> probes = {
      {"Label1", "CAPTION", [](QWidget& f) { return Find<QLabel>(f, "Label1")->text(); }},
      {"Label1", "HINT", [](QWidget& f) { return Find<QLabel>(f, "Label1")->toolTip(); }},
      {"Label2", "CAPTION", [](QWidget& f) { return Find<QLabel>(f, "Label2")->text(); }},
      {"LayoutItem1", "CAPTION", [](QWidget& f) { return Find<QLabel>(f, "LayoutItem1")->text(); }},
      {"LargeBtn", "CAPTION",
       [](QWidget& f) { return Find<ui::BarButton>(f, "LargeBtn")->text(); }},
      {"LargeBtn", "HINT",
       [](QWidget& f) { return Find<ui::BarButton>(f, "LargeBtn")->toolTip(); }},
      {"LargeBtn", "DESCRIBE",
       [](QWidget& f) { return Find<ui::BarButton>(f, "LargeBtn")->description(); }},
      {"ScrTip_Tip1", "CAPTION",
       [](QWidget& f) { return f.findChild<ui::ScreenTip*>("Tip1")->header(); }},
      {"ScrTip_Tip1", "DESCRIBE",
       [](QWidget& f) { return f.findChild<ui::ScreenTip*>("Tip1")->description(); }},
      {"ScrTip_Tip1", "FOOTER",
       [](QWidget& f) { return f.findChild<ui::ScreenTip*>("Tip1")->footer(); }},
      {"SmallBtn", "CAPTION",
       [](QWidget& f) { return Find<ui::BarButton>(f, "SmallBtn")->text(); }},
      {"SubItem", "CAPTION", [](QWidget& f) { return Find<ui::BarSubItem>(f, "SubItem")->text(); }},
      {"EditItem", "CAPTION",
       [](QWidget& f) { return Find<ui::BarEditItem>(f, "EditItem")->caption(); }},
      {"EditItem", "HINT",
       [](QWidget& f) { return Find<ui::BarEditItem>(f, "EditItem")->toolTip(); }},
      {"ImageCombo", "CAPTION",
       [](QWidget& f) { return Find<ui::BarImageCombo>(f, "ImageCombo")->caption(); }},
      {"LinkBtn", "CAPTION",
       [](QWidget& f) { return Find<QCommandLinkButton>(f, "LinkBtn")->text(); }},
      {"LinkBtn", "HINT",
       [](QWidget& f) { return Find<QCommandLinkButton>(f, "LinkBtn")->toolTip(); }},
      {"LinkBtn", "DESCRIBE",
       [](QWidget& f) { return Find<QCommandLinkButton>(f, "LinkBtn")->description(); }},
      {"PushBtn", "CAPTION", [](QWidget& f) { return Find<QPushButton>(f, "PushBtn")->text(); }},
      {"Check1", "CAPTION", [](QWidget& f) { return Find<QCheckBox>(f, "Check1")->text(); }},
      {"Check1", "HINT", [](QWidget& f) { return Find<QCheckBox>(f, "Check1")->toolTip(); }},
      {"DbCheck1", "CAPTION", [](QWidget& f) { return Find<QCheckBox>(f, "DbCheck1")->text(); }},
      {"Edit1", "CAPTION",
       [](QWidget& f) { return Find<QLineEdit>(f, "Edit1")->placeholderText(); }},
      {"Edit1", "HINT", [](QWidget& f) { return Find<QLineEdit>(f, "Edit1")->toolTip(); }},
      {"ToolBtn", "HINT", [](QWidget& f) { return Find<QToolButton>(f, "ToolBtn")->toolTip(); }},
      {"Logo", "HINT", [](QWidget& f) { return Find<ui::ImageBox>(f, "Logo")->toolTip(); }},
      {"MainTab", "CAPTION",
       [](QWidget& f) {
         // The ribbon bar is found as a QTabWidget, and its tab text must match the ribbon tab's
         // caption.
         auto* ribbon = Find<QTabWidget>(f, "MainRibbon");
         EXPECT_EQ(ribbon->tabText(0), Find<ui::RibbonTab>(f, "MainTab")->caption());
         return ribbon->tabText(0);
       }},
      {"MainTabGroup1", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RibbonTab>(f, "MainTab")->groups()[0]->caption(); }},
      {"MainTabGroup2", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RibbonTab>(f, "MainTab")->groups()[1]->caption(); }},
      {"Sheet1", "CAPTION", [](QWidget& f) { return Find<QTabWidget>(f, "Pages")->tabText(0); }},
      {"Backstage", "CAPTION",
       [](QWidget& f) {
         EXPECT_EQ(Find<QTabWidget>(f, "Pages")->tabText(1),
                   Find<ui::BackstageTabSheet>(f, "Backstage")->caption());
         return Find<ui::BackstageTabSheet>(f, "Backstage")->caption();
       }},
      {"CheckCombo1", "DESCRIBE",
       [](QWidget& f) { return Find<ui::CheckComboBox>(f, "CheckCombo")->itemText(0); }},
      {"CheckCombo1", "CAPTION",
       [](QWidget& f) {
         // The check combo's CAPTION holds the short description, "St" for "Stahl".
         return Find<ui::CheckComboBox>(f, "CheckCombo")->itemShortDescription(0);
       }},
      {"CheckCombo2", "DESCRIBE",
       [](QWidget& f) { return Find<ui::CheckComboBox>(f, "CheckCombo")->itemText(1); }},
      {"Radio20", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RadioGroup>(f, "Radio20")->title(); }},
      {"Radio201", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RadioGroup>(f, "Radio20")->itemCaption(0); }},
      {"Radio2020", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RadioGroup>(f, "Radio20")->itemCaption(19); }},
      {"Radio21", "DESCRIBE",
       [](QWidget& f) { return Find<ui::RadioGroup>(f, "Radio21")->title(); }},
      {"CheckList1", "DESCRIBE",
       [](QWidget& f) { return Find<ui::CheckListBox>(f, "CheckList")->item(0)->text(); }},
      {"Combo1", "DESCRIBE", [](QWidget& f) { return Find<QComboBox>(f, "Combo")->itemText(0); }},
      {"Combo2", "DESCRIBE", [](QWidget& f) { return Find<QComboBox>(f, "Combo")->itemText(1); }},
      {"CheckGrp", "DESCRIBE",
       [](QWidget& f) { return Find<ui::CheckGroup>(f, "CheckGrp")->title(); }},
      {"CheckGrp1", "DESCRIBE",
       [](QWidget& f) { return Find<ui::CheckGroup>(f, "CheckGrp")->itemCaption(0); }},
      {"Group1", "CAPTION", [](QWidget& f) { return Find<QGroupBox>(f, "Group1")->title(); }},
      {"Group1", "HINT", [](QWidget& f) { return Find<QGroupBox>(f, "Group1")->toolTip(); }},
      {"InnerLabel", "CAPTION", [](QWidget& f) { return Find<QLabel>(f, "InnerLabel")->text(); }},
  };
  return probes;
}

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The QApplication must exist before any widget is built.
    App();
    // The path ends in a slash because the text table appends "Language/..." to it.
    dataDir =
        QString::fromStdString((root.path() / "public" / "Documents" / "Tarvik").string()) + "/";
    ASSERT_TRUE(QDir().mkpath(dataDir + "Language"));
  }
  QString FileOf(const QString& code) const {
    return dataDir + "Language/" + code + "_TarvikAppText.xml";
  }
  tarvik::app::TextTableLog Capture() {
    // Each log line is kept so that tests can count them. The bad-file tests expect exactly one
    // per case.
    return [this](const QString& line) { logLines.push_back(line); };
  }

  tarvik::test::TempRoot root;
  QString dataDir;
  std::vector<QString> logLines;
};

using TextTableForm = TextTableTest;

// First run: no file for the language; the window, a grid and a free text are seeded
// into it. Second run: a translator changed the texts; they are applied.
TEST_F(TextTableForm, SeedsOnTheFirstRunAndAppliesTheEditedFileOnTheNext) {
  const QString file = FileOf("en-US");
  auto form = MakeFixtureForm();
  {
    TPelPrgText text(dataDir, "en-US", {}, Capture());
    // FileName is relative to the data folder.
    EXPECT_EQ(text.FileName(), "Language/en-US_TarvikAppText.xml");
    // Grid and free texts are kept in memory until a pass writes a component text.
    FixtureGrid grid;
    // The grid and the free text mark the table modified but stay in memory, so no file exists
    // yet.
    text.TranslateGridView(grid.view);
    EXPECT_EQ(text.Text("GenericText", "Choose1", "alle"), "alle");
    EXPECT_TRUE(text.Modified());
    EXPECT_FALSE(QFile::exists(file));

    // This pass writes component texts, so it saves the grid, free text and window texts together
    // and clears Modified.
    EXPECT_TRUE(text.TranslateForm(*form, true));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(text.Modified());

    // A second pass finds every element and writes nothing.
    const QByteArray saved = ReadAll(file);
    // There is nothing new to seed, so PassWritten is false and the file keeps its bytes.
    text.TranslateForm(*form, true);
    EXPECT_FALSE(text.PassWritten());
    EXPECT_FALSE(text.Modified());
    EXPECT_EQ(ReadAll(file), saved);
  }
  EXPECT_TRUE(logLines.empty());
  // Only the target file lies in the folder, so the save left no temporary file behind.
  EXPECT_TRUE(QDir(dataDir + "Language").entryList(QDir::Files) ==
              QStringList{"en-US_TarvikAppText.xml"})
      << "no temporary file is left behind";

  QDomDocument doc = Parse(file);
  ASSERT_EQ(doc.documentElement().tagName(), "TARVIK_APP_TEXT");
  const QDomElement main =
      doc.documentElement().firstChildElement("FixtureForm").firstChildElement("MAIN");
  EXPECT_EQ(main.attribute("CAPTION"), "Werkzeugtabelle");
  // Each probe's attribute in the file must equal the text the seeded window shows. "<absent>"
  // makes a missing attribute fail the comparison.
  for (const Probe& probe : Probes()) {
    EXPECT_EQ(MainChild(doc, probe.element).attribute(probe.attribute, "<absent>"),
              probe.read(*form))
        << probe.element << " " << probe.attribute;
  }
  // Left out: a negative Tag, items of a group with 21 items, an edit without prompt
  // text, the check combo box itself, components of other forms, and any component
  // without a name.
  for (const char* name : {"ComboNeg", "ComboNeg1", "Radio211", "Radio2021", "Edit2", "CheckCombo",
                           "EmbeddedLabel", "DialogLabel"})
    EXPECT_TRUE(MainChild(doc, name).isNull()) << name;
  // The nameless button's caption appears nowhere in the file, not even under another element.
  EXPECT_FALSE(ReadAll(file).contains("Unbenannt"));
  // Empty texts are not written; combo and list get an element without attributes.
  EXPECT_FALSE(MainChild(doc, "Label2").hasAttribute("HINT"));
  EXPECT_FALSE(MainChild(doc, "PushBtn").hasAttribute("DESCRIBE"));
  for (const char* name : {"Combo", "CheckList"}) {
    EXPECT_FALSE(MainChild(doc, name).isNull()) << name;
    EXPECT_EQ(MainChild(doc, name).attributes().count(), 0) << name;
  }
  // Grid texts go under "GRID." plus the view's name, in a COLUMN element with one child per named
  // column.
  const QDomElement columns =
      doc.documentElement().firstChildElement("GRID.PrgTools").firstChildElement("COLUMN");
  EXPECT_EQ(columns.attribute("CAPTION"), "SPECIAL TEXT");
  EXPECT_EQ(columns.firstChildElement("ToolNumber").attribute("CAPTION"), "Wkzg.-Nr.");
  EXPECT_EQ(columns.firstChildElement("ToolNumber").attribute("HINT"), "Werkzeug Nummer");
  EXPECT_FALSE(columns.firstChildElement("ToolName").hasAttribute("HINT"));
  // There are two children, ToolNumber and ToolName, because the third column has no name.
  EXPECT_EQ(columns.childNodes().count(), 2) << "the unnamed column is skipped";
  EXPECT_EQ(doc.documentElement()
                .firstChildElement("ADDITIVE")
                .firstChildElement("GenericText")
                .attribute("Choose1"),
            "alle");

  // The translator's edit: every text gets a prefix; then the special cases.
  for (const Probe& probe : Probes()) {
    // Putting "EN " before each probe's text tells every applied text apart from its seed:
    // Label1's CAPTION becomes "EN Beschriftung".
    QDomElement element = MainChild(doc, probe.element);
    element.setAttribute(probe.attribute, "EN " + element.attribute(probe.attribute));
  }
  MainChild(doc, "Label2").setAttribute("CAPTION", "X");  // one character: ignored
  MainChild(doc, "Check1").removeAttribute("HINT");       // never added again
  // An empty window caption is still applied, unlike the one-character label text.
  doc.documentElement()
      .firstChildElement("FixtureForm")
      .firstChildElement("MAIN")
      .setAttribute("CAPTION", "");
  QDomElement toolNumber = doc.documentElement()
                               .firstChildElement("GRID.PrgTools")
                               .firstChildElement("COLUMN")
                               .firstChildElement("ToolNumber");
  toolNumber.setAttribute("CAPTION", "Tool No.");
  toolNumber.setAttribute("HINT", "Tool number");
  doc.documentElement()
      .firstChildElement("ADDITIVE")
      .firstChildElement("GenericText")
      .setAttribute("Choose1", "all");
  WriteAll(file, doc.toByteArray(2));
  const QByteArray edited = ReadAll(file);

  // Two fresh forms: the untouched one supplies the seeded texts the expectations are built from.
  auto original = MakeFixtureForm();
  auto translated = MakeFixtureForm();
  TPelPrgText text(dataDir, "en-US", {}, Capture());
  text.TranslateForm(*translated, true);
  FixtureGrid grid;
  text.TranslateGridView(grid.view);
  for (const Probe& probe : Probes()) {
    const QString which = QString(probe.element) + "." + probe.attribute;
    // The two texts the edit made unusable keep their seeded value, and every other text gains "EN
    // ".
    const bool kept = which == "Label2.CAPTION" || which == "Check1.HINT";
    const QString expected = kept ? probe.read(*original) : "EN " + probe.read(*original);
    EXPECT_EQ(probe.read(*translated), expected) << probe.element << " " << probe.attribute;
  }
  EXPECT_EQ(translated->windowTitle(), "") << "the window caption takes even an empty text";
  // Items of a 21-item group were never written, so they keep their text.
  EXPECT_EQ(Find<ui::RadioGroup>(*translated, "Radio21")->itemCaption(0), "Option 1");
  // The negative Tag keeps this combo untranslated on the applying pass as well.
  EXPECT_EQ(Find<QComboBox>(*translated, "ComboNeg")->itemText(0), "Nicht übersetzt");
  EXPECT_EQ(grid.header(0, Qt::DisplayRole), "Tool No.");
  EXPECT_EQ(grid.header(0, Qt::ToolTipRole), "Tool number");
  EXPECT_EQ(grid.header(2, Qt::DisplayRole), "Ohne Namen");
  EXPECT_EQ(text.Text("GenericText", "Choose1", "alle"), "all");
  // Applying finds every element and does not add back the removed Check1 HINT. Nothing is
  // modified, and the edited file keeps its exact bytes.
  EXPECT_FALSE(text.Modified());
  EXPECT_FALSE(text.SaveIfModified());
  EXPECT_EQ(ReadAll(file), edited) << "applying writes nothing";
  EXPECT_TRUE(logLines.empty());
}

using TextTableBadFiles = TextTableTest;

// Files the text table cannot use: it keeps to the program's texts, never overwrites
// the file, and says why once in the log. Hostile files among them (nested thousands
// deep, over 4 MiB, a pipe or a folder in the file's place) are refused at once: no
// wait, no deep parse, nothing written back.
TEST_F(TextTableBadFiles, DefaultsAreUsedAndTheFileIsNeverOverwritten) {
  // A minimal usable file with one free text, the FixtureForm title and Label1's caption, so each
  // case shows whether the file's texts were applied.
  const QByteArray valid =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TARVIK_APP_TEXT><ADDITIVE>"
      "<GenericText Key=\"Stored\"/></ADDITIVE><FixtureForm><MAIN CAPTION=\"Stored title\">"
      "<Label1 CAPTION=\"Stored label\"/></MAIN></FixtureForm></TARVIK_APP_TEXT>\n";
  // Each case sets up the file and says whether its texts apply and whether one line is logged.
  // refusedAs, when set, must appear in that line.
  struct Case {
    const char* name;
    std::function<void(const QString& file, const QString& dataDir)> setUp;
    bool fileTextsUsed;  // the file is readable and its texts apply
    bool logs;
    // A hostile file is refused by the checks before any parse, for this reason.
    const char* refusedAs = nullptr;
  };
  const std::vector<Case> cases = {
      {"unparsable",
       [](const QString& f, const QString&) { WriteAll(f, "<TARVIK_APP_TEXT><Broken"); }, false,
       true},
      {"other root element",
       [](const QString& f, const QString&) {
         WriteAll(f, "<OTHER_ROOT><ADDITIVE><GenericText Key=\"Fremd\"/></ADDITIVE></OTHER_ROOT>");
       },
       false, true},
      {"empty file", [](const QString& f, const QString&) { WriteAll(f, ""); }, false, true},
      {"missing Language folder",
       [](const QString&, const QString& d) {
         ASSERT_TRUE(QDir(d + "Language").removeRecursively());
       },
       false, true},
      {"read-only file",
       [valid](const QString& f, const QString&) {
         WriteAll(f, valid);
         ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
       },
       true, true},
      {"binary garbage",
       [](const QString& f, const QString&) { WriteAll(f, QByteArray("\x00\xff\xfe<\x01", 5)); }, false,
       true},
      {"elements nested 5,000 deep",
       [valid](const QString& f, const QString&) { WriteAll(f, NestedTo(valid, 5000)); }, false, true,
       "nests its elements deeper than 32 levels"},
      {"elements nested 33 deep",
       [valid](const QString& f, const QString&) { WriteAll(f, NestedTo(valid, 33)); }, false, true},
      {"elements nested 32 deep (read-only, so that it is not saved)",
       [valid](const QString& f, const QString&) {
         // At exactly 32 levels the file is read, while the 33-level case above is refused. Making
         // it read-only keeps the seeded texts from being saved, so its fingerprint stays the
         // same.
         WriteAll(f, NestedTo(valid, 32));
         ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
       },
       true, true},
      {"larger than 4 MiB",
       [valid](const QString& f, const QString&) {
         // The file is (4 << 20) + 1 = 4194305 bytes, one over the 4194304-byte limit named in the
         // log.
         WriteAll(f, valid + QByteArray((4 << 20) + 1 - valid.size(), ' '));
       },
       false, true, "cannot be read (larger than 4194304 bytes)"},
      {"named pipe in the file's place",
       [](const QString& f, const QString&) { ASSERT_EQ(::mkfifo(f.toLocal8Bit().constData(), 0600), 0); },
       false, true, "cannot be read (not a regular file)"},
      {"folder in the file's place",
       [](const QString& f, const QString&) { ASSERT_TRUE(QDir().mkpath(f)); }, false, true,
       "cannot be read (not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logLines.clear();
    const QString file = FileOf("fr-FR");
    // Restores the write permission a read-only case set, then clears whatever lies at the path
    // (file, pipe or folder) and recreates the Language folder a previous case may have removed.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::filesystem::remove_all(file.toStdString());
    ASSERT_TRUE(QDir().mkpath(dataDir + "Language"));
    c.setUp(file, dataDir);
    // Taken before the table exists. The same fingerprint after both saves proves that nothing was
    // written.
    const QByteArray before = Fingerprint(file);

    auto form = MakeFixtureForm();
    TPelPrgText text(dataDir, "fr-FR", {}, Capture());
    text.TranslateForm(*form, true);
    FixtureGrid grid;
    text.TranslateGridView(grid.view);
    const QString free = text.Text("GenericText", "Key", "Standard");
    // Two saves are made, and the second must neither write the file nor log a second line.
    text.SaveIfModified();
    text.SaveIfModified();

    EXPECT_EQ(Fingerprint(file), before);
    EXPECT_EQ(free, c.fileTextsUsed ? "Stored" : "Standard");
    EXPECT_EQ(Find<QLabel>(*form, "Label1")->text(),
              c.fileTextsUsed ? "Stored label" : "Beschriftung");
    EXPECT_EQ(form->windowTitle(), c.fileTextsUsed ? "Stored title" : "Werkzeugtabelle");
    // The grid header stays German in every case, because no file here holds a GRID section.
    EXPECT_EQ(grid.header(0, Qt::DisplayRole), "Wkzg.-Nr.");
    // Exactly one line per bad case, however many saves were tried.
    EXPECT_EQ(logLines.size(), c.logs ? 1u : 0u);
    if (!logLines.empty()) {
      EXPECT_TRUE(logLines.front().contains("fr-FR_TarvikAppText.xml"));
      if (c.refusedAs) {
        EXPECT_TRUE(logLines.front().contains(c.refusedAs)) << logLines.front().toStdString();
      }
    }
  }
}

// A file that cannot be saved now is saved by a later save once it can be.
TEST_F(TextTableBadFiles, UnsavedTextsStayForTheNextSave) {
  // Without the Language folder, no save can succeed.
  ASSERT_TRUE(QDir(dataDir + "Language").removeRecursively());
  TPelPrgText text(dataDir, "it-IT", {}, Capture());
  auto form = MakeFixtureForm();
  text.TranslateForm(*form, false);
  EXPECT_TRUE(text.Modified());
  EXPECT_FALSE(QDir(dataDir + "Language").exists()) << "the folder is never created";
  ASSERT_TRUE(QDir().mkpath(dataDir + "Language"));
  // Once the folder exists, the same table saves the texts it kept.
  EXPECT_TRUE(text.SaveIfModified());
  EXPECT_FALSE(MainChild(Parse(FileOf("it-IT")), "Label1").isNull());
}

// Modified survives a change of language; a broken file of the new language is still
// not saved over.
TEST_F(TextTableBadFiles, ChangeOfLanguageToABrokenFileDoesNotSaveOverIt) {
  // The nl-NL file cannot be parsed.
  const QByteArray broken = "<TARVIK_APP_TEXT><Broken";
  WriteAll(FileOf("nl-NL"), broken);
  TPelPrgText text(dataDir, "de-DE", {}, Capture());
  // The default stored for the missing key marks the de-DE table modified.
  text.Text("GenericText", "Key", "Vorgabe");
  EXPECT_TRUE(text.Modified());
  text.ChangeLanguage("nl-NL");
  EXPECT_TRUE(text.Modified());
  // The new language's file is broken, so saving is refused and its bytes stay as they were. One
  // line is logged.
  EXPECT_FALSE(text.SaveIfModified());
  EXPECT_EQ(ReadAll(FileOf("nl-NL")), broken);
  EXPECT_EQ(logLines.size(), 1u);
}

using TextTableGetText = TextTableTest;

TEST_F(TextTableGetText, LookupsAndDefaults) {
  // The stored file holds a long text, a one-character text and an empty one.
  WriteAll(
      FileOf("de-DE"),
      "<TARVIK_APP_TEXT><ADDITIVE><GenericText Long=\"Werkstoff wählen\" One=\"X\" Empty=\"\"/>"
      "</ADDITIVE></TARVIK_APP_TEXT>");
  TPelPrgText text(dataDir, "de-DE", {}, Capture());
  // Reading a file does not mark the table modified.
  EXPECT_FALSE(text.Modified());
  struct Case {
    const char* section;
    const char* key;
    const char* defaultText;
    bool found;
    const char* result;
  };
  // The cases run in order and share the table. The first "Missing" lookup stores "Fehlt", so the
  // second finds it and ignores its own default.
  const Case cases[] = {
      {"GenericText", "Long", "Vorgabe", true, "Werkstoff wählen"},
      {"GenericText", "One", "Vorgabe", true, "X"},  // as stored, whatever its length
      {"GenericText", "Empty", "Vorgabe", true, ""},
      {"GenericText", "Missing", "Fehlt", false, "Fehlt"},
      {"GenericText", "Missing", "Anders", true, "Fehlt"},     // the default was stored
      {"MasterCam", "MsgText1", "Meldung", false, "Meldung"},  // a new section
      {"TOOL_ICON_01", "Caption", "Fräser", false, "Fräser"},
      {"GenericText", "Bad Key", "Vorgabe", false, "Vorgabe"},  // not an attribute name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    QString value = c.defaultText;
    // GetText returns whether the key was there. On a miss, value keeps its default and the
    // default is stored, unless the key is not a valid attribute name.
    EXPECT_EQ(text.GetText(c.section, c.key, value), c.found);
    EXPECT_EQ(value, c.result);
  }
  EXPECT_TRUE(text.Modified());
  // A pass that writes no component text does not save; the main window's close does.
  QWidget empty;
  empty.setObjectName("EmptyForm");
  // An empty form writes no component text, so the pass leaves the table modified, and the
  // explicit SaveIfModified writes it.
  text.TranslateForm(empty, false);
  EXPECT_TRUE(text.Modified());
  EXPECT_TRUE(text.SaveIfModified());
  const QDomElement additive =
      Parse(FileOf("de-DE")).documentElement().firstChildElement("ADDITIVE");
  EXPECT_EQ(additive.firstChildElement("GenericText").attribute("Missing"), "Fehlt");
  EXPECT_EQ(additive.firstChildElement("MasterCam").attribute("MsgText1"), "Meldung");
  // "Bad Key" was never stored.
  EXPECT_FALSE(additive.firstChildElement("GenericText").hasAttribute("Bad Key"));

  // A change of language drops what the previous document did not save.
  text.Text("GenericText", "Unsaved", "Weg");
  text.ChangeLanguage("en-GB");
  EXPECT_EQ(text.FileName(), "Language/en-GB_TarvikAppText.xml");
  // The en-GB file does not exist, so the new document has no "Unsaved" and returns the new
  // default.
  EXPECT_EQ(text.Text("GenericText", "Unsaved", "Gone"), "Gone");
  EXPECT_TRUE(logLines.empty());
}

TEST_F(TextTableGetText, CultureCodesThatAreNoPathPartAreNotUsed) {
  struct Case {
    const char* code;
    const char* fileName;
  };
  // Codes with a path separator, a space or a parent step fall back to de-DE. The empty code is
  // kept and gives "_TarvikAppText.xml".
  const Case cases[] = {
      {"en-US", "Language/en-US_TarvikAppText.xml"},
      {"", "Language/_TarvikAppText.xml"},
      {"../../etc/x", "Language/de-DE_TarvikAppText.xml"},
      {"de/DE", "Language/de-DE_TarvikAppText.xml"},
      {"de DE", "Language/de-DE_TarvikAppText.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    logLines.clear();
    TPelPrgText text(dataDir, c.code, {}, Capture());
    EXPECT_EQ(text.FileName(), c.fileName);
    EXPECT_EQ(text.FilePath(), dataDir + c.fileName);
    // Exactly one log line for each code that IsSafeCultureCode rejects.
    EXPECT_EQ(logLines.size(), tarvik::app::IsSafeCultureCode(c.code) ? 0u : 1u);
  }
}

}  // namespace
