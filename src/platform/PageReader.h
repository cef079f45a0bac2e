#pragma once
// Reads the rows of one table straight from the pages of its file, without SQLite: the way
// to get back what a damaged file still holds when SQLite refuses it (a damaged header, a
// file cut short, a broken page in the middle of the table's tree).
//
// The table's tree is walked from its root page, as SQLite would; only when that walk
// meets damage are the remaining table-leaf pages of the file searched for rows of the
// table's shape (pages on the free list, when it can be read, are left out: they hold rows
// deleted long ago). A row is given once, by its rowid, with its values as stored.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// One stored value of a record, pointing into memory that lives until the row callback
// returns.
struct StoredValue {
  enum class Type { Null, Integer, Real, Text, Blob } type = Type::Null;
  qint64 integer = 0;
  double real = 0;
  const char* bytes = nullptr;  // Text (UTF-8) and Blob
  int size = 0;
};

struct PageScanResult {
  bool rootFound = false;      // the table was found in the file's schema
  bool complete = false;       // its whole tree was read without damage
  int userVersion = -1;        // from the file header; -1 when the header is damaged
  QStringList columns;         // the columns of the table's stored CREATE statement (upper case)
  QString createSql;           // that statement; empty when it cannot be read
  qint64 sequence = -1;        // the table's AUTOINCREMENT counter; -1 when unknown
  qint64 rows = 0;             // rows given to the callback
  qint64 cellsUnreadable = 0;  // cells of the table seen but not readable
};

class PageReader {
 public:
  // The file's bytes are read once; a file that cannot be read gives no rows.
  explicit PageReader(const QString& path);

  // Walks the table named `table` (without regard to case). A record is taken for the
  // table when the tree says so, or, for a page found by the search, when it has
  // `columnCount` values and the value at `keyColumn` (the rowid's alias; -1 when there is
  // none) is NULL. `row` receives each row once; `progress` the share of pages read (0-100).
  using RowFn = std::function<void(qint64 rowid, const QList<StoredValue>& values)>;
  PageScanResult scan(const QString& table, int columnCount, int keyColumn, const RowFn& row,
                      const std::function<void(int)>& progress = {});
  // The same for a table that may have any of several shapes (the structure versions of
  // a table): a record is taken when it fits one of them. With `storedShape` the shape the
  // file's own CREATE statement declares, when it can be read, takes their place.
  struct Shape {
    int columnCount;
    int keyColumn;
  };
  PageScanResult scan(const QString& table, QList<Shape> shapes, bool storedShape, const RowFn& row,
                      const std::function<void(int)>& progress = {});

  int pageSize() const { return pageSize_; }
  // While `row` is called: the columns the file declares for the table (empty when its
  // statement cannot be read, the values being then in the caller's order).
  const QStringList& columns() const { return columns_; }
  // While `row` is called: the table's CREATE statement as stored (empty when unreadable).
  const QString& storedCreate() const { return createSql_; }

 private:
  struct Cell {
    qint64 rowid = 0;
    QByteArray payload;
  };
  void detectPageSize();
  const uchar* page(quint32 number, int* available) const;
  bool leafCells(quint32 number, QList<Cell>& cells, qint64* unreadable) const;
  bool payloadOf(const uchar* cell, int available, int maxCellEnd, Cell& out) const;
  static bool decodeRecord(const QByteArray& payload, QList<StoredValue>& values);

  QByteArray data_;
  QStringList columns_;
  QString createSql_;
  int pageSize_ = 4096;
  int usable_ = 4096;
  quint32 pageCount_ = 0;
  bool headerSound_ = false;
};

}  // namespace platform
