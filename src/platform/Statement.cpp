/*
 * Carries out each Statement call on one of two back ends: with a server connection every call
 * goes to the ServerStatement, otherwise to the SQLite statement prepared in the constructor.
 * Values are bound by kind: integers and booleans as 64-bit integers, doubles as floats, dates as
 * yyyy-mm-dd text, anything else as its string. Reads turn a column back into a QVariant, an
 * integer, text or a UTF-8 view. SQLite failures become EngineError through fail, which prefers
 * the connection's own error code.
 */
#include "platform/Statement.h"

#include <sqlite3.h>

#include <QDate>

#include "platform/EngineError.h"
#include "platform/ServerStatement.h"

namespace platform {

// columnType casts SQLite's type code straight to ColumnType, which holds only while these values
// match.
static_assert(int(ColumnType::Integer) == SQLITE_INTEGER && int(ColumnType::Float) == SQLITE_FLOAT &&
              int(ColumnType::Text) == SQLITE_TEXT && int(ColumnType::Blob) == SQLITE_BLOB &&
              int(ColumnType::Null) == SQLITE_NULL);

Statement::Statement(sqlite3* db, const QString& sql) : db_(db), sql_(sql) {
  if (!db_) throw EngineError(QStringLiteral("Archivio non collegato"), SQLITE_MISUSE);
  const QByteArray utf8 = sql.toUtf8();
  // On failure fail throws, so no Statement is made and its destructor never runs.
  int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

// db_ and stmt_ stay null here; the destructor's sqlite3_finalize of a null statement does
// nothing.
Statement::Statement(const std::shared_ptr<ServerConnection>& server, const QString& sql) : sql_(sql) {
  if (!server) throw EngineError(QStringLiteral("Archivio non collegato"), SQLITE_MISUSE);
  server_ = std::make_unique<ServerStatement>(server, sql);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), sql_(other.sql_), server_(std::move(other.server_)) {
  // The moved-from object keeps no statement, so its destructor finalizes nothing.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

bool Statement::hasParameter(const QString& name) const {
  // The server looks up the name as given; SQLite needs the leading colon, added here.
  if (server_) return server_->parameterIndex(name) > 0;
  QByteArray key = name.toUtf8();
  if (!key.startsWith(':')) key.prepend(':');
  return sqlite3_bind_parameter_index(stmt_, key.constData()) > 0;
}

void Statement::fail(int rc) const {
  // The connection's extended code is finer than rc (SQLITE_CONSTRAINT_UNIQUE rather than
  // SQLITE_CONSTRAINT); rc is used only when the connection reports no error.
  const int code = sqlite3_extended_errcode(db_) != SQLITE_OK ? sqlite3_extended_errcode(db_) : rc;
  throw EngineError(EngineError::describe(code, QString::fromUtf8(sqlite3_errmsg(db_))), code);
}

void Statement::bind(const QString& name, const QVariant& value) {
  QByteArray key = name.toUtf8();
  if (!key.startsWith(':')) key.prepend(':');
  const int index = server_ ? server_->parameterIndex(QString::fromUtf8(key))
                            : sqlite3_bind_parameter_index(stmt_, key.constData());
  // A misspelt name would otherwise leave the parameter NULL and the query quietly wrong.
  if (index == 0)
    throw EngineError(
        QStringLiteral("Parametro %1 inesistente nell'istruzione: %2").arg(QString::fromUtf8(key), sql_),
        SQLITE_RANGE);
  bind(index, value);
}

void Statement::bindServer(int index, const QVariant& value) {
  // An invalid or null QVariant binds NULL.
  if (!value.isValid() || value.isNull()) return server_->bindNull(index);
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
      // Every integer kind and bool travel as a 64-bit integer, a bool as 0 or 1.
      return server_->bindInt(index, value.toLongLong());
    case QMetaType::Double:
      return server_->bindDouble(index, value.toDouble());
    case QMetaType::QDate:
      return bindDate(index, value.toDate());
    default:
      // Any other kind is bound as the text toString gives it.
      return server_->bindText(index, value.toString().toUtf8());
  }
}

void Statement::bind(int index, const QVariant& value) {
  if (server_) return bindServer(index, value);
  int rc = SQLITE_OK;
  if (!value.isValid() || value.isNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Bool:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
      case QMetaType::QDate:
        // bindDate reports its own failure, so this returns before the shared check below.
        return bindDate(index, value.toDate());
      default: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since `text` is destroyed at the end of
        // this block.
        rc = sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::bindText(int index, QStringView text) {
  if (server_) return server_->bindText(index, text.toUtf8());
  // ASCII, nearly every value, is narrowed into the buffer; anything else is encoded.
  utf8_.resize(text.size());
  char* out = utf8_.data();
  unsigned high = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // high collects every UTF-16 unit; one at 0x80 or above means the narrowed bytes are wrong,
    // and the text is encoded again: "Città" has à (0xE0) and becomes six UTF-8 bytes.
    high |= text[i].unicode();
    out[i] = char(text[i].unicode());
  }
  if (high >= 0x80) utf8_ = text.toUtf8();
  // SQLITE_TRANSIENT copies the bytes, so the next call may overwrite utf8_'s reused buffer.
  if (const int rc = sqlite3_bind_text(stmt_, index, utf8_.constData(), int(utf8_.size()), SQLITE_TRANSIENT);
      rc != SQLITE_OK)
    fail(rc);
}

void Statement::bindInt(int index, qint64 value) {
  if (server_) return server_->bindInt(index, value);
  if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bindDate(int index, const QDate& date) {
  int rc = SQLITE_OK;
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  if (server_) {
    if (!date.isValid()) return server_->bindNull(index);
    // Both back ends bind a year outside 1..9999 as empty text, not NULL.
    return server_->bindText(index, y < 1 || y > 9999 ? QByteArray("") : date.toString(Qt::ISODate).toUtf8());
  }
  if (!date.isValid()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (y < 1 || y > 9999) {
    rc = sqlite3_bind_text(stmt_, index, "", 0, SQLITE_STATIC);  // as Qt::ISODate gives it
  } else {
    // yyyy-mm-dd, as Qt::ISODate writes it, without a QString on the way.
    const char iso[10] = {char('0' + y / 1000),
                          char('0' + y / 100 % 10),
                          char('0' + y / 10 % 10),
                          char('0' + y % 10),
                          '-',
                          char('0' + m / 10),
                          char('0' + m % 10),
                          '-',
                          char('0' + d / 10),
                          char('0' + d % 10)};
    rc = sqlite3_bind_text(stmt_, index, iso, 10, SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(rc);
}

bool Statement::step() {
  if (server_) return server_->step();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset before throwing so that the next step runs the statement from the start.
  sqlite3_reset(stmt_);
  fail(rc);
  return false;
}

void Statement::reset() {
  if (server_) return server_->reset();
  sqlite3_reset(stmt_);
  // With the bindings cleared, any parameter not bound again before the next run is NULL.
  sqlite3_clear_bindings(stmt_);
}

int Statement::exec() {
  // Any rows a query returns are stepped past and dropped.
  while (step()) {
  }
  // On SQLite, this is the count for the connection's last completed INSERT, UPDATE or DELETE.
  return server_ ? server_->changes() : sqlite3_changes(db_);
}

int Statement::columnCount() const {
  if (server_) return server_->columnCount();
  return sqlite3_column_count(stmt_);
}
QString Statement::columnName(int i) const {
  if (server_) return server_->columnName(i);
  return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}
QString Statement::columnDeclType(int i) const {
  if (server_) return server_->columnDeclType(i);
  const char* type = sqlite3_column_decltype(stmt_, i);
  // SQLite gives null for an expression, which becomes an empty string.
  return type ? QString::fromUtf8(type) : QString();
}

bool Statement::columnIsNull(int i) const {
  if (server_) return server_->columnIsNull(i);
  return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}
ColumnType Statement::columnType(int i) const {
  if (server_) return server_->columnType(i);
  // The values of ColumnType are SQLite's storage classes.
  return ColumnType(sqlite3_column_type(stmt_, i));
}
qint64 Statement::columnInt(int i) const {
  if (server_) return server_->columnInt(i);
  return sqlite3_column_int64(stmt_, i);
}

QString Statement::columnText(int i) const {
  if (server_) {
    const QByteArrayView text = server_->columnUtf8(i);
    // A null view means NULL and gives a null QString; empty text gives an empty one.
    return text.isNull() ? QString() : QString::fromUtf8(text);
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // The length comes from sqlite3_column_bytes, called after sqlite3_column_text so it counts the
  // UTF-8 form.
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i)) : QString();
}

QByteArrayView Statement::columnUtf8(int i) const {
  if (server_) return server_->columnUtf8(i);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // Valid only until the next step or reset of this statement.
  return text ? QByteArrayView(text, sqlite3_column_bytes(stmt_, i)) : QByteArrayView();
}

QVariant Statement::column(int i) const {
  if (server_) {
    switch (server_->columnType(i)) {
      case ColumnType::Integer:
        return QVariant(server_->columnInt(i));
      case ColumnType::Float:
        return QVariant(server_->columnDouble(i));
      case ColumnType::Null:
        return QVariant();
      default:
        // Text and Blob columns both come back as a string decoded from UTF-8.
        return QVariant(columnText(i));
    }
  }
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return QVariant(qint64(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_NULL:
      return QVariant();
    // A BLOB is read through sqlite3_column_text as well, so it too comes back as a string.
    default:
      return QVariant(columnText(i));
  }
}

}  // namespace platform
