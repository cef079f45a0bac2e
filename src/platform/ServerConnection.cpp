#include "platform/ServerConnection.h"

#include <libpq-fe.h>

#include <QDate>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <vector>

#include "platform/EngineError.h"
#include "platform/ServerStatement.h"
#include "platform/TableDef.h"

namespace platform {

namespace {
// libpq ends its messages with a new line.
QString libpqText(const char* text) {
  return QString::fromUtf8(text).trimmed();
}

// A lock the server could not give or a transaction it undid to let another one go on
// (serialization failure, deadlock: class 40; lock not available: 55P03) is "in use";
// a data or index page found damaged (XX001, XX002) is damage.
EngineError::Kind kindOf(const char* sqlState) {
  const QByteArray state(sqlState ? sqlState : "");
  if (state.startsWith("40") || state == "55P03") return EngineError::Kind::Busy;
  if (state == "XX001" || state == "XX002") return EngineError::Kind::Damage;
  return EngineError::Kind::Other;
}

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// Values as text, the server converts them to each parameter's type; NULL stays NULL.
struct TextParams {
  explicit TextParams(const QVariantList& params) {
    texts.reserve(params.size());
    for (const QVariant& v : params) {
      if (!v.isValid() || v.isNull())
        texts.emplace_back();
      else if (v.typeId() == QMetaType::QDate)
        texts.push_back(v.toDate().toString(Qt::ISODate).toUtf8());
      else if (v.typeId() == QMetaType::Bool)
        texts.push_back(v.toBool() ? "1" : "0");
      else
        texts.push_back(v.toString().toUtf8());
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
      values.push_back(params[qsizetype(i)].isNull() ? nullptr : texts[i].constData());
  }
  std::vector<QByteArray> texts;
  std::vector<const char*> values;
};
}  // namespace

bool ServerConnection::isServerUrl(const QString& text) {
  return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
         text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString ServerConnection::displayUrl(const QString& url) {
  QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return QStringLiteral("(indirizzo non valido)");
  parsed.setPassword({});
  QUrlQuery query(parsed);
  if (query.hasQueryItem(QStringLiteral("password"))) {
    query.removeAllQueryItems(QStringLiteral("password"));
    parsed.setQuery(query);
  }
  return parsed.toString();
}

ServerConnection::ServerConnection(const QString& url) {
  if (!isServerUrl(url))
    throw EngineError(QStringLiteral("L'indirizzo dell'archivio sul server non è valido: deve iniziare con "
                                     "postgresql:// (%1)")
                          .arg(displayUrl(url)),
                      EngineError::Kind::Other);
  // Keywords after the URL override it, those before give defaults it may change: the
  // texts always travel as UTF-8, and a server that does not answer is given up on.
  const QByteArray address = url.toUtf8();
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
  const char* values[] = {"10", "VELARO", address.constData(), "UTF8", nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  // The server's notices (a table already there, a database not to drop) are for a person
  // at a console, never for the program's own output.
  if (conn_)
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    const QString why = conn_ ? libpqText(PQerrorMessage(conn_)) : QStringLiteral("memoria insufficiente");
    PQfinish(conn_);
    conn_ = nullptr;
    throw EngineError(
        QStringLiteral("Impossibile collegarsi all'archivio sul server %1: %2").arg(displayUrl(url), why),
        EngineError::Kind::Other);
  }
}

ServerConnection::~ServerConnection() {
  PQfinish(conn_);
}

int ServerConnection::serverVersion() const {
  return PQserverVersion(conn_);
}

void ServerConnection::listen(const QStringList& tables) {
  QStringList statements;
  for (const QString& table : tables)
    statements << QStringLiteral("LISTEN %1%2").arg(QLatin1String(kNotifyChannelPrefix), table.toLower());
  if (!statements.isEmpty()) exec(statements.join(QLatin1Char(';')));
}

qint64 ServerConnection::othersWrites(const QString& table) {
  // Reads what has arrived without waiting; a connection lost shows at the next statement.
  if (PQconsumeInput(conn_)) {
    const int self = PQbackendPID(conn_);
    const QByteArray prefix(kNotifyChannelPrefix);
    while (PGnotify* n = PQnotifies(conn_)) {
      const QByteArray channel(n->relname);
      if (n->be_pid != self && channel.startsWith(prefix))
        ++othersWrites_[QString::fromUtf8(channel.mid(prefix.size())).toUpper()];
      PQfreemem(n);
    }
  }
  return othersWrites_.value(table);
}

bool ServerConnection::inTransaction() const {
  return PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

void ServerConnection::takeOver(ServerStatement* next) {
  if (streaming_ && streaming_ != next) streaming_->buffer();
  streaming_ = next;
}

void ServerConnection::released(const ServerStatement* statement) {
  if (streaming_ == statement) streaming_ = nullptr;
}

QString ServerConnection::declaredType(unsigned table, int column) {
  const quint64 key = (quint64(table) << 32) | quint32(column);
  auto it = declared_.find(key);
  if (it == declared_.end())
    it = declared_.insert(
        key, scalar(QStringLiteral("SELECT col_description($1::oid, $2::int)"), {qint64(table), column})
                 .toString());
  return *it;
}

void ServerConnection::fail(const pg_result* result) const {
  if (PQstatus(conn_) != CONNECTION_OK)
    throw EngineError(QStringLiteral("Collegamento con il server dell'archivio interrotto: %1")
                          .arg(libpqText(PQerrorMessage(conn_))),
                      EngineError::Kind::Other);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const QString why = result ? libpqText(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
                             : libpqText(PQerrorMessage(conn_));
  throw EngineError(QStringLiteral("Il server dell'archivio ha rifiutato l'istruzione (%1): %2")
                        .arg(QString::fromLatin1(state ? state : "?"), why),
                    kindOf(state));
}

namespace {
Result run(ServerConnection& server, const QString& sql, const QVariantList& params) {
  server.takeOver(nullptr);
  pg_conn* conn = server.handle();
  const QByteArray text = sql.toUtf8();
  Result result(params.isEmpty() ? PQexec(conn, text.constData())
                                 : [&] {
                                     const TextParams p(params);
                                     return PQexecParams(conn, text.constData(), int(p.values.size()), nullptr,
                                                         p.values.data(), nullptr, nullptr, 0);
                                   }(),
                PQclear);
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  server.fail(result.get());
}
}  // namespace

void ServerConnection::exec(const QString& sql, const QVariantList& params) {
  run(*this, sql, params);
}

QVariant ServerConnection::scalar(const QString& sql, const QVariantList& params) {
  const Result result = run(*this, sql, params);
  if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 || PQgetisnull(result.get(), 0, 0))
    return {};
  const QString text = QString::fromUtf8(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
  // int8, int2, int4 (the server's catalogue numbers of the integer types).
  switch (PQftype(result.get(), 0)) {
    case 20:
    case 21:
    case 23:
      return QVariant(text.toLongLong());
    default:
      return QVariant(text);
  }
}

}  // namespace platform
