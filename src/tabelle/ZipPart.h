#pragma once
// The parts of a spreadsheet file (a zip archive) read through libzip: a small part whole,
// a large one (a sheet) a chunk at a time into a QXmlStreamReader.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

struct zip;
struct zip_file;

namespace tabelle {

class ZipArchive {
 public:
  explicit ZipArchive(const QString& path);
  // An archive held in memory (kept alive by the object).
  explicit ZipArchive(const QByteArray& bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  bool isOpen() const { return archive_ != nullptr; }
  bool has(const QString& name) const;
  // The whole part, at most `limit` bytes; null when missing or unreadable.
  QByteArray read(const QString& name, qint64 limit = 64 * 1024 * 1024) const;
  zip* handle() const { return archive_; }

 private:
  zip* archive_ = nullptr;
  QByteArray bytes_;
};

// An XML part streamed from the archive: next() reads more of the part whenever the XML
// reader runs out of data.
class ZipXmlStream {
 public:
  // `namespaces` false: names are read as written, prefix and all (cheaper, for parts
  // whose elements are matched by their local name).
  ZipXmlStream(const ZipArchive& archive, const QString& name, bool namespaces = true);
  ~ZipXmlStream();
  ZipXmlStream(const ZipXmlStream&) = delete;
  ZipXmlStream& operator=(const ZipXmlStream&) = delete;
  bool isOpen() const { return file_ != nullptr; }
  // The next token; EndDocument or Invalid at the end (error() says which).
  QXmlStreamReader::TokenType next();
  QXmlStreamReader& xml() { return xml_; }
  // Text of the current element up to its end, with the elements inside it skipped or
  // taken (their text joined) when `nested`.
  QString readText();
  bool failed() const { return xml_.hasError(); }

 private:
  zip_file* file_ = nullptr;
  QXmlStreamReader xml_;
  bool eof_ = false;
};

}  // namespace tabelle
