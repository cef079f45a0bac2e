// The report preview of the program's Operator.

#include <QAction>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "platform/ReportDocument.h"
#include "platform/ui/ReportPages.h"
#include "platform/ui/WidgetOperator.h"

namespace platform {

void WidgetOperator::preview(const ReportDocument& report) {
  // The pages are laid out once, and both the preview painting and the PDF button use them. The
  // lambdas capture locals by reference, which holds because exec() blocks until the dialog
  // closes.
  const ReportPages pages(report);
  QPrinter printer(QPrinter::HighResolution);
  // Zero margins on a full page, because ReportPages draws its own margins through bodyRect and
  // print() scales the A4 page to the device.
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  printer.setDocName(report.title);

  QPrintPreviewDialog dialog(&printer, parent_);
  dialog.setWindowTitle(QStringLiteral("Anteprima di stampa - %1").arg(report.title));
  // The preview emits this whenever it needs its pages repainted, and each time every page is
  // painted again.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&pages](QPrinter* target) { pages.print(*target); });

  // If the dialog has no toolbar, no PDF button is added and the preview still works.
  if (auto* toolbar = dialog.findChild<QToolBar*>()) {
    toolbar->addSeparator();
    QAction* pdf = toolbar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                                      QStringLiteral("Salva PDF"));
    pdf->setToolTip(QStringLiteral("Salva la stampa in un file PDF"));
    QObject::connect(pdf, &QAction::triggered, &dialog, [this, &pages, &report, &dialog] {
      QWidget* owner = parent_;
      // parent_ points at the dialog while the save box and any error message are up, so they open
      // over the preview; it is restored afterwards.
      parent_ = &dialog;
      QString proposed = report.title;
      // Characters not allowed in file names become '-'; for example "Elenco 1/2" is proposed as
      // "Elenco 1-2.pdf".
      proposed.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
      const QString path = saveFileName(QStringLiteral("Salva PDF"), proposed + QStringLiteral(".pdf"),
                                        QStringLiteral("Documenti PDF (*.pdf)"));
      QString problem;
      // An empty path means the operator cancelled the save box, so no error is shown.
      if (!path.isEmpty() && !pages.savePdf(path, &problem)) error(QStringLiteral("Salva PDF"), problem);
      parent_ = owner;
    });
    if (auto* button = toolbar->widgetForAction(pdf))
      if (auto* tool = qobject_cast<QToolButton*>(button))
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  dialog.resize(1000, 820);
  dialog.exec();
}

}  // namespace platform
