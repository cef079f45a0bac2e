/*
 * Builds the form for a person requester: six inputs bound to the current row of ttRICHIEDENTI,
 * with a button inside the code field that computes the codice fiscale. btnCodFisClick first
 * pushes any half-typed value into the record and then reads the record, not the widgets, so the
 * code comes from exactly what would be saved. problems hands the save check to
 * registry::problemiPersona.
 */
#include "registry/ui/dRichPers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QStyle>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "platform/ui/ComuneBox.h"
#include "platform/ui/DateField.h"
#include "platform/ui/FieldBinder.h"
#include "registry/CodiceFiscale.h"
#include "registry/Richiedenti.h"

TdlgRichPers::TdlgRichPers(Tdm& dm, platform::Operator& op, QWidget* parent)
    : RichiedenteDialog(dm, op, QStringLiteral("Richiedente - Persona Fisica"),
                        QStringLiteral("Dati del richiedente"), parent) {
  setObjectName(QStringLiteral("dlgRichPers"));
  edCognome = textField("edCognome", QStringLiteral("PERS_COGNOME"), 26);
  edNome = textField("edNome", QStringLiteral("PERS_NOME"), 25);

  lcbNatoA = new platform::ui::ComuneBox(page_);
  lcbNatoA->setObjectName(QStringLiteral("lcbNatoA"));
  // Listed with name and code; the chosen ID goes to ID_COMUNE, which btnCodFisClick later uses to
  // look up the municipality's code.
  lcbNatoA->setComuni(dm.ttCOMUNI, platform::ui::ComuneBox::Columns::NomeCodice);
  lcbNatoA->bind(table(), QStringLiteral("ID_COMUNE"));

  edDataNascita = new platform::ui::DateField(page_);
  edDataNascita->setObjectName(QStringLiteral("edDataNascita"));
  edDataNascita->setToday(dm.today());
  platform::FieldBinder::bind(edDataNascita, table(), QStringLiteral("PERS_DNASCITA"));

  cbSesso = new QComboBox(page_);
  cbSesso->setObjectName(QStringLiteral("cbSesso"));
  // The combo shows the words, while the single letters "M" and "F" are the item data.
  cbSesso->addItem(QStringLiteral("Maschile"), QStringLiteral("M"));
  cbSesso->addItem(QStringLiteral("Femminile"), QStringLiteral("F"));
  cbSesso->setMinimumContentsLength(10);
  platform::FieldBinder::bind(cbSesso, table(), QStringLiteral("PERS_SESSO"));

  edCodFis = textField("edCodFis", QStringLiteral("PERS_CF"), 16);
  // The action sits inside the line edit at its right end, which is why extra width is reserved
  // for it below.
  btnCodFis = edCodFis->addAction(QApplication::style()->standardIcon(QStyle::SP_BrowserReload),
                                  QLineEdit::TrailingPosition);
  btnCodFis->setObjectName(QStringLiteral("btnCodFis"));
  // A whole code in view beside the button.
  edCodFis->setMinimumWidth(edCodFis->fontMetrics().horizontalAdvance(QStringLiteral("WWMWWW00W00W000WW")) +
                            36);
  btnCodFis->setToolTip(QStringLiteral("Calcola il codice fiscale dai dati inseriti"));
  connect(btnCodFis, &QAction::triggered, this, &TdlgRichPers::btnCodFisClick);

  form_->addRow(QStringLiteral("Cognome:"), edCognome);
  form_->addRow(QStringLiteral("Nome:"), edNome);
  form_->addRow(QStringLiteral("Nato a:"), lcbNatoA);
  form_->addRow(QStringLiteral("In data:"), edDataNascita);
  form_->addRow(QStringLiteral("Sesso:"), cbSesso);
  form_->addRow(QStringLiteral("Cod.Fis.:"), edCodFis);
  setTabOrder(edCognome, edNome);
  setTabOrder(edNome, lcbNatoA);
  setTabOrder(lcbNatoA, edDataNascita);
  setTabOrder(edDataNascita, cbSesso);
  setTabOrder(cbSesso, edCodFis);
  finish(edCognome);
}

QStringList TdlgRichPers::problems() const {
  return registry::problemiPersona(table());
}

void TdlgRichPers::btnCodFisClick() {
  // Without this, a date still being edited might not be in PERS_DNASCITA yet and would be
  // reported as missing.
  commitTyping();
  platform::TableHandle& t = table();
  const int idComune = t.integer(QStringLiteral("ID_COMUNE"));
  const QDate nato = t.date(QStringLiteral("PERS_DNASCITA"));
  // The operator is told what the code still needs, instead of a button that does nothing;
  // the code already in the field stays.
  QStringList missing;
  if (t.text(QStringLiteral("PERS_COGNOME")).trimmed().isEmpty()) missing << QStringLiteral("il cognome");
  if (t.text(QStringLiteral("PERS_NOME")).trimmed().isEmpty()) missing << QStringLiteral("il nome");
  // An ID of 0 or below means no municipality has been chosen.
  if (idComune <= 0) missing << QStringLiteral("il luogo di nascita (Nato a)");
  // A date that is invalid and one whose Tdm::dayNumber is 0 or less are both reported as missing.
  if (!nato.isValid() || Tdm::dayNumber(nato) <= 0) missing << QStringLiteral("la data di nascita (In data)");
  if (t.text(QStringLiteral("PERS_SESSO")).trimmed().isEmpty()) missing << QStringLiteral("il sesso");
  // Wording example: with only the name missing the text is "manca il nome". With cognome, nome
  // and sesso missing, the first two are joined by ", " and the last is added with " e ", giving
  // "mancano il cognome, il nome e il sesso".
  if (!missing.isEmpty()) {
    op_.message(QStringLiteral("Calcolo del codice fiscale"),
                QStringLiteral("Per calcolare il codice fiscale %1 %2.")
                    .arg(missing.size() == 1 ? QStringLiteral("manca") : QStringLiteral("mancano"),
                         missing.size() == 1 ? missing[0]
                                             : missing.mid(0, missing.size() - 1).join(QStringLiteral(", ")) +
                                                   QStringLiteral(" e ") + missing.last()),
                platform::Icon::Information, platform::Ok, platform::Ok);
    return;
  }
  QString codice;
  // If no COMUNI row matches, codice stays empty and the computation goes ahead with it.
  platform::Statement st = dm_.Database1.prepare(QStringLiteral("SELECT CODICE FROM COMUNI WHERE ID = :id"));
  st.bind(QStringLiteral("id"), idComune);
  if (st.step()) codice = st.columnText(0);
  // Overwrites PERS_CF with the result. Surname, name and sex are upper-cased, and the date goes
  // as two-digit text, so 5 March 1987 becomes "05/03/87".
  t.setValue(QStringLiteral("PERS_CF"),
             registry::ComputeCodiceFiscale(t.text(QStringLiteral("PERS_COGNOME")).toUpper(),
                                            t.text(QStringLiteral("PERS_NOME")).toUpper(),
                                            t.text(QStringLiteral("PERS_SESSO")).toUpper(),
                                            nato.toString(QStringLiteral("dd/MM/yy")), codice));
}
