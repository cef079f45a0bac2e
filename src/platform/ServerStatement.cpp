#include "platform/ServerStatement.h"

#include <libpq-fe.h>

#include <optional>

#include "platform/EngineError.h"
#include "platform/ServerConnection.h"
#include "platform/SqlText.h"
#include "platform/Statement.h"

namespace platform {

namespace {
// The server's catalogue numbers of the types the program's values come back as.
constexpr unsigned kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
                   kFloat8 = 701, kNumeric = 1700;

// The table a statement writes row by row (INSERT, UPDATE, DELETE) when it is one with an
// integer key and the text asks for no rows back; `kind` receives the kind of write.
QString writtenTable(const QString& sql, const QHash<QString, QString>& keys, ServerConnection::Write* kind) {
  const std::optional<QStringList> t = sqlTokens(sql);
  if (!t || t->isEmpty() || t->contains(QStringLiteral("RETURNING"))) return {};
  QString before;
  if (t->first() == QLatin1String("INSERT")) {
    *kind = ServerConnection::Write::Insert;
    before = QStringLiteral("INTO");
  } else if (t->first() == QLatin1String("UPDATE")) {
    *kind = ServerConnection::Write::Update;
    before = QStringLiteral("UPDATE");
  } else if (t->first() == QLatin1String("DELETE")) {
    *kind = ServerConnection::Write::Delete;
    before = QStringLiteral("FROM");
  } else {
    return {};
  }
  qsizetype i = t->indexOf(before);
  if (i < 0 || i + 1 >= t->size()) return {};
  ++i;
  if (*kind == ServerConnection::Write::Update && i + 1 < t->size() && t->at(i) == QLatin1String("OR"))
    i += 2;
  if (i + 2 < t->size() && t->at(i + 1) == QLatin1String(".")) i += 2;
  return i < t->size() && keys.contains(t->at(i)) ? t->at(i) : QString();
}
}  // namespace

ServerStatement::ServerStatement(std::shared_ptr<ServerConnection> server, const QString& sql)
    : server_(std::move(server)), row_(nullptr, PQclear), keptFailure_(nullptr, PQclear) {
  server_->takeOver(nullptr);
  pg_conn* conn = server_->handle();
  name_ = server_->newStatementName();
  QString translated = serverDialect(sql, &parameters_, server_->rowidColumns());
  // A write names the rows it wrote, for the table's watchers (and the new key).
  written_ = writtenTable(sql, server_->rowidColumns(), &write_);
  if (!written_.isEmpty())
    translated += QStringLiteral(" RETURNING ") + server_->rowidColumns().value(written_).toLower();
  const QByteArray text = translated.toUtf8();
  Result prepared(PQprepare(conn, name_.constData(), text.constData(), 0, nullptr), PQclear);
  if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) server_->fail(prepared.get());
  Result described(PQdescribePrepared(conn, name_.constData()), PQclear);
  if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
    name_.clear();
    server_->fail(described.get());
  }
  // A parameter the text names only by a number above the others ($3 without $2) is still
  // one the server counts.
  while (parameters_.size() < PQnparams(described.get())) parameters_.append(QString());
  values_.resize(size_t(parameters_.size()));
  nulls_.assign(size_t(parameters_.size()), true);
  for (int i = 0; written_.isEmpty() && i < PQnfields(described.get()); ++i) {
    names_ << QString::fromUtf8(PQfname(described.get(), i));
    types_.push_back(PQftype(described.get(), i));
    const unsigned table = PQftable(described.get(), i);
    const int column = PQftablecol(described.get(), i);
    declTypes_ << (table != InvalidOid && column > 0 ? server_->declaredType(table, column) : QString());
  }
}

ServerStatement::~ServerStatement() {
  if (name_.isEmpty()) return;
  try {
    drain();
    server_->released(this);
    server_->exec(QStringLiteral("DEALLOCATE \"%1\"").arg(QString::fromLatin1(name_)));
  } catch (const EngineError&) {
    // A connection already lost takes its statements with it.
  }
}

int ServerStatement::parameterIndex(const QString& name) const {
  QString key = name;
  if (!key.startsWith(':') && !key.startsWith('?') && !key.startsWith('@')) key.prepend(':');
  return int(parameters_.indexOf(key)) + 1;
}

void ServerStatement::bind(int index, QByteArray text) {
  if (index < 1 || index > int(values_.size()))
    throw EngineError(QStringLiteral("Parametro %1 inesistente nell'istruzione").arg(index),
                      EngineError::Kind::Other);
  values_[size_t(index - 1)] = std::move(text);
  nulls_[size_t(index - 1)] = false;
}

void ServerStatement::bindNull(int index) {
  if (index < 1 || index > int(values_.size()))
    throw EngineError(QStringLiteral("Parametro %1 inesistente nell'istruzione").arg(index),
                      EngineError::Kind::Other);
  values_[size_t(index - 1)].clear();
  nulls_[size_t(index - 1)] = true;
}

void ServerStatement::send() {
  server_->takeOver(this);
  std::vector<const char*> values(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) values[i] = nulls_[i] ? nullptr : values_[i].constData();
  pg_conn* conn = server_->handle();
  if (!PQsendQueryPrepared(conn, name_.constData(), int(values.size()), values.data(), nullptr, nullptr, 0)) {
    server_->released(this);
    server_->fail(nullptr);
  }
  PQsetSingleRowMode(conn);
  state_ = State::Streaming;
}

ServerStatement::Result ServerStatement::receive() {
  return Result(PQgetResult(server_->handle()), PQclear);
}

void ServerStatement::drain() {
  if (state_ != State::Streaming) return;
  while (receive()) {
  }
  state_ = State::Done;
  server_->released(this);
}

void ServerStatement::buffer() {
  if (state_ != State::Streaming) return;
  while (Result r = receive()) {
    const ExecStatusType status = PQresultStatus(r.get());
    if (status == PGRES_SINGLE_TUPLE) {
      if (!tookKey(r.get())) kept_.push_back(std::move(r));
    } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      changes_ = QByteArray(PQcmdTuples(r.get())).toInt();
    } else if (!keptFailure_) {
      keptFailure_ = std::move(r);
    }
  }
  state_ = State::Done;
  server_->released(this);
}

bool ServerStatement::tookKey(pg_result* row) {
  if (written_.isEmpty()) return false;
  if (!PQgetisnull(row, 0, 0))
    server_->reportWrite(written_, write_, QByteArray(PQgetvalue(row, 0, 0)).toLongLong());
  return true;
}

void ServerStatement::throwKept() {
  Result failure = std::move(keptFailure_);
  keptFailure_.reset();
  server_->fail(failure.get());
}

bool ServerStatement::step() {
  row_.reset();
  if (state_ == State::Ready) send();
  if (!kept_.empty()) {
    row_ = std::move(kept_.front());
    kept_.pop_front();
    return true;
  }
  if (keptFailure_) {
    state_ = State::Ready;
    throwKept();
  }
  if (state_ == State::Done) {
    // Stepped again after its end, it runs again, as SQLite's statements do.
    state_ = State::Ready;
    return false;
  }
  Result r = receive();
  ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  while (status == PGRES_SINGLE_TUPLE && tookKey(r.get())) {
    r = receive();
    status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  }
  if (status == PGRES_SINGLE_TUPLE) {
    row_ = std::move(r);
    return true;
  }
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
    changes_ = QByteArray(PQcmdTuples(r.get())).toInt();
  const bool failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
  if (failed) keptFailure_ = std::move(r);
  drain();
  state_ = State::Ready;
  if (failed) throwKept();
  return false;
}

void ServerStatement::reset() {
  drain();
  row_.reset();
  kept_.clear();
  keptFailure_.reset();
  state_ = State::Ready;
  for (size_t i = 0; i < values_.size(); ++i) {
    values_[i].clear();
    nulls_[i] = true;
  }
}

bool ServerStatement::columnIsNull(int i) const {
  return !row_ || PQgetisnull(row_.get(), 0, i);
}

ColumnType ServerStatement::columnType(int i) const {
  if (columnIsNull(i)) return ColumnType::Null;
  switch (types_[size_t(i)]) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
      return ColumnType::Integer;
    case kFloat4:
    case kFloat8:
      return ColumnType::Float;
    case kNumeric: {
      // A sum of integers is numeric on the server and an integer in SQLite.
      const QByteArrayView v = columnUtf8(i);
      return v.contains('.') || v.contains('e') || v.contains('E') ? ColumnType::Float : ColumnType::Integer;
    }
    case kBytea:
      return ColumnType::Blob;
    default:
      return ColumnType::Text;
  }
}

qint64 ServerStatement::columnInt(int i) const {
  if (columnIsNull(i)) return 0;
  const QByteArrayView v = columnUtf8(i);
  if (types_[size_t(i)] == kBool) return v == "t" ? 1 : 0;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  // A text or a fraction reads as SQLite reads it: the number it starts with.
  return ok ? n : qint64(v.toDouble());
}

double ServerStatement::columnDouble(int i) const {
  return columnIsNull(i) ? 0.0 : columnUtf8(i).toDouble();
}

QByteArrayView ServerStatement::columnUtf8(int i) const {
  if (!row_ || i < 0 || i >= columnCount() || PQgetisnull(row_.get(), 0, i)) return {};
  return QByteArrayView(PQgetvalue(row_.get(), 0, i), PQgetlength(row_.get(), 0, i));
}

}  // namespace platform
