#include "platform/ScriptedOperator.h"

namespace platform {

namespace {
class ScriptedProgress : public Progress {
 public:
  ScriptedProgress(QList<int>& percents, QList<Prompt>& log) : percents_(percents), log_(log) {}
  void setLabel(const QString& label) override { log_.append({"progress", {}, label}); }
  void setPercent(int percent) override { percents_.append(percent); }

 private:
  QList<int>& percents_;
  QList<Prompt>& log_;
};
}  // namespace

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
  if (buttons == Ok || buttons == NoButton) {
    if (!buttons_.isEmpty() && buttons_.head() == Ok) buttons_.dequeue();
    return Ok;
  }
  if (buttons_.isEmpty()) {
    failures_.append("domanda senza risposta: " + text);
    return (buttons & Cancel) ? Cancel : No;
  }
  Button b = buttons_.dequeue();
  if (!(buttons & b)) failures_.append("risposta non prevista per: " + text);
  return b;
}

void ScriptedOperator::popup(const QString& html) { record({"popup", {}, html}); }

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

QString ScriptedOperator::takeFile(const QString& kind, const QString& title) {
  record({kind, title, {}});
  if (files_.isEmpty()) {
    failures_.append("scelta di file senza risposta: " + title);
    return {};
  }
  return files_.dequeue();
}

QString ScriptedOperator::openFileName(const QString& title, const QString&, const QString&) {
  return takeFile("open", title);
}
QString ScriptedOperator::saveFileName(const QString& title, const QString&, const QString&) {
  return takeFile("save", title);
}
QString ScriptedOperator::existingFolder(const QString& title, const QString&) {
  return takeFile("folder", title);
}

std::unique_ptr<Progress> ScriptedOperator::progress(const QString& caption, const QString& label) {
  record({"progress", caption, label});
  return std::make_unique<ScriptedProgress>(percents_, log_);
}

}  // namespace platform
