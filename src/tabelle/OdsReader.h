#pragma once
// OpenDocument spreadsheets (.ods): content.xml streamed, the chosen table read row by
// row; repeated rows and cells expanded only where they hold something.

#include "tabelle/Reader.h"
#include "tabelle/ZipPart.h"

namespace tabelle {

class OdsReader : public TableReader {
 public:
  OdsReader(const QString& path, const QString& sheet);
  // The same on a file held in memory.
  OdsReader(const QByteArray& bytes, const QString& sheet);
  ~OdsReader() override;
  bool next(Row& row, int& number) override;
  // The names of the tables, read through the whole content.
  static QStringList sheets(const QString& path, QString* error);

 private:
  bool seekTable(const QString& sheet);
  Cell readCell(int& repeat);

  void start(const QString& sheet);

  ZipArchive zip_;
  std::unique_ptr<ZipXmlStream> content_;
  int rowNumber_ = 0;
  Row repeated_;  // a row that holds something and is repeated
  int repeatLeft_ = 0;
};

}  // namespace tabelle
