#pragma once
// The Operator of velaro-cli: messages and popups are printed as plain text (popups with
// their HTML turned into lines and bullets), questions take the answer given on the command
// line (Yes with --si, otherwise No), input boxes and file choosers are answered from the
// values the command set beforehand.

#include <QMap>
#include <QTextStream>

#include "platform/Operator.h"

namespace platform {

class ConsoleOperator : public Operator {
 public:
  ConsoleOperator();
  void setAnswerYes(bool yes) { yes_ = yes; }
  // Messages go to standard error (so that standard output carries only the result).
  Button message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                 Button defaultButton) override;
  void popup(const QString& html) override;
  std::optional<QString> input(const QString& title, const QString& prompt, const QString& text) override;
  QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFileName(const QString& title, const QString& proposed, const QString& filter) override;
  QString existingFolder(const QString& title, const QString& folder) override;
  void preview(const ReportDocument& report) override;
  std::unique_ptr<Progress> progress(const QString& caption, const QString& label) override;
  void setBusy(bool) override {}
  void processEvents() override {}

  // Answers for input boxes (by title) and file choosers (by title).
  void setInput(const QString& title, const QString& value) { inputs_[title] = value; }
  void setFile(const QString& title, const QString& path) { files_[title] = path; }

  // HTML fragment of a popup as plain lines: <BR> ends a line, <LI> starts a bullet.
  static QString plainText(const QString& html);

 private:
  QTextStream err_;
  bool yes_ = false;
  QMap<QString, QString> inputs_;
  QMap<QString, QString> files_;
};

}  // namespace platform
