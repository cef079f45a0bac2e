#pragma once
// The parts of a spreadsheet file (a zip archive) read through libzip: a small part whole,
// a large one (a sheet) a chunk at a time into a QXmlStreamReader.

#include <QByteArray>
#include <QByteArrayView>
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

// A worksheet part scanned as bytes: elements, attributes, text, character and entity
// references, CDATA, comments and processing instructions, which is all a sheet holds. A
// general XML reader costs several times more on a sheet of a million cells. Names are
// matched by their local part (some producers write <x:row>). A self-closing element comes
// as a Start and an End. Views stay valid until the next call of next().
class SheetScanner {
 public:
  SheetScanner(const ZipArchive& archive, const QString& name);
  ~SheetScanner();
  SheetScanner(const SheetScanner&) = delete;
  SheetScanner& operator=(const SheetScanner&) = delete;
  bool isOpen() const { return file_ != nullptr; }
  enum class Token { Start, End, Text, EndDocument, Invalid };
  Token next();
  // The element's local name (Start and End).
  bool is(QByteArrayView localName) const;
  // An attribute of the current Start by its local name, as written (references are not
  // resolved: a sheet's attributes are short codes and numbers); null when it is not there.
  QByteArrayView rawAttribute(QByteArrayView localName) const;
  // Text up to the end of the current element, the text of elements inside it joined.
  QString readText();
  // Why the scan stopped on Invalid, in Italian.
  QString error() const { return error_; }

 private:
  bool fill();
  // Offset from pos_ of `what` at or after `from`, reading more as needed; -1 at the end.
  qsizetype find(QByteArrayView what, qsizetype from);
  // The end ('>') of the tag that begins at pos_, quotes skipped; -1 at the end.
  qsizetype tagEnd();
  Token fail(const QString& why);
  QString decode(QByteArrayView bytes, bool references) const;

  zip_file* file_ = nullptr;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  bool eof_ = false;
  int depth_ = 0;
  QByteArray open_;  // names of the open elements, each ended by a NUL
  bool pendingEnd_ = false;
  bool started_ = false;
  // The current token, as offsets into buffer_.
  qsizetype nameBegin_ = 0, nameEnd_ = 0, attrBegin_ = 0, attrEnd_ = 0, textBegin_ = 0, textEnd_ = 0;
  bool cdata_ = false;
  mutable bool badReference_ = false;
  QString error_;
};

}  // namespace tabelle
