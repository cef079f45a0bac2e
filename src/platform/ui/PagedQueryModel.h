#pragma once
// Shows the rows of an ordered SELECT in a QTableView without reading them all: the row
// count comes from a count query, and rows are read a block at a time when the view asks
// for them (LIMIT/OFFSET on the same statement), so a list over a million requesters
// opens and scrolls at the cost of the screenfuls shown. The rows are those of the moment
// each block is read; call open() again after the table has changed.

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <memory>

namespace platform {
class Database;
class Statement;
}  // namespace platform

namespace platform::ui {

class PagedQueryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // columns: field of the SELECT, column title.
  PagedQueryModel(Database& db, QList<QPair<QString, QString>> columns, QObject* parent = nullptr);
  ~PagedQueryModel() override;

  // select: the ordered query (no LIMIT); count: a query whose one value is its row count;
  // reversed (optional): the same query in the opposite order, ties included, from which
  // the second half of the rows is read (the end of a long list is then as quick to reach
  // as its beginning).
  void open(const QString& select, const QString& count, const QString& reversed = {});
  void close();
  bool active() const { return active_; }

  QVariant valueAt(int row, const QString& field) const;
  // Blocks read from the archive since open() (to see that only what is shown is read).
  int blocksRead() const { return blocksRead_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  static constexpr int kBlockRows = 128;

 private:
  using Block = QVector<QVector<QVariant>>;
  const Block& block(int index) const;

  Database& db_;
  QList<QPair<QString, QString>> columns_;
  bool active_ = false;
  int rows_ = 0;
  QString select_;
  mutable std::unique_ptr<Statement> page_;
  mutable std::unique_ptr<Statement> reversedPage_;
  mutable QStringList names_;
  mutable QHash<int, Block> blocks_;
  mutable int blocksRead_ = 0;
};

}  // namespace platform::ui
