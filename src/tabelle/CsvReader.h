#pragma once
// CSV and TSV files: the encoding (UTF-8 with or without BOM, UTF-16 with BOM, otherwise
// Windows-1252) and the separator (; , tab |) found from the first bytes, fields split by
// libcsv (quotes per RFC 4180, separators and line breaks inside quotes; LF, CRLF, CR).

#include <QByteArray>
#include <QIODevice>
#include <deque>

#include "tabelle/Reader.h"

struct csv_parser;

namespace tabelle {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

struct CsvDialect {
  TextEncoding encoding = TextEncoding::Utf8;
  char separator = ';';
};

// What the first bytes of a file tell: its encoding and most likely separator.
CsvDialect detectDialect(const QByteArray& head, bool complete);

class CsvReader : public TableReader {
 public:
  // Reads `device` (open, positioned at the start); `separator` 0: detected.
  CsvReader(std::unique_ptr<QIODevice> device, char separator);
  ~CsvReader() override;
  bool next(Row& row, int& number) override;
  const CsvDialect& dialect() const { return dialect_; }

  // libcsv's callbacks.
  void field(const char* data, size_t size);
  void endRow();

 private:
  bool fill();  // parses the next chunk; false at the end of the file
  QString decode(const char* data, size_t size) const;

  std::unique_ptr<QIODevice> device_;
  std::unique_ptr<csv_parser> parser_;
  CsvDialect dialect_;
  QByteArray pending_;  // bytes read to detect the dialect, not parsed yet
  bool finished_ = false;
  int rowNumber_ = 0;
  Row current_;
  std::deque<std::pair<int, Row>> ready_;
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;  // of UTF-16 input into UTF-8 for libcsv
};

}  // namespace tabelle
