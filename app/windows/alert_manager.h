#pragma once
// Alert windows: small frameless windows with a caption, a text and an image number that
// appear at the bottom left of the screen and close by themselves after a while (or
// when clicked). The manager knows which of its alerts are still open, so that the main
// window can close the last one when it closes.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <vector>

class QTimer;

namespace tarvik::app {

class AlertWindow : public QFrame {
  Q_OBJECT
 public:
  AlertWindow(const QString& caption, const QString& text, int image, int showMs);
  const QString& caption() const { return caption_; }
  const QString& text() const { return text_; }
  int image() const { return image_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  QString text_;
  int image_;
};

class AlertManager : public QObject {
  Q_OBJECT
 public:
  // How long an alert stays before it closes by itself.
  static constexpr int kShowMs = 8000;
  explicit AlertManager(QObject* parent = nullptr);
  ~AlertManager() override;

  // Shows an alert; the window deletes itself when it closes.
  AlertWindow* Show(const QString& caption, const QString& text, int image);
  // The alerts still open, oldest first.
  std::vector<AlertWindow*> openAlerts() const;
  bool isOpen(const AlertWindow* alert) const;
  // Closes the alert when it is still one of this manager's open alerts.
  void Close(AlertWindow* alert);

 private:
  std::vector<QPointer<AlertWindow>> alerts_;
};

}  // namespace tarvik::app
