#include "transmission/SupplyFile.h"

#include <algorithm>

#include "declarations/Anni.h"
#include "platform/Text.h"

namespace transmission {

namespace {
const char kNumerico[] = "NUMERICO";
const char kData[] = "DATA ggmmaaaa";
const char kTesto[] = "TESTO con caratteri di controllo";

// The next state after line `index` (0-based) of `lines`.
LineRole nextRole(int index, int lines) {
  return index + 2 == lines ? LineRole::Last : LineRole::Middle;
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
  lineEnds();
  if (n > 0 && bytes[n - 1] == '\x1a') --n;
  lineEnds();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    lines.append(bytes.sliced(start, i - start));
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(bytes.sliced(start, n - start));
  return lines;
}

LineRole roleOf(int lineIndex, int lines) {
  if (lineIndex == 0) return LineRole::First;
  return lineIndex + 1 == lines ? LineRole::Last : LineRole::Middle;
}

FieldReader::FieldReader(QByteArrayView line, int lineNumber, ImportLog log)
    : rest_(line), lineNumber_(lineNumber), log_(std::move(log)) {}

QByteArrayView FieldReader::take(int width) {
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

QString FieldReader::TakeTesto(int width) {
  QByteArrayView field = take(width);
  const bool controllo =
      std::any_of(field.begin(), field.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
  if (controllo) {
    kind_ = kTesto;
    error();
    controllo_ = true;
  }
  offset_ += width;
  if (!controllo) return platform::upperAscii(platform::fromWindows1252(field.trimmed()));
  QByteArray clean = field.toByteArray();
  clean.removeIf([](char c) { return uchar(c) < 0x20 || c == 0x7f; });
  return platform::upperAscii(platform::fromWindows1252(clean.trimmed()));
}

int FieldReader::TakeNumero(int width) {
  kind_ = kNumerico;
  const QByteArrayView field = take(width).trimmed();
  int value = 0;
  if (!field.isEmpty()) {
    bool ok = false;
    value = field.toInt(&ok);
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
  for (char c : field) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    date = QDate(field.sliced(4, 4).toInt(), field.sliced(2, 2).toInt(), field.first(2).toInt());
    if (!date.isValid()) date = QDate();
  }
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
  CheckResult result;
  const QList<QByteArrayView> lines = supplyLines(bytes);
  result.lines = int(lines.size());
  auto say = [&](const QString& line) {
    if (log) log(line);
  };
  // A file with nothing to import would otherwise pass: with no lines none of the checks
  // below runs, and a lone header is taken for both header and trailer.
  if (lines.size() < 2) {
    say(QStringLiteral("Il file non contiene richieste da importare"));
    return result;
  }

  LineRole role = LineRole::First;
  for (int i = 0; i < result.lines; ++i) {
    const QByteArrayView line = lines[i];
    const int number = i + 1;
    if (progress) progress(number, result.lines);
    if (line.size() != kSupplyRecordLength) {
      say(QStringLiteral("Errore alla linea %1 : lunghezza non corretta").arg(number));
      return result;
    }
    FieldReader reader(line, number, log);
    const QString type = reader.TakeTesto(1);
    switch (role) {
      case LineRole::First: {
        if (type != QLatin1String("0")) {
          say(QStringLiteral("Record di Testa non Trovato"));
          return result;
        }
        SupplyHeader& h = result.header;
        h.codIdFornitura = reader.TakeTesto(5);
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
        role = nextRole(i, result.lines);
        break;
      }
      case LineRole::Middle:
        if (type == QLatin1String("9")) {
          say(QStringLiteral("Ulteriori dati dopo il record di coda"));
          return result;
        }
        if (type == QLatin1String("1")) ++result.richieste;
        role = nextRole(i, result.lines);
        break;
      case LineRole::Last:
        if (type != QLatin1String("9")) {
          say(QStringLiteral("Record di Tipo Z non Trovato"));
          return result;
        }
        break;
    }
  }
  result.accepted = true;
  say(QStringLiteral("N. Richieste da importare : %1").arg(result.richieste));
  return result;
}

DettaglioImport readDettaglio(FieldReader& r) {
  DettaglioImport d;
  data::Richiedente& p = d.richiedente;
  data::Richiesta& q = d.richiesta;
  p.PERS_CF = r.TakeTesto(16);
  p.TIPO_RICHIEDENTE = p.PERS_CF.size() <= 11 ? QStringLiteral("A") : QStringLiteral("P");
  p.PERS_COGNOME = r.TakeTesto(26);
  p.PERS_NOME = r.TakeTesto(25);
  p.PERS_SESSO = r.TakeTesto(1);
  p.PERS_DNASCITA = r.TakeData();
  p.PERS_CNASCITA = r.TakeTesto(20);
  p.PERS_PNASCITA = r.TakeTesto(2);
  d.comuneNascita = p.PERS_CNASCITA;
  d.provNascita = p.PERS_PNASCITA;
  p.AZ_DENOMINAZIONE = r.TakeTesto(50);
  p.AZ_COMUNE = r.TakeTesto(20);
  p.AZ_PROVINCIA = r.TakeTesto(2);
  d.comuneSede = p.AZ_COMUNE;
  d.provSede = p.AZ_PROVINCIA;
  d.comuneFiscale = r.TakeTesto(20);
  d.provFiscale = r.TakeTesto(2);
  q.QUALIFICA_RICHIEDENTE = r.TakeTesto(1);
  q.ESTREMI_CONTRATTO = r.TakeTesto(30);
  q.DATA_ATTIVAZIONE = r.TakeData();
  q.TIPOLOGIA_UTENZA = r.TakeTesto(1);
  d.comuneAmm = r.TakeTesto(20);
  d.provAmm = r.TakeTesto(2);
  d.comuneCat = r.TakeTesto(20);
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
  q.CONSUMO_ANNUO = r.TakeNumero(25);
  return d;
}

}  // namespace transmission
