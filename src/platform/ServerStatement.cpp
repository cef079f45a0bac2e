#include "platform/ServerStatement.h"

#include <libpq-fe.h>

#include <cmath>
#include <functional>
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

using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;

bool failed(const pg_result* r) {
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
}

constexpr char kSavepoint[] = "SAVEPOINT velaro_istruzione";
constexpr char kRelease[] = "RELEASE SAVEPOINT velaro_istruzione";

// Sends the `commands` commands `queue` queues in one round trip (libpq's pipeline mode)
// and returns the last result of each, in order (one skipped after a failure reads
// PGRES_PIPELINE_ABORTED). `guarded`: they run within a savepoint, undone when one fails,
// so that the transaction around them goes on. `after`: commands queued after them whose
// results do not matter. `rows` receives the rows that come one by one.
std::vector<Result> pipeline(ServerConnection& server, bool guarded, int commands,
                             const std::function<bool(pg_conn*)>& queue,
                             const std::function<int(pg_conn*)>& after = {},
                             std::vector<Result>* rows = nullptr) {
  pg_conn* conn = server.handle();
  if (PQenterPipelineMode(conn) != 1) server.fail(nullptr);
  auto plain = [conn](const char* sql) {
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  };
  bool sent = (!guarded || plain(kSavepoint)) && queue(conn);
  const int extra = sent && after ? after(conn) : 0;
  sent = sent && (!guarded || plain(kRelease)) && PQpipelineSync(conn) == 1;
  const int total = commands + (guarded ? 2 : 0) + extra;
  std::vector<Result> out;
  Result last(nullptr, PQclear);
  // Each command's results end with a null; a lost connection gives only nulls.
  for (int nulls = 0; nulls <= total;) {
    Result r(PQgetResult(conn), PQclear);
    if (!r) {
      out.push_back(std::move(last));
      last = Result(nullptr, PQclear);
      ++nulls;
      continue;
    }
    if (PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
    // libpq may keep the single-row mode of the statement read before for the first
    // command of a pipeline: its rows come one by one.
    if (PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
      if (rows) rows->push_back(std::move(r));
      continue;
    }
    last = std::move(r);
  }
  PQexitPipelineMode(conn);
  if (!sent) server.fail(nullptr);
  while (int(out.size()) < total) out.push_back(Result(nullptr, PQclear));
  if (guarded) {
    out.erase(out.begin());
    // One failure, also of a command queued after, leaves the transaction to undo to the
    // savepoint.
    for (int i = 0; i < commands + extra; ++i)
      if (failed(out[size_t(i)].get())) {
        server.exec(
            QStringLiteral("ROLLBACK TO SAVEPOINT velaro_istruzione; RELEASE SAVEPOINT velaro_istruzione"));
        break;
      }
  }
  out.erase(out.begin() + commands, out.end());
  return out;
}

// The names of a text as it spells them (lower-case name -> name), quoted ones without
// their quotes; literals and comments left out. The first spelling of a name counts.
QHash<QString, QString> spellings(const QString& sql) {
  QHash<QString, QString> out;
  auto word = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$' || c.unicode() > 127; };
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const QChar close = c == '[' ? QChar(']') : c;
      qsizetype j = sql.indexOf(close, i + 1);
      if (j < 0) j = n;
      if (c != '\'') {
        const QString name = sql.mid(i + 1, j - i - 1);
        if (!out.contains(name.toLower())) out.insert(name.toLower(), name);
      }
      i = j + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const qsizetype j = sql.indexOf('\n', i);
      i = j < 0 ? n : j;
    } else if (word(c)) {
      qsizetype j = i;
      while (j < n && word(sql[j])) ++j;
      const QString name = sql.mid(i, j - i);
      if (!out.contains(name.toLower())) out.insert(name.toLower(), name);
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

bool integerType(unsigned type) {
  return type == kInt8 || type == kInt4 || type == kInt2 || type == kOid;
}

bool numberType(unsigned type) {
  return integerType(type) || type == kFloat4 || type == kFloat8 || type == kNumeric;
}

// A double as SQLite writes it into a text: 15 digits, and ".0" on a whole number.
QByteArray sqliteText(double v) {
  QByteArray text = QByteArray::number(v, 'g', 15);
  if (std::isfinite(v) && !text.contains('.') && !text.contains('e')) text += ".0";
  return text;
}

// The integer a number written as text stands for when it is a whole one (" 12", "12.0").
std::optional<qint64> wholeNumber(const QByteArray& text) {
  bool ok = false;
  const QByteArray t = text.trimmed();
  if (const qint64 n = t.toLongLong(&ok); ok) return n;
  const double d = t.toDouble(&ok);
  if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return qint64(d);
  return std::nullopt;
}
}  // namespace

ServerStatement::ServerStatement(std::shared_ptr<ServerConnection> server, const QString& sql)
    : server_(std::move(server)), row_(nullptr, PQclear), keptFailure_(nullptr, PQclear) {
  server_->takeOver(nullptr);
  pg_conn* conn = server_->handle();
  QString translated = serverDialect(sql, &parameters_, server_->rowidColumns());
  // A write names the rows it wrote, for the table's watchers (and the new key).
  written_ = writtenTable(sql, server_->rowidColumns(), &write_);
  if (!written_.isEmpty())
    translated += QStringLiteral(" RETURNING ") + server_->rowidColumns().value(written_).toLower();
  const QByteArray text = translated.toUtf8();
  const QByteArray name = server_->newStatementName();
  // Prepared and described in one round trip; the statements no longer used are forgotten
  // in the same one (within a transaction once they are a few, so that a long one does not
  // heap them up on the server; never in a transaction that failed).
  const PGTransactionStatusType status = PQtransactionStatus(conn);
  std::vector<QByteArray> discarded;
  if (status == PQTRANS_IDLE || (status == PQTRANS_INTRANS && server_->discardedCount() >= 32))
    discarded = server_->takeDiscarded();
  std::vector<Result> results = pipeline(
      *server_, status == PQTRANS_INTRANS, 2,
      [&](pg_conn* c) {
        return PQsendPrepare(c, name.constData(), text.constData(), 0, nullptr) == 1 &&
               PQsendDescribePrepared(c, name.constData()) == 1;
      },
      [&](pg_conn* c) {
        int queued = 0;
        for (const QByteArray& old : discarded) {
          const QByteArray drop = "DEALLOCATE \"" + old + '"';
          if (PQsendQueryParams(c, drop.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) break;
          ++queued;
        }
        return queued;
      });
  if (failed(results[0].get())) {
    // The statements to forget were skipped with it: they wait for the next one.
    for (QByteArray& old : discarded) server_->discard(std::move(old));
    server_->fail(results[0].get());
  }
  pg_result* described = results[1].get();
  if (failed(described)) {
    server_->discard(name);
    server_->fail(described);
  }
  name_ = name;
  // A parameter the text names only by a number above the others ($3 without $2) is still
  // one the server counts.
  while (parameters_.size() < PQnparams(described)) parameters_.append(QString());
  for (int i = 0; i < int(parameters_.size()); ++i)
    parameterTypes_.push_back(i < PQnparams(described) ? PQparamtype(described, i) : 0);
  values_.resize(size_t(parameters_.size()));
  nulls_.assign(size_t(parameters_.size()), true);
  formats_.assign(size_t(parameters_.size()), 0);
  // The server folds the names of the columns to lower case; SQLite gives them as the text
  // spells them (an alias, a column named), else as the table declares them.
  QHash<QString, QString> spelt;
  if (written_.isEmpty() && PQnfields(described) > 0) spelt = spellings(sql);
  for (int i = 0; written_.isEmpty() && i < PQnfields(described); ++i) {
    const QString name = QString::fromUtf8(PQfname(described, i));
    names_ << spelt.value(name, server_->columnNames().value(name, name));
    types_.push_back(PQftype(described, i));
    const unsigned table = PQftable(described, i);
    const int column = PQftablecol(described, i);
    declTypes_ << (table != InvalidOid && column > 0 ? server_->declaredType(table, column) : QString());
  }
}

ServerStatement::~ServerStatement() {
  if (name_.isEmpty()) return;
  try {
    drain();
  } catch (const EngineError&) {
    // A connection already lost takes its statements with it.
  }
  server_->released(this);
  server_->discard(name_);
}

int ServerStatement::parameterIndex(const QString& name) const {
  QString key = name;
  if (!key.startsWith(':') && !key.startsWith('?') && !key.startsWith('@')) key.prepend(':');
  return int(parameters_.indexOf(key)) + 1;
}

unsigned ServerStatement::parameterType(int index) const {
  if (index < 1 || index > int(values_.size()))
    throw EngineError(QStringLiteral("Parametro %1 inesistente nell'istruzione").arg(index),
                      EngineError::Kind::Other);
  return parameterTypes_[size_t(index - 1)];
}

void ServerStatement::set(int index, QByteArray value, bool binary) {
  values_[size_t(index - 1)] = std::move(value);
  nulls_[size_t(index - 1)] = false;
  formats_[size_t(index - 1)] = binary ? 1 : 0;
}

void ServerStatement::bindInt(int index, qint64 value) {
  const unsigned type = parameterType(index);
  set(index, type == kBool ? QByteArray(value ? "t" : "f") : QByteArray::number(value));
}

void ServerStatement::bindDouble(int index, double value) {
  const unsigned type = parameterType(index);
  if (integerType(type) && std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.2e18)
    return set(index, QByteArray::number(qint64(value)));
  set(index, numberType(type) ? QByteArray::number(value, 'g', 17) : sqliteText(value));
}

void ServerStatement::bindText(int index, QByteArray utf8) {
  const unsigned type = parameterType(index);
  if (integerType(type))
    if (const std::optional<qint64> n = wholeNumber(utf8)) return set(index, QByteArray::number(*n));
  if (numberType(type)) utf8 = utf8.trimmed();
  set(index, std::move(utf8), type == kBytea);
}

void ServerStatement::bindNull(int index) {
  parameterType(index);
  values_[size_t(index - 1)].clear();
  nulls_[size_t(index - 1)] = true;
  formats_[size_t(index - 1)] = 0;
}

void ServerStatement::runWhole() {
  server_->takeOver(nullptr);
  pg_conn* conn = server_->handle();
  std::vector<const char*> values(values_.size());
  std::vector<int> lengths(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) {
    values[i] = nulls_[i] ? nullptr : values_[i].constData();
    lengths[i] = int(values_[i].size());
  }
  std::vector<Result> rows;
  std::vector<Result> results = pipeline(
      *server_, PQtransactionStatus(conn) == PQTRANS_INTRANS, 1,
      [&](pg_conn* c) {
        return PQsendQueryPrepared(c, name_.constData(), int(values.size()), values.data(), lengths.data(),
                                   formats_.data(), 0) == 1;
      },
      {}, &rows);
  pg_result* r = results[0].get();
  if (failed(r)) server_->fail(r);
  for (const Result& one : rows) tookKey(one.get());
  for (int row = 0; row < PQntuples(r); ++row) tookKey(r, row);
  changes_ = QByteArray(PQcmdTuples(r)).toInt();
}

void ServerStatement::send() {
  server_->takeOver(this);
  std::vector<const char*> values(values_.size());
  std::vector<int> lengths(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) {
    values[i] = nulls_[i] ? nullptr : values_[i].constData();
    lengths[i] = int(values_[i].size());
  }
  pg_conn* conn = server_->handle();
  if (!PQsendQueryPrepared(conn, name_.constData(), int(values.size()), values.data(), lengths.data(),
                           formats_.data(), 0)) {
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

bool ServerStatement::tookKey(pg_result* row, int index) {
  if (written_.isEmpty()) return false;
  if (!PQgetisnull(row, index, 0))
    server_->reportWrite(written_, write_, QByteArray(PQgetvalue(row, index, 0)).toLongLong());
  return true;
}

void ServerStatement::throwKept() {
  Result failure = std::move(keptFailure_);
  keptFailure_.reset();
  server_->fail(failure.get());
}

bool ServerStatement::step() {
  row_.reset();
  if (state_ == State::Ready && names_.isEmpty()) {
    runWhole();
    return false;
  }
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
    formats_[i] = 0;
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
