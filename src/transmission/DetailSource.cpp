/*
 * Reads the requests of one declaration, joined with their holders, from a single statement, and
 * offers each row in three ways: read into a DettaglioInput through the statement reader, taken as
 * RequestFacts for the check, or composed straight into a detail record from the row's bytes. The
 * constructor loads the municipalities once into shared texts, precomposed bytes and an index by
 * ID, so lookups on the worker thread touch only what it built. The direct paths work only when
 * the columns match col in order (directOk_). Every path reads the current row, so it must run
 * after a step and before the next one.
 */
#include "transmission/DetailSource.h"

#include <cstring>

#include "platform/Database.h"

namespace transmission {
namespace {

// The columns of the source's statement, in its order.
namespace col {
// Column positions in the constructor's SELECT; col::count is the number of columns and sizes
// kColumnNames.
enum : int {
  ID_RICHIESTA,
  ID_RICHIEDENTE,
  ID_COMUNE_FISCALE,
  QUALIFICA_RICHIEDENTE,
  COD_UTENTE,
  COD_MERCEOLOGICO,
  DATA_ATTIVAZIONE,
  TIPOLOGIA_UTENZA,
  ID_COMUNE_AMM,
  ID_COMUNE_CAT,
  INDIRIZZO_UBI,
  TIPO_UNITA,
  SEZIONE,
  FOGLIO,
  PARTICELLA,
  SUBALTERNO,
  EST_PART,
  TIPO_PART,
  COD_ASSENZA_CAT,
  MESI_FATT,
  KW,
  CONSUMO_ANNUO,
  ESTREMI_CONTRATTO,
  TIPO_CONTRATTO,
  P_ID,
  TIPO_RICHIEDENTE,
  PERS_CF,
  PERS_COGNOME,
  PERS_NOME,
  PERS_SESSO,
  PERS_DNASCITA,
  AZ_DENOMINAZIONE,
  ID_COMUNE,
  ID_COMUNE_AZ,
  count
};
}  // namespace col

// Compared with the statement's column names by the constructor, position by position, to set
// directOk_.
const char* const kColumnNames[col::count] = {"ID_RICHIESTA",
                                              "ID_RICHIEDENTE",
                                              "ID_COMUNE_FISCALE",
                                              "QUALIFICA_RICHIEDENTE",
                                              "COD_UTENTE",
                                              "COD_MERCEOLOGICO",
                                              "DATA_ATTIVAZIONE",
                                              "TIPOLOGIA_UTENZA",
                                              "ID_COMUNE_AMM",
                                              "ID_COMUNE_CAT",
                                              "INDIRIZZO_UBI",
                                              "TIPO_UNITA",
                                              "SEZIONE",
                                              "FOGLIO",
                                              "PARTICELLA",
                                              "SUBALTERNO",
                                              "EST_PART",
                                              "TIPO_PART",
                                              "COD_ASSENZA_CAT",
                                              "MESI_FATT",
                                              "KW",
                                              "CONSUMO_ANNUO",
                                              "ESTREMI_CONTRATTO",
                                              "TIPO_CONTRATTO",
                                              "P_ID",
                                              "TIPO_RICHIEDENTE",
                                              "PERS_CF",
                                              "PERS_COGNOME",
                                              "PERS_NOME",
                                              "PERS_SESSO",
                                              "PERS_DNASCITA",
                                              "AZ_DENOMINAZIONE",
                                              "ID_COMUNE",
                                              "ID_COMUNE_AZ"};

// The values of the current row as the record's types would hold them, or false where they
// could not (the reader would note the value as not read).
class Row {
 public:
  // Holds a reference to the statement: the values it gives are those of whatever row the
  // statement is on now.
  explicit Row(const platform::Statement& st) : st_(st) {}

  QByteArrayView text(int c) const { return st_.columnUtf8(c); }
  bool isNull(int c) const { return st_.columnType(c) == platform::ColumnType::Null; }

  // NULL reads as 0 and succeeds; any type other than integer fails; a value outside int range,
  // e.g. 3000000000, fails because the cast back to int changes it.
  bool integer(int c, qint64& value) const {
    const platform::ColumnType type = st_.columnType(c);
    if (type == platform::ColumnType::Null) {
      value = 0;
      return true;
    }
    if (type != platform::ColumnType::Integer) return false;
    value = st_.columnInt(c);
    return value == qint64(int(value));
  }

  // "yyyy-mm-dd" as the reader takes it; year 0 for no date.
  bool date(int c, int& y, int& m, int& d) const {
    const QByteArrayView t = st_.columnUtf8(c);
    y = m = d = 0;
    if (t.isEmpty()) return true;
    // Only the first ten bytes are checked, so a trailing part such as " 10:00" after the date is
    // accepted.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
    int v[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
      for (int i = from[p]; i < from[p] + len[p]; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v[p] = v[p] * 10 + (t[i] - '0');
      }
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Leap years follow the Gregorian rule: 2012-02-29 passes, while 2011-02-29 and 1900-02-29
    // fail (1900 is divisible by 100 but not by 400).
    const bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
    // Year 0 is refused here, so a year of 0 on output only ever comes from an empty text.
    if (v[0] < 1 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > days[v[1] - 1] + (v[1] == 2 && leap))
      return false;
    y = v[0];
    m = v[1];
    d = v[2];
    return true;
  }

 private:
  const platform::Statement& st_;
};

}  // namespace

// The comma expression binds :den before row_ is built from st_, so the reader starts on a bound
// statement.
DetailSource::DetailSource(platform::Database& db, int idDenuncia)
    : st_(db.prepare(QStringLiteral(
          "SELECT R.ID_RICHIESTA, R.ID_RICHIEDENTE, R.ID_COMUNE_FISCALE, R.QUALIFICA_RICHIEDENTE, "
          "R.COD_UTENTE, R.COD_MERCEOLOGICO, R.DATA_ATTIVAZIONE, R.TIPOLOGIA_UTENZA, R.ID_COMUNE_AMM, "
          "R.ID_COMUNE_CAT, R.INDIRIZZO_UBI, R.TIPO_UNITA, R.SEZIONE, R.FOGLIO, R.PARTICELLA, "
          "R.SUBALTERNO, R.EST_PART, R.TIPO_PART, R.COD_ASSENZA_CAT, R.MESI_FATT, R.KW, "
          "R.CONSUMO_ANNUO, R.ESTREMI_CONTRATTO, R.TIPO_CONTRATTO, P.ID_RICHIEDENTE AS P_ID, "
          "P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, P.PERS_SESSO, P.PERS_DNASCITA, "
          "P.AZ_DENOMINAZIONE, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
          "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY R.ID_DENUNCIA, "
          "R.ID_RICHIESTA"))),
      row_((st_.bind(QStringLiteral("den"), idDenuncia), st_)) {
  // Found by name rather than by col, so contractMissing works even when the columns do not match
  // col.
  for (int i = 0; i < st_.columnCount(); ++i)
    if (st_.columnName(i) == QLatin1String("TIPO_CONTRATTO")) contractColumn_ = i;
  directOk_ = st_.columnCount() == col::count;
  for (int i = 0; directOk_ && i < col::count; ++i)
    directOk_ = st_.columnName(i) == QLatin1String(kColumnNames[i]);
  // Q_ASSERT does nothing in release builds; there a mismatch only turns off compose() and
  // facts(), which then return false.
  Q_ASSERT(directOk_);
  platform::Statement c = db.prepare(QStringLiteral("SELECT CODICE, NOME, PROV, CAP, ID FROM COMUNI"));
  // Every request copies up to five municipalities into its input. The texts of the table
  // stay in comuni_ for the whole reading, and the copies only point at them: copying a
  // text with data of its own would count its references, four texts a municipality.
  auto raw = [](const QString& text) { return QString::fromRawData(text.constData(), text.size()); };
  // The whole table is read into comuni_ before any pointer into it is taken.
  while (c.step())
    comuni_.push_back(
        {c.columnText(0), c.columnText(1), c.columnText(2), c.columnText(3), int(c.columnInt(4))});
  // comuni_ is complete before this loop, so the raw texts in shared_ point at storage that no
  // later push_back moves. Entry k of comuni_, shared_ and direct_ all belong to the same
  // municipality. IDs from 1 to kDenseIds go into byId_, which grows to the largest such ID with
  // -1 in the gaps; larger IDs go into sparse_; IDs of 0 or less are never indexed and so never
  // found.
  for (data::Comune& m : comuni_) {
    shared_.push_back({raw(m.CODICE), raw(m.NOME), raw(m.PROV), raw(m.CAP), m.ID});
    direct_.push_back(comuneDiretto(m.CODICE.toUtf8(), m.NOME.toUtf8(), m.PROV.toUtf8()));
    if (m.ID > 0 && m.ID <= kDenseIds) {
      if (m.ID >= int(byId_.size())) byId_.resize(size_t(m.ID) + 1, -1);
      byId_[size_t(m.ID)] = int(shared_.size()) - 1;
    } else if (m.ID > 0) {
      sparse_.insert(m.ID, int(shared_.size()) - 1);
    }
  }
}

// Steps and reads in one call; DetailPipeline instead steps and calls read() only for the rows it
// could not compose.
bool DetailSource::next(DettaglioInput& input) {
  if (!st_.step()) return false;
  read(input);
  return true;
}

// Problems are cleared first, so nonLetti lists only the fields of this row that could not be
// read. A row without a holder (NULL P_ID from the LEFT JOIN) resets richiedente; otherwise an
// existing one is reused and overwritten.
void DetailSource::read(DettaglioInput& input) {
  row_.clearProblems();
  row_.read(input.richiesta);
  if (row_.isNull("P_ID")) {
    input.richiedente.reset();
  } else {
    if (!input.richiedente) input.richiedente.emplace();
    row_.read(*input.richiedente);
  }
  input.nonLetti.clear();
  for (const data::StatementReader::Problem& p : row_.problems())
    input.nonLetti.append({p.field, p.value, p.integer});
}

// Each municipality slot of the input that visitComuni offers is set through setComune with the ID
// it is given.
void DetailSource::resolveComuni(DettaglioInput& input) const {
  visitComuni(input.comuni, input.richiesta, input.richiedente,
              [this](std::optional<data::Comune>& slot, int id) { setComune(slot, id); });
}

// Only an empty text counts as missing; a NULL TIPO_CONTRATTO does not.
bool DetailSource::contractMissing() {
  return st_.columnType(contractColumn_) == platform::ColumnType::Text &&
         st_.columnUtf8(contractColumn_).isEmpty();
}

// Gives the index into shared_ and direct_, or -1. IDs below byId_'s size use the vector, whose
// gaps hold -1; larger IDs try sparse_; zero and negative IDs are not found. With byId_ of size
// 101, ID 50 reads byId_[50] and ID 5000 looks in sparse_.
int DetailSource::comuneAt(qint64 id) const {
  if (id > 0 && id < qint64(byId_.size())) return byId_[size_t(id)];
  if (id >= qint64(byId_.size())) return sparse_.value(int(id), -1);
  return -1;
}

// A slot that already holds this ID is left alone, so a reused batch slot is not copied again; an
// unknown ID empties it.
void DetailSource::setComune(std::optional<data::Comune>& slot, int id) const {
  const int at = comuneAt(id);
  if (at < 0)
    slot.reset();
  else if (!slot || slot->ID != id)
    slot = shared_[size_t(at)];
}

namespace {

// Whether a text is nothing but white space, as trimming it would find; -1 where a byte
// beyond ASCII leaves it to the decoder.
int blank(QByteArrayView t) {
  bool onlySpace = true;
  for (const char ch : t) {
    if (uchar(ch) >= 0x80) return -1;
    // Space and the bytes from tab to carriage return count as white space: " \t" gives 1, " a"
    // gives 0, and any byte of 0x80 or above gives -1 at once.
    if (ch != ' ' && (ch < '\t' || ch > '\r')) onlySpace = false;
  }
  return onlySpace ? 1 : 0;
}

bool code(QByteArrayView t, RequestFacts::Code& into) {
  // A text as long as into.bytes or longer is refused and leaves into untouched.
  if (t.size() >= qsizetype(sizeof into.bytes)) return false;
  std::memcpy(into.bytes, t.data(), size_t(t.size()));
  into.size = qint8(t.size());
  return true;
}

}  // namespace

// Gives the check the current row's values without running the reader. A row without a holder, or
// any value the reader would flag (not an integer, outside int range, a bad date, non-ASCII text
// where blankness matters, an over-long code), makes it return false, possibly with f partly
// written; the pipeline then reads the request in full.
bool DetailSource::facts(RequestFacts& f) const {
  if (!directOk_) return false;
  const Row row(st_);
  if (row.isNull(col::P_ID)) return false;
  qint64 v = 0;
  // After a true return the column's value fits in int, so the narrowing cast keeps it.
  auto integer = [&](int column, int& into) {
    if (!row.integer(column, v)) return false;
    into = int(v);
    return true;
  };
  // An ID_RICHIEDENTE of 0 or less is refused, NULL included, since integer() reads NULL as 0.
  if (!integer(col::ID_RICHIESTA, f.ID_RICHIESTA) || !integer(col::ID_RICHIEDENTE, f.ID_RICHIEDENTE) ||
      f.ID_RICHIEDENTE <= 0 || !integer(col::ID_COMUNE_FISCALE, f.ID_COMUNE_FISCALE) ||
      !integer(col::ID_COMUNE_AMM, f.ID_COMUNE_AMM) || !integer(col::ID_COMUNE_CAT, f.ID_COMUNE_CAT) ||
      !integer(col::COD_MERCEOLOGICO, f.COD_MERCEOLOGICO) || !integer(col::FOGLIO, f.FOGLIO) ||
      !integer(col::PARTICELLA, f.PARTICELLA) || !integer(col::MESI_FATT, f.MESI_FATT) ||
      !integer(col::CONSUMO_ANNUO, f.CONSUMO_ANNUO))
    return false;
  if (!row.date(col::DATA_ATTIVAZIONE, f.anno, f.mese, f.giorno)) return false;
  const int utente = blank(row.text(col::COD_UTENTE)), estremi = blank(row.text(col::ESTREMI_CONTRATTO));
  // A -1 means bytes beyond ASCII, whose blankness only the decoder decides, so the facts give up.
  if (utente < 0 || estremi < 0) return false;
  f.codUtenteBlank = utente == 1;
  f.estremiBlank = estremi == 1;
  // These two count as empty only when they have no bytes at all, unlike the blank checks just
  // above.
  f.tipologiaEmpty = row.text(col::TIPOLOGIA_UTENZA).isEmpty();
  f.indirizzoEmpty = row.text(col::INDIRIZZO_UBI).isEmpty();
  return code(row.text(col::QUALIFICA_RICHIEDENTE), f.QUALIFICA_RICHIEDENTE) &&
         code(row.text(col::TIPOLOGIA_UTENZA), f.TIPOLOGIA_UTENZA) &&
         code(row.text(col::TIPO_CONTRATTO), f.TIPO_CONTRATTO) &&
         code(row.text(col::TIPO_UNITA), f.TIPO_UNITA) && code(row.text(col::TIPO_PART), f.TIPO_PART) &&
         code(row.text(col::COD_ASSENZA_CAT), f.COD_ASSENZA_CAT);
}

// For a request whose facts were taken: only the holder goes through the reader, so nonLetti holds
// only the holder's problems.
void DetailSource::readHolder(DettaglioInput& input) {
  row_.clearProblems();
  if (!input.richiedente) input.richiedente.emplace();
  row_.read(*input.richiedente);
  input.nonLetti.clear();
  for (const data::StatementReader::Problem& p : row_.problems())
    input.nonLetti.append({p.field, p.value, p.integer});
  // Only the holder's municipalities are looked up for it.
  data::Richiesta& r = input.richiesta;
  // Read with columnInt directly: facts() has already checked that both IDs fit in int.
  r.ID_RICHIESTA = int(st_.columnInt(col::ID_RICHIESTA));
  r.ID_RICHIEDENTE = int(st_.columnInt(col::ID_RICHIEDENTE));
  // Zeroed so that resolveComuni finds nothing for the request's three municipalities and empties
  // their slots.
  r.ID_COMUNE_FISCALE = r.ID_COMUNE_AMM = r.ID_COMUNE_CAT = 0;
}

// The two builders of the detail record (LongLayout.cpp, ShortLayout.cpp, RequesterBlock.cpp)
// once more on the row's bytes, field for field in their order; where they would refuse,
// warn or read a value apart, the composing gives up and they are asked.

bool DetailSource::compose(Layout layout, bool electricity, QByteArray& out) const {
  // True only when the whole record was composed; otherwise the pipeline reads the request for the
  // builders.
  if (!directOk_) return false;
  return layout == Layout::Long ? composeLong(electricity, out) : composeShort(electricity, out);
}

namespace {

const ComuneDiretto* found(const std::vector<ComuneDiretto>& direct, int at) {
  // Turns comuneAt's index into its precomposed bytes; -1 gives null.
  return at < 0 ? nullptr : &direct[size_t(at)];
}

// The holder's block, as fillRichiedente writes it; false where it would refuse.
template <class Comune>
bool requesterBlock(DirectComposer& c, const Row& row, Comune&& comune) {
  if (row.isNull(col::P_ID)) return false;
  // Type "A" fills the company fields and blanks the personal ones, with a birth date of all
  // zeros; "P" does the reverse; any other type, or a missing holder, refuses the block.
  const QByteArrayView tipo = row.text(col::TIPO_RICHIEDENTE);
  qint64 id = 0;
  if (tipo == "A") {
    c.text("PERS_CF", row.text(col::PERS_CF));
    c.blank("PERS_COGNOME");
    c.blank("PERS_NOME");
    c.blank("PERS_SESSO");
    c.exact("PERS_DNASCITA", "00000000");
    c.blank("COMUNE_NASCITA");
    c.blank("PROV_NASCITA");
    c.text("AZ_DENOMINAZIONE", row.text(col::AZ_DENOMINAZIONE));
    const ComuneDiretto* m = row.integer(col::ID_COMUNE_AZ, id) ? comune(id) : nullptr;
    // A seat municipality that is not found, or not plain, refuses the block and leaves the record
    // to the builders.
    if (!m || !m->plain) return false;
    c.encoded("COMUNE_SEDE", m->nomeBytes());
    c.encoded("PROV_SEDE", m->provBytes());
    return true;
  }
  if (tipo == "P") {
    c.text("PERS_CF", row.text(col::PERS_CF));
    c.text("PERS_COGNOME", row.text(col::PERS_COGNOME));
    c.text("PERS_NOME", row.text(col::PERS_NOME));
    c.text("PERS_SESSO", row.text(col::PERS_SESSO));
    int y = 0, mo = 0, d = 0;
    // An empty birth date passes here with year 0 and is handed to c.date as it is.
    if (!row.date(col::PERS_DNASCITA, y, mo, d)) return false;
    c.date("PERS_DNASCITA", y, mo, d);
    const ComuneDiretto* m = row.integer(col::ID_COMUNE, id) ? comune(id) : nullptr;
    if (!m || !m->plain) return false;
    c.encoded("COMUNE_NASCITA", m->nomeBytes());
    c.encoded("PROV_NASCITA", m->provBytes());
    c.blank("AZ_DENOMINAZIONE");
    c.blank("COMUNE_SEDE");
    c.blank("PROV_SEDE");
    return true;
  }
  return false;
}

}  // namespace

// Fields are still passed after giveUp(); c.ok() is checked only where a null municipality would
// otherwise be dereferenced, and finish() gives the outcome.
bool DetailSource::composeLong(bool ee, QByteArray& out) const {
  const Row row(st_);
  DirectComposer c(recordFields(Layout::Long, RecordKind::Detail, ee), out);
  auto comune = [this](qint64 id) { return found(direct_, comuneAt(id)); };
  auto number = [&](const char* name, int column) {
    qint64 v = 0;
    if (row.integer(column, v))
      c.number(name, v);
    else
      c.giveUp();
  };
  if (!requesterBlock(c, row, comune)) c.giveUp();
  c.text("QUALIFICA_RICHIEDENTE", row.text(col::QUALIFICA_RICHIEDENTE));
  // Electricity records carry COD_UTENTE in this slot, the others carry ESTREMI_CONTRATTO.
  c.text(ee ? "COD_UTENTE" : "ESTREMI_CONTRATTO", row.text(ee ? col::COD_UTENTE : col::ESTREMI_CONTRATTO));
  c.text("TIPOLOGIA_UTENZA", row.text(col::TIPOLOGIA_UTENZA));
  const QByteArrayView contratto = row.text(col::TIPO_CONTRATTO);
  c.text("TIPO_CONTRATTO", contratto);
  // Only contract types "2" and "3" carry the activation date and the cadastral fields; any other
  // type writes them blank.
  const bool newOrChanged = contratto == "2" || contratto == "3";
  if (newOrChanged) {
    int y = 0, m = 0, d = 0;
    if (row.date(col::DATA_ATTIVAZIONE, y, m, d))
      c.date("DATA_ATTIVAZIONE", y, m, d);
    else
      c.giveUp();
  } else {
    c.blank("DATA_ATTIVAZIONE");
  }
  c.text("INDIRIZZO_UBI", row.text(col::INDIRIZZO_UBI));
  qint64 cat = 0;
  const ComuneDiretto* catastale = row.integer(col::ID_COMUNE_CAT, cat) ? comune(cat) : nullptr;
  if (!catastale || !catastale->plain) c.giveUp();
  // When catastale is null, giveUp() has run and ok() is false, so the null pointer is never
  // dereferenced.
  if (c.ok()) c.encoded("CODICE_CAT", catastale->codiceBytes());
  c.text("TIPO_UNITA", row.text(col::TIPO_UNITA));
  if (newOrChanged) {
    c.text("COD_ASSENZA_CAT", row.text(col::COD_ASSENZA_CAT));
    c.text("SEZIONE", row.text(col::SEZIONE));
    number("FOGLIO", col::FOGLIO);
    number("PARTICELLA", col::PARTICELLA);
    number("SUBALTERNO", col::SUBALTERNO);
    number("EST_PART", col::EST_PART);
    c.text("TIPO_PART", row.text(col::TIPO_PART));
  } else {
    for (const char* name :
         {"COD_ASSENZA_CAT", "SEZIONE", "FOGLIO", "PARTICELLA", "SUBALTERNO", "EST_PART", "TIPO_PART"})
      c.blank(name);
  }
  // These three numbers are written whatever the contract type.
  number("MESI_FATT", col::MESI_FATT);
  number("KW", col::KW);
  number("CONSUMO_ANNUO", col::CONSUMO_ANNUO);
  return c.finish();
}

// Unlike the long layout, it always writes the activation date and the cadastral fields, names the
// fiscal and administrative municipalities, and splits the annual consumption into a sign and a
// magnitude.
bool DetailSource::composeShort(bool ee, QByteArray& out) const {
  const Row row(st_);
  DirectComposer c(recordFields(Layout::Short, RecordKind::Detail, ee), out);
  auto comune = [this](qint64 id) { return found(direct_, comuneAt(id)); };
  auto number = [&](const char* name, int column) {
    qint64 v = 0;
    if (row.integer(column, v))
      c.number(name, v);
    else
      c.giveUp();
  };
  // A municipality not found leaves its fields blank where the record does without it.
  auto place = [&](int column, const char* nome, const char* secondo, bool codice, bool needed) {
    // An ID that is not an integer gives up. A municipality found but not plain gives up in every
    // case. An ID not found gives up for the fiscal and administrative municipality (needed), but
    // blanks COMUNE_CAT and CODICE_CAT for the cadastral one.
    qint64 id = 0;
    if (!row.integer(column, id)) return c.giveUp();
    const ComuneDiretto* m = comune(id);
    if (m && m->plain) {
      c.encoded(nome, m->nomeBytes());
      c.encoded(secondo, codice ? m->codiceBytes() : m->provBytes());
    } else if (m || needed) {
      c.giveUp();
    } else {
      c.blank(nome);
      c.blank(secondo);
    }
  };
  if (!requesterBlock(c, row, comune)) c.giveUp();
  place(col::ID_COMUNE_FISCALE, "COMUNE_FISCALE", "PROV_FISCALE", false, true);
  c.text("QUALIFICA_RICHIEDENTE", row.text(col::QUALIFICA_RICHIEDENTE));
  if (ee) {
    c.text("COD_UTENTE", row.text(col::COD_UTENTE));
    number("COD_MERCEOLOGICO", col::COD_MERCEOLOGICO);
  } else {
    c.text("ESTREMI_CONTRATTO", row.text(col::ESTREMI_CONTRATTO));
  }
  int y = 0, m = 0, d = 0;
  if (row.date(col::DATA_ATTIVAZIONE, y, m, d))
    c.date("DATA_ATTIVAZIONE", y, m, d);
  else
    c.giveUp();
  c.text("TIPOLOGIA_UTENZA", row.text(col::TIPOLOGIA_UTENZA));
  place(col::ID_COMUNE_AMM, "COMUNE_AMM", "PROV_AMM", false, true);
  place(col::ID_COMUNE_CAT, "COMUNE_CAT", "CODICE_CAT", true, false);
  c.text("INDIRIZZO_UBI", row.text(col::INDIRIZZO_UBI));
  c.text("TIPO_UNITA", row.text(col::TIPO_UNITA));
  c.text("SEZIONE", row.text(col::SEZIONE));
  number("FOGLIO", col::FOGLIO);
  number("PARTICELLA", col::PARTICELLA);
  number("EST_PART", col::EST_PART);
  c.text("TIPO_PART", row.text(col::TIPO_PART));
  number("SUBALTERNO", col::SUBALTERNO);
  const QByteArrayView assenza = row.text(col::COD_ASSENZA_CAT);
  // An empty COD_ASSENZA_CAT is written as "0".
  c.text("COD_ASSENZA_CAT", assenza.isEmpty() ? QByteArrayView("0") : assenza);
  number("MESI_FATT", col::MESI_FATT);
  // In the short layout KW appears only in electricity records.
  if (ee) number("KW", col::KW);
  qint64 consumo = 0;
  if (!row.integer(col::CONSUMO_ANNUO, consumo)) c.giveUp();
  // The sign goes into SEGNO and the magnitude into CONSUMO_ANNUO: -350 gives "-" and 350, while 0
  // gives "+" and 0.
  c.text("SEGNO", consumo < 0 ? QByteArrayView("-") : QByteArrayView("+"));
  c.number("CONSUMO_ANNUO", consumo < 0 ? -consumo : consumo);
  return c.finish();
}

}  // namespace transmission
