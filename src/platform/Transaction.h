#pragma once
// A transaction on the archive's connection for the life of the guard: commit() keeps the
// work, leaving the scope any other way (a return, an exception) undoes it. Guards nest:
// a guard inside another is a savepoint, whose rollback undoes only its own part and whose
// commit hands its work to the outer transaction. After any rollback every open table
// handle shows the archive as it is.
//
//   platform::Transaction tx(db);
//   ... writes ...
//   tx.commit();

namespace platform {

class Database;

class Transaction {
 public:
  explicit Transaction(Database& db);
  // What the transaction's statements see of other sessions' commits (on a server; the
  // files' transaction is one snapshot already): each statement the archive as it is now,
  // or every statement the archive as it was at the first (REPEATABLE READ; a write to a
  // row another session changed meanwhile then fails as in use). An inner guard keeps the
  // outer one's.
  enum class Reading { Current, Snapshot };
  Transaction(Database& db, Reading reading);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  bool active() const { return active_; }

 private:
  Database& db_;
  bool active_ = false;
};

}  // namespace platform
