#include "platform/TableHandle.h"

#include <QMetaObject>
#include <algorithm>
#include <limits>

#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/Statement.h"

namespace platform {

namespace {
constexpr int kBlock = 128;          // rows read at a time for display
constexpr int kKeptRows = 128 * 64;  // values kept before the cache starts again
// Past this many writes not yet taken in, reading the keys again costs less than taking
// each write in.
constexpr size_t kMaxPending = 4096;
// A position whose key is not read (rowid 0 is a key like any other).
constexpr qint64 kNoKey = std::numeric_limits<qint64>::min();
// Keys: up to this many rows read all at once at open, above it a block at a time.
int keyBlock = TableHandle::kKeyBlock;
int keysAllUpTo = TableHandle::kKeysAllUpTo;

QString quoted(const QString& n) {
  return '"' + n + '"';
}

// SQLite's order of values (NULL, numbers, texts; texts byte by byte in UTF-8), so that a
// row is put where ORDER BY would have put it.
int compareSql(const QVariant& a, const QVariant& b) {
  auto rank = [](const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
      case QMetaType::LongLong:
      case QMetaType::Int:
      case QMetaType::Double:
        return 1;
      default:
        return 2;
    }
  };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
      const double x = a.toDouble(), y = b.toDouble();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    const qint64 x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
  const int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Whether a value set in an edit is the value read: a field not changed is not written.
bool sameValue(const QVariant& a, const QVariant& b) {
  const bool nullA = !a.isValid() || a.isNull(), nullB = !b.isValid() || b.isNull();
  if (nullA || nullB) return nullA == nullB;
  const bool textA = a.typeId() == QMetaType::QString || a.typeId() == QMetaType::QByteArray;
  const bool textB = b.typeId() == QMetaType::QString || b.typeId() == QMetaType::QByteArray;
  return textA == textB && compareSql(a, b) == 0;
}

int compareKeys(const QVariantList& a, qint64 ra, const QVariantList& b, qint64 rb) {
  for (int i = 0; i < a.size() && i < b.size(); ++i)
    if (const int c = compareSql(a[i], b[i])) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The handle whose after-insert hook is setting the defaults of a new row, which do not
// make the row "modified".
const TableHandle* settingDefaults = nullptr;

// Resets a kept statement when the read ends, however it ends: a statement left on a row
// would keep the file's read lock.
struct ResetOnExit {
  Statement& st;
  ~ResetOnExit() { st.reset(); }
};
}  // namespace

void TableHandle::setKeyReading(int blockRows, int allUpTo) {
  keyBlock = qMax(1, blockRows);
  keysAllUpTo = qMax(0, allUpTo);
}

TableHandle::TableHandle(Database& db, const QString& tableName, QObject* parent) : QObject(parent), db_(db) {
  if (!tableName.isEmpty()) setTableName(tableName);
}

TableHandle::~TableHandle() {
  unwatchTable();
}

void TableHandle::setTableName(const QString& name) {
  if (active()) close();
  table_ = Database::canonicalName(name);
}

void TableHandle::setIndexName(const QString& index) {
  indexName_ = index;
  if (active()) {
    // The order's fields come from the index: read them again as open() does.
    close();
    open();
  }
}

void TableHandle::setFilter(const QString& condition, const QVariantMap& values) {
  filter_ = condition;
  filterValues_ = values;
  if (active() && filtered_) refresh();
}

void TableHandle::setFiltered(bool on) {
  if (filtered_ == on) return;
  filtered_ = on;
  if (active()) refresh();
}

void TableHandle::setMaster(TableHandle* master, const QString& masterField, const QString& detailField) {
  if (master_) disconnect(master_, nullptr, this, nullptr);
  master_ = master;
  masterField_ = masterField;
  detailField_ = detailField;
  if (master_) {
    // Every one of these is checked against the key the rows were read for: a change of
    // another field of the master (typing in a dialog) costs nothing here.
    connect(master_, &TableHandle::currentChanged, this, &TableHandle::masterMoved);
    connect(master_, &TableHandle::rowsReloaded, this, &TableHandle::masterMoved);
    connect(master_, &TableHandle::stateChanged, this, &TableHandle::masterMoved);
    connect(master_, &TableHandle::closed, this, &TableHandle::masterMoved);
  }
}

void TableHandle::addLookup(const Lookup& lookup) {
  lookups_.append(lookup);
}

void TableHandle::setFieldSize(const QString& field, int size) {
  sizeOverride_[field.toUpper()] = size;
}

QString TableHandle::from() const {
  return quoted(table_) + '.' + quoted(table_);
}

void TableHandle::requireActive() const {
  if (!active())
    throw EngineError(QStringLiteral("La tabella %1 non è aperta").arg(table_), EngineError::Kind::Other,
                      table_);
}

void TableHandle::requireWritable() const {
  if (db_.readOnly()) throw EngineError(Database::readOnlyText(), EngineError::Kind::Other, table_);
}

void TableHandle::noteDataVersion() {
  dataVersion_ = db_.dataVersion(table_);
}

bool TableHandle::refreshIfChangedElsewhere() {
  if (!active()) return false;
  const qint64 now = db_.dataVersion(table_);
  if (now == dataVersion_) return false;
  reload(true);
  return true;
}

std::optional<QVector<QVariant>> TableHandle::readRow(qint64 rowid) const {
  QStringList cols;
  for (const FieldDef& f : fields_) cols << quoted(f.name);
  Statement& st = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(','), from()));
  ResetOnExit done{st};
  st.bind(1, rowid);
  if (!st.step()) return std::nullopt;
  QVector<QVariant> values(fields_.size());
  for (int c = 0; c < fields_.size(); ++c) values[c] = st.column(c);
  return values;
}

void TableHandle::watchTable() {
  unwatchTable();
  watchId_ = db_.watch(
      table_,
      [this](Database::Change change, qint64 rowid) {
        if (selfWriting_ || reloadPending_) return;
        if (pending_.size() >= kMaxPending) {
          pending_.clear();
          reloadPending_ = true;
        } else {
          pending_.emplace_back(int(change), rowid);
        }
        scheduleSync();
      },
      [this] {
        pending_.clear();
        reloadPending_ = true;
        scheduleSync();
      });
}

void TableHandle::unwatchTable() {
  if (watchId_) db_.unwatch(watchId_);
  watchId_ = 0;
  pending_.clear();
  reloadPending_ = false;
}

void TableHandle::scheduleSync() {
  // Called from inside SQLite: the connection may not be used here, so the handle takes the
  // writes in when it is next used, or when the event loop runs (a grid nobody touches).
  if (syncQueued_) return;
  syncQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        syncQueued_ = false;
        try {
          sync();
        } catch (const EngineError& e) {
          qWarning("%s", qPrintable(e.message()));
        }
      },
      Qt::QueuedConnection);
}

void TableHandle::open() {
  if (active()) return;
  db_.openTable(table_);
  fields_.clear();
  postSql_.clear();
  fieldIndex_.clear();
  for (const FieldDef& f : db_.fieldsOf(table_)) {
    fieldIndex_.insert(f.name.toUpper(), int(fields_.size()));
    fields_.append(f);
  }
  orderFields_.clear();
  if (!indexName_.isEmpty()) {
    orderFields_ = db_.indexFields(table_, indexName_);
    if (orderFields_.isEmpty())
      throw EngineError(QStringLiteral("Indice %1 inesistente nella tabella %2").arg(indexName_, table_),
                        EngineError::Kind::Other, table_);
  }
  watchTable();
  state_ = State::Browse;
  try {
    loadRowids();
  } catch (...) {
    state_ = State::Inactive;
    unwatchTable();
    throw;
  }
  pos_ = count_ == 0 ? -1 : 0;
  eof_ = count_ == 0;
  emit opened();
  emit stateChanged();
  emit rowsReloaded();
  emit rowsChanged();
  emit rowMoved();
  emit currentChanged();
}

void TableHandle::close() {
  if (!active()) return;
  unwatchTable();
  state_ = State::Inactive;
  runs_.clear();
  count_ = 0;
  rows_.clear();
  buffer_.clear();
  setModified(false);
  pos_ = -1;
  eof_ = true;
  emit closed();
  emit stateChanged();
  emit rowsReloaded();
  emit rowsChanged();
}

QString TableHandle::whereClause(QVariantMap* binds) const {
  QStringList conds;
  if (filtered_ && !filter_.isEmpty()) {
    conds << '(' + filter_ + ')';
    for (auto it = filterValues_.constBegin(); it != filterValues_.constEnd(); ++it)
      binds->insert(it.key(), it.value());
  }
  if (master_) {
    conds << quoted(detailField_) + QStringLiteral(" = :__master");
    binds->insert(QStringLiteral("__master"), masterKey());
  }
  return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

QVariant TableHandle::masterKey() const {
  if (master_ && master_->active() && (master_->state() != State::Browse || !master_->isEmpty()))
    return master_->value(masterField_);
  return {};
}

QString TableHandle::orderClause(bool descending) const {
  QStringList parts;
  for (const QString& f : orderFields_) parts << quoted(f);
  parts << QStringLiteral("rowid");
  const QString sep = descending ? QStringLiteral(" DESC,") : QStringLiteral(",");
  return QStringLiteral(" ORDER BY ") + parts.join(sep) + (descending ? QStringLiteral(" DESC") : QString());
}

void TableHandle::loadRowids() {
  QVariantMap binds;
  const QString where = whereClause(&binds);
  pending_.clear();
  reloadPending_ = false;
  rows_.clear();
  if (master_) loadedMasterKey_ = binds.value(QStringLiteral("__master"));
  // Looked at before the rows are read: a write of another connection made while they
  // are read shows at the next look.
  noteDataVersion();
  runs_.clear();
  count_ = 0;
  // Read afresh, the keys hold every row written, also one being placed.
  placing_ = kNoKey;
  if (master_ && !loadedMasterKey_.isValid()) return;
  const QString select = QStringLiteral("SELECT rowid FROM ") + from() + where + orderClause();
  auto bindAll = [&](Statement& st) {
    for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
  };
  {
    Statement& count = db_.cached(QStringLiteral("SELECT count(*) FROM ") + from() + where);
    ResetOnExit done{count};
    bindAll(count);
    count_ = count.step() ? int(count.columnInt(0)) : 0;
  }
  if (count_ > keysAllUpTo) {
    // Blocks of keys are worth it only where the order comes from an index: an order that
    // needs a sort costs the same for a block as for every row.
    const bool server = db_.onServer();
    Statement plan =
        db_.prepare((server ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + select);
    bindAll(plan);
    bool sorted = false;
    while (plan.step())
      sorted = sorted || (server ? plan.columnText(0).contains(QLatin1String("Sort"))
                                 : plan.columnText(3).contains(QLatin1String("TEMP B-TREE")));
    if (!sorted) return;
  }
  Statement st = db_.prepare(select);
  bindAll(st);
  KeyRun all;
  all.ids.reserve(count_);
  while (st.step()) all.ids.append(st.columnInt(0));
  count_ = int(all.ids.size());
  if (count_ > 0) runs_.push_back(std::move(all));
}

bool TableHandle::allLoaded() const {
  return count_ == 0 || (runs_.size() == 1 && runs_.front().ids.size() == count_);
}

qint64 TableHandle::loadedAt(int row) const {
  // The run holding the position: the last one starting at or before it.
  auto it = std::upper_bound(runs_.cbegin(), runs_.cend(), row,
                             [](int r, const KeyRun& run) { return r < run.start; });
  if (it == runs_.cbegin()) return kNoKey;
  --it;
  return row - it->start < it->ids.size() ? it->ids[row - it->start] : kNoKey;
}

qint64 TableHandle::rowidAt(int row) const {
  if (row < 0 || row >= count_) return kNoKey;
  if (const qint64 id = loadedAt(row); id != kNoKey) return id;
  loadAround(row);
  return loadedAt(row);
}

void TableHandle::loadAround(int row) const {
  // The positions not read yet around the row, between the runs before and after it.
  auto next = std::upper_bound(runs_.begin(), runs_.end(), row,
                               [](int r, const KeyRun& run) { return r < run.start; });
  const int gapStart = next == runs_.begin() ? 0 : std::prev(next)->start + int(std::prev(next)->ids.size());
  const int gapEnd = next == runs_.end() ? count_ : next->start;
  // A row next to a run read (a walk through the rows, a grid scrolled) reads as many keys
  // as that run holds, so that a walk from one end reads a few growing blocks rather than
  // many, each of which skips the rows before it.
  int first = 0, to = 0;
  if (next != runs_.begin() && row - gapStart < keyBlock) {
    first = gapStart;
    to = qMin(gapEnd, first + qMax(keyBlock, int(std::prev(next)->ids.size())));
  } else if (next != runs_.end() && gapEnd - row <= keyBlock) {
    to = gapEnd;
    first = qMax(gapStart, to - qMax(keyBlock, int(next->ids.size())));
  } else {
    first = qMax(gapStart, row - keyBlock / 2);
    to = qMin(gapEnd, first + keyBlock);
    first = qMax(gapStart, to - keyBlock);
  }
  if (first >= to || row < first || row >= to) return;
  // A write not taken in yet moves the positions: the rows are read again as soon as the
  // event loop runs, and until then this block may show a row out of place.
  if (!pending_.empty() || db_.dataVersion(table_) != dataVersion_) {
    pending_.clear();
    reloadPending_ = true;
    const_cast<TableHandle*>(this)->scheduleSync();
  }
  // Counted from the nearer end, in the opposite order from the end.
  const bool fromEnd = count_ - to < first;
  QVariantMap binds;
  QString where = whereClause(&binds);
  where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
           QStringLiteral("rowid <> :__placing");
  binds.insert(QStringLiteral("__placing"), placing_);
  Statement& st = db_.cached(QStringLiteral("SELECT rowid FROM ") + from() + where + orderClause(fromEnd) +
                             QStringLiteral(" LIMIT :__rows OFFSET :__skip"));
  KeyRun run;
  run.start = first;
  {
    ResetOnExit done{st};
    for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
    st.bind(QStringLiteral("__rows"), to - first);
    st.bind(QStringLiteral("__skip"), fromEnd ? count_ - to : first);
    while (st.step()) run.ids.append(st.columnInt(0));
  }
  if (fromEnd) std::reverse(run.ids.begin(), run.ids.end());
  if (run.ids.size() < to - first) {
    // Rows gone meanwhile (the table changed elsewhere): the places left show empty rows
    // until the keys are read again.
    const int missing = to - first - int(run.ids.size());
    if (fromEnd)
      run.ids.insert(0, missing, kNoKey);
    else
      run.ids.insert(run.ids.size(), missing, kNoKey);
    reloadPending_ = true;
    const_cast<TableHandle*>(this)->scheduleSync();
  }
  // Joined with the runs it touches.
  next = runs_.insert(next, std::move(run));
  if (next + 1 != runs_.end() && next->start + next->ids.size() == (next + 1)->start) {
    next->ids += (next + 1)->ids;
    runs_.erase(next + 1);
  }
  if (next != runs_.begin()) {
    auto prev = std::prev(next);
    if (prev->start + prev->ids.size() == next->start) {
      prev->ids += next->ids;
      runs_.erase(next);
    }
  }
}

void TableHandle::keysInsert(int row, qint64 rowid) {
  ++count_;
  bool placed = false;
  for (KeyRun& run : runs_) {
    const int end = run.start + int(run.ids.size());
    if (!placed && row >= run.start && row <= end) {
      run.ids.insert(row - run.start, rowid);
      placed = true;
    } else if (run.start >= row) {
      ++run.start;
    }
  }
  if (!placed && count_ == 1) runs_ = {KeyRun{0, {rowid}}};
}

void TableHandle::keysRemove(int row) {
  --count_;
  for (auto it = runs_.begin(); it != runs_.end();) {
    const int end = it->start + int(it->ids.size());
    if (row >= it->start && row < end) {
      it->ids.remove(row - it->start);
      if (it->ids.isEmpty()) {
        it = runs_.erase(it);
        continue;
      }
    } else if (it->start > row) {
      --it->start;
    }
    ++it;
  }
  // Two runs the removed row kept apart now touch.
  for (size_t i = 1; i < runs_.size(); ++i)
    if (runs_[i - 1].start + runs_[i - 1].ids.size() == runs_[i].start) {
      runs_[i - 1].ids += runs_[i].ids;
      runs_.erase(runs_.begin() + qsizetype(i));
      break;
    }
}

void TableHandle::reload(bool keepCurrent) {
  // The current row as read (its key is not read for this: the table has changed since).
  const qint64 key = keepCurrent ? loadedAt(pos_) : kNoKey;
  const int oldPos = pos_;
  loadRowids();
  int p = key != kNoKey ? positionOf(key) : -1;
  if (p < 0) p = keepCurrent ? qMin(qMax(oldPos, 0), count_ - 1) : 0;
  pos_ = count_ == 0 ? -1 : p;
  eof_ = count_ == 0;
  emit rowsReloaded();
  emit rowsChanged();
  emitCurrent(true);
}

void TableHandle::refresh() {
  requireActive();
  reload(true);
}

void TableHandle::masterMoved() {
  if (state_ != State::Browse) return;
  const QVariant key = masterKey();
  if (key == loadedMasterKey_ && key.isValid() == loadedMasterKey_.isValid()) return;
  reload(false);
}

void TableHandle::emitCurrent(bool moved) {
  if (moved) emit rowMoved();
  emit fieldChanged(QString());
  emit currentChanged();
}

void TableHandle::setPos(int pos) {
  if (pos == pos_) return;
  pos_ = pos;
  emit rowMoved();
  emit currentChanged();
}

void TableHandle::sync() const {
  if (syncing_ || (!reloadPending_ && pending_.empty())) return;
  syncing_ = true;
  try {
    const_cast<TableHandle*>(this)->applyPending();
  } catch (...) {
    syncing_ = false;
    throw;
  }
  syncing_ = false;
}

void TableHandle::applyPending() {
  if (!active()) {
    pending_.clear();
    reloadPending_ = false;
    return;
  }
  if (reloadPending_) {
    reload(true);
    return;
  }
  const std::vector<std::pair<int, qint64>> changes = std::move(pending_);
  pending_.clear();
  // With the keys read in part, a row is placed by counting the rows before it in the
  // table, which holds every change at once: so one change at a time; more are taken in by
  // reading the keys again, which costs a count.
  const bool partial = !allLoaded();
  if (partial && changes.size() > 1) {
    reload(true);
    return;
  }
  bool changed = false;
  // Each row reported is looked up as the table holds it now, whatever the report said:
  // a statement SQLite undid after reporting its rows (a full disk, a constraint) leaves
  // the handle as the table is.
  struct Placed {
    qint64& id;
    ~Placed() { id = kNoKey; }
  } placed{placing_};
  for (const auto& [op, rowid] : changes) {
    rows_.remove(rowid);
    const int at = findRow(rowid);
    const bool update = Database::Change(op) == Database::Change::Update;
    const bool inserted = Database::Change(op) == Database::Change::Insert;
    // Blocks of keys read while the row is placed leave it out: they match the rows shown.
    placing_ = rowid;
    const std::optional<QVariantList> key = matchingOrderValues(rowid);
    if (!key) {
      // An update that leaves no row under its key changed the key itself: the row now
      // has another one, which the report does not name. A row gone from a position not
      // read: where it was is not known.
      if ((update && !readRow(rowid)) || (partial && at < 0 && !inserted)) {
        reload(true);
        return;
      }
      if (at >= 0) removeRow(at), changed = true;
      continue;
    }
    if (at < 0 && update) {
      // A row shown under a new key, or one that entered the filter: the keys are read
      // again, which also drops the row under its old key.
      reload(true);
      return;
    }
    if (at >= 0 && inPlace(at, *key)) {
      emit rowUpdated(at);
      if (at == pos_ && state_ == State::Browse) emitCurrent(false);
      changed = true;
      continue;
    }
    if (at >= 0) removeRow(at);
    insertRow(sortedPosition(rowid, *key), rowid);
    changed = true;
  }
  if (changed) emit rowsChanged();
}

std::optional<QVariantList> TableHandle::matchingOrderValues(qint64 rowid) const {
  QVariantMap binds;
  QString where = whereClause(&binds);
  if (master_ && !binds.value(QStringLiteral("__master")).isValid()) return std::nullopt;
  QStringList cols;
  for (const QString& f : orderFields_) cols << quoted(f);
  if (cols.isEmpty()) cols << QStringLiteral("1");
  where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
           QStringLiteral("rowid = :__rowid");
  Statement& st = db_.cached(QStringLiteral("SELECT %1 FROM %2%3").arg(cols.join(','), from(), where));
  ResetOnExit done{st};
  for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
  st.bind(QStringLiteral("__rowid"), rowid);
  if (!st.step()) return std::nullopt;
  QVariantList out;
  for (int i = 0; i < orderFields_.size(); ++i) out << st.column(i);
  return out;
}

std::optional<QVariantList> TableHandle::orderValues(qint64 rowid) const {
  if (orderFields_.isEmpty()) return QVariantList();
  QStringList cols;
  for (const QString& f : orderFields_) cols << quoted(f);
  Statement& st = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(','), from()));
  ResetOnExit done{st};
  st.bind(1, rowid);
  if (!st.step()) return std::nullopt;
  QVariantList out;
  for (int i = 0; i < orderFields_.size(); ++i) out << st.column(i);
  return out;
}

QVariantList TableHandle::orderValuesOf(const QVector<QVariant>& row) const {
  QVariantList out;
  for (const QString& f : orderFields_) {
    const int i = indexOf(f);
    out << (i >= 0 ? row.value(i) : QVariant());
  }
  return out;
}

int TableHandle::findRow(qint64 rowid) const {
  // Among the keys read.
  if (pos_ >= 0 && loadedAt(pos_) == rowid) return pos_;
  for (const KeyRun& run : runs_) {
    if (orderFields_.isEmpty()) {
      const auto it = std::lower_bound(run.ids.cbegin(), run.ids.cend(), rowid);
      if (it != run.ids.cend() && *it == rowid) return run.start + int(it - run.ids.cbegin());
    } else if (const qsizetype i = run.ids.indexOf(rowid); i >= 0) {
      return run.start + int(i);
    }
  }
  return -1;
}

int TableHandle::positionOf(qint64 rowid) const {
  const int at = findRow(rowid);
  if (at >= 0 || allLoaded()) return at;
  const std::optional<QVariantList> key = matchingOrderValues(rowid);
  if (!key) return -1;
  const int p = countBefore(rowid, *key);
  return rowidAt(p) == rowid ? p : -1;
}

QString TableHandle::beforeClause(const QVariantList& key, QVariantMap* binds, qint64 rowid) const {
  // Rows before (key, rowid) in the order of ORDER BY: NULL first, then the values.
  QStringList terms;
  QStringList same;
  for (int i = 0; i < orderFields_.size(); ++i) {
    const QString f = quoted(orderFields_[i]);
    const QString mark = QStringLiteral(":__k%1").arg(i);
    binds->insert(mark.mid(1), key.value(i));
    if (!key.value(i).isNull() && key.value(i).isValid())
      terms << '(' +
                   (same.isEmpty() ? QString()
                                   : same.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ")) +
                   QStringLiteral("(%1 IS NULL OR %1 < %2))").arg(f, mark);
    same << QStringLiteral("%1 IS %2").arg(f, mark);
  }
  binds->insert(QStringLiteral("__r"), rowid);
  terms << '(' + (same.isEmpty() ? QString() : same.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ")) +
               QStringLiteral("rowid < :__r)");
  return '(' + terms.join(QStringLiteral(" OR ")) + ')';
}

int TableHandle::countBefore(qint64 rowid, const QVariantList& key) const {
  QVariantMap binds;
  QString where = whereClause(&binds);
  where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
           beforeClause(key, &binds, rowid);
  Statement& st = db_.cached(QStringLiteral("SELECT count(*) FROM ") + from() + where);
  ResetOnExit done{st};
  for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
  return st.step() ? int(st.columnInt(0)) : 0;
}

int TableHandle::sortedPosition(qint64 rowid, const QVariantList& key) const {
  const int count = count_;
  auto compareAt = [&](int row) {
    const qint64 id = rowidAt(row);
    if (orderFields_.isEmpty()) return rowid < id ? -1 : (rowid > id ? 1 : 0);
    const std::optional<QVariantList> other = orderValues(id);
    // A row shown that is gone already is taken out by a later change; until then it
    // counts as lower, which keeps the search going.
    if (!other) return 1;
    return compareKeys(key, rowid, *other, id);
  };
  int lo = 0, hi = count;
  // Rows appended in the order of the index (an import) land at the end: one comparison.
  if (hi > 0 && compareAt(hi - 1) > 0) return hi;
  // With the keys read in part, the rows before it are counted in the table.
  if (!allLoaded()) return countBefore(rowid, key);
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compareAt(mid) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool TableHandle::inPlace(int row, const QVariantList& key) const {
  if (orderFields_.isEmpty()) return true;
  const qint64 rowid = loadedAt(row);
  // A neighbour not read counts as out of place: the row is then placed by counting.
  if (row > 0) {
    const qint64 id = loadedAt(row - 1);
    if (id == kNoKey) return false;
    const std::optional<QVariantList> before = orderValues(id);
    if (before && compareKeys(*before, id, key, rowid) > 0) return false;
  }
  if (row + 1 < count_) {
    const qint64 id = loadedAt(row + 1);
    if (id == kNoKey) return false;
    const std::optional<QVariantList> after = orderValues(id);
    if (after && compareKeys(key, rowid, *after, id) > 0) return false;
  }
  return true;
}

void TableHandle::insertRow(int row, qint64 rowid) {
  emit rowAboutToBeInserted(row);
  keysInsert(row, rowid);
  const bool wasEmpty = pos_ < 0;
  if (wasEmpty) {
    pos_ = 0;
    eof_ = false;
  } else if (row <= pos_) {
    ++pos_;
  }
  emit rowInserted(row);
  if (wasEmpty && state_ == State::Browse) emitCurrent(true);
}

void TableHandle::removeRow(int row) {
  emit rowAboutToBeRemoved(row);
  keysRemove(row);
  const bool current = row == pos_;
  if (row < pos_) --pos_;
  if (count_ == 0) {
    pos_ = -1;
    eof_ = true;
  } else if (pos_ >= count_) {
    pos_ = count_ - 1;
  }
  emit rowRemoved(row);
  if (current && state_ == State::Browse) emitCurrent(true);
}

bool TableHandle::first() {
  requireActive();
  sync();
  if (state_ != State::Browse) cancel();
  eof_ = count_ == 0;
  if (count_ == 0) return false;
  setPos(0);
  return true;
}

bool TableHandle::last() {
  requireActive();
  sync();
  if (state_ != State::Browse) cancel();
  eof_ = count_ == 0;
  if (count_ == 0) return false;
  setPos(count_ - 1);
  return true;
}

bool TableHandle::next() {
  requireActive();
  sync();
  if (pos_ + 1 >= count_) {
    eof_ = true;
    return false;
  }
  setPos(pos_ + 1);
  return true;
}

bool TableHandle::prior() {
  requireActive();
  sync();
  if (pos_ <= 0) return false;
  eof_ = false;
  setPos(pos_ - 1);
  return true;
}

bool TableHandle::moveTo(int row) {
  requireActive();
  sync();
  if (row < 0 || row >= count_) return false;
  eof_ = false;
  setPos(row);
  return true;
}

int TableHandle::recordCount() const {
  sync();
  return count_;
}

bool TableHandle::isEmpty() const {
  sync();
  return count_ == 0;
}

int TableHandle::recNo() const {
  sync();
  return pos_;
}

qint64 TableHandle::bookmark() const {
  sync();
  const qint64 id = rowidAt(pos_);
  return id != kNoKey ? id : 0;
}

bool TableHandle::gotoBookmark(qint64 key) {
  sync();
  const int p = positionOf(key);
  return p >= 0 && moveTo(p);
}

bool TableHandle::locate(const QStringList& fields, const QVariantList& values) {
  requireActive();
  sync();
  if (fields.size() != values.size()) return false;
  QVariantMap binds;
  QString where = whereClause(&binds);
  QStringList conds;
  for (int i = 0; i < fields.size(); ++i) {
    const int idx = indexOf(fields[i]);
    if (idx < 0)
      throw EngineError(QStringLiteral("Campo %1 inesistente").arg(fields[i]), EngineError::Kind::Other,
                        table_);
    QVariant v = values[i];
    if (fields_[idx].type == FieldType::Date && v.typeId() == QMetaType::QDate)
      v = v.toDate().toString(Qt::ISODate);
    conds << quoted(fields_[idx].name) + QStringLiteral(" = :__l%1").arg(i);
    binds.insert(QStringLiteral("__l%1").arg(i), v);
  }
  where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
           conds.join(QStringLiteral(" AND "));
  Statement& st = db_.cached(QStringLiteral("SELECT rowid FROM ") + from() + where + orderClause() +
                             QStringLiteral(" LIMIT 1"));
  qint64 found = 0;
  {
    ResetOnExit done{st};
    for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
    if (!st.step()) return false;
    found = st.columnInt(0);
  }
  if (state_ != State::Browse) cancel();
  return gotoBookmark(found);
}

int TableHandle::indexOf(const QString& field) const {
  // Names are nearly always given as the table spells them, in capitals.
  const auto it = fieldIndex_.constFind(field);
  return it != fieldIndex_.cend() ? *it : fieldIndex_.value(field.toUpper(), -1);
}

QStringList TableHandle::fieldNames() const {
  QStringList out;
  for (const FieldDef& f : fields_) out << f.name;
  for (const Lookup& l : lookups_) out << l.name;
  return out;
}

bool TableHandle::hasField(const QString& name) const {
  if (indexOf(name) >= 0) return true;
  for (const Lookup& l : lookups_)
    if (l.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

FieldDef TableHandle::fieldDef(const QString& name) const {
  const int i = indexOf(name);
  if (i >= 0) return fields_[i];
  for (const Lookup& l : lookups_)
    if (l.name.compare(name, Qt::CaseInsensitive) == 0) return FieldDef{l.name, l.type, l.size};
  return {};
}

const QVector<QVariant>& TableHandle::rowValues(int row) const {
  const qint64 rowid = rowidAt(row);
  auto it = rows_.constFind(rowid);
  if (it != rows_.constEnd()) return *it;
  // A grid scrolled through a large table must not keep every row it has shown.
  if (rows_.size() > kKeptRows) rows_.clear();
  // The block of positions around the row, those not read yet, with one kept statement.
  QStringList cols;
  for (const FieldDef& f : fields_) cols << quoted(f.name);
  QStringList marks;
  for (int i = 1; i <= kBlock; ++i) marks << QStringLiteral("?%1").arg(i);
  Statement& st = db_.cached(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                                 .arg(cols.join(','), from(), marks.join(',')));
  ResetOnExit done{st};
  const int start = row / kBlock * kBlock;
  const int end = qMin(count_, start + kBlock);
  int bound = 1;
  // Positions whose keys are not read are left for their own block.
  for (int r = start; r < end; ++r)
    if (const qint64 id = r == row ? rowid : loadedAt(r); id != kNoKey && (r == row || !rows_.contains(id)))
      st.bind(bound++, id);
  while (st.step()) {
    QVector<QVariant> values(fields_.size());
    for (int c = 0; c < fields_.size(); ++c) values[c] = st.column(c + 1);
    rows_.insert(st.columnInt(0), std::move(values));
  }
  it = rows_.constFind(rowid);
  // A row gone since (deleted, not yet taken in) shows empty.
  if (it == rows_.constEnd()) it = rows_.insert(rowid, QVector<QVariant>(fields_.size()));
  return *it;
}

QVariant TableHandle::convert(int i, const QVariant& raw) const {
  const FieldDef& f = fields_[i];
  switch (f.type) {
    case FieldType::Text:
      return raw.isValid() ? raw.toString() : QString();
    case FieldType::Date: {
      if (!raw.isValid() || raw.toString().isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
      return QDate::fromString(raw.toString().left(10), Qt::ISODate);
    }
    default:
      return raw.isValid() ? QVariant(raw.toInt()) : QVariant();
  }
}

QVariant TableHandle::value(const QString& field) const {
  const int i = indexOf(field);
  if (i >= 0) {
    if (state_ == State::Insert || state_ == State::Edit) return convert(i, buffer_[i]);
    sync();
    if (pos_ < 0 || pos_ >= count_) return convert(i, QVariant());
    return convert(i, rowValues(pos_)[i]);
  }
  for (const Lookup& l : lookups_)
    if (l.name.compare(field, Qt::CaseInsensitive) == 0) return lookupValue(l, value(l.keyField));
  throw EngineError(QStringLiteral("Campo %1 inesistente nella tabella %2").arg(field, table_),
                    EngineError::Kind::Other, table_);
}

QVariant TableHandle::valueAt(int row, const QString& field) const {
  sync();
  return valueAtNoSync(row, field);
}

QVariant TableHandle::valueAtNoSync(int row, const QString& field) const {
  if (row == pos_ && state_ != State::Browse && hasField(field)) return value(field);
  if (row < 0 || row >= count_) return {};
  const int i = indexOf(field);
  if (i >= 0) return convert(i, rowValues(row)[i]);
  for (const Lookup& l : lookups_)
    if (l.name.compare(field, Qt::CaseInsensitive) == 0) {
      const int k = indexOf(l.keyField);
      return lookupValue(l, k >= 0 ? convert(k, rowValues(row)[k]) : QVariant());
    }
  return {};
}

QVariant TableHandle::lookupValue(const Lookup& l, const QVariant& key) const {
  QVariant v;
  if (l.source && key.isValid() && !key.isNull()) v = l.source->sourceValue(l.sourceKey, key, l.result);
  if (l.type == FieldType::Text) {
    QString s = v.toString();
    if (l.size > 0) s.truncate(l.size);
    return s;
  }
  if (l.type == FieldType::Date) return v.isValid() ? v : QVariant(QMetaType(QMetaType::QDate));
  return v;
}

QVariant TableHandle::sourceValue(const QString& keyField, const QVariant& key, const QString& field) const {
  // Looked up in the table itself, whatever this handle's filter or current row.
  if (!active()) return {};
  const int k = indexOf(keyField);
  if (k < 0) return {};
  for (const Lookup& l : lookups_)
    if (l.name.compare(field, Qt::CaseInsensitive) == 0)
      return lookupValue(l, sourceValue(keyField, key, l.keyField));
  const int i = indexOf(field);
  if (i < 0) return {};
  Statement& st = db_.cached(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :k LIMIT 1")
                                 .arg(quoted(fields_[i].name), from(), quoted(fields_[k].name)));
  ResetOnExit done{st};
  st.bind(QStringLiteral("k"), key);
  return st.step() ? convert(i, st.column(0)) : QVariant();
}

void TableHandle::setModified(bool on) {
  if (modified_ == on) return;
  modified_ = on;
  emit modifiedChanged(on);
}

void TableHandle::setValue(const QString& field, const QVariant& v) {
  if (state_ != State::Insert && state_ != State::Edit)
    throw EngineError(QStringLiteral("La tabella %1 non è in modifica").arg(table_), EngineError::Kind::Other,
                      table_);
  const int i = indexOf(field);
  if (i < 0)
    throw EngineError(QStringLiteral("Campo %1 inesistente nella tabella %2").arg(field, table_),
                      EngineError::Kind::Other, table_);
  const FieldDef& f = fields_[i];
  QVariant stored;
  switch (f.type) {
    case FieldType::Text: {
      QString s = v.toString();
      const int size = sizeOverride_.isEmpty() ? f.size : sizeOverride_.value(f.name.toUpper(), f.size);
      if (size > 0) s.truncate(size);
      stored = s;
      break;
    }
    case FieldType::Date: {
      const QDate d = v.toDate();
      stored = d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
      break;
    }
    default:
      if (v.isValid() && !v.isNull() &&
          !(v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        stored = QVariant(v.toLongLong());
  }
  buffer_[i] = stored;
  if (settingDefaults != this) setModified(true);
  emit fieldChanged(f.name);
  emit currentChanged();
}

void TableHandle::append() {
  requireActive();
  requireWritable();
  refreshIfChangedElsewhere();
  sync();
  if (state_ != State::Browse) cancel();
  buffer_ = QVector<QVariant>(fields_.size());
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].type == FieldType::Text) buffer_[i] = QString();
  state_ = State::Insert;
  if (master_ && master_->active()) buffer_[indexOf(detailField_)] = master_->value(masterField_);
  setModified(false);
  emit stateChanged();
  if (afterInsert_) {
    const TableHandle* outer = settingDefaults;
    settingDefaults = this;
    struct Restore {
      const TableHandle* outer;
      ~Restore() { settingDefaults = outer; }
    } restore{outer};
    afterInsert_(*this);
  }
  emitCurrent(false);
}

void TableHandle::edit() {
  requireActive();
  if (state_ == State::Edit || state_ == State::Insert) return;
  requireWritable();
  // The row the operator sees, as the table holds it now: post() writes only if it still
  // does. A row gone meanwhile is not replaced by its neighbour.
  const qint64 seen = rowidAt(pos_);
  refreshIfChangedElsewhere();
  sync();
  if (pos_ < 0 && seen == kNoKey)
    throw EngineError(QStringLiteral("Nessuna riga da modificare in %1").arg(table_),
                      EngineError::Kind::Other, table_);
  const qint64 rowid = seen != kNoKey ? seen : rowidAt(pos_);
  const std::optional<QVector<QVariant>> now = readRow(rowid);
  if (!now || findRow(rowid) < 0) {
    // A row deleted elsewhere leaves the handle also before the handle heard of the delete
    // (a server's notice arrives a moment after the other's commit).
    if (!now && findRow(rowid) >= 0) reload(true);
    throw EngineError((now ? changedText_ : deletedText_) + '.', EngineError::Kind::Other, table_);
  }
  rows_.insert(rowid, *now);
  buffer_ = *now;
  original_ = *now;
  editRowid_ = rowid;
  state_ = State::Edit;
  setModified(false);
  emit stateChanged();
}

bool TableHandle::post() {
  if (state_ != State::Insert && state_ != State::Edit) return true;
  requireWritable();
  refreshIfChangedElsewhere();
  sync();
  if (beforePost_ && !beforePost_(*this)) return false;
  const bool inserting = state_ == State::Insert;
  // The fields written: which ones is a character each in `written`, the key of the
  // statement's text, made once for each set of fields. An edit writes the fields whose
  // value differs from the one read, and only where the row still holds every value read.
  QByteArray written(fields_.size(), '1');
  QVariantList vals;
  QVector<QVariant> stored = inserting ? buffer_ : original_;
  for (int i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    if (f.type == FieldType::AutoInc && (!inserting || !buffer_[i].isValid())) {
      written[i] = '0';
      continue;
    }
    if (!inserting && sameValue(buffer_[i], original_[i])) {
      written[i] = '0';
      continue;
    }
    stored[i] = buffer_[i];
    if (f.type == FieldType::Text && !buffer_[i].isValid()) stored[i] = QString();
    vals << stored[i];
  }
  if (!inserting && vals.isEmpty()) {
    // Nothing changed: nothing to write.
    state_ = State::Browse;
    buffer_.clear();
    setModified(false);
    emit stateChanged();
    emitCurrent(false);
    return true;
  }
  written.prepend(inserting ? 'I' : 'U');
  QString& sql = postSql_[written];
  if (sql.isEmpty()) {
    QStringList cols, marks;
    for (int i = 0; i < fields_.size(); ++i)
      if (written[i + 1] == '1') {
        cols << quoted(fields_[i].name) + (inserting ? QString() : QStringLiteral(" = ?"));
        marks << QStringLiteral("?");
      }
    QStringList same;
    for (const FieldDef& f : fields_) same << quoted(f.name) + QStringLiteral(" IS ?");
    sql = inserting
              ? QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(from(), cols.join(','), marks.join(','))
              : QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? AND %3")
                    .arg(from(), cols.join(','), same.join(QStringLiteral(" AND ")));
  }
  qint64 key = editRowid_;
  {
    // This handle takes its own row in below, without a lookup.
    selfWriting_ = true;
    struct Restore {
      bool& flag;
      ~Restore() { flag = false; }
    } restore{selfWriting_};
    Statement& st = db_.cached(sql);
    for (int i = 0; i < vals.size(); ++i) st.bind(i + 1, vals[i]);
    if (inserting) {
      st.exec();
      key = lastInsertId_ = db_.lastInsertId();
    } else {
      int at = int(vals.size()) + 1;
      st.bind(at++, editRowid_);
      for (const QVariant& v : original_) st.bind(at++, v);
      if (st.exec() == 0) return postConflict();
    }
  }
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].type == FieldType::AutoInc && !stored[i].isValid()) stored[i] = key;

  state_ = State::Browse;
  buffer_.clear();
  setModified(false);
  rows_.remove(key);
  // The row written stays current; where it shows depends on the filter and the order.
  // Blocks of keys read meanwhile leave it out, as the rows shown do until it is placed.
  placing_ = key;
  struct Placed {
    qint64& id;
    ~Placed() { id = kNoKey; }
  } placed{placing_};
  int at = inserting ? -1 : findRow(key);
  bool shown = true;
  if (filtered_ || master_) shown = matchingOrderValues(key).has_value();
  const QVariantList order = orderValuesOf(stored);
  if (!shown) {
    if (at >= 0) removeRow(at);
    at = -1;
  } else if (at < 0 || !inPlace(at, order)) {
    if (at >= 0) removeRow(at);
    at = sortedPosition(key, order);
    insertRow(at, key);
  }
  if (shown) rows_.insert(key, stored);
  if (at >= 0) pos_ = at;
  eof_ = count_ == 0;
  emit stateChanged();
  emit rowsChanged();
  if (at >= 0 && !inserting) emit rowUpdated(at);
  emitCurrent(true);
  return true;
}

bool TableHandle::postConflict() {
  // Nothing was written. The row is read as it is now.
  const std::optional<QVector<QVariant>> now = readRow(editRowid_);
  const QString what =
      (now ? changedText_ : deletedText_) + QStringLiteral(": le modifiche non sono state salvate.");
  if (!op_) {
    if (!now) {
      cancel();
      refresh();
    }
    throw EngineError(what, EngineError::Kind::Other, table_);
  }
  if (!now) {
    op_->warn(QStringLiteral("VELARO"), what);
    cancel();
    refresh();
    return false;
  }
  const bool reread =
      op_->message(
          QStringLiteral("VELARO"),
          what + QStringLiteral("\r\rRileggere i dati dall'archivio?\r"
                                "Sì: si vedono i dati come sono ora; le modifiche fatte qui vanno perse.\r"
                                "No: le modifiche fatte qui restano e si possono salvare di nuovo; i "
                                "campi non modificati qui prendono i valori di ora."),
          Icon::Warning, Yes | No, Yes) == Yes;
  if (reread) {
    cancel();
    refresh();
    return false;
  }
  // The operator keeps the values typed: the fields not touched here take the values the
  // row holds now, and the next post checks against these.
  for (int i = 0; i < fields_.size(); ++i)
    if (sameValue(buffer_[i], original_[i])) buffer_[i] = (*now)[i];
  original_ = *now;
  rows_.insert(editRowid_, *now);
  emitCurrent(false);
  return false;
}

void TableHandle::cancel() {
  if (state_ != State::Insert && state_ != State::Edit) return;
  state_ = State::Browse;
  buffer_.clear();
  setModified(false);
  emit stateChanged();
  emitCurrent(false);
}

void TableHandle::remove() {
  requireActive();
  requireWritable();
  refreshIfChangedElsewhere();
  sync();
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  if (state_ == State::Edit) cancel();
  if (pos_ < 0) return;
  const qint64 key = rowidAt(pos_);
  {
    selfWriting_ = true;
    struct Restore {
      bool& flag;
      ~Restore() { flag = false; }
    } restore{selfWriting_};
    Statement& st = db_.cached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(from()));
    st.bind(1, key);
    st.exec();
  }
  rows_.remove(key);
  removeRow(pos_);
  eof_ = count_ == 0;
  emit rowsChanged();
}

}  // namespace platform
