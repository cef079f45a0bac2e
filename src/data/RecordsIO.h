#pragma once
// Rows of the archive as plain records, read field by field from a table handle, a query
// or a statement.

#include <QHash>
#include <QList>
#include <QVariant>
#include <functional>
#include <optional>

#include "data/Records.h"

namespace platform {
class Statement;
}

namespace data {

// Gives the fields of one row. Field names are the literals of the record's members, so
// that a reader may cache what it looks up for each.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual QString text(const char* field) = 0;
  virtual int integer(const char* field) = 0;
  virtual QDate date(const char* field) = 0;
};

// Over any source of values (a table handle's value(), a query's).
class VariantReader : public RowReader {
 public:
  explicit VariantReader(std::function<QVariant(const char* field)> value) : value_(std::move(value)) {}
  QString text(const char* field) override { return value_(field).toString(); }
  int integer(const char* field) override { return value_(field).toInt(); }
  QDate date(const char* field) override;

 private:
  std::function<QVariant(const char*)> value_;
};

// Over the current row of a statement, by column name; a missing column reads as empty.
class StatementReader : public RowReader {
 public:
  explicit StatementReader(platform::Statement& st);
  QString text(const char* field) override;
  int integer(const char* field) override;
  QDate date(const char* field) override;
  bool isNull(const char* field);

  // The whole record, in place: the columns are looked up at the first row, and the texts
  // of `into` keep their buffers from row to row (when nothing else shares them). For the
  // loops over every row of a large table; the values are those of readRichiesta and
  // readRichiedente, but a NULL text comes out as an empty, not a null, string.
  void read(Richiesta& into);
  void read(Richiedente& into);

  // One column, by index (-1: a missing column, read as empty), in place in the same way.
  // A value the record cannot hold (an integer beyond 32 bits, text in a numeric column,
  // a date that does not exist) reads as empty and is noted: see problem().
  void assign(int& into, int column);
  void assign(QString& into, int column) const;
  void assign(QDate& into, int column);

  // The values read since clearProblems() that the record could not hold: the column's
  // name and what is wrong ("il campo FOGLIO ha un valore ...").
  struct Problem {
    QString field;
    QString text;
    QString value;                  // as stored
    std::optional<qint64> integer;  // the stored integer, when it is one
  };
  const QList<Problem>& problems() const { return problems_; }
  void clearProblems() { problems_.clear(); }

 private:
  int column(const char* field);
  template <class Record>
  void readInPlace(Record& into, QList<int>& columns);
  void noteProblem(int column, const QString& what, std::optional<qint64> integer = std::nullopt);
  platform::Statement& st_;
  QList<Problem> problems_;
  QHash<QString, int> byName_;
  QHash<const char*, int> byLiteral_;
  QList<int> richiestaColumns_;
  QList<int> richiedenteColumns_;
};

Richiesta readRichiesta(RowReader& row);
Richiedente readRichiedente(RowReader& row);
Denuncia readDenuncia(RowReader& row);

// A stored date, whether it comes as QDate or as ISO text ("yyyy-mm-dd").
QDate toDate(const QVariant& value);
QDate isoDate(QStringView text);

}  // namespace data
