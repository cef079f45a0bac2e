#include "Archive.h"

#include <sqlite3.h>

#include <QFile>

#include "platform/Statement.h"

namespace testing {

namespace {
struct Raw {
  explicit Raw(const QString& file) {
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
  }
  ~Raw() { sqlite3_close_v2(db); }
  sqlite3* db = nullptr;
};
}  // namespace

Tdm& Archive::start(const QDate& today) {
  dm = std::make_unique<Tdm>(folder.path(), today, op);
  return *dm;
}

void execFile(const QString& file, const QStringList& statements) {
  Raw raw(file);
  for (const QString& sql : statements) platform::Statement(raw.db, sql).exec();
}

QVariant scalarFile(const QString& file, const QString& sql) {
  Raw raw(file);
  platform::Statement st(raw.db, sql);
  return st.step() ? st.column(0) : QVariant();
}

QList<int> pagesOf(const QString& file, const QString& object, const QString& kind) {
  Raw raw(file);
  platform::Statement st(raw.db,
                         "SELECT pageno FROM dbstat WHERE name = :n AND pagetype = :k ORDER BY pageno");
  st.bind("n", object);
  st.bind("k", kind);
  QList<int> out;
  while (st.step()) out << int(st.columnInt(0));
  return out;
}

void corruptPage(const QString& file, int pageNumber) {
  QFile f(file);
  f.open(QIODevice::ReadWrite);
  f.seek(qint64(pageNumber - 1) * 4096);
  f.write(QByteArray(4096, char(0x5a)));
}

void createTableFile(const QString& file, const QStringList& createStatements, int userVersion) {
  QStringList all = createStatements;
  all << QStringLiteral("PRAGMA user_version = %1").arg(userVersion);
  execFile(file, all);
}

}  // namespace testing
