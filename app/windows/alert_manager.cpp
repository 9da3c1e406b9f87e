/*
 * Builds the alert pop-ups and keeps track of them. Show makes each window, shows it and stores a
 * guarded pointer to it. The window closes itself when its timer runs out or when it is clicked,
 * is then deleted, and the pointer reads null. openAlerts, isOpen and Close only look at pointers
 * that are still live and visible. Show prunes the null ones before it adds a new alert.
 */
#include "alert_manager.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/pictures/pictures.h"

namespace tarvik::app {

AlertWindow::AlertWindow(const QString& caption, const QString& text, int image, int showMs)
    : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      caption_(caption), text_(text), image_(image) {
  setObjectName(QStringLiteral("AlertWindow"));
  // Every way of closing (timer, click, manager, destructor) ends in deletion, which is what turns
  // the manager's QPointer null.
  setAttribute(Qt::WA_DeleteOnClose);
  // Showing an alert leaves keyboard focus with the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  // Drawn opaque: a frameless window that leaves its background to the system is a black
  // box on an X server without a compositor.
  setAttribute(Qt::WA_TranslucentBackground, false);
  // The palette fills the whole window; the style sheet below paints the same colour plus the
  // orange border.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(0xFF, 0xF2, 0xEC));
  setPalette(colours);
  setStyleSheet(QStringLiteral("QFrame#AlertWindow{background:#FFF2EC;border:1px solid #FF7000;}"));
  auto* layout = new QHBoxLayout(this);
  auto* pictureLabel = new QLabel(this);
  pictureLabel->setObjectName(QStringLiteral("AlertPicture"));
  pictureLabel->setPixmap(picture(image, QSize(32, 32)));  // nothing when the number has none
  pictureLabel->setAlignment(Qt::AlignTop);
  layout->addWidget(pictureLabel);
  auto* texts = new QVBoxLayout;
  auto* captionLabel = new QLabel(caption, this);
  captionLabel->setStyleSheet(QStringLiteral("font-family:Tahoma;font-size:13px;font-weight:bold;"));
  auto* textLabel = new QLabel(text, this);
  textLabel->setStyleSheet(QStringLiteral("font-family:Tahoma;font-size:12px;"));
  texts->addWidget(captionLabel);
  texts->addWidget(textLabel);
  layout->addLayout(texts, 1);
  adjustSize();  // the size fits the text
  // Sits 8 px from the left and bottom of the area not taken by panels. For example, with bottom()
  // 1039 and a height of 60, y is 971. With no primary screen it keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + 8, area.bottom() - height() - 8);
  }
  // The window is the timer's context, so an alert that was closed and deleted earlier gets no
  // late close call.
  QTimer::singleShot(showMs, this, &QWidget::close);
}

// Any mouse button press closes the alert.
void AlertWindow::mousePressEvent(QMouseEvent*) { close(); }

AlertManager::AlertManager(QObject* parent) : QObject(parent) {}

// The alerts have no parent, so they would outlive the manager; still-open ones are closed here.
AlertManager::~AlertManager() {
  for (const QPointer<AlertWindow>& a : alerts_)
    if (a) a->close();
}

AlertWindow* AlertManager::Show(const QString& caption, const QString& text, int image) {
  // Drops the entries of alerts already deleted, so the vector only holds windows that may still
  // be open.
  std::erase_if(alerts_, [](const QPointer<AlertWindow>& a) { return a.isNull(); });
  auto* alert = new AlertWindow(caption, text, image, kShowMs);
  alerts_.emplace_back(alert);
  alert->show();
  return alert;
}

std::vector<AlertWindow*> AlertManager::openAlerts() const {
  std::vector<AlertWindow*> open;
  for (const QPointer<AlertWindow>& a : alerts_)
    if (a && a->isVisible()) open.push_back(a.data());
  return open;
}

bool AlertManager::isOpen(const AlertWindow* alert) const {
  for (const QPointer<AlertWindow>& a : alerts_)
    if (a && a.data() == alert && a->isVisible()) return true;
  return false;
}

void AlertManager::Close(AlertWindow* alert) {
  // An alert of another manager, or one already closed, is left alone.
  if (alert && isOpen(alert)) alert->close();
}

}  // namespace tarvik::app
