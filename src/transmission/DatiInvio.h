#pragma once
// The sender data of the "Opzioni di invio" dialog as typed, their checks and the
// DatiInvio they give. The dialog and velaro-cli share them.

#include <QDate>
#include <QString>

#include "data/Records.h"

namespace transmission {

struct SenderForm {
  QString tipocom;     // "", "0", "1", "2", "3"
  QString protocollo;  // as typed
  bool cbIntermed = false;
  QString cf;          // as typed
  QString caf;         // as typed
  QString impegno;     // "", "1", "2"
  QDate data_impegno;  // null when empty
};

// The checks of "Ok", in order: the first message that applies, or empty when the form
// may close with OK. Types "0" and "3" set the protocol to "0" on the way, as the dialog's
// field shows.
QString checkSenderForm(SenderForm& form);

// The DatiInvio of a form that passed the checks.
data::DatiInvio datiInvioFrom(const SenderForm& form);

// Whether the protocol field is enabled for a type of communication.
bool protocolEnabled(const QString& tipocom);

}  // namespace transmission
