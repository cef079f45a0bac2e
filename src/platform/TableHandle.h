#pragma once
// A handle on one table of the archive: the rows it shows (in an index's order, through an
// optional filter and an optional master handle), a current row and a state. Rows are
// read on demand: the handle keeps only the keys of the rows it shows, in order, and
// fetches a row's values when they are asked for, so a grid over 100,000 rows costs little.
//
// States: Inactive (closed), Browse, Insert (after append), Edit (after edit). Values set
// in Insert/Edit go to a buffer that post() writes and cancel() drops; text is cut to the
// field's width on assignment, as the entry fields do. Lookup fields are read-only values
// taken, when a row is read, from a row of another handle's table.
//
// A handle stays current: a row written through any path on the connection (this handle,
// another handle on the same table, a query, a statement) is taken into the rows shown
// when the handle is next used, or when the event loop next runs, row by row (each costs
// a few lookups by key, whatever the size of the table); after a rollback, or after very
// many changes at once, the handle reads its keys again.
//
// Signals: rowMoved (another row became current), fieldChanged(field) (a value of the
// current row changed; an empty name: possibly every field), and currentChanged for
// either, as before. rowsChanged tells any change of the rows shown; the finer
// rowAboutToBeInserted/rowInserted, rowAboutToBeRemoved/rowRemoved, rowUpdated and
// rowsReloaded (read again wholesale) let a grid follow without being reset.
//
// Another connection (another process) may write the same table. The handle takes its
// writes in when refreshIfChangedElsewhere() is called (the window became active) and
// before every write of its own. An edit writes only the fields that changed, and only
// when the row still holds every value read at edit(): otherwise nothing is written and
// the operator (setOperator) is told, in the words of setConflictTexts, with the choice
// to read the row again; post() then gives false. Without an operator it throws.
//
// Failures throw EngineError.

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/TableDef.h"

namespace platform {

class Database;
class Operator;

class TableHandle : public QObject {
  Q_OBJECT
 public:
  enum class State { Inactive, Browse, Insert, Edit };

  struct Lookup {
    QString name;  // the lookup field's name (e.g. lkCognomeUt)
    FieldType type = FieldType::Text;
    int size = 0;                   // a text value is cut to this width
    QString keyField;               // field of this handle holding the key
    TableHandle* source = nullptr;  // the handle whose table is searched
    QString sourceKey;              // the field of the source matched against the key
    QString result;                 // the source's field (or lookup field) giving the value
  };

  TableHandle(Database& db, const QString& tableName = {}, QObject* parent = nullptr);
  ~TableHandle() override;

  // Any spelling of the table's name ("richieste.dat", "RICHIESTE").
  void setTableName(const QString& name);
  QString tableName() const { return table_; }

  // Order of the rows: a named index of the table (empty: the key's order).
  void setIndexName(const QString& index);
  QString indexName() const { return indexName_; }

  // Filter: an SQL condition over the table's fields with named parameters, whose values
  // are bound ("TIPO = :tipo", {{"tipo", "EE"}}). Takes effect when filtered is on.
  void setFilter(const QString& condition, const QVariantMap& values = {});
  QString filter() const { return filter_; }
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }

  // Master-detail: this handle shows only the rows whose detailField equals masterField of
  // the master's current row, and a row appended here receives that value.
  void setMaster(TableHandle* master, const QString& masterField, const QString& detailField);

  void addLookup(const Lookup& lookup);
  // Width used when a text field is assigned (the entry field's width may be narrower than
  // the column's).
  void setFieldSize(const QString& field, int size);
  // Runs after append() has made the new, empty row (defaults for new rows). Values it
  // sets do not make the row "modified".
  void setAfterInsert(std::function<void(TableHandle&)> hook) { afterInsert_ = std::move(hook); }
  // Runs first in post(): returning false refuses the post, and the handle stays in insert
  // or edit state with its values (a dialog validates here and tells the operator why).
  void setBeforePost(std::function<bool(TableHandle&)> hook) { beforePost_ = std::move(hook); }

  // Who is asked when an edit meets a row changed or deleted by another connection.
  void setOperator(Operator* op) { op_ = op; }
  // What the operator is told then ("La richiesta è stata modificata da un altro utente").
  void setConflictTexts(const QString& changed, const QString& deleted) {
    changedText_ = changed;
    deletedText_ = deleted;
  }

  void open();
  void close();
  bool active() const { return state_ != State::Inactive; }
  State state() const { return state_; }

  // Rows shown and the current one (0-based; -1 when there is none).
  int recordCount() const;
  bool isEmpty() const;
  int recNo() const;
  bool first();
  bool last();
  bool next();  // false at the end (eof)
  bool prior();
  bool moveTo(int row);
  bool eof() const { return eof_; }
  // Moves to the first row whose fields have exactly these values (case counting).
  bool locate(const QStringList& fields, const QVariantList& values);
  // The current row's key (its rowid) and a move back to it.
  qint64 bookmark() const;
  bool gotoBookmark(qint64 key);
  // Reads the rows again (after another handle changed the table).
  void refresh();
  // Reads the rows again when another connection has written the table since the handle
  // last looked; true when it did.
  bool refreshIfChangedElsewhere();

  QStringList fieldNames() const;  // stored fields, then lookup fields
  bool hasField(const QString& name) const;
  FieldDef fieldDef(const QString& name) const;

  // The current row's value (the buffer's in Insert/Edit): int for numbers, QDate for
  // dates, QString for text, an invalid QVariant when not set.
  QVariant value(const QString& field) const;
  QString text(const QString& field) const { return value(field).toString(); }
  int integer(const QString& field) const { return value(field).toInt(); }
  QDate date(const QString& field) const { return value(field).toDate(); }
  // The value of any row shown (for grids); no move.
  QVariant valueAt(int row, const QString& field) const;
  // The same on the rows as last taken in, without taking in writes made since: for item
  // models, which must not change their rows while a view paints them.
  QVariant valueAtNoSync(int row, const QString& field) const;

  void setValue(const QString& field, const QVariant& value);

  void append();
  void edit();
  // Writes the row being inserted or edited. False when the before-post hook refused it
  // (nothing written, state and values kept) or when the row edited was changed or
  // deleted elsewhere meanwhile (nothing written; the operator chose to read it again, and
  // the handle is back in browse state, or to keep the values typed, in edit state); true
  // otherwise, also when there was nothing to post.
  bool post();
  void cancel();
  void remove();  // deletes the current row
  qint64 lastInsertId() const { return lastInsertId_; }
  // A value was set since append() (after its defaults) or edit(); cleared by post/cancel.
  bool modified() const { return modified_; }

  // Takes in the writes made on the connection since the handle was last used. Every
  // accessor does it; call it to bring a handle up to date that nothing else touches.
  void sync() const;

  // How keys are read: up to `allUpTo` rows all at once, above that in blocks of
  // `blockRows` positions. For tests, which see the blocks at work on a few rows.
  static constexpr int kKeyBlock = 1024;
  static constexpr int kKeysAllUpTo = 16384;
  static void setKeyReading(int blockRows = kKeyBlock, int allUpTo = kKeysAllUpTo);

 signals:
  void opened();
  void closed();
  void rowsChanged();     // rows shown changed (open, refresh, post, delete, any write seen)
  void currentChanged();  // rowMoved or fieldChanged
  void stateChanged();
  void rowMoved();                          // another row became current
  void fieldChanged(const QString& field);  // empty: possibly every field of the current row
  void modifiedChanged(bool modified);
  void rowsReloaded();  // the rows were read again wholesale
  void rowAboutToBeInserted(int row);
  void rowInserted(int row);
  void rowAboutToBeRemoved(int row);
  void rowRemoved(int row);
  void rowUpdated(int row);

 private:
  QString from() const;
  QString whereClause(QVariantMap* binds) const;
  void loadRowids();
  void reload(bool keepCurrent);
  void applyPending();
  void scheduleSync();
  void watchTable();
  void unwatchTable();
  QVariant masterKey() const;
  std::optional<QVariantList> matchingOrderValues(qint64 rowid) const;
  std::optional<QVariantList> orderValues(qint64 rowid) const;
  QString orderClause(bool descending = false) const;
  QString beforeClause(const QVariantList& key, QVariantMap* binds, qint64 rowid) const;
  int countBefore(qint64 rowid, const QVariantList& key) const;
  int positionOf(qint64 rowid) const;
  qint64 rowidAt(int row) const;
  qint64 loadedAt(int row) const;
  void loadAround(int row) const;
  bool allLoaded() const;
  void keysInsert(int row, qint64 rowid);
  void keysRemove(int row);
  QVariantList orderValuesOf(const QVector<QVariant>& row) const;
  int findRow(qint64 rowid) const;
  int sortedPosition(qint64 rowid, const QVariantList& key) const;
  bool inPlace(int row, const QVariantList& key) const;
  void insertRow(int row, qint64 rowid);
  void removeRow(int row);
  void setModified(bool on);
  const QVector<QVariant>& rowValues(int row) const;
  QVariant convert(int fieldIndex, const QVariant& raw) const;
  QVariant lookupValue(const Lookup& l, const QVariant& key) const;
  QVariant sourceValue(const QString& keyField, const QVariant& key, const QString& field) const;
  int indexOf(const QString& field) const;
  void setPos(int pos);
  void masterMoved();
  void emitCurrent(bool moved);
  void requireActive() const;
  void requireWritable() const;
  std::optional<QVector<QVariant>> readRow(qint64 rowid) const;
  bool postConflict();
  void noteDataVersion();

  Database& db_;
  QString table_;
  QString indexName_;
  QStringList orderFields_;
  QString filter_;
  QVariantMap filterValues_;
  bool filtered_ = false;
  QPointer<TableHandle> master_;
  QString masterField_;
  QString detailField_;
  QList<Lookup> lookups_;
  QHash<QString, int> sizeOverride_;
  std::function<void(TableHandle&)> afterInsert_;
  std::function<bool(TableHandle&)> beforePost_;

  QList<FieldDef> fields_;
  QHash<QString, int> fieldIndex_;      // upper-case name -> index
  QHash<QByteArray, QString> postSql_;  // the insert or update of a set of fields (see post())
  // The keys of the rows shown, by position: runs of consecutive positions read so far
  // (one run of every row when all are read), ordered by their first position.
  struct KeyRun {
    int start = 0;
    QVector<qint64> ids;
  };
  mutable std::vector<KeyRun> runs_;
  int count_ = 0;  // rows shown
  // The row being placed after a write (none: the lowest value, never a row's key).
  mutable qint64 placing_ = std::numeric_limits<qint64>::min();
  int pos_ = -1;
  bool eof_ = true;
  State state_ = State::Inactive;
  QVector<QVariant> buffer_;
  qint64 editRowid_ = 0;
  QVector<QVariant> original_;  // the row as edit() read it
  Operator* op_ = nullptr;
  QString changedText_ = QStringLiteral("La riga è stata modificata da un altro utente");
  QString deletedText_ = QStringLiteral("La riga è stata eliminata da un altro utente");
  qint64 dataVersion_ = -1;  // of the table's file, when the handle last looked
  qint64 lastInsertId_ = 0;
  bool modified_ = false;
  QVariant loadedMasterKey_;

  // Writes seen on the connection and not yet taken in.
  int watchId_ = 0;
  bool selfWriting_ = false;
  bool syncQueued_ = false;
  mutable bool syncing_ = false;
  mutable bool reloadPending_ = false;
  mutable std::vector<std::pair<int, qint64>> pending_;

  // Values of the rows read, by key (rowid): read in blocks of consecutive positions.
  mutable QHash<qint64, QVector<QVariant>> rows_;
};

}  // namespace platform
