#pragma once
// The Operator of the tests: answers come from queues filled by the test, and every prompt
// is logged. A question, input box or file chooser without a queued answer is an error of
// the test: it is recorded in failures() and answered with Cancel/No/nothing. Messages
// with only an OK button, popups, previews and progress windows need no answer and never
// take one from the queue. Open, save and folder choosers have a queue each.
//
// When the operator ends, what went wrong (failures, and answers queued but never asked
// for) goes to the audit handler: the test harness installs one that fails the running
// test, so no test has to remember to look.

#include <QList>
#include <QQueue>
#include <functional>

#include "platform/Operator.h"
#include "platform/ReportDocument.h"

namespace platform {

struct Prompt {
  QString kind;   // "message", "popup", "input", "open", "save", "folder", "preview", "progress"
  QString title;  // message title, input title, report name, progress caption
  QString text;   // message text, popup HTML, input prompt, progress label
  Icon icon = Icon::None;
  Buttons buttons = NoButton;
  Button defaultButton = NoButton;
};

class ScriptedOperator : public Operator {
 public:
  void answer(Button button) { buttons_.enqueue(button); }
  void answerInput(std::optional<QString> text) { inputs_.enqueue(std::move(text)); }
  void answerFile(const QString& path) { files_.enqueue(path); }  // an open chooser
  void answerSave(const QString& path) { saves_.enqueue(path); }
  void answerFolder(const QString& path) { folders_.enqueue(path); }
  // Cancels the progress windows that offer a Cancel once they reach this percentage.
  void cancelProgressAt(int percent) { cancelAt_ = percent; }

  ~ScriptedOperator() override;
  // Failures and unused answers, as the audit reports them.
  QStringList problems() const;
  // What the audit does with a non-empty list of problems (none: nothing).
  static void setAuditHandler(std::function<void(const QStringList& problems)> handler);

  const QList<Prompt>& log() const { return log_; }
  QList<Prompt> prompts(const QString& kind) const;
  QStringList texts(const QString& kind) const;  // the text of each prompt of that kind
  QStringList popups() const { return texts("popup"); }
  QStringList messages() const { return texts("message"); }
  const QStringList& failures() const { return failures_; }
  void clear();  // the log and the failures; queued answers stay

  bool busy() const { return busyDepth_ > 0; }
  int busyDepth() const { return busyDepth_; }
  QList<int> percents() const { return percents_; }  // every percentage a progress window showed

  // Called with each prompt as it is logged: lets a test act at that moment (for example
  // check the archive while a question is on screen).
  std::function<void(const Prompt&)> onPrompt;

  Button message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                 Button defaultButton) override;
  void popup(const QString& html) override;
  std::optional<QString> input(const QString& title, const QString& prompt, const QString& text) override;
  QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFileName(const QString& title, const QString& proposed, const QString& filter) override;
  QString existingFolder(const QString& title, const QString& folder) override;
  void preview(const ReportDocument& report) override;
  std::unique_ptr<Progress> progress(const QString& caption, const QString& label) override;
  void setBusy(bool busy) override { busyDepth_ += busy ? 1 : -1; }
  void processEvents() override {}

  // The last report shown in the preview: its title, and the prepared report itself
  // (template, variables, rows); empty while none has been shown. Its pages as painted are
  // read by the window tests' helpers (painting needs QtGui).
  QString lastReportTitle() const { return lastReportTitle_; }
  bool reportShown() const { return reportShown_; }
  const ReportDocument& lastReport() const { return lastReport_; }

 private:
  void record(Prompt p);
  QString takeFile(QQueue<QString>& queue, const QString& kind, const QString& title);

  QQueue<Button> buttons_;
  QQueue<std::optional<QString>> inputs_;
  QQueue<QString> files_;
  QQueue<QString> saves_;
  QQueue<QString> folders_;
  int cancelAt_ = -1;
  QList<Prompt> log_;
  QStringList failures_;
  QList<int> percents_;
  int busyDepth_ = 0;
  QString lastReportTitle_;
  bool reportShown_ = false;
  ReportDocument lastReport_;
};

}  // namespace platform
