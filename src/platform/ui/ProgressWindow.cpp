/*
 * Implements Progress as a non-modal dialog with a label, a gauge and a cancel button that starts
 * hidden. The constructor centres and shows the window at once. Each setter processes pending
 * events, so the change is painted while the caller's long operation holds the event thread.
 * Cancelling only sets a flag that the caller polls through cancelled(). closeEvent and reject do
 * nothing, so the operator cannot dismiss the window.
 */
#include "platform/ui/ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {

ProgressWindow::ProgressWindow(const QString& caption, const QString& label, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(caption);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(label, this);
  QFont bold = label_->font();
  bold.setBold(true);
  label_->setFont(bold);
  gauge_ = new QProgressBar(this);
  gauge_->setRange(0, 100);
  gauge_->setValue(0);
  cancel_ = new QPushButton(QStringLiteral("Annulla"), this);
  cancel_->setObjectName(QStringLiteral("btnAnnulla"));
  cancel_->setVisible(false);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // The button is disabled after the first click, so repeated clicks change nothing.
    cancelled_ = true;
    cancel_->setEnabled(false);
  });
  layout->addWidget(label_);
  layout->addWidget(gauge_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  resize(420, sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  QApplication::processEvents();
}

void ProgressWindow::setLabel(const QString& label) {
  label_->setText(label);
  QApplication::processEvents();
}

void ProgressWindow::setPercent(int percent) {
  // Out-of-range values are clamped; for example 120 shows as 100 and -5 as 0.
  gauge_->setValue(qBound(0, percent, 100));
  QApplication::processEvents();
}

void ProgressWindow::setCancellable(bool on) {
  cancel_->setVisible(on);
  // The window is resized to fit, whether the button has just appeared or been hidden.
  adjustSize();
  QApplication::processEvents();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace platform
