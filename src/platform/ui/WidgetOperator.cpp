/*
 * Carries out the Operator's requests with Qt's modal dialogs, each owned by parent_. parent_ is a
 * QPointer and so becomes null once that window is deleted. Cancelling comes back as nullopt from
 * the text inputs and, from the file dialogs, as the empty string Qt returns.
 */
#include "platform/ui/WidgetOperator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/ui/ProgressWindow.h"

namespace platform {

namespace {
// Translates each set flag on its own; flags with no counterpart are dropped.
QMessageBox::StandardButtons toQt(Buttons b) {
  QMessageBox::StandardButtons out;
  if (b & Ok) out |= QMessageBox::Ok;
  if (b & Yes) out |= QMessageBox::Yes;
  if (b & No) out |= QMessageBox::No;
  if (b & Cancel) out |= QMessageBox::Cancel;
  return out;
}

QMessageBox::Icon toQt(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

Button WidgetOperator::message(const QString& title, const QString& text, Icon icon, Buttons buttons,
                               Button defaultButton) {
  // A request with no buttons still gets an Ok, so the box can always be closed.
  QMessageBox box(toQt(icon), title, text, toQt(buttons == NoButton ? Ok : buttons), parent_);
  // Plain text, so markup characters in the text are shown as typed; popup is the rich-text path.
  box.setTextFormat(Qt::PlainText);
  if (defaultButton != NoButton)
    box.setDefaultButton(static_cast<QMessageBox::StandardButton>(static_cast<int>(toQt(defaultButton))));
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Ok;
    case QMessageBox::Yes:
      return Yes;
    case QMessageBox::No:
      return No;
    default:
      // Escape or the window's close button ends here: the answer is Cancel when offered, else No,
      // else Ok, so a Yes/No box closed with Escape gives No.
      return (buttons & Cancel) ? Cancel : ((buttons & No) ? No : Ok);
  }
}

void WidgetOperator::popup(const QString& html) {
  // An installed handler replaces the box entirely.
  if (popup_) {
    popup_(html);
    return;
  }
  QMessageBox box(QMessageBox::Information, QStringLiteral("VELARO"), html, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

std::optional<QString> WidgetOperator::input(const QString& title, const QString& prompt,
                                             const QString& text) {
  bool ok = false;
  QString value = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> WidgetOperator::password(const QString& title, const QString& prompt) {
  bool ok = false;
  QString value = QInputDialog::getText(parent_, title, prompt, QLineEdit::Password, {}, &ok);
  if (!ok) return std::nullopt;
  return value;
}

QString WidgetOperator::openFileName(const QString& title, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(parent_, title, folder, filter);
}

QString WidgetOperator::saveFileName(const QString& title, const QString& proposed, const QString& filter) {
  return QFileDialog::getSaveFileName(parent_, title, proposed, filter);
}

QString WidgetOperator::existingFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent_, title, folder);
}

std::unique_ptr<Progress> WidgetOperator::progress(const QString& caption, const QString& label) {
  return std::make_unique<ProgressWindow>(caption, label, parent_);
}

void WidgetOperator::setBusy(bool busy) {
  // Qt keeps override cursors as a stack: each setBusy(true) needs its own setBusy(false).
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void WidgetOperator::processEvents() {
  // Long loops call this after every step; repainting more often than every ~50 ms only
  // costs time.
  static QElapsedTimer last;
  // The timer is static, shared by every WidgetOperator; the first call always processes because
  // the timer starts invalid.
  if (last.isValid() && last.elapsed() < 50) return;
  last.start();
  QApplication::processEvents();
}

}  // namespace platform
