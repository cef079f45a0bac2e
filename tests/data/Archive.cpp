/*
 * Starts and stops the data module on a temporary program folder, and reaches its table files
 * through a separate raw SQLite connection. Through that connection it runs statements and reads
 * single values. It also lists b-tree pages by parsing the file's bytes and overwrites pages to
 * damage them.
 */
#include "Archive.h"

#include <sqlite3.h>

#include <QFile>

#include "platform/Statement.h"

namespace testing {

namespace {
struct Raw {
  // Opens read-write and creates the file if it is missing; the destructor closes the connection
  // whenever the helper returns.
  explicit Raw(const QString& file) {
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
  }
  ~Raw() { sqlite3_close_v2(db); }
  sqlite3* db = nullptr;
};
}  // namespace

Tdm& Archive::start(const QDate& today) {
  // The new Tdm is built before the old one is released, so call stop() before restarting.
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
  // The first column of the first row, or an invalid QVariant when the query yields no row.
  return st.step() ? st.column(0) : QVariant();
}

namespace {
quint32 bigEndian(const QByteArray& bytes, qsizetype at, int size) {
  quint32 v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | quint8(bytes.at(at + i));
  return v;
}

// Walks the b-tree of SQLite's file format from `page`, recording the pages of one kind with
// the number of cells each holds.
void walk(const QByteArray& file, int pageSize, quint32 page, const QString& kind, QMap<int, int>& out) {
  // Pages are numbered from 1, so page 3 with 4096-byte pages spans bytes 8192 to 12287; page zero
  // or one past the end of the file ends this branch.
  if (page == 0 || qsizetype(page) * pageSize > file.size()) return;
  const QByteArray data = file.mid(qsizetype(page - 1) * pageSize, pageSize);
  // Page 1 begins with the 100-byte file header, so its page header sits after it.
  const int header = page == 1 ? 100 : 0;
  const quint8 type = quint8(data.at(header));
  const bool interior = type == 0x02 || type == 0x05, leaf = type == 0x0a || type == 0x0d;
  const int cells = int(bigEndian(data, header + 3, 2));
  if ((leaf && kind == QLatin1String("leaf")) || (interior && kind == QLatin1String("internal")))
    out.insert(int(page), cells);
  if (!interior) return;
  for (int i = 0; i < cells; ++i) {
    // An interior page header is 12 bytes, followed by two-byte cell offsets counted from the page
    // start; each interior cell opens with its left child's page number.
    const quint32 cell = bigEndian(data, header + 12 + 2 * i, 2);
    walk(file, pageSize, bigEndian(data, cell, 4), kind, out);
  }
  walk(file, pageSize, bigEndian(data, header + 8, 4), kind, out);  // the right-most child
}
}  // namespace

QMap<int, int> cellsOfPages(const QString& file, const QString& object, const QString& kind) {
  // An unknown object gives root 0, and walk then leaves the map empty.
  const int root =
      scalarFile(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(object))
          .toInt();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 100) return {};
  int pageSize = int(bigEndian(bytes, 16, 2));
  // The header's two-byte page size stores 65536 as 1.
  if (pageSize == 1) pageSize = 65536;
  QMap<int, int> out;
  walk(bytes, pageSize, quint32(root), kind, out);
  return out;
}

QList<int> pagesOf(const QString& file, const QString& object, const QString& kind) {
  return cellsOfPages(file, object, kind).keys();
}

void corruptPage(const QString& file, int pageNumber) {
  QFile f(file);
  f.open(QIODevice::ReadWrite);
  // Assumes 4096-byte pages: page n starts at byte (n - 1) * 4096.
  f.seek(qint64(pageNumber - 1) * 4096);
  f.write(QByteArray(4096, char(0x5a)));
}

void createTableFile(const QString& file, const QStringList& createStatements, int userVersion) {
  QStringList all = createStatements;
  all << QStringLiteral("PRAGMA user_version = %1").arg(userVersion);
  execFile(file, all);
}

}  // namespace testing
