/*
 * Plays the Operator from queues a test fills: each call logs a Prompt through record(), which
 * also calls onPrompt, then takes the next answer of its kind or, with none queued, records a
 * failure and returns a refusing answer. Progress windows are ScriptedProgress objects that write
 * into the operator's percents_ and log_ by reference, so they must not outlive it. At destruction
 * problems() gathers the failures and every answer still queued and hands them to the audit
 * handler, a single static shared by all operators.
 */
#include "platform/ScriptedOperator.h"

namespace platform {

namespace {
class ScriptedProgress : public Progress {
 public:
  ScriptedProgress(QList<int>& percents, QList<Prompt>& log, int cancelAt)
      : percents_(percents), log_(log), cancelAt_(cancelAt) {}
  void setLabel(const QString& label) override { log_.append({"progress", {}, label}); }
  void setPercent(int percent) override {
    percents_.append(percent);
    // Cancels only a window made cancellable, and only when a threshold is set: with
    // cancelProgressAt(50), a report of 40 leaves it running and 60 cancels it.
    if (cancellable_ && cancelAt_ >= 0 && percent >= cancelAt_) cancelled_ = true;
  }
  void setCancellable(bool on) override { cancellable_ = on; }
  bool cancelled() const override { return cancelled_; }

 private:
  QList<int>& percents_;
  QList<Prompt>& log_;
  int cancelAt_;
  bool cancellable_ = false;
  bool cancelled_ = false;
};

std::function<void(const QStringList&)>& auditHandler() {
  // A function-local static, so a handler once set serves every operator until it is replaced.
  static std::function<void(const QStringList&)> handler;
  return handler;
}

QString buttonName(Button b) {
  switch (b) {
    case Ok:
      return QStringLiteral("Ok");
    case Yes:
      return QStringLiteral("Sì");
    case No:
      return QStringLiteral("No");
    case Cancel:
      return QStringLiteral("Annulla");
    default:
      // A button without a name here is listed by its number.
      return QString::number(int(b));
  }
}
}  // namespace

void ScriptedOperator::setAuditHandler(std::function<void(const QStringList&)> handler) {
  auditHandler() = std::move(handler);
}

ScriptedOperator::~ScriptedOperator() {
  const QStringList found = problems();
  if (!found.isEmpty() && auditHandler()) auditHandler()(found);
}

QStringList ScriptedOperator::problems() const {
  QStringList out = failures_;
  for (Button b : buttons_) out << QStringLiteral("risposta non usata: ") + buttonName(b);
  // A queued nullopt stands for a cancelled input box and is listed as (annulla).
  for (const auto& text : inputs_)
    out << QStringLiteral("testo non usato: ") + text.value_or(QStringLiteral("(annulla)"));
  for (const QString& f : files_) out << QStringLiteral("file da aprire non usato: ") + f;
  for (const QString& f : saves_) out << QStringLiteral("file da salvare non usato: ") + f;
  for (const QString& f : folders_) out << QStringLiteral("cartella non usata: ") + f;
  return out;
}

QList<Prompt> ScriptedOperator::prompts(const QString& kind) const {
  QList<Prompt> out;
  for (const Prompt& p : log_)
    if (p.kind == kind) out.append(p);
  return out;
}

QStringList ScriptedOperator::texts(const QString& kind) const {
  QStringList out;
  for (const Prompt& p : log_)
    if (p.kind == kind) out.append(p.text);
  return out;
}

void ScriptedOperator::clear() {
  // Queued answers and the busy depth are left as they are.
  log_.clear();
  failures_.clear();
  percents_.clear();
}

void ScriptedOperator::record(Prompt p) {
  log_.append(p);
  if (onPrompt) onPrompt(p);
}

Button ScriptedOperator::message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                                 Button defaultButton) {
  record({"message", title, text, icon, buttons, defaultButton});
  // A message with only OK asks nothing: a queued answer waits for the next question.
  if (buttons == Ok || buttons == NoButton) return Ok;
  if (buttons_.isEmpty()) {
    failures_.append("domanda senza risposta: " + text);
    // With no answer queued the question is refused: Cancel when the box offers it, otherwise No.
    return (buttons & Cancel) ? Cancel : No;
  }
  Button b = buttons_.dequeue();
  // An answer the box does not offer is still returned, but recorded as a failure.
  if (!(buttons & b)) failures_.append("risposta non prevista per: " + text);
  return b;
}

void ScriptedOperator::popup(const QString& html) {
  record({"popup", {}, html});
}

void ScriptedOperator::preview(const ReportDocument& report) {
  lastReportTitle_ = report.title;
  lastReport_ = report;
  reportShown_ = true;
  record({"preview", report.title, {}});
}

std::optional<QString> ScriptedOperator::input(const QString& title, const QString& prompt,
                                               const QString& text) {
  record({"input", title, prompt + "\n" + text});
  if (inputs_.isEmpty()) {
    failures_.append("input senza risposta: " + title);
    return std::nullopt;
  }
  return inputs_.dequeue();
}

QString ScriptedOperator::takeFile(QQueue<QString>& queue, const QString& kind, const QString& title) {
  record({kind, title, {}});
  if (queue.isEmpty()) {
    failures_.append("scelta (" + kind + ") senza risposta: " + title);
    return {};
  }
  return queue.dequeue();
}

QString ScriptedOperator::openFileName(const QString& title, const QString&, const QString&) {
  return takeFile(files_, "open", title);
}
QString ScriptedOperator::saveFileName(const QString& title, const QString&, const QString&) {
  return takeFile(saves_, "save", title);
}
QString ScriptedOperator::existingFolder(const QString& title, const QString&) {
  return takeFile(folders_, "folder", title);
}

std::unique_ptr<Progress> ScriptedOperator::progress(const QString& caption, const QString& label) {
  record({"progress", caption, label});
  // The window gets cancelAt_ as it is now; a later cancelProgressAt does not reach it.
  return std::make_unique<ScriptedProgress>(percents_, log_, cancelAt_);
}

}  // namespace platform
