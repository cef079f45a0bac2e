#pragma once
// Lists written to a spreadsheet (.xlsx: typed cells, dates as dates, the header row frozen
// and filtered, columns as wide as their contents) or to a CSV file as Italian Excel opens
// it (';', UTF-8 with BOM). The file appears whole or not at all.

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class Tdm;

namespace tabelle {

struct Column {
  enum class Type { Text, Number, Date };
  QString header;
  Type type = Type::Text;
};

class SheetWriter {
 public:
  // By the extension of `path`: .xlsx, anything else CSV. Null and *error on failure.
  static std::unique_ptr<SheetWriter> create(const QString& path, const QList<Column>& columns,
                                             QString* error);
  virtual ~SheetWriter() = default;
  // Text: QString; Number: an integer or double (null: empty cell); Date: QDate (invalid: empty).
  virtual void addRow(const QVariantList& values) = 0;
  // Writes the file in its place; false and *error when it could not be written.
  virtual bool finish(QString* error) = 0;
};

// The requests of a declaration with their holders, one row each, in the columns an
// import maps back by itself; municipalities by their cadastral code.
bool exportDenuncia(Tdm& dm, int idDenuncia, const QString& path, QString* error, int* rows = nullptr);
// The requester registry.
bool exportRichiedenti(Tdm& dm, const QString& path, QString* error, int* rows = nullptr);

}  // namespace tabelle
