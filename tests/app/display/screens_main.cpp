// tarvik-screens FOLDER: draws TarvikApp's windows on the X display it runs on (scripts/
// screens runs it on Xvfb at each screen size) and writes one PNG of the whole screen per
// window into FOLDER: the main window with a part and a library, the side panel's filter
// in use, the machine-group gallery, the material list, the language dialog, the
// tool-type dialog, the library dialog, the browser window on a page of a small web front
// end that this program serves on 127.0.0.1, an alert and the access prompt. Exit status 0
// when every picture was written.
#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/base/message_boxes.h"
#include "core/startup/start_access.h"
#include "browser_window.h"
#include "main_window_scene.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tool_type_dialog.h"
#include "core/pictures/pictures.h"
#include "windows/alert_manager.h"
#include "windows/column_filter.h"
#include "windows/language_dialog.h"
#include "windows/library_dialog.h"
#include "windows/material_choice.h"
#include "windows/tool_filter_panel.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_grid_view.h"
#include "windows/tool_table_form.h"

using namespace tarvik;
using namespace tarvik::displaytest;

namespace {

int failures = 0;

void shoot(const QDir& folder, const char* name) {
  settle(700);
  const QString file = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (grabScreen().save(file)) {
    std::printf("screens: %s\n", qUtf8Printable(file));
  } else {
    std::fprintf(stderr, "screens: %s could not be written\n", qUtf8Printable(file));
    ++failures;
  }
}

// Shows a modal dialog's picture: grabs the screen while the dialog runs, then closes it.
void shootModal(const QDir& folder, const char* name, const std::function<void()>& run) {
  QTimer::singleShot(0, [&folder, name] {
    shoot(folder, name);
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    } else {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    }
  });
  run();
}

// The online service's web front end as the browser window shows it: the job's page with
// the job's tool data, served on 127.0.0.1 while the object lives.
class LocalFrontEnd {
 public:
  LocalFrontEnd() {
    server_.Get("/", [](const httplib::Request& request, httplib::Response& response) {
      const bool job = request.has_param("jobid");
      response.set_content(job ? jobPage() : std::string("<!DOCTYPE html><html><head><title>Krevant Home</title>"
                                                          "</head><body></body></html>"),
                           "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LocalFrontEnd() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool listening() const { return port_ > 0; }
  QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

 private:
  static std::string jobPage() {
    return R"(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8"><title>Job J1</title>
<style>
body{font-family:sans-serif;margin:0;background:#fff7ef;color:#3c3c3c}
header{background:#ff7000;color:#fff;padding:.8em 2em;font-size:1.3em}
main{padding:1.5em 2em}
table{border-collapse:collapse;margin:1em 0}
td,th{border:1px solid #e0c8b0;padding:.35em .9em;text-align:left}
th{background:#ffe6c4}
button{font-family:sans-serif;font-size:1.1em;padding:.5em 1.5em;background:#ff7000;border:0;color:#fff}
</style></head><body>
<header>Technologie Daten &ndash; Job J1</header>
<main>
<p>Werkstoff <b>1.0503 C45</b>, Werkzeug <b>ZX-1-1001 T1 D4 Centre drill</b></p>
<table>
<tr><th>Operation</th><th>Drehzahl</th><th>Vorschub</th><th>Eintauchvorschub</th><th>ap</th><th>ae</th></tr>
<tr><td>Schruppen</td><td>5000</td><td>1200</td><td>300</td><td>2,5 mm</td><td>3 mm</td></tr>
<tr><td>Schlichten</td><td>6500</td><td>900</td><td>250</td><td>0,5 mm</td><td>1 mm</td></tr>
</table>
<button>Job abschlie&szlig;en</button>
</main></body></html>
)";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The browser window on the front end's job page, in its first size over the main window.
void shootBrowser(const QDir& folder, QWidget* owner, apptest::RecordingMessageBoxes& boxes) {
  LocalFrontEnd web;
  if (!web.listening()) {
    std::fprintf(stderr, "screens: the local web front end could not listen\n");
    ++failures;
    return;
  }
  app::TWebClientForm::Env env;
  env.boxes = &boxes;
  env.log = [](const QString&) {};
  env.placementKey.clear();
  app::TWebClientForm form(owner, {web.address(), QStringLiteral("de-DE"), QStringLiteral("J1")}, env);
  form.open();
  // The first page starts a whole browser: give it time.
  if (!QTest::qWaitFor([&form] { return form.statusText() == QStringLiteral("Job J1"); }, 90000)) {
    std::fprintf(stderr, "screens: the browser window did not show the job's page\n");
    ++failures;
  } else {
    // The browser's first page gives the window a new native window; without a window
    // manager that one stays at the screen's corner until the window moves again.
    const QPoint at = form.pos();
    form.move(at + QPoint(1, 0));
    settle(200);
    form.move(at);
    shoot(folder, "browser_window");
  }
  form.reject();
}

int run(const QDir& folder) {
  MainWindowScene scene;
  if (!scene.start()) {
    std::fprintf(stderr, "screens: %s\n", qUtf8Printable(scene.error));
    return 1;
  }
  app::TZorMainForm& window = scene.window();
  app::TMcSqlForm& form = *window.SqlForm();
  shoot(folder, "main_window");

  // The filter list of the library's "Werkzeugbezeichnung", opened by its button.
  {
    QTableView& library = form.DbTools();
    auto& header = static_cast<app::ToolGridHeader&>(*library.horizontalHeader());
    const int name = app::gridColumnIndex(static_cast<int>(app::ToolField::ToolName));
    library.setCurrentIndex(library.model()->index(0, name));  // the selected column shows its button
    settle(100);
    const QRect button = header.filterButtonRect(name);
    if (!button.isEmpty()) {
      QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
      shoot(folder, "column_filter");
      if (auto* list = form.findChild<app::ColumnFilterList*>()) list->close();
    }
  }

  // The filter in use: two tool types of the part's tools checked and a diameter range.
  ui::RibbonGallery* types = form.ToolGroup();
  for (int row = 0; row < types->count(); ++row) {
    QListWidgetItem* item = types->item(row);
    if (item->text() == QStringLiteral("Bohrer") || item->text() == QStringLiteral("Reibahle"))
      item->setCheckState(Qt::Checked);
  }
  if (auto* diameter = form.findChild<QLineEdit*>(QStringLiteral("FindDiam"))) {
    diameter->setText(QStringLiteral("2-20"));
    emit diameter->editingFinished();
  }
  shoot(folder, "filter_panel");
  form.filters().ResetFilterBtnClick();

  // The machine-group gallery of a part with three machine groups, its second item chosen.
  if (auto key = protocol::openSharedKeyForWrite()) {
    protocol::PartRecord part;
    protocol::readPartRecord(*key, part);
    part.groups = {{1, "Machine Group-1"}, {3, "Machine Group-3"}, {5, "Machine Group-5"}};
    protocol::writePartRecord(*key, part);
  }
  form.LoadPartTools(false);
  if (window.GroupGallery()->isVisible() && window.GroupGallery()->count() > 1) {
    window.GroupGallery()->setCurrentRow(1);  // as the user's click leaves it
    form.GroupGalleryItemClick(1);
  }
  shoot(folder, "machine_groups");
  if (window.GroupGallery()->isVisible()) form.GroupGalleryItemClick(0);

  // The material list over a few materials.
  {
    app::MaterialTable& materials = scene.dataModule().materials().MatTable;
    // Each material under its names in the standards of the list's columns.
    const char* fields[] = {"StNr", "DIN", "DIN EN", "AISI/SAE", "JIS", "B.S", "UNI", "SS"};
    const char* names[][8] = {
        {"1.0037", "St 37-2", "S235JR", "A283C", "SS400", "4360 40B", "Fe360B", "1311"},
        {"1.0503", "C45", "C45E", "1045", "S45C", "080M46", "C45", "1672"},
        {"1.4301", "X5CrNi18-10", "X5CrNi18-10", "304", "SUS304", "304S15", "X5CrNi1810", "2333"},
        {"3.3547", "AlMg4,5Mn", "EN AW-5083", "5083", "A5083", "N8", "P-AlMg4,5", "4140"},
        {"2.0060", "E-Cu57", "CW004A", "C11000", "C1100", "C101", "Cu-ETP", "5010"}};
    int id = 1;
    for (const auto& n : names) {
      const int row = materials.appendRow(id, id <= 2 ? 1.1 : id == 3 ? 1.4 : 3.0);
      for (std::size_t f = 0; f < std::size(fields); ++f)
        materials.setText(row, QString::fromLatin1(fields[f]), QString::fromLatin1(n[f]));
      ++id;
    }
    scene.dataModule().materials().MaterialGroups =
        QStringList{QStringLiteral("1,1=Baustahl"), QStringLiteral("1,4=Nichtrostender Stahl"),
                    QStringLiteral("3,0=Aluminium")};
    app::TMaterialForm materialForm(scene.globals(), scene.dataModule(), scene.boxes(), &window);
    materialForm.BuildData(scene.globals().CommonDataDir, 0);
    materialForm.placeOver(*window.SqlForm());  // as the choice places it
    materialForm.show();
    materialForm.FormShow();
    shoot(folder, "material_list");
  }

  {
    app::TLangForm language(scene.globals(), &window);
    language.show();
    shoot(folder, "language_dialog");
  }
  {
    app::TMcGroupForm toolType(&window, scene.globals().PrgText.get());
    toolType.show();
    shoot(folder, "tool_type_dialog");
  }
  {
    app::LibraryDialogTexts texts;
    texts.title = QStringLiteral("MasterCam Werkzeug Bibliothek auswählen...");
    texts.okLabel = QStringLiteral("Auswahl");
    texts.fileLabel = QStringLiteral("Bibliothek");
    texts.folder = scene.globals().McSharedDir + QStringLiteral("mill/Tools/");
    const std::unique_ptr<QFileDialog> library = app::makeLibraryDialog(&window, texts);
    library->show();
    shoot(folder, "library_dialog");
  }

  form.ShowAlert(QStringLiteral("?? Job ??"), QStringLiteral("MasterCam OK ?"), app::image::Attention);
  shoot(folder, "alert");
  if (app::AlertWindow* alert = form.alertWindow()) form.alertManager().Close(alert);

  shootBrowser(folder, &window, scene.boxes());

  // After a change to a language without its own text file: the program's German texts.
  scene.languageChoice = QStringLiteral("sv-SE");
  window.MainStatusBarPanels4Click();
  settle(300);
  shoot(folder, "main_window_after_language_change");

  window.hide();
  shootModal(folder, "access_prompt", [] {
    app::QtAccessPrompt prompt;
    prompt.ask(app::kAccessPromptCaption, app::kAccessPromptText);
  });
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvik-screens FOLDER\n");
    return 2;
  }
  apptest::ensureQtApp();
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "screens: cannot create %s\n", argv[1]);
    return 1;
  }
  const int result = run(folder);
  // The web engine's threads end in order only when the application object goes before
  // the process's static objects.
  delete QCoreApplication::instance();
  return result;
}
