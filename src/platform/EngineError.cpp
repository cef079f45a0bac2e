#include "platform/EngineError.h"

#include <sqlite3.h>

namespace platform {

EngineError::EngineError(const QString& message, int sqliteCode, const QString& table)
    : std::runtime_error(message.toStdString()),
      message_(message),
      table_(table),
      code_(sqliteCode),
      kind_(classify(sqliteCode)) {}

EngineError::EngineError(const QString& message, Kind kind, const QString& table)
    : std::runtime_error(message.toStdString()), message_(message), table_(table), kind_(kind) {}

EngineError::Kind EngineError::classify(int sqliteCode) {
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

}  // namespace platform
