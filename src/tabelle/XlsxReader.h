#pragma once
// Office Open XML workbooks (.xlsx): the workbook's sheets, shared strings and date
// formats read first, then the chosen sheet streamed row by row.

#include <QHash>
#include <QVector>

#include "tabelle/Reader.h"
#include "tabelle/ZipPart.h"

namespace tabelle {

class XlsxReader : public TableReader {
 public:
  XlsxReader(const QString& path, const QString& sheet);
  // The same on a file held in memory.
  XlsxReader(const QByteArray& bytes, const QString& sheet);
  ~XlsxReader() override;
  bool next(Row& row, int& number) override;
  // The workbook's sheets, in order (empty when it cannot be read).
  QStringList sheets() const;

 private:
  bool readWorkbook();
  void readSharedStrings();
  void readStyles();
  // The kinds of cell an XLSX sheet writes (attribute t of <c>).
  enum class Kind { Number, Shared, Inline, Text, Boolean, Date };
  Cell cell(Kind kind, int style, const QString& value, const QString& inlineText) const;

  void start(const QString& sheet);

  ZipArchive zip_;
  std::unique_ptr<SheetScanner> sheet_;
  QList<QPair<QString, QString>> sheets_;  // name, part
  QStringList shared_;
  QVector<bool> dateStyles_;  // by cell style index
  int lastRow_ = 0;
};

}  // namespace tabelle
