/*
 * Reads a supply file and checks its structure. supplyLines splits bytes held in memory.
 * SupplyLineReader gives the same lines from a device a block at a time, after first finding from
 * the file's tail where its lines end. FieldReader cuts fixed-width fields from the front of one
 * line and keeps the offset for its error lines, along with flags for unread values and control
 * characters. CheckFile walks the lines as header, details and trailer, and readDettaglio reads
 * one detail record's fields in order after its type character.
 */
#include "transmission/SupplyFile.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>

#include "declarations/Anni.h"
#include "platform/Text.h"

namespace transmission {

namespace {
// These are the kinds named in error lines; kind_ is set to one of them before the read that may
// fail.
const char kNumerico[] = "NUMERICO";
const char kData[] = "DATA ggmmaaaa";
const char kTesto[] = "TESTO con caratteri di controllo";

// A block of the file read at a time: a few hundred records.
constexpr qint64 kBlock = 256 * 1024;

// Control means bytes below 0x20 and DEL; through uchar, bytes from 0x80 up are not counted as
// control.
bool isControl(char c) {
  return uchar(c) < 0x20 || c == 0x7f;
}
}  // namespace

QList<QByteArrayView> supplyLines(QByteArrayView bytes) {
  QList<QByteArrayView> lines;
  lines.reserve(bytes.size() / (kSupplyRecordLength + 2) + 1);
  qsizetype start = 0;
  qsizetype n = bytes.size();
  auto lineEnds = [&] {
    while (n > 0 && (bytes[n - 1] == '\r' || bytes[n - 1] == '\n')) --n;
  };
  // One trailing Ctrl-Z is dropped whether line ends come before it, after it or both.
  lineEnds();
  if (n > 0 && bytes[n - 1] == '\x1a') --n;
  lineEnds();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    // Each CR, LF or CR LF closes a line, so an empty line inside the file stays an empty view: A,
    // LF, LF, B gives A, an empty line and B.
    if (c != '\r' && c != '\n') continue;
    lines.append(bytes.sliced(start, i - start));
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(bytes.sliced(start, n - start));
  return lines;
}

SupplyLineReader::SupplyLineReader(QIODevice& device) : device_(device) {
  // Where the lines end, found from the end of the file as supplyLines finds it: a tail
  // long enough to hold every trailing line end, read again longer when it is not.
  const qint64 size = device_.size();
  // The tail starts at 4096 bytes, or the whole file if that is smaller, and grows fourfold up to
  // the file's size. Once it is the whole file, start is 0 and the loop stops.
  for (qint64 window = qMin<qint64>(size, 4096);; window = qMin<qint64>(size, window * 4)) {
    const qint64 start = size - window;
    if (!device_.seek(start)) {
      fail();
      return;
    }
    const QByteArray tail = device_.read(window);
    // A short read fails the reader. fail() sets end_ to consumed_, which is 0 here, so next()
    // gives no line.
    if (tail.size() != window) {
      fail();
      return;
    }
    qsizetype n = tail.size();
    auto lineEnds = [&] {
      while (n > 0 && (tail[n - 1] == '\r' || tail[n - 1] == '\n')) --n;
    };
    // When every byte of the tail is a line end or the Ctrl-Z, n reaches 0 and a longer tail is
    // read. For example, 5000 trailing LFs in a 10000-byte file empty the first 4096-byte tail,
    // and the next window is all 10000 bytes.
    lineEnds();
    if (n > 0 && tail[n - 1] == '\x1a') --n;
    lineEnds();
    // Stopped inside the tail, or at the start of the file: the end is found.
    if (n > 0 || start == 0) {
      end_ = start + n;
      break;
    }
  }
  if (!device_.seek(0)) fail();
  buffer_.reserve(kBlock + 2 * kSupplyRecordLength);
}

void SupplyLineReader::fail() {
  failed_ = true;
  // With end_ at consumed_, atEnd() turns true and size() reports only the bytes already given.
  end_ = consumed_;
}

QString SupplyLineReader::errorString() const {
  return device_.errorString();
}

bool SupplyLineReader::fill() {
  if (from_ > 0) {
    // Bytes already given are dropped first, so the buffer holds only the unfinished line and the
    // new block.
    buffer_.remove(0, from_);
    from_ = 0;
  }
  // The read never goes past end_, so trailing line ends and the Ctrl-Z are never read. next()
  // calls this only while read_ is below end_.
  const qint64 want = qMin(kBlock, end_ - read_);
  const qsizetype had = buffer_.size();
  buffer_.resize(had + want);
  const qint64 got = device_.read(buffer_.data() + had, want);
  if (got != want) {
    // A short read leaves the buffer as it was and fails the reader.
    buffer_.resize(had);
    fail();
    return false;
  }
  read_ += got;
  return true;
}

bool SupplyLineReader::next(QByteArrayView& line) {
  if (failed_ || consumed_ >= end_) return false;
  qsizetype searched = from_;
  for (;;) {
    const char* data = buffer_.constData();
    const qsizetype size = buffer_.size();
    qsizetype i = searched;
    while (i < size && data[i] != '\r' && data[i] != '\n') ++i;
    const bool more = read_ < end_;
    // A line end not seen yet, or a CR whose LF may be in the next block.
    if (more && (i == size || (data[i] == '\r' && i + 1 == size))) {
      // searched is kept relative to from_ because fill() removes the first from_ bytes. With
      // from_ 300 and i 1000, searched is 700, and it is 700 again after the fill with from_ at 0.
      searched = i - from_;
      if (!fill()) return false;
      searched += from_;
      continue;
    }
    qsizetype after = i;
    // A CR followed by LF is a two-byte end; a line running to the buffer's end has no end to step
    // over.
    if (i < size) after += data[i] == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
    // The view points into buffer_, which the next fill() moves or reallocates.
    line = QByteArrayView(data + from_, i - from_);
    consumed_ += after - from_;
    from_ = after;
    ++lineNumber_;
    return true;
  }
}

FieldReader::FieldReader(QByteArrayView line, int lineNumber, ImportLog log)
    : rest_(line), lineNumber_(lineNumber), log_(std::move(log)) {}

QByteArrayView FieldReader::take(int width) {
  // On a short line the field comes back shorter and the rest empty, while callers still advance
  // offset_ by the full width.
  const qsizetype n = qMin<qsizetype>(width, rest_.size());
  const QByteArrayView field = rest_.first(n);
  rest_ = rest_.sliced(n);
  return field;
}

void FieldReader::skip(int width) {
  take(width);
  offset_ += width;
}

void FieldReader::error() {
  if (log_)
    log_(QStringLiteral("**** Errore alla linea %1 offset %2 (%3)")
             .arg(lineNumber_)
             .arg(offset_)
             .arg(QLatin1String(kind_)));
}

bool FieldReader::controlCheck(QByteArrayView field) {
  const bool controllo = std::any_of(field.begin(), field.end(), isControl);
  if (controllo) {
    // kind_ changes only when a control character is found, so the error line names the text kind.
    kind_ = kTesto;
    error();
    controllo_ = true;
  }
  return controllo;
}

QString FieldReader::TakeTesto(int width) {
  QByteArrayView field = take(width);
  const bool controllo = controlCheck(field);
  offset_ += width;
  if (!controllo) return platform::upperAscii(platform::fromWindows1252(field.trimmed()));
  QByteArray clean = field.toByteArray();
  // Control bytes are removed before trimming: "AB", a tab and "C " give "ABC".
  clean.removeIf(isControl);
  return platform::upperAscii(platform::fromWindows1252(clean.trimmed()));
}

QByteArrayView FieldReader::peek(int width) const {
  return rest_.first(qMin<qsizetype>(width, rest_.size()));
}

void FieldReader::skipTesto(int width) {
  controlCheck(take(width));
  offset_ += width;
}

int FieldReader::TakeNumero(int width) {
  kind_ = kNumerico;
  const QByteArrayView field = take(width).trimmed();
  int value = 0;
  // A blank field gives 0 with no error line.
  if (!field.isEmpty()) {
    bool ok = false;
    value = field.toInt(&ok);
    // A field that toInt cannot read, such as letters or a value beyond 32 bits, gives 0 and marks
    // the line's values as not read.
    if (!ok) {
      value = 0;
      nonLetti_ = true;
      error();
    }
  }
  offset_ += width;
  return value;
}

QDate FieldReader::TakeData() {
  kind_ = kData;
  const QByteArrayView field = take(8);
  QDate date;
  bool digits = field.size() == 8;
  // All eight bytes must be digits, so a short or partly blank field is not a date.
  for (char c : field) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    // The order is day, month, year: "31122010" is 31 December 2010, while "31022010" makes an
    // invalid date and so no date.
    date = QDate(field.sliced(4, 4).toInt(), field.sliced(2, 2).toInt(), field.first(2).toInt());
    if (!date.isValid()) date = QDate();
  }
  // "00000000" is an empty date with no error line. A blank field logs an error without setting
  // nonLetti_, and any other field that is no valid date does both.
  if (!date.isValid() && field != QByteArrayView("00000000")) {
    // Blanks are no date, as the file means; anything else was a date that is lost.
    nonLetti_ = nonLetti_ || !field.trimmed().isEmpty();
    error();
  }
  offset_ += 8;
  return date;
}

bool SupplyHeader::supported() const {
  return codIdFornitura == QLatin1String("NWIDR") && codNumFornitura == QLatin1String("24");
}

CheckResult CheckFile(QByteArrayView bytes, const ImportLog& log, const LineProgress& progress,
                      int ultimoAnno) {
  // fromRawData wraps the caller's bytes without copying them, and they are read only within this
  // call.
  QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer device(&data);
  device.open(QIODevice::ReadOnly);
  SupplyLineReader lines(device);
  return CheckFile(lines, log, progress, ultimoAnno);
}

CheckResult CheckFile(SupplyLineReader& lines, const ImportLog& log, const LineProgress& progress,
                      int ultimoAnno) {
  CheckResult result;
  auto say = [&](const QString& line) {
    if (log) log(line);
  };
  QByteArrayView line;
  const bool first = lines.next(line);
  // A file with nothing to import would otherwise pass: with no lines none of the checks
  // below runs, and a lone header is taken for both header and trailer.
  if (!first || lines.atEnd()) {
    // With no line or only one, the count is 0 or 1 and the file is not accepted.
    result.lines = lines.lineNumber();
    if (!lines.failed()) say(QStringLiteral("Il file non contiene richieste da importare"));
    return result;
  }

  for (bool more = true; more; more = lines.next(line)) {
    const int number = lines.lineNumber();
    result.lines = number;
    if (progress) progress(lines.position(), lines.size());
    // Every line, header and trailer included, must be exactly 368 bytes, and the first wrong one
    // refuses the file.
    if (line.size() != kSupplyRecordLength) {
      say(QStringLiteral("Errore alla linea %1 : lunghezza non corretta").arg(number));
      return result;
    }
    FieldReader reader(line, number, log);
    const QString type = reader.TakeTesto(1);
    // The header is the first line and the trailer is the line after which the reader is at its
    // end. The check above makes these two different lines.
    const LineRole role = number == 1 ? LineRole::First : lines.atEnd() ? LineRole::Last : LineRole::Middle;
    switch (role) {
      case LineRole::First: {
        if (type != QLatin1String("0")) {
          say(QStringLiteral("Record di Testa non Trovato"));
          return result;
        }
        SupplyHeader& h = result.header;
        h.codIdFornitura = reader.TakeTesto(5);
        // A header code other than NWIDR or 24 is only logged. The check goes on, and
        // SupplyHeader::supported() reports the mismatch.
        say(h.codIdFornitura == QLatin1String("NWIDR")
                ? QStringLiteral("Codice identificativo della fornitura:") + h.codIdFornitura
                : QStringLiteral("Fornitura non supportata."));
        h.codNumFornitura = reader.TakeTesto(2);
        say(h.codNumFornitura == QLatin1String("24")
                ? QStringLiteral("Codice numerico della fornitura:") + h.codNumFornitura
                : QStringLiteral("Fornitura non supportata."));
        h.codFis = reader.TakeTesto(16);
        say(QStringLiteral("Cod. Fis :") + h.codFis);
        h.denominazione = reader.TakeTesto(50);
        say(QStringLiteral("Denominazione :") + h.denominazione);
        say(QStringLiteral("Comune del domicilio fiscale :") + reader.TakeTesto(40));
        say(QStringLiteral("Provincia del domicilio fiscale :") + reader.TakeTesto(2));
        // These 102 bytes of the header are passed over, so the year is read at offset 218, which
        // is 1 + 5 + 2 + 16 + 50 + 40 + 2 + 102.
        for (int width : {26, 25, 1, 8, 40, 2}) reader.skip(width);
        h.anno = reader.TakeNumero(4);
        // The declaration that receives the requests is one of this year.
        if (h.anno < declarations::kPrimoAnno || h.anno > ultimoAnno) {
          say(QStringLiteral("Anno di riferimento non valido: %1 (si possono creare denunce dal %2 al %3)")
                  .arg(h.anno)
                  .arg(declarations::kPrimoAnno)
                  .arg(ultimoAnno));
          return result;
        }
        h.progInvio = reader.TakeTesto(7);
        h.dataInvio = reader.TakeData();
        break;
      }
      case LineRole::Middle:
        if (type == QLatin1String("9")) {
          say(QStringLiteral("Ulteriori dati dopo il record di coda"));
          return result;
        }
        // Only type "1" is counted; a middle line of any other type except "9" passes uncounted.
        if (type == QLatin1String("1")) ++result.richieste;
        break;
      case LineRole::Last:
        if (type != QLatin1String("9")) {
          say(QStringLiteral("Record di Tipo Z non Trovato"));
          return result;
        }
        break;
    }
  }
  // A read failure ends the loop through next() before any trailer is seen, so the file is refused
  // here.
  if (lines.failed()) return result;
  result.accepted = true;
  say(QStringLiteral("N. Richieste da importare : %1").arg(result.richieste));
  return result;
}

DettaglioImport readDettaglio(FieldReader& r) {
  DettaglioImport d;
  data::Richiedente& p = d.richiedente;
  data::Richiesta& q = d.richiesta;
  p.PERS_CF = r.TakeTesto(16);
  // The code is trimmed first, so an 11-character code padded with spaces gives "A" and a
  // 16-character one gives "P". An empty code gives "A".
  p.TIPO_RICHIEDENTE = p.PERS_CF.size() <= 11 ? QStringLiteral("A") : QStringLiteral("P");
  p.PERS_COGNOME = r.TakeTesto(26);
  p.PERS_NOME = r.TakeTesto(25);
  p.PERS_SESSO = r.TakeTesto(1);
  p.PERS_DNASCITA = r.TakeData();
  // peek keeps the 22 raw bytes of name and province, untrimmed, before TakeTesto reads them.
  d.comuneNascita = r.peek(kNomeComune + 2);
  p.PERS_CNASCITA = r.TakeTesto(kNomeComune);
  p.PERS_PNASCITA = r.TakeTesto(2);
  p.AZ_DENOMINAZIONE = r.TakeTesto(50);
  d.comuneSede = r.peek(kNomeComune + 2);
  p.AZ_COMUNE = r.TakeTesto(kNomeComune);
  p.AZ_PROVINCIA = r.TakeTesto(2);
  d.comuneFiscale = r.peek(kNomeComune + 2);
  // The fiscal municipality is only checked for control characters; its bytes are kept in
  // comuneFiscale.
  r.skipTesto(kNomeComune);
  r.skipTesto(2);
  q.QUALIFICA_RICHIEDENTE = r.TakeTesto(1);
  q.ESTREMI_CONTRATTO = r.TakeTesto(30);
  q.DATA_ATTIVAZIONE = r.TakeData();
  q.TIPOLOGIA_UTENZA = r.TakeTesto(1);
  d.comuneAmm = r.peek(kNomeComune + 2);
  r.skipTesto(kNomeComune);
  r.skipTesto(2);
  // The cadastral municipality has no province, and the 5 bytes after it are skipped without any
  // check.
  d.comuneCat = r.peek(kNomeComune);
  r.skipTesto(kNomeComune);
  r.skip(5);
  q.INDIRIZZO_UBI = r.TakeTesto(35);
  q.TIPO_UNITA = r.TakeTesto(1);
  q.SEZIONE = r.TakeTesto(3);
  q.FOGLIO = r.TakeNumero(5);
  q.PARTICELLA = r.TakeNumero(5);
  q.EST_PART = r.TakeNumero(4);
  q.TIPO_PART = r.TakeTesto(1);
  q.SUBALTERNO = r.TakeNumero(4);
  q.COD_ASSENZA_CAT = r.TakeTesto(1);
  // The writer puts "0" for "no reason given"; it is not one of the reasons.
  if (q.COD_ASSENZA_CAT == QLatin1String("0")) q.COD_ASSENZA_CAT.clear();
  q.MESI_FATT = r.TakeNumero(2);
  q.SEGNO = r.TakeTesto(1);
  // A value in this 25-character field that does not fit 32 bits gives 0 and an error line.
  q.CONSUMO_ANNUO = r.TakeNumero(25);
  return d;
}

}  // namespace transmission
