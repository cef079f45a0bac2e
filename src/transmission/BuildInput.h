#pragma once
// What the record builders take and give back. The builders read nothing themselves: the
// caller gathers the rows (request, requester, the municipalities they refer to) and the
// values of the run (Ente, sender data, today) into these plain values.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "data/Config.h"
#include "data/Records.h"

namespace transmission {

// One thing that keeps a record out of the file: a value its field cannot hold, or
// something the record needs and does not find.
struct Rifiuto {
  QString colonna;           // the request's column, or the requester's (PERS_CF, ID_COMUNE, ...)
  bool richiedente = false;  // the column is one of the requester's
  QString valore;            // the value refused as the archive holds it; empty for a missing one
  QString messaggio;         // for the operator, naming the record: "Utenza ...: il campo Foglio ..."
  QString motivo;            // the same without the record's name: "il campo Foglio ..."
};

// A built record, or why it could not be built (an Italian message for the operator).
struct BuildResult {
  QByteArray bytes;  // the record as the file holds it (Windows-1252), without line end; empty on failure
  QString error;     // empty on success; else every refusal's message, one a line
  QList<Rifiuto> rifiuti;  // every refusal of the record, in the order of its fields

  bool ok() const { return error.isEmpty(); }
  // The record as text.
  QString record() const;
  static BuildResult success(QByteArray bytes) { return {std::move(bytes), {}, {}}; }
  static BuildResult failure(QString error) { return {{}, std::move(error), {}}; }
};

// Header ("0") and trailer ("9") have the same content.
enum class RecordType { Header, Trailer };

// The values that are the same for every record of one file.
struct Fornitura {
  data::Denuncia denuncia;    // TIPO, ANNO, PROGRESSIVO
  data::EnteConfig ente;      // CODICEFISCALE, DENOMINAZIONE, CITTA, PROVINCIA
  data::DatiInvio datiInvio;  // long layout only
  QDate today;                // the short header's date of writing
};

// The municipalities a detail record names, each nothing when its reference is 0 or no
// COMUNI row has that ID.
struct ComuniRichiesta {
  std::optional<data::Comune> fiscale;         // RICHIESTE.ID_COMUNE_FISCALE
  std::optional<data::Comune> amministrativo;  // RICHIESTE.ID_COMUNE_AMM
  std::optional<data::Comune> catastale;       // RICHIESTE.ID_COMUNE_CAT
  std::optional<data::Comune> nascita;         // RICHIEDENTI.ID_COMUNE
  std::optional<data::Comune> sede;            // RICHIEDENTI.ID_COMUNE_AZ
};

// A stored value that the request's record could not take as it is: an integer beyond 32
// bits, a text in a numeric column, a date that does not exist. The record judges it only
// when its layout writes that column.
struct ValoreNonLetto {
  QString colonna;               // RICHIESTE's or RICHIEDENTI's column
  QString testo;                 // the value as stored
  std::optional<qint64> intero;  // the integer, when it is one
};

// One request with everything its detail record needs.
struct DettaglioInput {
  QString serviceCode;  // DENUNCE.TIPO
  data::Richiesta richiesta;
  std::optional<data::Richiedente> richiedente;  // nothing when ID_RICHIEDENTE finds no row
  ComuniRichiesta comuni;
  QList<ValoreNonLetto> nonLetti;  // nearly always empty
};

// The values of a request that the check before sending judges, taken straight from the
// row's bytes (DetailSource::facts) instead of reading the request: the short codes copied,
// the other texts only as whether they are empty or blank. Each value is what reading the
// request would give.
struct RequestFacts {
  // A code of a few characters, as its UTF-8 bytes.
  struct Code {
    char bytes[15] = {};
    qint8 size = 0;
    QByteArrayView view() const { return QByteArrayView(bytes, size); }
    bool isEmpty() const { return size == 0; }
  };
  int ID_RICHIESTA = 0;
  int ID_RICHIEDENTE = 0;
  int ID_COMUNE_FISCALE = 0;
  int ID_COMUNE_AMM = 0;
  int ID_COMUNE_CAT = 0;
  int COD_MERCEOLOGICO = 0;
  int FOGLIO = 0;
  int PARTICELLA = 0;
  int MESI_FATT = 0;
  int CONSUMO_ANNUO = 0;
  int anno = 0, mese = 0, giorno = 0;  // DATA_ATTIVAZIONE, year 0 for none
  bool codUtenteBlank = false;         // COD_UTENTE nothing but spaces
  bool estremiBlank = false;           // ESTREMI_CONTRATTO nothing but spaces
  bool tipologiaEmpty = false;
  bool indirizzoEmpty = false;
  Code QUALIFICA_RICHIEDENTE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, TIPO_UNITA, TIPO_PART, COD_ASSENZA_CAT;
};

// The stored value of `colonna` when it did not fit the record's int, else `valore`.
qint64 interoMemorizzato(const DettaglioInput& input, const char* colonna, int valore);

// Which reference of the request or of its requester fills each municipality of `comuni`:
// visit(slot, id) for each, id 0 when there is no requester.
template <class Visit>
void visitComuni(ComuniRichiesta& comuni, const data::Richiesta& richiesta,
                 const std::optional<data::Richiedente>& richiedente, Visit&& visit) {
  visit(comuni.fiscale, richiesta.ID_COMUNE_FISCALE);
  visit(comuni.amministrativo, richiesta.ID_COMUNE_AMM);
  visit(comuni.catastale, richiesta.ID_COMUNE_CAT);
  visit(comuni.nascita, richiedente ? richiedente->ID_COMUNE : 0);
  visit(comuni.sede, richiedente ? richiedente->ID_COMUNE_AZ : 0);
}

// Finds a COMUNI row by ID; nothing when there is none.
using ComuneLookup = std::function<std::optional<data::Comune>(int id)>;

// The municipalities of a request and its requester, asking `lookup` only for references
// above 0.
ComuniRichiesta lookupComuni(const data::Richiesta& richiesta,
                             const std::optional<data::Richiedente>& richiedente, const ComuneLookup& lookup);

// How messages name a request: "Utenza " with the holder's code and the contract's
// reference (COD_UTENTE for EE, ESTREMI_CONTRATTO otherwise) and the request's number
// (ID_RICHIESTA), e.g. "Utenza RSSMRA80A01H501U / 12345 (richiesta n. 17)".
QString descriviUtenza(const DettaglioInput& input);

}  // namespace transmission
