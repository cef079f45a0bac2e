#pragma once
// Reading a supply file that management software writes for the water service: records of
// the short layout (368 characters), a header ("0"), detail records ("1") and a trailer
// ("9"), Windows-1252 text. Everything here works on the file's bytes and reports through
// a log of Italian lines; the import window and velaro-cli only show what it says.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

#include "data/Records.h"
#include "declarations/Anni.h"

class QIODevice;

namespace transmission {

constexpr int kSupplyRecordLength = 368;

// One line of the log, as the import window shows it.
using ImportLog = std::function<void(const QString& line)>;
// Bytes read so far and bytes of the file's lines, for the gauge.
using LineProgress = std::function<void(qint64 done, qint64 total)>;

// The lines of the file without their line ends (CR LF, LF or a lone CR). A line end after
// the last line does not make an empty line of its own; empty lines at the end and a final
// Ctrl-Z, which Windows programs often write, are not lines of the file.
QList<QByteArrayView> supplyLines(QByteArrayView bytes);

// The same lines read from a file a block at a time, so that a file of any size costs the
// same memory. The device is open for reading, at its start, and its size is known.
class SupplyLineReader {
 public:
  explicit SupplyLineReader(QIODevice& device);
  SupplyLineReader(const SupplyLineReader&) = delete;
  SupplyLineReader& operator=(const SupplyLineReader&) = delete;

  // The next line, valid until the next call; false after the last line or when the
  // device could not be read (failed()).
  bool next(QByteArrayView& line);
  // No line follows the last one given.
  bool atEnd() const { return consumed_ >= end_; }
  // Lines given so far.
  int lineNumber() const { return lineNumber_; }
  // Bytes up to the end of the last line given, and up to the end of the last line.
  qint64 position() const { return consumed_; }
  qint64 size() const { return end_; }
  bool failed() const { return failed_; }
  QString errorString() const;

 private:
  bool fill();
  void fail();

  QIODevice& device_;
  qint64 end_ = 0;       // trailing line ends and a final Ctrl-Z are not part of the lines
  qint64 read_ = 0;      // bytes taken from the device
  qint64 consumed_ = 0;  // bytes given as lines, with their line ends
  QByteArray buffer_;
  qsizetype from_ = 0;  // the first byte of buffer_ not given yet
  int lineNumber_ = 0;
  bool failed_ = false;
};

// Reads the fields of one line from its front. The offset counts the characters before
// the field being read, as the error lines give it.
class FieldReader {
 public:
  FieldReader(QByteArrayView line, int lineNumber, ImportLog log);

  // Trimmed, with a-z upper-cased. A control character in it (NUL, tab, ...) is an error
  // line, and the text is given without it.
  QString TakeTesto(int width);
  // "ddmmyyyy"; no date when it is not a valid one (an error line unless "00000000").
  QDate TakeData();
  // An integer; 0 when it is not one or does not fit 32 bits (an error line unless the
  // field is blank).
  int TakeNumero(int width);
  void skip(int width);

  int offset() const { return offset_; }
  int lineNumber() const { return lineNumber_; }
  // Whether a number or a date of the line could not be read (it was given as empty); a
  // blank date is no date and is not counted here, though it has its error line.
  bool valoriNonLetti() const { return nonLetti_; }
  // A text passed over, checked for control characters as TakeTesto checks it: one that is
  // looked up by its bytes (peek) rather than read.
  void skipTesto(int width);
  // The next `width` bytes (fewer at the end of the line), left to be read.
  QByteArrayView peek(int width) const;
  // Whether a text of the line held a control character.
  bool caratteriDiControllo() const { return controllo_; }

 private:
  QByteArrayView take(int width);
  bool controlCheck(QByteArrayView field);
  void error();

  QByteArrayView rest_;
  int lineNumber_;
  int offset_ = 0;
  const char* kind_ = "";
  ImportLog log_;
  bool nonLetti_ = false;
  bool controllo_ = false;
};

// What the check keeps of the header.
struct SupplyHeader {
  QString codIdFornitura;   // 5
  QString codNumFornitura;  // 2
  QString codFis;           // 16
  QString denominazione;    // 50
  int anno = 0;
  QString progInvio;  // 7
  QDate dataInvio;
  bool supported() const;  // "NWIDR" "24"
};

struct CheckResult {
  bool accepted = false;
  int lines = 0;      // lines of the file
  int richieste = 0;  // detail records counted
  SupplyHeader header;
};

// The check of the file's structure (CheckFile with ValidateFile): logs what it finds,
// and on acceptance "N. Richieste da importare : %d". Stops at the first refusal. A header
// year outside the years a declaration may have (declarations::kPrimoAnno to `ultimoAnno`)
// refuses the file.
CheckResult CheckFile(QByteArrayView bytes, const ImportLog& log, const LineProgress& progress = {},
                      int ultimoAnno = declarations::kUltimoAnnoMinimo);
// The same check on lines read from a file; a device that fails leaves the file refused
// (lines.failed()).
CheckResult CheckFile(SupplyLineReader& lines, const ImportLog& log, const LineProgress& progress = {},
                      int ultimoAnno = declarations::kUltimoAnnoMinimo);

// Where a line stands in the file: the header, a detail, the trailer.
enum class LineRole { First, Middle, Last };

// A detail record as the import takes it over: the requester, the request, and the five
// municipalities to look up as the line has them (name and province side by side, the
// cadastral one by name only), viewing the line.
struct DettaglioImport {
  data::Richiedente richiedente;
  data::Richiesta richiesta;
  QByteArrayView comuneNascita;  // 20 + 2
  QByteArrayView comuneSede;     // 20 + 2
  QByteArrayView comuneFiscale;  // 20 + 2
  QByteArrayView comuneAmm;      // 20 + 2
  QByteArrayView comuneCat;      // 20
};
// Width of a municipality's name in a detail record; its province follows.
constexpr int kNomeComune = 20;

// Reads a detail record after its type (the reader's offset is 1), logging the fields
// that cannot be read. The kind of requester comes from the length of its code.
DettaglioImport readDettaglio(FieldReader& reader);

}  // namespace transmission
