#pragma once
// Reading a supply file that management software writes for the water service: records of
// the short layout (368 characters), a header ("0"), detail records ("1") and a trailer
// ("9"), Windows-1252 text. Everything here works on the file's bytes and reports through
// a log of Italian lines; the import window and velaro-cli only show what it says.

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

#include "data/Records.h"
#include "declarations/Anni.h"

namespace transmission {

constexpr int kSupplyRecordLength = 368;

// One line of the log, as the import window shows it.
using ImportLog = std::function<void(const QString& line)>;
// Lines read so far and lines of the file, for the gauge.
using LineProgress = std::function<void(int line, int lines)>;

// The lines of the file without their line ends (CR LF, LF or a lone CR). A line end after
// the last line does not make an empty line of its own; empty lines at the end and a final
// Ctrl-Z, which Windows programs often write, are not lines of the file.
QList<QByteArrayView> supplyLines(QByteArrayView bytes);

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
  // Whether a text of the line held a control character.
  bool caratteriDiControllo() const { return controllo_; }

 private:
  QByteArrayView take(int width);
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

// The record type and, for the header, the supply code as the import reads them again.
enum class LineRole { First, Middle, Last };
LineRole roleOf(int lineIndex, int lines);

// A detail record as the import takes it over: the requester, the request, and the names of
// the five municipalities to look up.
struct DettaglioImport {
  data::Richiedente richiedente;
  data::Richiesta richiesta;
  QString comuneNascita, provNascita;
  QString comuneSede, provSede;
  QString comuneFiscale, provFiscale;
  QString comuneAmm, provAmm;
  QString comuneCat;
};

// Reads a detail record after its type (the reader's offset is 1), logging the fields
// that cannot be read. The kind of requester comes from the length of its code.
DettaglioImport readDettaglio(FieldReader& reader);

}  // namespace transmission
