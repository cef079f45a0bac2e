#include "platform/TableHandle.h"

#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"

#include <sqlite3.h>

namespace platform {

namespace {
constexpr int kBlock = 128;  // rows read at a time for display
QString quoted(const QString& n) { return '"' + n + '"'; }
}  // namespace

TableHandle::TableHandle(Database& db, const QString& tableName, QObject* parent) : QObject(parent), db_(db) {
  if (!tableName.isEmpty()) setTableName(tableName);
}

TableHandle::~TableHandle() = default;

void TableHandle::setTableName(const QString& name) {
  if (active()) close();
  table_ = Database::canonicalName(name);
}

void TableHandle::setIndexName(const QString& index) {
  indexName_ = index;
  if (active()) refresh();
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
    connect(master_, &TableHandle::currentChanged, this, &TableHandle::masterMoved);
    connect(master_, &TableHandle::rowsChanged, this, &TableHandle::masterMoved);
    connect(master_, &TableHandle::closed, this, &TableHandle::masterMoved);
  }
}

void TableHandle::addLookup(const Lookup& lookup) { lookups_.append(lookup); }

void TableHandle::setFieldSize(const QString& field, int size) { sizeOverride_[field.toUpper()] = size; }

QString TableHandle::from() const { return quoted(table_) + '.' + quoted(table_); }

void TableHandle::requireActive() const {
  if (!active()) throw EngineError(QStringLiteral("La tabella %1 non è aperta").arg(table_), EngineError::Kind::Other, table_);
}

void TableHandle::open() {
  if (active()) return;
  db_.openTable(table_);
  fields_.clear();
  fieldIndex_.clear();
  {
    Statement info = db_.prepare(QStringLiteral("PRAGMA %1.table_info(%1)").arg(quoted(table_)));
    while (info.step()) {
      FieldDef f = fieldFromDeclared(info.columnText(1), info.columnText(2), info.columnInt(5) > 0);
      fieldIndex_.insert(f.name.toUpper(), int(fields_.size()));
      fields_.append(f);
    }
  }
  orderFields_.clear();
  if (!indexName_.isEmpty()) {
    Statement ix = db_.prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(quoted(table_), quoted(indexName_)));
    while (ix.step()) orderFields_ << ix.columnText(2);
    if (orderFields_.isEmpty())
      throw EngineError(QStringLiteral("Indice %1 inesistente nella tabella %2").arg(indexName_, table_),
                        EngineError::Kind::Other, table_);
  }
  state_ = State::Browse;
  loadRowids();
  pos_ = rowids_.isEmpty() ? -1 : 0;
  eof_ = rowids_.isEmpty();
  emit opened();
  emit stateChanged();
  emit rowsChanged();
  emit currentChanged();
}

void TableHandle::close() {
  if (!active()) return;
  state_ = State::Inactive;
  rowids_.clear();
  blocks_.clear();
  buffer_.clear();
  pos_ = -1;
  eof_ = true;
  emit closed();
  emit stateChanged();
  emit rowsChanged();
}

QString TableHandle::whereClause(QVariantMap* binds) const {
  QStringList conds;
  if (filtered_ && !filter_.isEmpty()) {
    conds << '(' + filter_ + ')';
    for (auto it = filterValues_.constBegin(); it != filterValues_.constEnd(); ++it) binds->insert(it.key(), it.value());
  }
  if (master_) {
    conds << quoted(detailField_) + QStringLiteral(" = :__master");
    QVariant m;
    if (master_->active() && (master_->state() != State::Browse || !master_->isEmpty()))
      m = master_->value(masterField_);
    binds->insert(QStringLiteral("__master"), m);
  }
  return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

QString TableHandle::orderClause() const {
  QStringList parts;
  for (const QString& f : orderFields_) parts << quoted(f);
  parts << QStringLiteral("rowid");
  return QStringLiteral(" ORDER BY ") + parts.join(',');
}

void TableHandle::loadRowids() {
  QVariantMap binds;
  const QString where = whereClause(&binds);
  if (master_ && !binds.value(QStringLiteral("__master")).isValid()) {
    rowids_.clear();
    blocks_.clear();
    return;
  }
  Statement st = db_.prepare(QStringLiteral("SELECT rowid FROM ") + from() + where + orderClause());
  for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
  QVector<qint64> ids;
  while (st.step()) ids.append(st.columnInt(0));
  rowids_ = std::move(ids);
  blocks_.clear();
}

void TableHandle::refresh() {
  requireActive();
  const qint64 key = bookmark();
  loadRowids();
  int p = key ? int(rowids_.indexOf(key)) : -1;
  if (p < 0) p = qMin(qMax(pos_, 0), int(rowids_.size()) - 1);
  pos_ = rowids_.isEmpty() ? -1 : p;
  eof_ = rowids_.isEmpty();
  emit rowsChanged();
  emit currentChanged();
}

void TableHandle::masterMoved() {
  if (state_ == State::Browse) {
    loadRowids();
    pos_ = rowids_.isEmpty() ? -1 : 0;
    eof_ = rowids_.isEmpty();
    emit rowsChanged();
    emit currentChanged();
  }
}

void TableHandle::setPos(int pos) {
  if (pos == pos_) return;
  pos_ = pos;
  emit currentChanged();
}

bool TableHandle::first() {
  requireActive();
  if (state_ != State::Browse) cancel();
  eof_ = rowids_.isEmpty();
  if (rowids_.isEmpty()) return false;
  setPos(0);
  return true;
}

bool TableHandle::last() {
  requireActive();
  if (state_ != State::Browse) cancel();
  eof_ = rowids_.isEmpty();
  if (rowids_.isEmpty()) return false;
  setPos(int(rowids_.size()) - 1);
  return true;
}

bool TableHandle::next() {
  requireActive();
  if (pos_ + 1 >= rowids_.size()) {
    eof_ = true;
    return false;
  }
  setPos(pos_ + 1);
  return true;
}

bool TableHandle::prior() {
  requireActive();
  if (pos_ <= 0) return false;
  eof_ = false;
  setPos(pos_ - 1);
  return true;
}

bool TableHandle::moveTo(int row) {
  requireActive();
  if (row < 0 || row >= rowids_.size()) return false;
  eof_ = false;
  setPos(row);
  return true;
}

qint64 TableHandle::bookmark() const { return pos_ >= 0 && pos_ < rowids_.size() ? rowids_[pos_] : 0; }

bool TableHandle::gotoBookmark(qint64 key) {
  const int p = int(rowids_.indexOf(key));
  return p >= 0 && moveTo(p);
}

bool TableHandle::locate(const QStringList& fields, const QVariantList& values) {
  requireActive();
  if (fields.size() != values.size()) return false;
  QVariantMap binds;
  QString where = whereClause(&binds);
  QStringList conds;
  for (int i = 0; i < fields.size(); ++i) {
    const int idx = indexOf(fields[i]);
    if (idx < 0) throw EngineError(QStringLiteral("Campo %1 inesistente").arg(fields[i]), EngineError::Kind::Other, table_);
    QVariant v = values[i];
    if (fields_[idx].type == FieldType::Date && v.typeId() == QMetaType::QDate) v = v.toDate().toString(Qt::ISODate);
    conds << quoted(fields_[idx].name) + QStringLiteral(" = :__l%1").arg(i);
    binds.insert(QStringLiteral("__l%1").arg(i), v);
  }
  where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + conds.join(QStringLiteral(" AND "));
  Statement st = db_.prepare(QStringLiteral("SELECT rowid FROM ") + from() + where + orderClause() +
                             QStringLiteral(" LIMIT 1"));
  for (auto it = binds.constBegin(); it != binds.constEnd(); ++it) st.bind(it.key(), it.value());
  if (!st.step()) return false;
  if (state_ != State::Browse) cancel();
  return gotoBookmark(st.columnInt(0));
}

int TableHandle::indexOf(const QString& field) const { return fieldIndex_.value(field.toUpper(), -1); }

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
  const int block = row / kBlock;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    // Keep a bounded number of blocks: a grid scrolled through a large table must not keep
    // every row it has shown.
    if (blocks_.size() > 64) blocks_.clear();
    const int start = block * kBlock;
    const int end = qMin(int(rowids_.size()), start + kBlock);
    QStringList marks;
    for (int r = start; r < end; ++r) marks << QString::number(rowids_[r]);
    QStringList cols;
    for (const FieldDef& f : fields_) cols << quoted(f.name);
    Statement st = db_.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                                   .arg(cols.join(','), from(), marks.join(',')));
    QHash<qint64, QVector<QVariant>> byId;
    while (st.step()) {
      QVector<QVariant> values(fields_.size());
      for (int c = 0; c < fields_.size(); ++c) values[c] = st.column(c + 1);
      byId.insert(st.columnInt(0), std::move(values));
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(end - start);
    for (int r = start; r < end; ++r) rows.append(byId.value(rowids_[r], QVector<QVariant>(fields_.size())));
    it = blocks_.insert(block, std::move(rows));
  }
  return (*it)[row - block * kBlock];
}

QVariant TableHandle::convert(int i, const QVariant& raw) const {
  const FieldDef& f = fields_[i];
  switch (f.type) {
    case FieldType::Text: return raw.isValid() ? raw.toString() : QString();
    case FieldType::Date: {
      if (!raw.isValid() || raw.toString().isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
      return QDate::fromString(raw.toString().left(10), Qt::ISODate);
    }
    default: return raw.isValid() ? QVariant(raw.toInt()) : QVariant();
  }
}

QVariant TableHandle::value(const QString& field) const {
  const int i = indexOf(field);
  if (i >= 0) {
    if (state_ == State::Insert || state_ == State::Edit) return convert(i, buffer_[i]);
    if (pos_ < 0 || pos_ >= rowids_.size()) return convert(i, QVariant());
    return convert(i, rowValues(pos_)[i]);
  }
  for (const Lookup& l : lookups_)
    if (l.name.compare(field, Qt::CaseInsensitive) == 0) return lookupValue(l, value(l.keyField));
  throw EngineError(QStringLiteral("Campo %1 inesistente nella tabella %2").arg(field, table_),
                    EngineError::Kind::Other, table_);
}

QVariant TableHandle::valueAt(int row, const QString& field) const {
  if (row == pos_ && hasField(field)) return value(field);
  if (row < 0 || row >= rowids_.size()) return {};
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
  Statement st = db_.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :k LIMIT 1")
                                 .arg(quoted(fields_[i].name), from(), quoted(fields_[k].name)));
  st.bind(QStringLiteral("k"), key);
  return st.step() ? convert(i, st.column(0)) : QVariant();
}

void TableHandle::setValue(const QString& field, const QVariant& v) {
  if (state_ != State::Insert && state_ != State::Edit)
    throw EngineError(QStringLiteral("La tabella %1 non è in modifica").arg(table_), EngineError::Kind::Other, table_);
  const int i = indexOf(field);
  if (i < 0) throw EngineError(QStringLiteral("Campo %1 inesistente nella tabella %2").arg(field, table_),
                               EngineError::Kind::Other, table_);
  const FieldDef& f = fields_[i];
  QVariant stored;
  switch (f.type) {
    case FieldType::Text: {
      QString s = v.toString();
      const int size = sizeOverride_.value(f.name.toUpper(), f.size);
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
      if (v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        stored = QVariant(v.toLongLong());
  }
  buffer_[i] = stored;
  emit currentChanged();
}

void TableHandle::append() {
  requireActive();
  if (state_ != State::Browse) cancel();
  buffer_ = QVector<QVariant>(fields_.size());
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].type == FieldType::Text) buffer_[i] = QString();
  state_ = State::Insert;
  if (master_ && master_->active()) buffer_[indexOf(detailField_)] = master_->value(masterField_);
  emit stateChanged();
  if (afterInsert_) afterInsert_(*this);
  emit currentChanged();
}

void TableHandle::edit() {
  requireActive();
  if (state_ == State::Edit || state_ == State::Insert) return;
  if (pos_ < 0) throw EngineError(QStringLiteral("Nessuna riga da modificare in %1").arg(table_), EngineError::Kind::Other, table_);
  buffer_ = rowValues(pos_);
  editRowid_ = rowids_[pos_];
  state_ = State::Edit;
  emit stateChanged();
}

void TableHandle::post() {
  if (state_ != State::Insert && state_ != State::Edit) return;
  QStringList cols;
  QVariantList vals;
  for (int i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    if (f.type == FieldType::AutoInc && state_ == State::Insert && !buffer_[i].isValid()) continue;
    if (f.type == FieldType::AutoInc && state_ == State::Edit) continue;
    cols << quoted(f.name);
    vals << ((f.type == FieldType::Text && !buffer_[i].isValid()) ? QVariant(QString()) : buffer_[i]);
  }
  qint64 key = editRowid_;
  if (state_ == State::Insert) {
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    Statement st = db_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(from(), cols.join(','), marks.join(',')));
    for (int i = 0; i < vals.size(); ++i) st.bind(i + 1, vals[i]);
    st.exec();
    key = lastInsertId_ = sqlite3_last_insert_rowid(db_.handle());
  } else {
    QStringList sets;
    for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
    Statement st = db_.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(from(), sets.join(',')));
    for (int i = 0; i < vals.size(); ++i) st.bind(i + 1, vals[i]);
    st.bind(int(vals.size()) + 1, editRowid_);
    st.exec();
  }
  state_ = State::Browse;
  buffer_.clear();
  loadRowids();
  int p = int(rowids_.indexOf(key));
  if (p < 0) p = qMin(qMax(pos_, 0), int(rowids_.size()) - 1);
  pos_ = rowids_.isEmpty() ? -1 : p;
  eof_ = rowids_.isEmpty();
  emit stateChanged();
  emit rowsChanged();
  emit currentChanged();
}

void TableHandle::cancel() {
  if (state_ != State::Insert && state_ != State::Edit) return;
  state_ = State::Browse;
  buffer_.clear();
  emit stateChanged();
  emit currentChanged();
}

void TableHandle::remove() {
  requireActive();
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  if (state_ == State::Edit) cancel();
  if (pos_ < 0) return;
  Statement st = db_.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = :r").arg(from()));
  st.bind(QStringLiteral("r"), rowids_[pos_]);
  st.exec();
  loadRowids();
  pos_ = rowids_.isEmpty() ? -1 : qMin(pos_, int(rowids_.size()) - 1);
  eof_ = rowids_.isEmpty();
  emit rowsChanged();
  emit currentChanged();
}

}  // namespace platform
