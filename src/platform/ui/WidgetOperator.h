#pragma once
// The Operator of the program: Qt's message boxes and dialogs (their buttons in Italian
// through the qtbase_it translation), the busy cursor, a progress window, and the warning
// popup and report preview of the program, which the application plugs in.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/Operator.h"

namespace platform {

class WidgetOperator : public Operator {
 public:
  // The window that owns message boxes and dialogs (may change, e.g. to the open dialog).
  void setParent(QWidget* parent) { parent_ = parent; }
  QWidget* parent() const { return parent_; }

  // The program's warning popup; until one is set a plain message box stands in.
  void setPopupHandler(std::function<void(const QString&)> handler) { popup_ = std::move(handler); }

  Button message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                 Button defaultButton) override;
  void popup(const QString& html) override;
  std::optional<QString> input(const QString& title, const QString& prompt, const QString& text) override;
  std::optional<QString> password(const QString& title, const QString& prompt) override;
  QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFileName(const QString& title, const QString& proposed, const QString& filter) override;
  QString existingFolder(const QString& title, const QString& folder) override;
  void preview(const ReportDocument& report) override;
  std::unique_ptr<Progress> progress(const QString& caption, const QString& label) override;
  void setBusy(bool busy) override;
  void processEvents() override;

 private:
  QPointer<QWidget> parent_;
  std::function<void(const QString&)> popup_;
};

}  // namespace platform
