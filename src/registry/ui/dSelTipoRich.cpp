/*
 * Builds a fixed-size modal with two large buttons. Each click writes "P" or "A" into
 * TIPO_RICHIEDENTE of the current ttRICHIEDENTI row through choose, then accepts. The window flags
 * give a title bar but no close button.
 */
#include "registry/ui/dSelTipoRich.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "data/Datamodule.h"

TdlgSelTipoRich::TdlgSelTipoRich(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dm_(dm) {
  setObjectName(QStringLiteral("dlgSelTipoRich"));
  setWindowTitle(QStringLiteral("Tipo di richiesta"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);
  auto big = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(200, 90);
    QFont f = b->font();
    f.setBold(true);
    // Makes the text 30% larger than the button's default font.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    b->setFont(f);
    // Enter picks the button that has the focus.
    b->setAutoDefault(true);
    return b;
  };
  btnPersonaFisica = big("btnPersonaFisica", QStringLiteral("Persona Fisica"));
  btnPersonaNonFisica = big("btnPersonaNonFisica", QStringLiteral("Persona non fisica"));
  layout->addWidget(btnPersonaFisica);
  layout->addWidget(btnPersonaNonFisica);
  connect(btnPersonaFisica, &QPushButton::clicked, this, &TdlgSelTipoRich::btnPersonaFisicaClick);
  connect(btnPersonaNonFisica, &QPushButton::clicked, this, &TdlgSelTipoRich::btnPersonaNonFisicaClick);
  adjustSize();
  // The dialog is fixed to the size its two buttons need.
  setFixedSize(sizeHint());
}

// The value is written before accept, so the caller finds it in the row as soon as exec returns
// Accepted.
void TdlgSelTipoRich::choose(const char* tipo) {
  dm_.ttRICHIEDENTI.setValue(QStringLiteral("TIPO_RICHIEDENTE"), QString::fromLatin1(tipo));
  accept();
}

void TdlgSelTipoRich::btnPersonaFisicaClick() {
  choose("P");
}
void TdlgSelTipoRich::btnPersonaNonFisicaClick() {
  choose("A");
}
