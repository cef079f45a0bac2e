/*
 * Answers every Operator request on a terminal without asking anything. Messages, progress and
 * popups go to the error stream, and popups turn their HTML into plain lines through plainText.
 * Yes/no questions are answered from setAnswerYes, and input boxes and file choosers from the
 * values set beforehand with setInput and setFile, keyed by the dialog's title.
 */
#include "platform/ConsoleOperator.h"

#include <QRegularExpression>
#include <cstdio>

#include "platform/ReportDocument.h"

namespace platform {

namespace {
class ConsoleProgress : public Progress {
 public:
  explicit ConsoleProgress(QTextStream& err) : err_(err) {}
  void setLabel(const QString& label) override { err_ << label.trimmed() << Qt::endl; }
  void setPercent(int percent) override {
    // One line every ten per cent is enough on a terminal.
    if (percent / 10 != last_ / 10 || percent == 100) err_ << percent << "%" << Qt::endl;
    last_ = percent;
  }

 private:
  QTextStream& err_;
  int last_ = -1;
};
}  // namespace

ConsoleOperator::ConsoleOperator() : err_(stderr) {}

void ConsoleOperator::preview(const ReportDocument& report) {
  err_ << report.title << Qt::endl;
}

QString ConsoleOperator::plainText(const QString& html) {
  QString t = html;
  t.replace(QRegularExpression("<br\\s*/?>", QRegularExpression::CaseInsensitiveOption), "\n");
  t.replace(QRegularExpression("<li>", QRegularExpression::CaseInsensitiveOption), "\n - ");
  t.remove(QRegularExpression("<[^>]*>"));
  // &amp; is decoded last, so "&amp;lt;" becomes the text "&lt;" and not "<".
  t.replace("&nbsp;", " ").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
  t.replace(QRegularExpression("\n{2,}"), "\n");
  return t.trimmed();
}

Button ConsoleOperator::message(const QString& title, const QString& text, Icon, Buttons buttons, Button) {
  err_ << title << ": " << QString(text).replace('\r', '\n') << Qt::endl;
  // With no choice to make, Ok comes back without an answer line.
  if (buttons == Ok || buttons == NoButton) return Ok;
  // Yes when yes_ is set, or Ok where Yes is not offered; otherwise No, or Cancel where No is not
  // offered.
  Button answer = yes_ ? ((buttons & Yes) ? Yes : Ok) : ((buttons & No) ? No : Cancel);
  err_ << "  -> "
       << (answer == Yes  ? "Sì"
           : answer == Ok ? "OK"
           : answer == No ? "No"
                          : "Annulla")
       << Qt::endl;
  return answer;
}

void ConsoleOperator::popup(const QString& html) {
  err_ << plainText(html) << Qt::endl;
}

std::optional<QString> ConsoleOperator::input(const QString& title, const QString&, const QString&) {
  auto it = inputs_.find(title);
  // A title with no value set behaves as a cancelled input box.
  if (it == inputs_.end()) return std::nullopt;
  return *it;
}

QString ConsoleOperator::openFileName(const QString& title, const QString&, const QString&) {
  // An empty path when no file was set for the title.
  return files_.value(title);
}
QString ConsoleOperator::saveFileName(const QString& title, const QString&, const QString&) {
  return files_.value(title);
}
QString ConsoleOperator::existingFolder(const QString& title, const QString&) {
  return files_.value(title);
}

std::unique_ptr<Progress> ConsoleOperator::progress(const QString& caption, const QString& label) {
  err_ << caption << Qt::endl;
  auto p = std::make_unique<ConsoleProgress>(err_);
  p->setLabel(label);
  return p;
}

}  // namespace platform
