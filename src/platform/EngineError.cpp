/*
 * Builds the engine's exception either from a SQLite result code or from a kind given directly,
 * and turns result codes into Italian text for the operator. The code constructor derives the kind
 * through classify, so damage and busy are judged by the primary code alone. describe first
 * matches a few extended codes whole, then falls back to the primary code in the low byte.
 */
#include "platform/EngineError.h"

#include <sqlite3.h>

namespace platform {

EngineError::EngineError(const QString& message, int sqliteCode, const QString& table)
    : std::runtime_error(message.toStdString()),
      message_(message),
      table_(table),
      code_(sqliteCode),
      kind_(classify(sqliteCode)) {}

// The code stays at its member default of 0, so code() carries nothing for errors built from a
// kind.
EngineError::EngineError(const QString& message, Kind kind, const QString& table)
    : std::runtime_error(message.toStdString()), message_(message), table_(table), kind_(kind) {}

EngineError::Kind EngineError::classify(int sqliteCode) {
  // Extended result codes keep their primary code in the low 8 bits, so every extended I/O error
  // masks to SQLITE_IOERR and counts as damage.
  switch (sqliteCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
      return Kind::Damage;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Kind::Busy;
    default:
      return Kind::Other;
  }
}

QString EngineError::describe(int sqliteCode, const QString& detail) {
  // Extended codes are matched whole before masking, since the mask would give them their
  // primary's text: SQLITE_IOERR_NOMEM would read as a disk error rather than lack of memory.
  switch (sqliteCode) {
    case SQLITE_IOERR_NOMEM:
      return QStringLiteral("memoria insufficiente");
    case SQLITE_READONLY_DBMOVED:
      return QStringLiteral("il file dell'archivio è stato spostato o eliminato mentre era in uso");
    case SQLITE_CANTOPEN_ISDIR:
      return QStringLiteral("al posto del file c'è una cartella");
    default:
      break;
  }
  switch (sqliteCode & 0xff) {
    // A code of zero, which reports no error, is worded as a failure to open.
    case SQLITE_OK:
      return QStringLiteral("impossibile aprire il file");
    case SQLITE_CORRUPT:
      return QStringLiteral("il file è danneggiato");
    case SQLITE_NOTADB:
      return QStringLiteral("il file non è una tabella dell'archivio");
    case SQLITE_IOERR:
      return QStringLiteral("errore di lettura o di scrittura sul disco");
    case SQLITE_FULL:
      return QStringLiteral("il disco è pieno");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("la tabella è in uso da un altro programma");
    case SQLITE_READONLY:
      return QStringLiteral(
          "l'archivio è in sola lettura (manca il permesso di scrivere nella cartella o nel file)");
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return QStringLiteral("permesso negato");
    case SQLITE_CANTOPEN:
      return QStringLiteral(
          "impossibile aprire il file (non esiste, manca il permesso di leggerlo o la cartella non "
          "è accessibile)");
    case SQLITE_NOMEM:
      return QStringLiteral("memoria insufficiente");
    case SQLITE_TOOBIG:
      return QStringLiteral("valore troppo grande");
    case SQLITE_CONSTRAINT:
      // With an empty detail the parentheses stay empty.
      return QStringLiteral("valore non ammesso (%1)").arg(detail);
    case SQLITE_MISMATCH:
      return QStringLiteral("tipo di valore non ammesso");
    case SQLITE_INTERRUPT:
      return QStringLiteral("operazione interrotta");
    case SQLITE_PROTOCOL:
      return QStringLiteral("conflitto di accesso al file con un altro programma");
    case SQLITE_ERROR:
      return detail.isEmpty() ? QStringLiteral("errore dell'archivio")
                              : QStringLiteral("errore nell'istruzione dell'archivio (%1)").arg(detail);
    default:
      // The full code is shown, extended part included, not the masked one.
      return QStringLiteral("errore dell'archivio (codice %1)").arg(sqliteCode);
  }
}

}  // namespace platform
