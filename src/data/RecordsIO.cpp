#include "data/RecordsIO.h"

#include "platform/Statement.h"

namespace data {

QDate isoDate(QStringView t) {
  // Dates are stored as "yyyy-mm-dd": read the digits straight, as every row of a large
  // file passes here.
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return {};
  int v[3] = {0, 0, 0};
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (int i = from[p]; i < from[p] + len[p]; ++i) {
      const char16_t c = t[i].unicode();
      if (c < u'0' || c > u'9') return {};
      v[p] = v[p] * 10 + (c - u'0');
    }
  return QDate(v[0], v[1], v[2]);
}

QDate toDate(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  return isoDate(value.toString());
}

QDate VariantReader::date(const char* field) { return toDate(value_(field)); }

StatementReader::StatementReader(platform::Statement& st) : st_(st) {
  for (int i = 0; i < st_.columnCount(); ++i) byName_.insert(st_.columnName(i).toUpper(), i);
}

int StatementReader::column(const char* field) {
  auto it = byLiteral_.constFind(field);
  if (it != byLiteral_.constEnd()) return *it;
  const int index = byName_.value(QString::fromLatin1(field).toUpper(), -1);
  byLiteral_.insert(field, index);
  return index;
}

QString StatementReader::text(const char* field) {
  const int i = column(field);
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

Richiesta readRichiesta(RowReader& f) {
  Richiesta r;
  auto i = [&](const char* n) { return f.integer(n); };
  auto s = [&](const char* n) { return f.text(n); };
  r.ID_RICHIESTA = i("ID_RICHIESTA");
  r.ID_RICHIEDENTE = i("ID_RICHIEDENTE");
  r.ID_COMUNE_FISCALE = i("ID_COMUNE_FISCALE");
  r.QUALIFICA_RICHIEDENTE = s("QUALIFICA_RICHIEDENTE");
  r.COD_UTENTE = s("COD_UTENTE");
  r.COD_MERCEOLOGICO = i("COD_MERCEOLOGICO");
  r.DATA_ATTIVAZIONE = f.date("DATA_ATTIVAZIONE");
  r.TIPOLOGIA_UTENZA = s("TIPOLOGIA_UTENZA");
  r.ID_COMUNE_AMM = i("ID_COMUNE_AMM");
  r.ID_COMUNE_CAT = i("ID_COMUNE_CAT");
  r.INDIRIZZO_UBI = s("INDIRIZZO_UBI");
  r.TIPO_UNITA = s("TIPO_UNITA");
  r.SEZIONE = s("SEZIONE");
  r.FOGLIO = i("FOGLIO");
  r.PARTICELLA = i("PARTICELLA");
  r.SUBALTERNO = i("SUBALTERNO");
  r.EST_PART = i("EST_PART");
  r.TIPO_PART = s("TIPO_PART");
  r.COD_ASSENZA_CAT = s("COD_ASSENZA_CAT");
  r.MESI_FATT = i("MESI_FATT");
  r.KW = i("KW");
  r.SEGNO = s("SEGNO");
  r.CONSUMO_ANNUO = i("CONSUMO_ANNUO");
  r.ESTREMI_CONTRATTO = s("ESTREMI_CONTRATTO");
  r.ID_DENUNCIA = i("ID_DENUNCIA");
  r.DATA_CREAZIONE = f.date("DATA_CREAZIONE");
  r.OP = i("OP");
  r.TIPO_CONTRATTO = s("TIPO_CONTRATTO");
  return r;
}

Richiedente readRichiedente(RowReader& f) {
  Richiedente r;
  auto s = [&](const char* n) { return f.text(n); };
  r.ID_RICHIEDENTE = f.integer("ID_RICHIEDENTE");
  r.TIPO_RICHIEDENTE = s("TIPO_RICHIEDENTE");
  r.PERS_CF = s("PERS_CF");
  r.PERS_COGNOME = s("PERS_COGNOME");
  r.PERS_NOME = s("PERS_NOME");
  r.PERS_SESSO = s("PERS_SESSO");
  r.PERS_DNASCITA = f.date("PERS_DNASCITA");
  r.PERS_CNASCITA = s("PERS_CNASCITA");
  r.PERS_PNASCITA = s("PERS_PNASCITA");
  r.AZ_DENOMINAZIONE = s("AZ_DENOMINAZIONE");
  r.AZ_COMUNE = s("AZ_COMUNE");
  r.AZ_PROVINCIA = s("AZ_PROVINCIA");
  r.ID_COMUNE = f.integer("ID_COMUNE");
  r.ID_COMUNE_AZ = f.integer("ID_COMUNE_AZ");
  return r;
}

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

Comune readComune(RowReader& f) {
  return {f.text("CODICE"), f.text("NOME"),
          f.text("PROV"), f.text("CAP"), f.integer("ID")};
}

}  // namespace data
