#include "data/RecordsIO.h"

namespace data {

QDate toDate(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  const QString text = value.toString();
  return text.isEmpty() ? QDate() : QDate::fromString(text.left(10), Qt::ISODate);
}

Richiesta readRichiesta(const FieldReader& f) {
  Richiesta r;
  auto i = [&](const char* n) { return f(QLatin1String(n)).toInt(); };
  auto s = [&](const char* n) { return f(QLatin1String(n)).toString(); };
  r.ID_RICHIESTA = i("ID_RICHIESTA");
  r.ID_RICHIEDENTE = i("ID_RICHIEDENTE");
  r.ID_COMUNE_FISCALE = i("ID_COMUNE_FISCALE");
  r.QUALIFICA_RICHIEDENTE = s("QUALIFICA_RICHIEDENTE");
  r.COD_UTENTE = s("COD_UTENTE");
  r.COD_MERCEOLOGICO = i("COD_MERCEOLOGICO");
  r.DATA_ATTIVAZIONE = toDate(f(QStringLiteral("DATA_ATTIVAZIONE")));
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
  r.DATA_CREAZIONE = toDate(f(QStringLiteral("DATA_CREAZIONE")));
  r.OP = i("OP");
  r.TIPO_CONTRATTO = s("TIPO_CONTRATTO");
  return r;
}

Richiedente readRichiedente(const FieldReader& f) {
  Richiedente r;
  auto s = [&](const char* n) { return f(QLatin1String(n)).toString(); };
  r.ID_RICHIEDENTE = f(QStringLiteral("ID_RICHIEDENTE")).toInt();
  r.TIPO_RICHIEDENTE = s("TIPO_RICHIEDENTE");
  r.PERS_CF = s("PERS_CF");
  r.PERS_COGNOME = s("PERS_COGNOME");
  r.PERS_NOME = s("PERS_NOME");
  r.PERS_SESSO = s("PERS_SESSO");
  r.PERS_DNASCITA = toDate(f(QStringLiteral("PERS_DNASCITA")));
  r.PERS_CNASCITA = s("PERS_CNASCITA");
  r.PERS_PNASCITA = s("PERS_PNASCITA");
  r.AZ_DENOMINAZIONE = s("AZ_DENOMINAZIONE");
  r.AZ_COMUNE = s("AZ_COMUNE");
  r.AZ_PROVINCIA = s("AZ_PROVINCIA");
  r.ID_COMUNE = f(QStringLiteral("ID_COMUNE")).toInt();
  r.ID_COMUNE_AZ = f(QStringLiteral("ID_COMUNE_AZ")).toInt();
  return r;
}

Denuncia readDenuncia(const FieldReader& f) {
  Denuncia d;
  d.ID_DENUNCIA = f(QStringLiteral("ID_DENUNCIA")).toInt();
  d.ANNO = f(QStringLiteral("ANNO")).toInt();
  d.TIPO = f(QStringLiteral("TIPO")).toString();
  d.PROGRESSIVO = f(QStringLiteral("PROGRESSIVO")).toInt();
  d.DESCRIZIONE = f(QStringLiteral("DESCRIZIONE")).toString();
  d.DATA_CREAZIONE = toDate(f(QStringLiteral("DATA_CREAZIONE")));
  d.STATO = f(QStringLiteral("STATO")).toString();
  d.NOME_FILE = f(QStringLiteral("NOME_FILE")).toString();
  return d;
}

Comune readComune(const FieldReader& f) {
  return {f(QStringLiteral("CODICE")).toString(), f(QStringLiteral("NOME")).toString(),
          f(QStringLiteral("PROV")).toString(), f(QStringLiteral("CAP")).toString(), f(QStringLiteral("ID")).toInt()};
}

}  // namespace data
