#include "platform/Transaction.h"

#include <QtGlobal>
#include <exception>

#include "platform/Database.h"

namespace platform {

Transaction::Transaction(Database& db) : db_(db) {
  db_.startTransaction();
  active_ = true;
}

Transaction::Transaction(Database& db, Reading reading) : db_(db) {
  db_.startTransaction(reading == Reading::Snapshot);
  active_ = true;
}

Transaction::~Transaction() {
  if (!active_) return;
  try {
    db_.rollback();
  } catch (const std::exception& e) {
    // A destructor may run while an exception is already on its way; the rollback's own
    // failure is then only logged (SQLite undoes an unfinished transaction itself when the
    // connection closes).
    qWarning("Annullamento della transazione non riuscito: %s", e.what());
  }
}

void Transaction::commit() {
  if (!active_) return;
  db_.commit();
  active_ = false;
}

void Transaction::rollback() {
  if (!active_) return;
  active_ = false;
  db_.rollback();
}

}  // namespace platform
