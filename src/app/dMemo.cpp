/*
 * Builds the release history dialog. A fixed 380×220 text browser shows the HTML, and an OK button
 * closes the dialog through accept.
 */
#include "app/dMemo.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TdlgMemo::TdlgMemo(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("dlgMemo"));
  setWindowTitle(QStringLiteral("Storico delle versioni"));
  auto* layout = new QVBoxLayout(this);
  HTMLStaticText1 = new QTextBrowser(this);
  HTMLStaticText1->setObjectName(QStringLiteral("HTMLStaticText1"));
  HTMLStaticText1->setHtml(
      QStringLiteral("<B>Versione 2.00</B><BR>Prima versione rilasciata (ANNO 2008).<BR><BR>"));
  HTMLStaticText1->setFixedSize(380, 220);
  layout->addWidget(HTMLStaticText1, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("bOK"));
  // As the default button, OK is pressed by Enter.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // SetFixedSize holds the dialog at its layout's size hint, so the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
