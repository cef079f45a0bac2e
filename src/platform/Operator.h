#pragma once
// Everything the program asks or tells the operator goes through this interface: message
// boxes, the warning popup, the input box, file and folder choosers, the busy cursor,
// progress windows and the report preview. The windows use WidgetOperator; tests use
// ScriptedOperator (queued answers, a log of every prompt); velaro-cli uses
// ConsoleOperator (answers from its flags, texts on the terminal).

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

class ReportDocument;

enum class Icon { None, Information, Warning, Critical, Question };

// Buttons of a message box; a set is an OR of these.
enum Button : int { NoButton = 0, Ok = 0x1, Yes = 0x2, No = 0x4, Cancel = 0x8 };
using Buttons = int;

// A progress window (a caption, a bold label, a gauge from 0 to 100). It closes when the
// object is destroyed.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void setLabel(const QString& label) = 0;
  virtual void setPercent(int percent) = 0;
  // A window whose operation can stop offers a Cancel button ("Annulla").
  virtual void setCancellable(bool) {}
  virtual bool cancelled() const { return false; }
};

class Operator {
 public:
  virtual ~Operator() = default;

  // A standard message box; returns the button chosen (Cancel or No when closed otherwise).
  virtual Button message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                         Button defaultButton) = 0;

  // The warning popup: shows an HTML fragment and returns when the operator closes it
  // with "CHIUDI".
  virtual void popup(const QString& html) = 0;

  // A one-line input box; nothing when the operator cancels.
  virtual std::optional<QString> input(const QString& title, const QString& prompt, const QString& text) = 0;
  // The same for a password: what is typed is not shown.
  virtual std::optional<QString> password(const QString& title, const QString& prompt) {
    return input(title, prompt, {});
  }

  // File and folder choosers; an empty string when cancelled.
  virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
  virtual QString saveFileName(const QString& title, const QString& proposed, const QString& filter) = 0;
  virtual QString existingFolder(const QString& title, const QString& folder) = 0;

  // The preview of a prepared report; returns when it is closed.
  virtual void preview(const ReportDocument& report) = 0;

  // A progress window that stays until the returned object is destroyed.
  virtual std::unique_ptr<Progress> progress(const QString& caption, const QString& label) = 0;

  // Busy cursor on and off; use BusyCursor rather than calling these directly.
  virtual void setBusy(bool busy) = 0;

  // Lets pending user-interface events run (repaint, progress bars) during long work.
  virtual void processEvents() = 0;

  // Convenience forms used across the program.
  // A plain message with only an OK button, under the program's name.
  void showMessage(const QString& text) { message(QStringLiteral("VELARO"), text, Icon::None, Ok, Ok); }
  void inform(const QString& title, const QString& text) { message(title, text, Icon::Information, Ok, Ok); }
  void warn(const QString& title, const QString& text) { message(title, text, Icon::Warning, Ok, Ok); }
  void error(const QString& title, const QString& text) { message(title, text, Icon::Critical, Ok, Ok); }
  bool ask(const QString& title, const QString& text, Button defaultButton = No) {
    return message(title, text, Icon::Question, Yes | No, defaultButton) == Yes;
  }
};

// Shows the busy cursor for the life of the guard, also when the work fails. Guards nest.
class BusyCursor {
 public:
  explicit BusyCursor(Operator& op) : op_(&op) { op_->setBusy(true); }
  ~BusyCursor() { release(); }
  // Restores the normal cursor before the guard ends (for example before a modal window).
  void release() {
    if (op_) op_->setBusy(false);
    op_ = nullptr;
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  Operator* op_;
};

}  // namespace platform
