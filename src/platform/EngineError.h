#pragma once
// The archive engine reports its failures with this exception. Each carries SQLite's
// result code, so that damage (a corrupt file, a file that is not a table, a read or
// write error) can be told apart from every other failure (no permission, no such file,
// a table in use by another program).

#include <QString>
#include <stdexcept>

namespace platform {

class EngineError : public std::runtime_error {
 public:
  enum class Kind { Damage, Busy, Other };
  EngineError(const QString& message, int sqliteCode, const QString& table = {});
  EngineError(const QString& message, Kind kind, const QString& table = {});

  QString message() const { return message_; }
  QString table() const { return table_; }
  int code() const { return code_; }
  Kind kind() const { return kind_; }
  bool isDamage() const { return kind_ == Kind::Damage; }
  bool isBusy() const { return kind_ == Kind::Busy; }

  static Kind classify(int sqliteCode);
  // What went wrong, in Italian, for a result code of SQLite; `detail` (SQLite's own
  // English text) is added only where it names something the code cannot (a wrong
  // statement, a constraint).
  static QString describe(int sqliteCode, const QString& detail);

 private:
  QString message_;
  QString table_;
  int code_ = 0;
  Kind kind_ = Kind::Other;
};

}  // namespace platform
