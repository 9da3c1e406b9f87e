// The demo's hand on TarvikApp: a Qt generic plugin that the demo loads into TarvikApp
// (QT_PLUGIN_PATH with this plugin's folder, QT_QPA_GENERIC_PLUGINS=tarvikdemodriver:FILE).
// When FILE appears, it reads the object name of a button from it, removes the file and
// clicks that button of the running application, as the user would. The demo uses it to
// start the online job when nobody sits at the screen. It is no part of TarvikApp.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QTimer>

namespace {

class ClickOnRequest : public QObject {
 public:
  explicit ClickOnRequest(const QString& requestFile) : requestFile_(requestFile) {
    connect(&timer_, &QTimer::timeout, this, &ClickOnRequest::check);
    timer_.start(50);
  }

 private:
  void check() {
    QFile file(requestFile_);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      if (!button || button->objectName() != name || !button->isEnabled()) continue;
      QFile::remove(requestFile_);
      qInfo("demo driver: clicking %s", qUtf8Printable(name));
      // Queued: the click may run a modal window, which must not run inside this timer.
      QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
      return;
    }
  }

  QString requestFile_;
  QTimer timer_;
};

}  // namespace

class DemoDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "demo_driver.json")

 public:
  QObject* create(const QString& key, const QString& requestFile) override {
    if (key.compare(QLatin1String("tarvikdemodriver"), Qt::CaseInsensitive) != 0 || requestFile.isEmpty())
      return nullptr;
    return new ClickOnRequest(requestFile);
  }
};

#include "demo_driver.moc"
