/*
 * Sets up the fixed inputs behind the golden files and the edge cases: one ente, four
 * municipalities by id, a person and a body with one request each per layout, and the supply data
 * per layout and service. dettaglio() looks the municipalities up once, with comune() as the
 * lookup, so a later change to an id does not look them up again. goldenRecords() builds the
 * header, the person's detail, the body's detail and the trailer, in that order, which is the
 * four-record order the parser tests read back.
 */
#include "Samples.h"

#include "transmission/RecordBuilders.h"

using transmission::Layout;

namespace samples {

data::EnteConfig ente() {
  data::EnteConfig e;
  e.CODICEFISCALE = "00123456789";
  e.DENOMINAZIONE = "Comune di Velletri";
  e.CITTA = "Velletri";
  e.PROVINCIA = "rm";
  e.INDIRIZZO = "Piazza Cesare Battisti 1";  // not in any record
  return e;
}

// Only ids 1 to 4 exist; any other id, 0 and 99 included, gives no municipality.
std::optional<data::Comune> comune(int id) {
  switch (id) {
    case 1:
      return data::Comune{"H501", "ROMA", "RM", "00100", 1};
    case 2:
      return data::Comune{"L219", "TORINO", "TO", "10100", 2};
    case 3:
      return data::Comune{"L719", "VELLETRI", "RM", "00049", 3};
    case 4:
      return data::Comune{"D773", "FRASCATI", "RM", "00044", 4};
    default:
      return std::nullopt;
  }
}

data::Richiedente persona() {
  data::Richiedente p;
  p.ID_RICHIEDENTE = 1;
  p.TIPO_RICHIEDENTE = "P";
  p.PERS_CF = "RSSMRA80A01H501U";
  p.PERS_COGNOME = "Rossi";
  p.PERS_NOME = "Mario";
  p.PERS_SESSO = "M";
  p.PERS_DNASCITA = QDate(1980, 1, 1);
  p.ID_COMUNE = 1;
  return p;
}

data::Richiedente azienda() {
  data::Richiedente a;
  a.ID_RICHIEDENTE = 2;
  a.TIPO_RICHIEDENTE = "A";
  a.PERS_CF = "01234567890";
  a.AZ_DENOMINAZIONE = "Acme S.r.l.";
  a.ID_COMUNE_AZ = 2;
  return a;
}

data::Richiesta richiestaPersona(Layout layout) {
  data::Richiesta r;
  r.ID_RICHIESTA = 10;
  r.ID_RICHIEDENTE = 1;
  r.ID_COMUNE_FISCALE = 3;
  r.QUALIFICA_RICHIEDENTE = "1";
  r.COD_UTENTE = "IT001E12345678";
  r.COD_MERCEOLOGICO = 12;
  r.ESTREMI_CONTRATTO = "Contratto 2009/001";
  r.DATA_ATTIVAZIONE = QDate(2005, 6, 30);
  // The user kind differs between the layouts, so each golden file has a value of its own there.
  r.TIPOLOGIA_UTENZA = layout == Layout::Long ? "1" : "0";
  r.ID_COMUNE_AMM = 3;
  r.ID_COMUNE_CAT = 4;
  r.INDIRIZZO_UBI = "Via Roma 10";
  r.TIPO_UNITA = "F";
  r.SEZIONE = "A";
  r.FOGLIO = 12;
  r.PARTICELLA = 345;
  r.SUBALTERNO = 6;
  r.MESI_FATT = 12;
  r.KW = 3500;
  r.CONSUMO_ANNUO = 640;
  // Only the long layout sets a contract kind; the short request leaves it unset.
  if (layout == Layout::Long) r.TIPO_CONTRATTO = "2";
  return r;
}

data::Richiesta richiestaAzienda(Layout layout) {
  data::Richiesta r;
  r.ID_RICHIESTA = 11;
  r.ID_RICHIEDENTE = 2;
  r.ID_COMUNE_FISCALE = 2;
  r.QUALIFICA_RICHIEDENTE = "4";
  r.COD_UTENTE = "IT001E7654321";
  r.ESTREMI_CONTRATTO = "CNT-002";
  r.ID_COMUNE_AMM = 3;
  r.INDIRIZZO_UBI = QString::fromUtf8("Piazza della Libertà 1");
  // The short body request carries a negative amount, which only the short layout can write.
  if (layout == Layout::Short) {
    r.TIPOLOGIA_UTENZA = "2";
    r.COD_ASSENZA_CAT = "1";
    r.MESI_FATT = 6;
    r.CONSUMO_ANNUO = -150;
    return r;
  }
  // A contract that already existed: its date and cadastral data must not be written.
  r.TIPOLOGIA_UTENZA = "3";
  r.TIPO_CONTRATTO = "1";
  r.DATA_ATTIVAZIONE = QDate(2001, 2, 3);
  r.ID_COMUNE_CAT = 3;
  r.SEZIONE = "B";
  r.FOGLIO = 7;
  r.PARTICELLA = 8;
  r.SUBALTERNO = 9;
  r.EST_PART = 1;
  r.TIPO_PART = "F";
  r.KW = 250;
  return r;
}

transmission::Fornitura fornitura(Layout layout, const QString& service) {
  transmission::Fornitura f;
  f.denuncia.ID_DENUNCIA = 5;
  f.denuncia.TIPO = service;
  f.ente = ente();
  // The short supply is for 2009, written on 15 March 2010; returning early leaves the rest of the
  // sending data as the type starts it.
  if (layout == Layout::Short) {
    f.denuncia.ANNO = 2009;
    f.denuncia.PROGRESSIVO = 7;
    f.today = QDate(2010, 3, 15);
    f.datiInvio.TipoComunicazione = "0";
    return f;
  }
  f.denuncia.ANNO = 2012;
  f.denuncia.PROGRESSIVO = 3;
  f.today = QDate(2013, 3, 1);  // the long header has no date of writing
  data::DatiInvio& d = f.datiInvio;
  if (service == "IDR") {
    d = {"1", "12345", "RSSMRA80A01H501U", 123, "2", QDate(2013, 1, 10)};
  } else if (service == "GAS") {
    d = {"0", "0", "", 55, "1", QDate(2013, 2, 5)};  // no codice fiscale: no intermediary
  } else {
    // Services other than IDR and GAS, EE and XYZ among them, get sending data with no
    // intermediary and no date.
    d = {"0", "0", "", 0, "", QDate()};
  }
  return f;
}

transmission::DettaglioInput dettaglio(const QString& service, const data::Richiesta& richiesta,
                                       const data::Richiedente& richiedente) {
  transmission::DettaglioInput in;
  in.serviceCode = service;
  in.richiesta = richiesta;
  in.richiedente = richiedente;
  // The lookup reads the copy just stored in the input, so the municipalities belong to the
  // requester this call was given.
  in.comuni = transmission::lookupComuni(richiesta, in.richiedente, comune);
  return in;
}

QList<transmission::BuildResult> goldenRecords(Layout layout, const QString& service) {
  const transmission::Fornitura f = fornitura(layout, service);
  return {transmission::buildTesta(layout, transmission::RecordType::Header, f),
          transmission::buildDettaglio(layout, dettaglio(service, richiestaPersona(layout), persona())),
          transmission::buildDettaglio(layout, dettaglio(service, richiestaAzienda(layout), azienda())),
          transmission::buildTesta(layout, transmission::RecordType::Trailer, f)};
}

}  // namespace samples
