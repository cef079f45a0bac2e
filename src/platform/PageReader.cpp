/*
 * Recovers one table's rows from a file's raw bytes by parsing SQLite's page layout itself. The
 * constructor loads the whole file and fixes the page size, from the header or, when that is
 * damaged, by scoring candidate sizes. scan walks the schema tree on page 1 for the table's root
 * page, its CREATE text and the sqlite_sequence root, then walks the table tree. Only when that
 * walk is incomplete does it search every page not yet visited and not on the free list. One
 * visited flag per page, shared by all these walks, keeps pages from being read twice, and a set
 * of rowids keeps rows from being given twice.
 */
#include "platform/PageReader.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/SqlText.h"

// The file format read here is SQLite's documented one: a 100-byte header on page 1, then
// b-tree pages (2 interior index, 5 interior table, 10 leaf index, 13 leaf table), records
// of a header of serial types followed by the values, and overflow chains for payloads
// larger than a page holds.

namespace platform {

namespace {
constexpr char kMagic[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
// Bounds the recursion of a walk however the child pointers are laid out.
constexpr int kMaxDepth = 40;

quint16 u16(const uchar* p) {
  return quint16((p[0] << 8) | p[1]);
}
quint32 u32(const uchar* p) {
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// SQLite's variable-length integer; the number of bytes read, 0 when it runs past `end`.
int varint(const uchar* p, const uchar* end, qint64* out) {
  quint64 v = 0;
  // Each of the first eight bytes gives seven bits, and a set high bit means more follow: 0x81
  // 0x00 gives (1<<7)|0 = 128 in two bytes.
  for (int i = 0; i < 8; ++i) {
    if (p + i >= end) return 0;
    v = (v << 7) | (p[i] & 0x7f);
    if (!(p[i] & 0x80)) {
      *out = qint64(v);
      return i + 1;
    }
  }
  // A ninth byte gives all eight of its bits, so nine bytes carry 64 bits.
  if (p + 8 >= end) return 0;
  *out = qint64((v << 8) | p[8]);
  return 9;
}

bool validPageSize(int size) {
  // A power of two has one bit set: 4096 & 4095 is 0, while 3000 & 2999 is not.
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Whether a page of `size` bytes at `p` looks like a b-tree page.
bool plausiblePage(const uchar* p, int size) {
  const uchar type = p[0];
  if (type != 2 && type != 5 && type != 10 && type != 13) return false;
  // Interior pages carry a 4-byte right-child pointer, so their header is 12 bytes against 8 for
  // leaves.
  const int header = (type == 2 || type == 5) ? 12 : 8;
  const int cells = u16(p + 3);
  // A stored content start of 0 stands for 65536, which does not fit in 16 bits.
  const int content = u16(p + 5) == 0 ? 65536 : u16(p + 5);
  if (header + 2 * cells > size || content > size || (cells > 0 && content < header + 2 * cells))
    return false;
  for (int i = 0; i < cells; ++i) {
    const int off = u16(p + header + 2 * i);
    if (off < header + 2 * cells || off >= size) return false;
  }
  return true;
}

bool allZero(const uchar* p, int size) {
  for (int i = 0; i < size; ++i)
    if (p[i]) return false;
  return true;
}
}  // namespace

PageReader::PageReader(const QString& path) {
  QFile f(path);
  // A file that cannot be opened leaves data_ empty, so pageCount_ ends at 0 and scan returns an
  // empty result.
  if (f.open(QIODevice::ReadOnly)) data_ = f.readAll();
  detectPageSize();
}

void PageReader::detectPageSize() {
  const auto* d = reinterpret_cast<const uchar*>(data_.constData());
  if (data_.size() >= 100 && std::memcmp(d, kMagic, 16) == 0) {
    // Bytes 16-17 hold the page size, with 1 standing for 65536; byte 20 holds the bytes reserved
    // at each page's end, which the usable size leaves out.
    const int size = u16(d + 16) == 1 ? 65536 : u16(d + 16);
    if (validPageSize(size) && d[20] < 64) {
      pageSize_ = size;
      usable_ = size - d[20];
      headerSound_ = true;
    }
  }
  if (!headerSound_) {
    // The header is gone: the page size is the one at which the pages look like b-tree
    // pages. A multiple of the true size looks as good, so the smallest such size wins.
    double best = -1;
    QList<QPair<int, double>> scores;
    for (int size = 512; size <= 65536; size *= 2) {
      const qint64 pages = data_.size() / size;
      int plausible = 0, counted = 0;
      // Page 1 is skipped because its b-tree header sits after the 100-byte file header, and pages
      // starting with 64 zero bytes are skipped as blank.
      for (qint64 p = 1; p < pages; ++p) {
        const uchar* page = d + p * size;
        if (allZero(page, std::min(size, 64))) continue;
        ++counted;
        plausible += plausiblePage(page, size) ? 1 : 0;
      }
      const double score = counted ? double(plausible) / counted : 0;
      scores << qMakePair(size, score);
      best = std::max(best, score);
    }
    // Sizes were tried in ascending order, so the first within 0.05 of the best is the smallest.
    // For true 4096-byte pages every 8192-byte slice starts a real page and scores as well, while
    // half the 2048-byte slices are mid-page and score about 0.5. With no plausible page at all,
    // 4096 stays.
    pageSize_ = 4096;
    for (const auto& [size, score] : scores)
      if (best > 0 && score >= best - 0.05) {
        pageSize_ = size;
        break;
      }
    usable_ = pageSize_;
  }
  // Rounded up, so a file cut short keeps its partial last page.
  pageCount_ = quint32((data_.size() + pageSize_ - 1) / pageSize_);
}

const uchar* PageReader::page(quint32 number, int* available) const {
  if (number < 1 || number > pageCount_) return nullptr;
  const qint64 start = qint64(number - 1) * pageSize_;
  *available = int(std::min<qint64>(pageSize_, data_.size() - start));
  return reinterpret_cast<const uchar*>(data_.constData()) + start;
}

bool PageReader::payloadOf(const uchar* cell, int available, int maxCellEnd, Cell& out) const {
  const uchar* end = cell + std::min(available, maxCellEnd);
  qint64 size = 0;
  const int n1 = varint(cell, end, &size);
  // A payload claimed above 1 GiB is taken as damage.
  if (!n1 || size < 0 || size > (qint64(1) << 30)) return false;
  const int n2 = varint(cell + n1, end, &out.rowid);
  if (!n2) return false;
  const qint64 maxLocal = usable_ - 35;
  qint64 local = size;
  if (size > maxLocal) {
    // For usable 4096: maxLocal is 4061 and minLocal is 4084*32/255-23 = 489. A 10000-byte payload
    // gives k = 489 + 9511 % 4092 = 1816, so 1816 bytes stay in the cell and 8184 fill exactly two
    // overflow pages.
    const qint64 minLocal = (qint64(usable_ - 12) * 32 / 255) - 23;
    const qint64 k = minLocal + (size - minLocal) % (usable_ - 4);
    local = k <= maxLocal ? k : minLocal;
  }
  const uchar* body = cell + n1 + n2;
  if (body + local > end) return false;
  out.payload = QByteArray(reinterpret_cast<const char*>(body), int(local));
  if (local == size) return true;
  if (body + local + 4 > end) return false;
  // Each overflow page is a 4-byte next-page number followed by up to usable-4 bytes of payload.
  quint32 next = u32(body + local);
  qint64 remaining = size - local;
  for (quint32 hops = 0; remaining > 0; ++hops) {
    int avail = 0;
    const uchar* p = page(next, &avail);
    // Page 1 is never an overflow page, and more hops than pages means the chain loops.
    if (!p || next == 1 || hops > pageCount_) return false;
    const int take = int(std::min<qint64>(remaining, usable_ - 4));
    if (avail < 4 + take) return false;
    out.payload.append(reinterpret_cast<const char*>(p + 4), take);
    remaining -= take;
    next = u32(p);
  }
  return true;
}

// A record is a varint header size, a serial type per value, then the values in order. Text and
// Blob values point into payload's bytes.
bool PageReader::decodeRecord(const QByteArray& payload, QList<StoredValue>& values) {
  values.clear();
  const auto* p = reinterpret_cast<const uchar*>(payload.constData());
  const uchar* end = p + payload.size();
  qint64 headerSize = 0;
  int pos = varint(p, end, &headerSize);
  // The header must at least cover its own size varint and must not run past the payload.
  if (!pos || headerSize < pos || headerSize > payload.size()) return false;
  qint64 body = headerSize;
  while (pos < headerSize) {
    qint64 type = 0;
    const int n = varint(p + pos, p + headerSize, &type);
    if (!n) return false;
    pos += n;
    StoredValue v;
    qint64 size = 0;
    switch (type) {
      case 0:
        break;
      // Types 1-4 are big-endian integers of that many bytes; 5 is six bytes and 6 is eight.
      case 1:
      case 2:
      case 3:
      case 4:
        size = type;
        v.type = StoredValue::Type::Integer;
        break;
      case 5:
        size = 6;
        v.type = StoredValue::Type::Integer;
        break;
      case 6:
        size = 8;
        v.type = StoredValue::Type::Integer;
        break;
      case 7:
        size = 8;
        v.type = StoredValue::Type::Real;
        break;
      // Types 8 and 9 are the constants 0 and 1 and take no body bytes.
      case 8:
      case 9:
        v.type = StoredValue::Type::Integer;
        v.integer = type - 8;
        break;
      case 10:
      case 11:
        return false;
      default:
        if (type < 0) return false;
        // Even types from 12 up are blobs and odd types are text, of (type-12)/2 bytes each: 12 is
        // an empty blob, 19 is three bytes of text.
        size = (type - 12) / 2;
        v.type = (type & 1) ? StoredValue::Type::Text : StoredValue::Type::Blob;
    }
    if (body + size > payload.size()) return false;
    const uchar* at = p + body;
    if (v.type == StoredValue::Type::Integer && size > 0) {
      // Starting from all ones when the top bit is set sign-extends short integers: the single
      // byte 0xFF gives -1.
      quint64 u = (at[0] & 0x80) ? ~quint64(0) : 0;
      for (qint64 i = 0; i < size; ++i) u = (u << 8) | at[i];
      v.integer = qint64(u);
    } else if (v.type == StoredValue::Type::Real) {
      quint64 u = 0;
      for (int i = 0; i < 8; ++i) u = (u << 8) | at[i];
      std::memcpy(&v.real, &u, sizeof u);
    } else if (v.type == StoredValue::Type::Text || v.type == StoredValue::Type::Blob) {
      v.bytes = reinterpret_cast<const char*>(at);
      v.size = int(size);
    }
    body += size;
    values.append(v);
  }
  // A body that ends before the payload does means header and body disagree.
  return body == payload.size();
}

bool PageReader::leafCells(quint32 number, QList<Cell>& cells, qint64* unreadable) const {
  cells.clear();
  int avail = 0;
  const uchar* p = page(number, &avail);
  // Page 1's b-tree header follows the 100-byte file header.
  const int h = number == 1 ? 100 : 0;
  if (!p || avail < h + 8 || p[h] != 13) return false;
  const int count = u16(p + h + 3);
  if (h + 8 + 2 * count > std::min(avail, usable_)) return false;
  bool sound = true;
  for (int i = 0; i < count; ++i) {
    const int off = u16(p + h + 8 + 2 * i);
    Cell c;
    // The end limit keeps a cell out of the reserved bytes at the page's end.
    if (off < h + 8 + 2 * count || off >= usable_ || off >= avail ||
        !payloadOf(p + off, avail - off, usable_ - off, c)) {
      ++*unreadable;
      sound = false;
      continue;
    }
    cells.append(std::move(c));
  }
  // False only when the page is not a table leaf, its pointer array does not fit, or it has cells
  // and none could be read.
  return sound || !cells.isEmpty();
}

PageScanResult PageReader::scan(const QString& table, int columnCount, int keyColumn, const RowFn& row,
                                const std::function<void(int)>& progress) {
  return scan(table, {{columnCount, keyColumn}}, true, row, progress);
}

PageScanResult PageReader::scan(const QString& table, QList<Shape> shapes, bool storedShape, const RowFn& row,
                                const std::function<void(int)>& progress) {
  PageScanResult result;
  columns_.clear();
  createSql_.clear();
  if (pageCount_ == 0) return result;
  const auto* d = reinterpret_cast<const uchar*>(data_.constData());
  // The user version sits at header offset 60.
  if (headerSound_) result.userVersion = int(u32(d + 60));

  // Indexed from 1 and shared by every walk and by the search.
  QVector<bool> visited(int(pageCount_) + 1, false);
  qint64 pagesDone = 0;
  int lastPercent = -1;
  auto pageDone = [&] {
    ++pagesDone;
    // Capped at 99 and reported only when it changes.
    const int pct = int(std::min<qint64>(99, pagesDone * 100 / pageCount_));
    if (progress && pct != lastPercent) progress(lastPercent = pct);
  };

  // Walks a table tree; `cell` receives each leaf cell. False when some of it is damaged.
  qint64 unreadable = 0;
  // Every child is walked even after damage: the recursive call comes before && sound, so it is
  // never skipped.
  std::function<bool(quint32, int, const std::function<void(const Cell&)>&)> walk =
      [&](quint32 number, int depth, const std::function<void(const Cell&)>& cell) -> bool {
    if (number < 1 || number > pageCount_ || visited[number] || depth > kMaxDepth) return false;
    visited[number] = true;
    pageDone();
    int avail = 0;
    const uchar* p = page(number, &avail);
    const int h = number == 1 ? 100 : 0;
    if (avail < h + 12) return false;
    if (p[h] == 13) {
      QList<Cell> cells;
      const qint64 before = unreadable;
      const bool ok = leafCells(number, cells, &unreadable);
      for (const Cell& c : cells) cell(c);
      // A leaf is sound only when it added no unreadable cells.
      return ok && unreadable == before;
    }
    if (p[h] != 5) return false;
    const int count = u16(p + h + 3);
    if (h + 12 + 2 * count > std::min(avail, usable_)) return false;
    bool sound = true;
    for (int i = 0; i < count; ++i) {
      const int off = u16(p + h + 12 + 2 * i);
      if (off + 4 > std::min(avail, usable_)) {
        sound = false;
        continue;
      }
      sound = walk(u32(p + off), depth + 1, cell) && sound;
    }
    // Each interior cell starts with its left child's page number; the right-most child is at
    // header offset 8.
    return walk(u32(p + h + 8), depth + 1, cell) && sound;
  };

  // The schema: which page is the table's root, and its CREATE statement.
  quint32 root = 0, sequenceRoot = 0;
  QList<StoredValue> values;
  // Schema rows hold type, name, table name, root page and SQL.
  walk(1, 0, [&](const Cell& c) {
    if (!decodeRecord(c.payload, values) || values.size() != 5) return;
    auto text = [&](int i) {
      return values[i].type == StoredValue::Type::Text ? QString::fromUtf8(values[i].bytes, values[i].size)
                                                       : QString();
    };
    if (text(0) != QLatin1String("table") || values[3].type != StoredValue::Type::Integer) return;
    if (text(1).compare(table, Qt::CaseInsensitive) == 0) {
      root = quint32(values[3].integer);
      result.createSql = text(4);
    } else if (text(1) == QLatin1String("sqlite_sequence")) {
      sequenceRoot = quint32(values[3].integer);
    }
  });

  // The columns as the file itself declares them: the statement is taken apart, never run
  // (a damaged or crafted file may hold any text there).
  if (!result.createSql.isEmpty()) {
    int key = -1;
    if (const auto columns = createTableColumns(result.createSql, &key)) {
      result.columns = columns_ = *columns;
      // With storedShape, the file's declared column count and key replace the caller's shapes.
      if (storedShape) shapes = {{int(columns->size()), key}};
    }
  }
  createSql_ = result.createSql;
  int widest = 0;
  for (const Shape& s : shapes) widest = std::max(widest, s.columnCount);
  // Whether a record may be a row of the table: `exact` asks for all of a shape's values
  // (a page found by the search), else a row may have fewer (columns added later).
  auto fits = [&](const QList<StoredValue>& v, bool exact) {
    // With shapes {{5, 0}}, a 4-value record whose first value is NULL fits from the tree, but a
    // searched page needs all 5 values. A non-NULL key value rejects the record.
    for (const Shape& s : shapes) {
      if (exact ? v.size() != s.columnCount : v.size() > s.columnCount) continue;
      if (s.keyColumn >= 0 && s.keyColumn < v.size() && v[s.keyColumn].type != StoredValue::Type::Null)
        continue;
      return true;
    }
    return false;
  };

  QSet<qint64> seen;
  auto give = [&](qint64 rowid) {
    seen.insert(rowid);
    ++result.rows;
    row(rowid, values);
  };
  // 0 means the table was not found, and 1 is the schema page itself.
  if (root > 1) {
    result.rootFound = true;
    result.complete = walk(root, 0, [&](const Cell& c) {
      if (!decodeRecord(c.payload, values) || values.isEmpty() || values.size() > widest ||
          !fits(values, false)) {
        ++unreadable;
        return;
      }
      if (!seen.contains(c.rowid)) give(c.rowid);
    });
    // unreadable also counts tree cells whose records did not fit, so any such cell makes the
    // result incomplete.
    result.complete = result.complete && unreadable == 0;
  }
  if (sequenceRoot > 1) {
    walk(sequenceRoot, 0, [&](const Cell& c) {
      // The counter of the last row naming the table is kept.
      if (decodeRecord(c.payload, values) && values.size() == 2 &&
          values[0].type == StoredValue::Type::Text && values[1].type == StoredValue::Type::Integer &&
          QString::fromUtf8(values[0].bytes, values[0].size).compare(table, Qt::CaseInsensitive) == 0)
        result.sequence = values[1].integer;
    });
  }

  if (!result.complete) {
    // Pages on the free list hold rows deleted long ago: never bring them back.
    QVector<bool> free(int(pageCount_) + 1, false);
    if (headerSound_) {
      // Header offset 32 holds the first trunk page. Each trunk holds the next trunk's number, a
      // leaf count and the leaf page numbers.
      quint32 trunk = u32(d + 32);
      // The hop limit and the flag on trunks stop a looping chain.
      for (quint32 hops = 0; trunk && hops <= pageCount_; ++hops) {
        int avail = 0;
        const uchar* p = page(trunk, &avail);
        if (!p || avail < 8 || free[trunk]) break;
        free[trunk] = true;
        const quint32 leaves = std::min<quint32>(u32(p + 4), quint32((avail - 8) / 4));
        for (quint32 i = 0; i < leaves; ++i)
          if (const quint32 leaf = u32(p + 8 + 4 * i); leaf >= 1 && leaf <= pageCount_) free[leaf] = true;
        trunk = u32(p);
      }
    }
    QList<Cell> cells;
    for (quint32 number = 1; number <= pageCount_; ++number) {
      if (visited[number] || free[number]) continue;
      visited[number] = true;
      pageDone();
      qint64 ignored = 0;
      // Cells the search cannot read do not add to cellsUnreadable.
      if (!leafCells(number, cells, &ignored)) continue;
      for (const Cell& c : cells) {
        if (seen.contains(c.rowid) || !decodeRecord(c.payload, values) || !fits(values, true)) continue;
        give(c.rowid);
      }
    }
  }
  result.cellsUnreadable = unreadable;
  return result;
}

}  // namespace platform
