// Every row costs a few prepared statements on indexes; municipalities are looked up in
// memory or through the supply-file import's finder, requesters by their code.

#include "tabelle/TableImport.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <vector>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "data/ValidaRichiesta.h"
#include "declarations/Denunce.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/Transaction.h"
#include "tabelle/Export.h"
#include "tabelle/Values.h"
#include "transmission/Importazione.h"
#include "verifica/VerificaInvio.h"

// Q_INIT_RESOURCE cannot be expanded inside a namespace, so this wrapper stays at global scope;
// istatCodes calls it before opening the compiled-in list.
static void initResources() {
  Q_INIT_RESOURCE(velaro_resources);
}

namespace tabelle {

// Writes a finding as one line of four semicolon-separated fields; semicolons inside a field
// become commas and line breaks spaces, so a reason such as "a;b" cannot add a fifth field or
// split the line.
QString Finding::line() const {
  auto clean = [](QString s) { return s.replace(u';', u',').replace(u'\n', u' ').replace(u'\r', u' '); };
  return QStringLiteral("%1;%2;%3;%4").arg(row).arg(clean(column), clean(value), clean(reason));
}

namespace {
using K = Target::Kind;
constexpr qsizetype kKeptFindings = 10000;
// Past this many distinct values, comune() stops remembering new ones and looks them up each time
// they appear.
constexpr qsizetype kKnownComuni = 50000;

// The request dialog's items, by the field each names.
const QHash<QString, QString>& problemFields() {
  // Keys are the problem texts data::problemiRichiesta returns; a problem not listed here gives an
  // empty field, so its finding names no column. Two texts both point at DATA_ATTIVAZIONE.
  static const QHash<QString, QString> m = {
      {QStringLiteral("Comune del domicilio fiscale"), QStringLiteral("ID_COMUNE_FISCALE")},
      {QStringLiteral("Codice utenza"), QStringLiteral("COD_UTENTE")},
      {QStringLiteral("Estremi del contratto"), QStringLiteral("ESTREMI_CONTRATTO")},
      {QStringLiteral("Tipologia contratto"), QStringLiteral("TIPO_CONTRATTO")},
      {QStringLiteral("Codice merceologico"), QStringLiteral("COD_MERCEOLOGICO")},
      {QStringLiteral("Comune amministrativo di ubicazione"), QStringLiteral("ID_COMUNE_AMM")},
      {QStringLiteral("Data di attivazione utenza"), QStringLiteral("DATA_ATTIVAZIONE")},
      {QStringLiteral("Tipologia utenza"), QStringLiteral("TIPOLOGIA_UTENZA")},
      {QStringLiteral("Indirizzo ubicazione"), QStringLiteral("INDIRIZZO_UBI")},
      {QStringLiteral("Comune catastale di ubicazione"), QStringLiteral("ID_COMUNE_CAT")},
      {QStringLiteral("Data attivazione contratto non corretta"), QStringLiteral("DATA_ATTIVAZIONE")},
      {data::kTitolare, QStringLiteral("PERS_CF")}};
  return m;
}

// -1 for a name not among the targets. Each VELARO_FIELD expansion is its own lambda with its own
// static, so this linear search runs once per place that names a field.
int positionOf(const char* field) {
  for (int i = 0; i < targets().size(); ++i)
    if (targets()[i].field == QLatin1String(field)) return i;
  return -1;
}
// The position of a field named in the code, looked up once for each place that names it.
#define VELARO_FIELD(name)                        \
  ([] {                                           \
    static const int position = positionOf(name); \
    return position;                              \
  }())

// ISTAT code (six digits) -> cadastral code, from the list compiled into the program.
const QHash<QString, QString>& istatCodes() {
  // Each line of the list holds the cadastral code first and the ISTAT code second; the heading is
  // skipped and lines without exactly two fields are ignored. If the resource cannot be opened the
  // map stays empty and every ISTAT code reads as unknown.
  static const QHash<QString, QString> codes = [] {
    initResources();
    QHash<QString, QString> h;
    QFile f(QStringLiteral(":/velaro/comuni_istat.csv"));
    if (!f.open(QIODevice::ReadOnly)) return h;
    f.readLine();  // heading
    while (!f.atEnd()) {
      const QList<QByteArray> parts = f.readLine().trimmed().split(';');
      if (parts.size() == 2) h.insert(QString::fromLatin1(parts[1]), QString::fromLatin1(parts[0]));
    }
    return h;
  }();
  return codes;
}

// Filled once by the importer: byCode keyed by the upper-cased cadastral code, byId by the table's
// ID.
struct Comuni {
  QHash<QString, data::Comune> byCode;
  QHash<int, data::Comune> byId;
};

// A cadastral code ("H501", "h501") as a number below 26,000; -1 when the text is not one.
int cadastralNumber(QStringView v) {
  if (v.size() != 4) return -1;
  const char16_t letter = v[0].unicode() & ~0x20;
  if (letter < u'A' || letter > u'Z') return -1;
  // Lower-case ASCII letters were upper-cased by clearing bit 0x20; the value is the letter's
  // index times 1000 plus the three digits: "H501" gives 7*1000+501 = 7501, and "Z999" 25999, the
  // largest.
  int n = letter - u'A';
  for (int i = 1; i < 4; ++i) {
    const char16_t d = v[i].unicode();
    if (d < u'0' || d > u'9') return -1;
    n = n * 10 + (d - u'0');
  }
  return n;
}

class Importer {
 public:
  // Prepares every statement once for the whole import and loads the municipalities into memory.
  // The request insert lists every request target in targets() order after the three fixed
  // columns, so its parameters ?4 onwards follow requestFields_.
  Importer(Tdm& dm, const QStringList& headers, const Mapping& mapping, const ImportSettings& s,
           const ImportEvents& e, ImportOutcome& out)
      : dm_(dm),
        db_(dm.Database1),
        headers_(headers),
        mapping_(mapping),
        s_(s),
        e_(e),
        out_(out),
        finder_(db_),
        byCf_(db_.prepare(QStringLiteral(
            "SELECT ID_RICHIEDENTE FROM RICHIEDENTI WHERE PERS_CF = ?1 ORDER BY ID_RICHIEDENTE LIMIT 1"))),
        insRichiedente_(db_.prepare(QStringLiteral(
            "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
            "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
            "AZ_PROVINCIA, "
            "ID_COMUNE_AZ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"))),
        // The holder's own requests are few: the index on the holder finds them, never the
        // scan of a declaration's hundred thousand.
        duplicate_(db_.prepare(QStringLiteral(
            "SELECT ID_RICHIESTA FROM RICHIESTE WHERE ID_RICHIEDENTE = ?1 AND +ID_DENUNCIA = ?2 AND "
            "((?3 <> '' AND COD_UTENTE = ?3) OR (?4 <> '' AND ESTREMI_CONTRATTO = ?4)) "
            "ORDER BY ID_RICHIESTA LIMIT 1"))) {
    // Requester targets are written by insRichiedente_; every other target is a column of
    // RICHIESTE.
    for (int i = 0; i < targets().size(); ++i) {
      const Target& t = targets()[i];
      if (t.requester) continue;
      requestFields_ << i;
    }
    QStringList columns = {QStringLiteral("ID_DENUNCIA"), QStringLiteral("ID_RICHIEDENTE"),
                           QStringLiteral("DATA_CREAZIONE")};
    QStringList params = {QStringLiteral("?1"), QStringLiteral("?2"), QStringLiteral("?3")};
    for (int i : requestFields_) {
      columns << targets()[i].field;
      params << QStringLiteral("?%1").arg(params.size() + 1);
    }
    insRichiesta_ = std::make_unique<platform::Statement>(db_.prepare(
        QStringLiteral("INSERT INTO RICHIESTE (%1) VALUES (%2)").arg(columns.join(u','), params.join(u','))));
    // An update writes only what the table gives.
    QStringList sets;
    // Only mapped fields are updated; when none is mapped, updRichiesta_ stays null and row()
    // skips existing requests instead of updating them.
    for (int i : requestFields_)
      if (mapping_.contains(targets()[i].field)) {
        updateFields_ << i;
        sets << QStringLiteral("%1 = ?%2").arg(targets()[i].field).arg(sets.size() + 1);
      }
    if (!sets.isEmpty())
      updRichiesta_ = std::make_unique<platform::Statement>(
          db_.prepare(QStringLiteral("UPDATE RICHIESTE SET %1 WHERE ID_RICHIESTA = ?%2")
                          .arg(sets.join(u','))
                          .arg(sets.size() + 1)));
    // Each municipality is reachable by upper-cased code, by cadastral number and by ID; a code
    // cadastralNumber rejects is found only through byCode.
    platform::Statement all = db_.prepare(QStringLiteral("SELECT ID, CODICE, NOME, PROV, CAP FROM COMUNI"));
    while (all.step()) {
      data::Comune c{all.columnText(1), all.columnText(2), all.columnText(3), all.columnText(4),
                     int(all.columnInt(0))};
      comuni_.byCode.insert(c.CODICE.toUpper(), c);
      if (const int code = cadastralNumber(c.CODICE); code >= 0) byCadastral_[code] = c.ID;
      comuni_.byId.insert(c.ID, c);
    }
    // columnOf_ and codes_ are indexed like targets(): -1 marks a target with no column, and the
    // codes are those of the declaration's year.
    for (int i = 0; i < targets().size(); ++i) {
      columnOf_ << mapping_.value(targets()[i].field, -1);
      codes_ << targets()[i].codes(s_.anno);
    }
  }

  void row(const Row& cells, int number);

 private:
  // -1 for an unknown name, including the empty one problemFields gives for an unlisted problem.
  int index(const char* field) const {
    // Asked for every field of every row: the positions are computed once.
    static const QHash<QString, int> positions = [] {
      QHash<QString, int> h;
      for (int i = 0; i < targets().size(); ++i) h.insert(targets()[i].field, i);
      return h;
    }();
    return positions.value(QLatin1String(field), -1);
  }
  // Names a target's column in a finding: its header, else its letters when the header is blank,
  // else the field name when the target has no column; column 2 with a blank header reads "C".
  QString columnName(int target) const {
    const int c = columnOf_.value(target, -1);
    const QString h = c >= 0 ? headers_.value(c).trimmed() : QString();
    return h.isEmpty() ? (c >= 0 ? columnLetters(c) : targets()[target].field) : h;
  }
  // A refusing finding also adds its reason to reasons_, which becomes the refused row's motive;
  // target -1 gives a finding without column.
  void note(int number, int target, const QString& value, const QString& reason, bool refused) {
    if (refused) reasons_ << reason;
    Finding f{number, target >= 0 ? columnName(target) : QString(), value, reason, refused};
    keep(std::move(f));
  }
  // Every finding goes to the caller as it is made; the outcome keeps the first ones, so
  // that a file with a warning on every row does not fill the memory.
  void keep(Finding f) {
    if (e_.finding) e_.finding(f);
    ++out_.findingsCount;
    if (out_.findings.size() < kKeptFindings) out_.findings.append(std::move(f));
  }
  // The municipality a cell names: its cadastral code, its name (with the province given
  // in brackets or by `prov`), or its ISTAT code (a spreadsheet may keep it as a number,
  // without the leading zeros).
  int comune(const QString& value, const QString& prov, QString* why);
  int lookUp(const QString& value, const QString& prov, QString* why);

  Tdm& dm_;
  platform::Database& db_;
  const QStringList& headers_;
  const Mapping& mapping_;
  const ImportSettings& s_;
  const ImportEvents& e_;
  ImportOutcome& out_;
  transmission::ComuneFinder finder_;
  platform::Statement byCf_, insRichiedente_, duplicate_;
  std::unique_ptr<platform::Statement> insRichiesta_, updRichiesta_;
  QList<int> requestFields_, updateFields_, columnOf_;
  QList<QList<data::Code>> codes_;
  Comuni comuni_;
  QStringList reasons_;                                        // why the current row is refused
  // Indexed by cadastralNumber, 0..25999; 0 marks a code with no municipality.
  std::vector<int> byCadastral_ = std::vector<int>(26000, 0);  // cadastralNumber -> ID
  // A failed lookup is kept too, with its reason, so a repeated bad value is reported again
  // without a new search.
  QHash<QString, QPair<int, QString>> known_;                  // "value\x1fprov" -> municipality, finding
  // Reused for every lookup, so no new key string is built for each cell.
  QString key_;
  QVector<Parsed> values_;  // of the current row, by target
  QVector<int> ids_;        // municipalities of the current row, by target

 public:
  data::Denuncia denuncia;
  transmission::Fornitura fornitura;
};

// A name as the list of municipalities writes it: a vowel with a grave or acute accent
// becomes the plain letter and an apostrophe (Forlì: FORLI'), other marks are dropped.
QString listName(const QString& value) {
  // Pure ASCII text is only trimmed and upper-cased. Otherwise canonical decomposition splits a
  // letter from its accents: "ì" becomes "i" plus U+0300, which turns into an apostrophe, while
  // other marks such as a diaeresis are dropped, so "ü" gives "U".
  bool ascii = true;
  for (QChar c : value) ascii = ascii && c.unicode() < 0x80;
  if (ascii) return platform::upperAscii(value.trimmed());
  const QString decomposed = value.trimmed().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size() + 2);
  for (QChar c : decomposed) {
    if (c == QChar(0x0300) || c == QChar(0x0301))
      out += u'\'';
    else if (c.category() != QChar::Mark_NonSpacing)
      out += c;
  }
  return platform::upperAscii(std::move(out));
}

// A four-character cadastral code is resolved from the vector without the cache; any other text
// goes through the memo and then lookUp. The raw value is tested, so " H501" with a leading blank
// misses this path and is matched by lookUp after trimming.
int Importer::comune(const QString& value, const QString& prov, QString* why) {
  // Codes, the most common way a list names a municipality, straight from a table.
  if (const int code = cadastralNumber(value); code >= 0) {
    if (const int id = byCadastral_[code]) return id;
    *why = QStringLiteral("Comune non trovato: codice catastale sconosciuto");
    return 0;
  }
  // A list names the same few thousand municipalities over and over: each value is looked
  // up once (up to a bound, so that a column of garbage cannot fill the memory).
  key_.resize(0);
  key_.append(value).append(QChar(0x1f)).append(prov);
  if (const auto known = known_.constFind(key_); known != known_.cend()) {
    *why = known->second;
    return known->first;
  }
  // Cleared so that a successful lookup is cached with an empty reason.
  why->clear();
  const int id = lookUp(value, prov, why);
  if (known_.size() < kKnownComuni) known_.insert(key_, {id, *why});
  return id;
}

// Tries, in order, a cadastral code, an ISTAT code of one to six digits left-padded with zeros
// ("1234" looks up "001234"), and a name. A name ending in a two-letter province in brackets,
// "Roma (RM)", is split into "ROMA" and "RM", which then overrides prov.
int Importer::lookUp(const QString& value, const QString& prov, QString* why) {
  const QString v = listName(value);
  static const QRegularExpression code(QStringLiteral("^[A-Z]\\d{3}$"));
  static const QRegularExpression istat(QStringLiteral("^\\d{1,6}$"));
  static const QRegularExpression withProv(QStringLiteral("^(.*\\S)\\s*\\(([A-Z]{2})\\)$"));
  if (code.match(v).hasMatch()) {
    const auto it = comuni_.byCode.constFind(v);
    if (it != comuni_.byCode.cend()) return it->ID;
    *why = QStringLiteral("Comune non trovato: codice catastale sconosciuto");
    return 0;
  }
  if (istat.match(v).hasMatch()) {
    const auto it = comuni_.byCode.constFind(istatCodes().value(v.rightJustified(6, u'0')));
    if (it != comuni_.byCode.cend()) return it->ID;
    *why = QStringLiteral("Comune non trovato: codice ISTAT sconosciuto");
    return 0;
  }
  QString nome = v, provincia = platform::upperAscii(prov.trimmed());
  if (const auto m = withProv.match(v); m.hasMatch()) {
    nome = m.captured(1);
    provincia = m.captured(2);
  }
  const int id = finder_.find(nome, provincia);
  // finder_.find gives 0 when no municipality matches.
  if (id == 0) *why = QStringLiteral("Comune non trovato");
  return id;
}

// Parses every mapped cell into values_, resolves codes and municipalities, builds the holder and
// the request, runs the dialog's checks, and then either records the row as refused or writes it.
// A row with any refusing finding writes nothing.
void Importer::row(const Row& cells, int number) {
  reasons_.clear();
  bool refused = false;
  const QList<Target>& ts = targets();
  // The same buffers every row: cleared, never allocated again.
  values_.resize(ts.size());
  ids_.resize(ts.size());
  for (Parsed& p : values_) p = Parsed{};
  ids_.fill(0);
  QVector<Parsed>& v = values_;
  QVector<int>& ids = ids_;
  for (int i = 0; i < ts.size(); ++i) {
    const int c = columnOf_[i];
    // Unmapped targets and cells past the row's end keep the empty Parsed.
    if (c < 0 || c >= cells.size()) continue;
    const Cell& cell = cells[c];
    const Target& t = ts[i];
    Parsed& p = v[i];
    switch (t.kind) {
      case K::Date:
        p = parseDate(cell, false, dm_.today());
        break;
      case K::Integer:
      case K::Amount:
        p = parseInteger(cell, t.kind == K::Amount);
        break;
      case K::Text:
      case K::Code:
      case K::Comune:
        p = parseText(cell, t.width, t.upper);
        break;
    }
    // A parse error refuses the row but the loop goes on, so every bad cell of the row is reported
    // at once.
    if (!p.error.isEmpty()) {
      note(number, i, cell.text, p.error, true);
      refused = true;
      continue;
    }
    if (!p.note.isEmpty()) note(number, i, cell.text, p.note, false);
    if (t.kind == K::Code && !p.empty) {
      const QList<data::Code>& codes = codes_[i];
      if (!codes.isEmpty()) {
        // The code itself, or its meaning as the dialog lists it ("1- Proprietario").
        QString found;
        bool known = false;
        QString folded;
        for (const data::Code& code : codes)
          if (code.value == p.text) {
            found = code.value;
            known = true;
          }
        // Without an exact code, the folded cell text is compared with each description, whole and
        // without a leading tag whose dash lies within its first three characters: "1-
        // Proprietario" is compared both as it is and as "Proprietario".
        if (!known) folded = foldText(cell.text);
        for (const data::Code& code : codes) {
          if (known) break;
          QString text = code.text;
          const qsizetype dash = text.indexOf(QLatin1String("- "));
          if (dash >= 0 && dash <= 2) text = text.mid(dash + 2);
          if (code.value == p.text ||
              (!folded.isEmpty() && (foldText(code.text) == folded || foldText(text) == folded))) {
            found = code.value;
            known = true;
            break;
          }
        }
        if (!known) {
          note(number, i, cell.text, QStringLiteral("Valore non ammesso"), true);
          refused = true;
        }
        // The stored value is the code even when the cell gave its meaning; empty when nothing
        // matched.
        p.text = found;
      }
    }
  }
// text(f) reads the parsed text of the field named f; it is undefined after row().
#define text(f) (v[VELARO_FIELD(f)].text)
  // Municipalities: by the column that names them, or (for the holder's birth place and seat)
  // by the name and province of the registry's text fields.
  for (int i = 0; i < ts.size(); ++i) {
    if (ts[i].kind != K::Comune || v[i].empty) continue;
    QString why;
    ids[i] = comune(v[i].text, QString(), &why);
    // An unresolved municipality is only a warning here.
    if (ids[i] == 0) note(number, i, v[i].text, why, false);
  }
  const int iNascita = VELARO_FIELD("ID_COMUNE"), iSede = VELARO_FIELD("ID_COMUNE_AZ");
  // Only when the municipality's own column is unmapped; a failure here adds no finding.
  if (columnOf_[iNascita] < 0 && !text("PERS_CNASCITA").isEmpty()) {
    QString why;
    ids[iNascita] = comune(text("PERS_CNASCITA"), text("PERS_PNASCITA"), &why);
  }
  if (columnOf_[iSede] < 0 && !text("AZ_COMUNE").isEmpty()) {
    QString why;
    ids[iSede] = comune(text("AZ_COMUNE"), text("AZ_PROVINCIA"), &why);
  }

  data::Richiedente p;
  p.PERS_CF = text("PERS_CF");
  p.TIPO_RICHIEDENTE = text("TIPO_RICHIEDENTE");
  // An 11-character fiscal code is taken as a company's, any other length as a person's.
  if (p.TIPO_RICHIEDENTE.isEmpty())
    p.TIPO_RICHIEDENTE = p.PERS_CF.size() == 11 ? data::kAzienda : data::kPersona;
  p.PERS_COGNOME = text("PERS_COGNOME");
  p.PERS_NOME = text("PERS_NOME");
  p.PERS_SESSO = text("PERS_SESSO");
  p.PERS_DNASCITA = v[VELARO_FIELD("PERS_DNASCITA")].date;
  p.PERS_CNASCITA = text("PERS_CNASCITA");
  p.PERS_PNASCITA = text("PERS_PNASCITA");
  p.ID_COMUNE = ids[iNascita];
  p.AZ_DENOMINAZIONE = text("AZ_DENOMINAZIONE");
  p.AZ_COMUNE = text("AZ_COMUNE");
  p.AZ_PROVINCIA = text("AZ_PROVINCIA");
  p.ID_COMUNE_AZ = ids[iSede];
  // A municipality given by code fills the registry's name and province of it.
  if (p.ID_COMUNE && p.PERS_CNASCITA.isEmpty() && columnOf_[VELARO_FIELD("PERS_CNASCITA")] < 0) {
    p.PERS_CNASCITA = comuni_.byId.value(p.ID_COMUNE).NOME;
    p.PERS_PNASCITA = comuni_.byId.value(p.ID_COMUNE).PROV;
  }
  if (p.ID_COMUNE_AZ && p.AZ_COMUNE.isEmpty() && columnOf_[VELARO_FIELD("AZ_COMUNE")] < 0) {
    p.AZ_COMUNE = comuni_.byId.value(p.ID_COMUNE_AZ).NOME;
    p.AZ_PROVINCIA = comuni_.byId.value(p.ID_COMUNE_AZ).PROV;
  }

  // The earliest requester with the same code is reused and the row's registry data do not change
  // it; a new holder needs surname and name, or a company name.
  int idRichiedente = 0;
  const int iCf = VELARO_FIELD("PERS_CF");
  if (p.PERS_CF.isEmpty()) {
    note(number, iCf, QString(), QStringLiteral("Codice fiscale del titolare mancante"), true);
    refused = true;
  } else {
    byCf_.reset();
    byCf_.bindText(1, p.PERS_CF);
    if (byCf_.step()) idRichiedente = int(byCf_.columnInt(0));
    byCf_.reset();
    if (idRichiedente == 0) {
      if (p.TIPO_RICHIEDENTE == data::kPersona && (p.PERS_COGNOME.isEmpty() || p.PERS_NOME.isEmpty())) {
        note(number, iCf, p.PERS_CF, QStringLiteral("Titolare nuovo senza cognome e nome"), true);
        refused = true;
      } else if (p.TIPO_RICHIEDENTE == data::kAzienda && p.AZ_DENOMINAZIONE.isEmpty()) {
        note(number, iCf, p.PERS_CF, QStringLiteral("Titolare nuovo senza denominazione"), true);
        refused = true;
      }
    }
  }

  data::Richiesta r;
  r.ID_DENUNCIA = s_.idDenuncia;
  // A new holder not yet refused gets the placeholder 1 so the checks below see a holder; the
  // written request binds the real ID instead.
  r.ID_RICHIEDENTE = idRichiedente > 0 ? idRichiedente : (refused ? 0 : 1);
  r.ID_COMUNE_FISCALE = ids[VELARO_FIELD("ID_COMUNE_FISCALE")];
  r.QUALIFICA_RICHIEDENTE = text("QUALIFICA_RICHIEDENTE");
  r.COD_UTENTE = text("COD_UTENTE");
  r.COD_MERCEOLOGICO = int(v[VELARO_FIELD("COD_MERCEOLOGICO")].number);
  r.ESTREMI_CONTRATTO = text("ESTREMI_CONTRATTO");
  r.TIPO_CONTRATTO = text("TIPO_CONTRATTO");
  r.DATA_ATTIVAZIONE = v[VELARO_FIELD("DATA_ATTIVAZIONE")].date;
  r.TIPOLOGIA_UTENZA = text("TIPOLOGIA_UTENZA");
  r.ID_COMUNE_AMM = ids[VELARO_FIELD("ID_COMUNE_AMM")];
  r.ID_COMUNE_CAT = ids[VELARO_FIELD("ID_COMUNE_CAT")];
  r.INDIRIZZO_UBI = text("INDIRIZZO_UBI");
  r.TIPO_UNITA = text("TIPO_UNITA");
  r.SEZIONE = text("SEZIONE");
  r.FOGLIO = int(v[VELARO_FIELD("FOGLIO")].number);
  r.PARTICELLA = int(v[VELARO_FIELD("PARTICELLA")].number);
  r.EST_PART = int(v[VELARO_FIELD("EST_PART")].number);
  r.TIPO_PART = text("TIPO_PART");
  r.SUBALTERNO = int(v[VELARO_FIELD("SUBALTERNO")].number);
  r.COD_ASSENZA_CAT = text("COD_ASSENZA_CAT");
  r.MESI_FATT = int(v[VELARO_FIELD("MESI_FATT")].number);
  r.KW = int(v[VELARO_FIELD("KW")].number);
  r.CONSUMO_ANNUO = int(v[VELARO_FIELD("CONSUMO_ANNUO")].number);

  if (!refused) {
    // The checks of the request dialog refuse the row; the check before sending only warns.
    const QStringList problems = data::problemiRichiesta(r, denuncia, p);
    for (const QString& problem : problems) {
      // Each problem is mapped to its field to name the column and show the cell's text; a problem
      // with no field shows no value.
      const int t = index(problemFields().value(problem).toLatin1().constData());
      note(number, t,
           t >= 0 && columnOf_[t] >= 0 && columnOf_[t] < cells.size() ? cells[columnOf_[t]].text : QString(),
           QStringLiteral("Dato mancante o non valido: %1").arg(problem), true);
      refused = true;
    }
  }
  if (!refused && s_.checkBeforeSending) {
    transmission::DettaglioInput input;
    input.serviceCode = s_.servizio;
    input.richiesta = r;
    // A one-request supply with placeholder ID 1, checked as before sending; only errors tied to a
    // request are reported, and only as warnings.
    input.richiesta.ID_RICHIESTA = 1;
    input.richiedente = p;
    input.comuni = transmission::lookupComuni(r, p, [this](int id) -> std::optional<data::Comune> {
      const auto it = comuni_.byId.constFind(id);
      if (it == comuni_.byId.cend()) return std::nullopt;
      return *it;
    });
    verifica::VerificaInvio check(fornitura);
    check.aggiungi(input);
    for (const verifica::Constatazione& c : check.esito().constatazioni)
      if (c.ID_RICHIESTA != 0 && c.gravita == verifica::Gravita::Errore) {
        // The message names the request as the declaration would; here the row does.
        QString message = c.messaggio;
        const qsizetype named = message.indexOf(QLatin1String("): "));
        // "Utenza X (Y): Foglio mancante" becomes "Foglio mancante".
        if (message.startsWith(QLatin1String("Utenza ")) && named > 0) message = message.mid(named + 3);
        const int t = index(c.campo.toLatin1().constData());
        keep(Finding{number, t >= 0 ? columnName(t) : c.campo, QString(), message, false});
      }
  }

  if (refused) {
    ++out_.scartate;
    RefusedRow rr;
    // The refused record keeps the row's cell texts and its reasons joined by "; ".
    for (const Cell& c : cells) rr.cells << c.text;
    rr.motivo = reasons_.join(QStringLiteral("; "));
    out_.refused.append(std::move(rr));
    return;
  }

  // A failing write stops the whole import, whose transaction then takes back this row too.
  bool newRequester = false;
  if (idRichiedente == 0) {
    int i = 0;
    // Parameters follow the INSERT's column order: five texts, birth date, birth place and
    // province, birth municipality, three company texts, seat municipality, thirteen in all.
    for (const QString* t : {&p.TIPO_RICHIEDENTE, &p.PERS_CF, &p.PERS_COGNOME, &p.PERS_NOME, &p.PERS_SESSO})
      insRichiedente_.bindText(++i, *t);
    insRichiedente_.bindDate(++i, p.PERS_DNASCITA);
    insRichiedente_.bindText(++i, p.PERS_CNASCITA);
    insRichiedente_.bindText(++i, p.PERS_PNASCITA);
    // A municipality not given is not set, as the registry's windows leave it.
    auto bindComune = [this](int param, int id) {
      if (id > 0)
        insRichiedente_.bindInt(param, id);
      else
        insRichiedente_.bind(param, QVariant());
    };
    bindComune(++i, p.ID_COMUNE);
    for (const QString* t : {&p.AZ_DENOMINAZIONE, &p.AZ_COMUNE, &p.AZ_PROVINCIA})
      insRichiedente_.bindText(++i, *t);
    bindComune(++i, p.ID_COMUNE_AZ);
    insRichiedente_.exec();
    insRichiedente_.reset();
    // Read right after exec, before any other insert can change it.
    idRichiedente = int(db_.lastInsertId());
    newRequester = true;
  }

  int existing = 0;
  // A requester created by this row has no requests yet, so the duplicate search is skipped.
  if (!newRequester) {
    duplicate_.reset();
    duplicate_.bindInt(1, idRichiedente);
    duplicate_.bindInt(2, s_.idDenuncia);
    // An empty code or contract reference disables its branch of the query, so two requests that
    // both lack it never match on it.
    duplicate_.bindText(3, r.COD_UTENTE);
    duplicate_.bindText(4, r.ESTREMI_CONTRATTO);
    if (duplicate_.step()) existing = int(duplicate_.columnInt(0));
    duplicate_.reset();
  }
  // Binds a target's parsed value by its kind: an empty number or municipality becomes NULL, a
  // municipality otherwise its resolved ID, texts and codes their text.
  auto bindValue = [&](platform::Statement& st, int param, int t) {
    const Target& target = ts[t];
    switch (target.kind) {
      case K::Date:
        st.bindDate(param, v[t].date);
        break;
      case K::Integer:
      case K::Amount:
        if (v[t].empty)
          st.bind(param, QVariant());
        else
          st.bindInt(param, v[t].number);
        break;
      case K::Comune:
        if (v[t].empty)
          st.bind(param, QVariant());
        else
          st.bindInt(param, ids[t]);
        break;
      default:
        st.bindText(param, v[t].text);
        break;
    }
  };
  if (existing > 0) {
    const QString ref = r.COD_UTENTE.isEmpty() ? r.ESTREMI_CONTRATTO : r.COD_UTENTE;
    // Also skipped when no request field is mapped, since there is nothing to update.
    if (s_.duplicates == Duplicates::Skip || !updRichiesta_) {
      ++out_.saltate;
      note(number, -1, ref, QStringLiteral("Richiesta già presente nella denuncia: saltata"), false);
    } else {
      int param = 0;
      // Parameters follow the SET list, with the request's ID last.
      for (int t : updateFields_) bindValue(*updRichiesta_, ++param, t);
      updRichiesta_->bindInt(++param, existing);
      updRichiesta_->exec();
      updRichiesta_->reset();
      ++out_.aggiornate;
      note(number, -1, ref, QStringLiteral("Richiesta già presente nella denuncia: aggiornata"), false);
    }
  } else {
    platform::Statement& ins = *insRichiesta_;
    // Parameters 1 to 3 are declaration, holder and creation date; the request fields follow from
    // 4 in requestFields_ order.
    ins.bindInt(1, s_.idDenuncia);
    ins.bindInt(2, idRichiedente);
    ins.bindDate(3, dm_.today());
    int param = 3;
    for (int t : requestFields_) bindValue(ins, ++param, t);
    ins.exec();
    ins.reset();
    ++out_.importate;
  }
  // Counted for every written row, also when the request was updated or skipped.
  if (newRequester)
    ++out_.richiedentiNuovi;
  else
    ++out_.richiedentiRiusati;
}

#undef text

// A declaration of the service and year, open, as the import of supply files makes it.
int newDenuncia(Tdm& dm, int anno, const QString& tipo) {
  // The progressivo is the next one of the year: 3 gives the description "Distinta n. 3 / "
  // followed by the year. Returns the ID of the appended declaration.
  const int progressivo = declarations::Denunce(dm).NextProgressivo(anno);
  dm.ttIMP_Denunce.append();
  dm.ttIMP_Denunce.setValue(QStringLiteral("ANNO"), anno);
  dm.ttIMP_Denunce.setValue(QStringLiteral("TIPO"), tipo);
  dm.ttIMP_Denunce.setValue(QStringLiteral("DESCRIZIONE"),
                            QStringLiteral("Distinta n. %1 / %2").arg(progressivo).arg(anno));
  dm.ttIMP_Denunce.setValue(QStringLiteral("PROGRESSIVO"), progressivo);
  dm.ttIMP_Denunce.setValue(QStringLiteral("DATA_CREAZIONE"), dm.today());
  dm.ttIMP_Denunce.setValue(QStringLiteral("STATO"), data::kAperta);
  dm.ttIMP_Denunce.post();
  return int(dm.ttIMP_Denunce.lastInsertId());
}
}  // namespace

// Runs the whole import in one transaction. A given declaration must exist and be open, and its
// year and service replace those in the settings; otherwise one is sought or created for them.
// Rows are read until the end, a reading error or a cancel request, and the work is committed only
// when none of the last two happened and it is not a dry run.
ImportOutcome importRows(Tdm& dm, TableReader& reader, const QStringList& headers, const Mapping& mapping,
                         const ImportSettings& settings, const ImportEvents& events) {
  ImportOutcome out;
  ImportSettings s = settings;
  try {
    transmission::ImportTables tables(dm);
    platform::Transaction transaction(dm.Database1);
    if (s.idDenuncia > 0) {
      platform::Statement st = dm.Database1.prepare(
          QStringLiteral("SELECT ANNO, TIPO, STATO FROM DENUNCE WHERE ID_DENUNCIA = ?1"));
      st.bindInt(1, s.idDenuncia);
      if (!st.step()) {
        out.error = QStringLiteral("La denuncia %1 non esiste.").arg(s.idDenuncia);
        return out;
      }
      if (st.columnText(2) != data::kAperta) {
        out.error = QStringLiteral("La denuncia %1 non è aperta: non si possono aggiungere richieste.")
                        .arg(s.idDenuncia);
        return out;
      }
      s.anno = int(st.columnInt(0));
      s.servizio = st.columnText(1);
    } else {
      dm.ttIMP_Denunce.refresh();
      int id = 0;
      // When that call returns false and the settings allow it, a new open declaration is made
      // here.
      if (!declarations::Denunce(dm).CreateDenunciaImport(s.anno, s.servizio, id) && s.newDenuncia)
        id = newDenuncia(dm, s.anno, s.servizio);
      s.idDenuncia = id;
    }
    out.idDenuncia = s.idDenuncia;
    Importer importer(dm, headers, mapping, s, events, out);
    importer.denuncia.ID_DENUNCIA = s.idDenuncia;
    importer.denuncia.ANNO = s.anno;
    importer.denuncia.TIPO = s.servizio;
    importer.denuncia.STATO = data::kAperta;
    importer.fornitura.denuncia = importer.denuncia;
    importer.fornitura.ente = dm.config.ente;
    importer.fornitura.today = dm.today();
    Row row;
    int number = 0;
    while (reader.next(row, number)) {
      ++out.rows;
      importer.row(row, number);
      if (events.progress) events.progress(out.rows);
      // Checked after each row, so the row in progress is finished first.
      if (events.cancelRequested && events.cancelRequested()) {
        out.cancelled = true;
        break;
      }
    }
    // A reading error leaves everything uncommitted, even the rows already written.
    if (!reader.error().isEmpty()) {
      out.error = reader.error();
    } else if (!out.cancelled && !s.dryRun) {
      transaction.commit();
      out.committed = true;
    }
  } catch (const platform::EngineError& e) {
    // A database error from any statement ends the import here; isBusy is passed on as
    // archiveBusy.
    out.error = e.message();
    out.archiveBusy = e.isBusy();
  }
  // Without a commit the caller's declaration ID is given back, since a declaration created inside
  // the transaction is not kept.
  if (!out.committed) out.idDenuncia = settings.idDenuncia;
  return out;
}

// The width is the larger of the header count and the longest refused row, so every cell fits;
// blank headers become column letters, a shorter row is padded with empty cells, and a last
// "Motivo" column holds the reasons.
bool writeRefused(const QString& path, const QStringList& headers, const QList<RefusedRow>& rows,
                  QString* error) {
  QList<Column> columns;
  int width = int(headers.size());
  for (const RefusedRow& r : rows) width = qMax(width, int(r.cells.size()));
  for (int c = 0; c < width; ++c) {
    const QString h = headers.value(c).trimmed();
    columns.append({h.isEmpty() ? columnLetters(c) : h, Column::Type::Text});
  }
  columns.append({QStringLiteral("Motivo"), Column::Type::Text});
  auto writer = SheetWriter::create(path, columns, error);
  if (!writer) return false;
  for (const RefusedRow& r : rows) {
    QVariantList values;
    for (int c = 0; c < width; ++c) values << r.cells.value(c);
    values << r.motivo;
    writer->addRow(values);
  }
  return writer->finish(error);
}

}  // namespace tabelle
