#pragma once
// The warning popup through which the whole program tells the operator something: it
// shows the message in an always-on-top window and makes the caller wait until the
// operator clicks "CHIUDI". Meanwhile the rest of the program keeps painting and taking
// clicks. A notice asked for while one is shown replaces its text, and every caller
// waiting then resumes at the next "CHIUDI".

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QEventLoop;
namespace platform {
class HtmlPopup;
}

namespace app {
// The two lines of the popup's text for a message.
QStringList popupLines(const QString& message);
}  // namespace app

class TdlgPopup : public QObject {
  Q_OBJECT
 public:
  explicit TdlgPopup(QObject* parent = nullptr);
  ~TdlgPopup() override;

  void ShowPopup(const QString& message);
  void HTMLPopup1AnchorClick(const QString& anchor);

  // Whether a caller is waiting for "CHIUDI".
  bool waiting() const { return wait_; }

 protected:
  // Enter and Esc on the popup act as "CHIUDI".
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  std::unique_ptr<platform::HtmlPopup> HTMLPopup1;

 private:
  bool wait_ = false;
  std::vector<QEventLoop*> loops_;
};
