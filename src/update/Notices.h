#pragma once
// The program's own notices for the outcomes of an update check: the update dialog shows
// them in the warning popup, velaro-cli prints them.

#include <QString>

#include "update/WebUpdate.h"

namespace update {

inline QString noUpdateNotice() {
  return QStringLiteral("Al momento nessun aggiornamento è disponibile per questo prodotto.");
}
inline QString noInfoFileNotice() {
  return QStringLiteral(
      "Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di riprovare più "
      "tardi");
}
inline QString hostUnreachableNotice() {
  return QStringLiteral(
      "Impossibile connettersi al server degli aggiornamenti. Si consiglia di riprovare più tardi");
}
inline QString abortedNotice() {
  return QStringLiteral("Operazione di aggiornamento interrotta");
}

// The aborted notice, with what the operator must know of the reason: above all that a
// release that could not be verified was not run.
inline QString abortedNotice(AbortReason reason) {
  switch (reason) {
    case AbortReason::NotVerified:
      return abortedNotice() +
             QStringLiteral(
                 "<BR>Non è stato possibile verificare che l'aggiornamento presente sul server sia "
                 "quello pubblicato dal produttore: nessun programma è stato eseguito.");
    case AbortReason::WriteFailed:
      return abortedNotice() +
             QStringLiteral("<BR>Impossibile salvare su questo computer il file dell'aggiornamento.");
    case AbortReason::SetupFailed:
      return abortedNotice() + QStringLiteral("<BR>Impossibile avviare il programma di installazione.");
    case AbortReason::ConnectionLost:
    case AbortReason::FileMissing:
      break;
  }
  return abortedNotice();
}

}  // namespace update
