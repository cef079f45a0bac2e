/*
 * Turns archive rows into the plain records of Records.h. Any RowReader is read field by field
 * through the readField overloads. StatementReader works on a Statement directly: it resolves
 * column names once, checks each value and fills a record in place. The fields() lists name each
 * record's columns once and drive both ways of reading, so a column added there reaches both.
 * Every date goes through isoDateOf, which reads the yyyy-mm-dd digits without a general parser.
 */
#include "data/RecordsIO.h"

#include "platform/Statement.h"

namespace data {

namespace {

// Dates are stored as "yyyy-mm-dd": read the digits straight, as every row of a large file
// passes here.
template <class Char>
QDate isoDateOf(const Char* t, qsizetype size) {
  // Text shorter than 10 characters, or without dashes at positions 4 and 7, is an unset date.
  // Characters after the tenth are ignored, so "2011-03-05T10:00" reads as 5 March 2011.
  if (size < 10 || t[4] != '-' || t[7] != '-') return {};
  int v[3] = {0, 0, 0};
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (int i = from[p]; i < from[p] + len[p]; ++i) {
      const auto c = t[i];
      if (c < '0' || c > '9') return {};
      v[p] = v[p] * 10 + (c - '0');
    }
  // Only the digits are checked, not their ranges. For example, "2011-02-30" gives QDate(2011, 2,
  // 30), which is not valid.
  return QDate(v[0], v[1], v[2]);
}

// The columns of each record, listed once for every way of reading them.
template <class Visit>
void fields(Richiesta& r, Visit&& v) {
  v("ID_RICHIESTA", r.ID_RICHIESTA);
  v("ID_RICHIEDENTE", r.ID_RICHIEDENTE);
  v("ID_COMUNE_FISCALE", r.ID_COMUNE_FISCALE);
  v("QUALIFICA_RICHIEDENTE", r.QUALIFICA_RICHIEDENTE);
  v("COD_UTENTE", r.COD_UTENTE);
  v("COD_MERCEOLOGICO", r.COD_MERCEOLOGICO);
  v("DATA_ATTIVAZIONE", r.DATA_ATTIVAZIONE);
  v("TIPOLOGIA_UTENZA", r.TIPOLOGIA_UTENZA);
  v("ID_COMUNE_AMM", r.ID_COMUNE_AMM);
  v("ID_COMUNE_CAT", r.ID_COMUNE_CAT);
  v("INDIRIZZO_UBI", r.INDIRIZZO_UBI);
  v("TIPO_UNITA", r.TIPO_UNITA);
  v("SEZIONE", r.SEZIONE);
  v("FOGLIO", r.FOGLIO);
  v("PARTICELLA", r.PARTICELLA);
  v("SUBALTERNO", r.SUBALTERNO);
  v("EST_PART", r.EST_PART);
  v("TIPO_PART", r.TIPO_PART);
  v("COD_ASSENZA_CAT", r.COD_ASSENZA_CAT);
  v("MESI_FATT", r.MESI_FATT);
  v("KW", r.KW);
  v("SEGNO", r.SEGNO);
  v("CONSUMO_ANNUO", r.CONSUMO_ANNUO);
  v("ESTREMI_CONTRATTO", r.ESTREMI_CONTRATTO);
  v("ID_DENUNCIA", r.ID_DENUNCIA);
  v("DATA_CREAZIONE", r.DATA_CREAZIONE);
  v("OP", r.OP);
  v("TIPO_CONTRATTO", r.TIPO_CONTRATTO);
}

template <class Visit>
void fields(Richiedente& r, Visit&& v) {
  v("ID_RICHIEDENTE", r.ID_RICHIEDENTE);
  v("TIPO_RICHIEDENTE", r.TIPO_RICHIEDENTE);
  v("PERS_CF", r.PERS_CF);
  v("PERS_COGNOME", r.PERS_COGNOME);
  v("PERS_NOME", r.PERS_NOME);
  v("PERS_SESSO", r.PERS_SESSO);
  v("PERS_DNASCITA", r.PERS_DNASCITA);
  v("PERS_CNASCITA", r.PERS_CNASCITA);
  v("PERS_PNASCITA", r.PERS_PNASCITA);
  v("AZ_DENOMINAZIONE", r.AZ_DENOMINAZIONE);
  v("AZ_COMUNE", r.AZ_COMUNE);
  v("AZ_PROVINCIA", r.AZ_PROVINCIA);
  v("ID_COMUNE", r.ID_COMUNE);
  v("ID_COMUNE_AZ", r.ID_COMUNE_AZ);
}

void readField(RowReader& f, const char* name, int& into) {
  into = f.integer(name);
}
void readField(RowReader& f, const char* name, QString& into) {
  into = f.text(name);
}
void readField(RowReader& f, const char* name, QDate& into) {
  into = f.date(name);
}

template <class Record>
Record readRecord(RowReader& f) {
  Record r;
  fields(r, [&f](const char* name, auto& into) { readField(f, name, into); });
  return r;
}

}  // namespace

QDate isoDate(QStringView t) {
  return isoDateOf(t.utf16(), t.size());
}

QDate toDate(const QVariant& value) {
  // A QVariant already holding a QDate is taken as it is. Anything else is read as its text, so a
  // null or non-date value gives an invalid date.
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  return isoDate(value.toString());
}

QDate VariantReader::date(const char* field) {
  return toDate(value_(field));
}

StatementReader::StatementReader(platform::Statement& st) : st_(st) {
  for (int i = 0; i < st_.columnCount(); ++i) byName_.insert(st_.columnName(i).toUpper(), i);
}

int StatementReader::column(const char* field) {
  // Each name is resolved once through the upper-cased byName_. The result, including -1 for a
  // missing column, is remembered in byLiteral_, so later rows skip the conversion.
  auto it = byLiteral_.constFind(field);
  if (it != byLiteral_.constEnd()) return *it;
  const int index = byName_.value(QString::fromLatin1(field).toUpper(), -1);
  byLiteral_.insert(field, index);
  return index;
}

QString StatementReader::text(const char* field) {
  const int i = column(field);
  // A missing column (-1) reads like a NULL: as empty text, 0 or a null date.
  return i < 0 ? QString() : st_.columnText(i);
}
int StatementReader::integer(const char* field) {
  const int i = column(field);
  return i < 0 ? 0 : int(st_.columnInt(i));
}
QDate StatementReader::date(const char* field) {
  const int i = column(field);
  return i < 0 ? QDate() : isoDate(st_.columnText(i));
}
bool StatementReader::isNull(const char* field) {
  const int i = column(field);
  return i < 0 || st_.columnIsNull(i);
}

void StatementReader::noteProblem(int column, const QString& what, std::optional<qint64> integer) {
  const QString field = st_.columnName(column);
  problems_.append(
      {field, QStringLiteral("il campo %1 %2").arg(field, what), st_.columnText(column), integer});
}

void StatementReader::assign(int& into, int column) {
  if (column < 0) {
    into = 0;
    return;
  }
  // Read as 64 bits and checked, so that a value too large for the record never wraps
  // into another number; a text is never taken for the number it starts with.
  const platform::ColumnType type = st_.columnType(column);
  // Example: an Integer column holding 3000000000 no longer equals v after the cast to int. The
  // field then becomes 0, and the 64-bit value is noted as a problem.
  const qint64 v = st_.columnInt(column);
  into = int(v);
  if (type == platform::ColumnType::Integer) {
    if (v != qint64(into)) {
      into = 0;
      noteProblem(column,
                  QStringLiteral("ha un valore (%1) troppo grande per essere scritto nel file").arg(v), v);
    }
  } else if (type != platform::ColumnType::Null) {
    into = 0;
    noteProblem(column,
                QStringLiteral("contiene «%1», che non è un numero intero").arg(st_.columnText(column)));
  }
}

void StatementReader::assign(QDate& into, int column) {
  if (column < 0) {
    into = QDate();
    return;
  }
  const QByteArrayView bytes = st_.columnUtf8(column);
  into = isoDateOf(bytes.data(), bytes.size());
  // An empty value is an unset date and is not reported. Non-empty text that is not a valid
  // yyyy-mm-dd is reported.
  if (!into.isValid() && !bytes.isEmpty())
    noteProblem(column,
                QStringLiteral("contiene «%1», che non è una data valida").arg(st_.columnText(column)));
}

void StatementReader::assign(QString& into, int column) const {
  if (column < 0) {
    into.clear();
    return;
  }
  const QByteArrayView bytes = st_.columnUtf8(column);
  if (bytes.isEmpty()) {
    into.truncate(0);  // unlike resize(0), never allocates for a text without a buffer
    return;
  }
  // ASCII, nearly every value, is widened into the buffer the text already has, in the same
  // pass that tells whether it was; anything else goes through the UTF-8 decoder.
  const char* in = bytes.data();
  const qsizetype size = bytes.size();
  // resize reuses the buffer of the QString passed in, so reading many rows into one record does
  // not allocate for each value.
  into.resize(size);
  char16_t* out = reinterpret_cast<char16_t*>(into.data());
  unsigned high = 0;
  for (qsizetype i = 0; i < size; ++i) {
    // high collects every byte with OR, so any byte at or above 0x80 leaves a value at or above
    // 0x80. The widened copy is then thrown away and the bytes are decoded as UTF-8.
    high |= uchar(in[i]);
    out[i] = char16_t(uchar(in[i]));
  }
  if (high >= 0x80) into = QString::fromUtf8(bytes);
}

template <class Record>
void StatementReader::readInPlace(Record& into, QList<int>& columns) {
  // Indexes are resolved on the first call only and kept in the caller's list. Later calls walk
  // that list in the order fields() visits the members, so that order must never change between
  // calls.
  if (columns.isEmpty()) fields(into, [&](const char* name, auto&) { columns << column(name); });
  const int* c = columns.constData();
  fields(into, [&](const char*, auto& member) { assign(member, *c++); });
}

void StatementReader::read(Richiesta& into) {
  readInPlace(into, richiestaColumns_);
}
void StatementReader::read(Richiedente& into) {
  readInPlace(into, richiedenteColumns_);
}

Richiesta readRichiesta(RowReader& f) {
  return readRecord<Richiesta>(f);
}

Richiedente readRichiedente(RowReader& f) {
  return readRecord<Richiedente>(f);
}

// Denuncia has no fields() list, so it is read only through the named accessors of RowReader.
Denuncia readDenuncia(RowReader& f) {
  Denuncia d;
  d.ID_DENUNCIA = f.integer("ID_DENUNCIA");
  d.ANNO = f.integer("ANNO");
  d.TIPO = f.text("TIPO");
  d.PROGRESSIVO = f.integer("PROGRESSIVO");
  d.DESCRIZIONE = f.text("DESCRIZIONE");
  d.DATA_CREAZIONE = f.date("DATA_CREAZIONE");
  d.STATO = f.text("STATO");
  d.NOME_FILE = f.text("NOME_FILE");
  return d;
}

}  // namespace data
