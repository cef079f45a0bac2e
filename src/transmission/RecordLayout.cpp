/*
 * Holds the field tables of every record of the supply file and answers questions about them by
 * name. recordFields picks a table by layout, kind and service; findField searches one;
 * cifreAmmesse scans the detail tables for a numeric column's narrowest width; colonnaDelCampo
 * maps a field to the archive column it is written from. The tables are file-scope constants built
 * once, so references and pointers into them stay valid for the whole run. In each table the
 * starts and widths must tile the record: every start is the previous start plus its width, up to
 * the closing field.
 */
#include "transmission/RecordLayout.h"

#include <cstring>

namespace transmission {
namespace {

using E = Encoding;

// Serves both header and trailer of the short layout, 368 positions. TIPO_RECORD is a text field
// here, not a constant, because the two kinds share this table, and its character is what
// parseRecord reads to tell them apart. The sender's block is filler except its birth date, a
// constant of eight zeros where the long header leaves blanks.
const QList<FieldSpec> kShortHeader = {
    {"TIPO_RECORD", 1, 1, E::AN, "Tipo record"},
    {"CODICE_FORNITURA", 2, 7, E::AN, "Codice fornitura"},
    {"ENTE_CODICEFISCALE", 9, 16, E::AN, "Codice fiscale dell'Ente"},
    {"ENTE_DENOMINAZIONE", 25, 50, E::AN, "Denominazione dell'Ente"},
    {"ENTE_CITTA", 75, 40, E::AN, "Comune del domicilio fiscale dell'Ente"},
    {"ENTE_PROVINCIA", 115, 2, E::AN, "Provincia del domicilio fiscale dell'Ente"},
    {"INVIANTE_ANAGRAFICA", 117, 52, E::F},
    {"INVIANTE_DNASCITA", 169, 8, E::K, "", "00000000"},
    {"INVIANTE_NASCITA", 177, 42, E::F},
    {"ANNO", 219, 4, E::NZ, "Anno di riferimento"},
    // The progressive of the sending is the year followed by the declaration's number:
    // two fields, so that a number of four digits is refused instead of shifting the year.
    {"ANNO_INVIO", 223, 4, E::NZ, "Anno di riferimento"},
    {"PROGRESSIVO", 227, 3, E::NZ, "Numero della denuncia"},
    {"DATA_INVIO", 230, 8, E::DZ, "Data di creazione del file"},
    {"FILLER", 238, 130, E::F},
    {"FINE_RECORD", 368, 1, E::K, "", "A"},
};

// The long header and trailer, 1798 positions. Unlike the short one, it carries the kind of
// communication, a 17-character protocol padded with zeros on the left (TZ), the intermediary and
// CAF fields, and an undertaking date left blank when not set (DB). The filler of 1524 covers 274
// to 1797, so the closing constant lands on 1798.
const QList<FieldSpec> kLongHeader = {
    {"TIPO_RECORD", 1, 1, E::AN, "Tipo record"},
    {"CODICE_FORNITURA", 2, 7, E::AN, "Codice fornitura"},
    {"TIPO_COMUNICAZIONE", 9, 1, E::AN, "Tipo di comunicazione"},
    {"PROTOCOLLO", 10, 17, E::TZ, "Protocollo da sostituire/annullare"},
    {"ENTE_CODICEFISCALE", 27, 16, E::AN, "Codice fiscale dell'Ente"},
    {"ENTE_DENOMINAZIONE", 43, 60, E::AN, "Denominazione dell'Ente"},
    {"ENTE_CITTA", 103, 40, E::AN, "Comune del domicilio fiscale dell'Ente"},
    {"ENTE_PROVINCIA", 143, 2, E::AN, "Provincia del domicilio fiscale dell'Ente"},
    {"INVIANTE_ANAGRAFICA", 145, 45, E::F},
    {"INVIANTE_DNASCITA", 190, 8, E::F},
    {"INVIANTE_NASCITA", 198, 42, E::F},
    {"ANNO", 240, 4, E::NZ, "Anno di riferimento"},
    {"CF_INTERMEDIARIO", 244, 16, E::AN, "Codice fiscale dell'intermediario"},
    {"CODICE_CAF", 260, 5, E::NZ, "Codice CAF"},
    {"IMPEGNO", 265, 1, E::AN, "Comunicazione predisposta da"},
    {"DATA_IMPEGNO", 266, 8, E::DB, "Data dell'impegno"},
    {"FILLER", 274, 1524, E::F},
    {"FINE_RECORD", 1798, 1, E::K, "", "A"},
};

// The start of every short detail: requester block (a person fills 18-99, a body 100-171),
// fiscal domicile and qualification.
const QList<FieldSpec> kShortRequester = {
    {"TIPO_RECORD", 1, 1, E::K, "", "1"},
    {"PERS_CF", 2, 16, E::AN, "Codice fiscale"},
    {"PERS_COGNOME", 18, 26, E::AN, "Cognome"},
    {"PERS_NOME", 44, 25, E::AN, "Nome"},
    {"PERS_SESSO", 69, 1, E::AN, "Sesso"},
    {"PERS_DNASCITA", 70, 8, E::DZ, "Data di nascita"},
    {"COMUNE_NASCITA", 78, 20, E::AN, "Comune di nascita"},
    {"PROV_NASCITA", 98, 2, E::AN, "Provincia di nascita"},
    {"AZ_DENOMINAZIONE", 100, 50, E::AN, "Denominazione"},
    {"COMUNE_SEDE", 150, 20, E::AN, "Comune della sede"},
    {"PROV_SEDE", 170, 2, E::AN, "Provincia della sede"},
    {"COMUNE_FISCALE", 172, 20, E::AN, "Comune del domicilio fiscale"},
    {"PROV_FISCALE", 192, 2, E::AN, "Provincia del domicilio fiscale"},
    {"QUALIFICA_RICHIEDENTE", 194, 1, E::AN, "Qualifica del richiedente"},
};

// Joins the shared requester block, which ends at 194, with the service fields from 195 on; this
// works because kShortRequester is defined above in this file. The cadastral numbers and the
// months are NB, so a zero is written as blanks. The amount CONSUMO_ANNUO is NZ and keeps its
// zeros, and its sign goes in the separate SEGNO just before it.
const QList<FieldSpec> kShortDetail =
    kShortRequester + QList<FieldSpec>{
                          {"ESTREMI_CONTRATTO", 195, 30, E::AN, "Estremi del contratto"},
                          {"DATA_ATTIVAZIONE", 225, 8, E::DZ, "Data attivazione"},
                          {"TIPOLOGIA_UTENZA", 233, 1, E::AN, "Tipologia di utenza"},
                          {"COMUNE_AMM", 234, 20, E::AN, "Comune amministrativo di ubicazione"},
                          {"PROV_AMM", 254, 2, E::AN, "Provincia amministrativa di ubicazione"},
                          {"COMUNE_CAT", 256, 20, E::AN, "Comune catastale"},
                          {"CODICE_CAT", 276, 5, E::AN, "Codice del comune catastale"},
                          {"INDIRIZZO_UBI", 281, 35, E::AN, "Indirizzo ubicazione utenza"},
                          {"TIPO_UNITA", 316, 1, E::AN, "Tipo unità"},
                          {"SEZIONE", 317, 3, E::AN, "Sezione"},
                          {"FOGLIO", 320, 5, E::NB, "Foglio"},
                          {"PARTICELLA", 325, 5, E::NB, "Particella"},
                          {"EST_PART", 330, 4, E::NB, "Estensione particella"},
                          {"TIPO_PART", 334, 1, E::AN, "Tipo particella"},
                          {"SUBALTERNO", 335, 4, E::NB, "Subalterno"},
                          {"COD_ASSENZA_CAT", 339, 1, E::AN, "Codice assenza dati catastali"},
                          {"MESI_FATT", 340, 2, E::NB, "Mesi fatturati"},
                          {"SEGNO", 342, 1, E::AN, "Segno dell'importo"},
                          {"CONSUMO_ANNUO", 343, 9, E::NZ, "Importo fatturato"},
                          {"FILLER", 352, 16, E::F},
                          {"FINE_RECORD", 368, 1, E::K, "", "A"},
                      };

// For electricity, the 30-character contract reference gives way to a 14-character user code and a
// 3-digit product code. So DATA_ATTIVAZIONE through MESI_FATT start 13 positions earlier than in
// kShortDetail (225 becomes 212). The 10-digit KW then takes back 10, so SEGNO is only 3 positions
// earlier and the filler grows from 16 to 19.
const QList<FieldSpec> kShortDetailEE =
    kShortRequester + QList<FieldSpec>{
                          {"COD_UTENTE", 195, 14, E::AN, "Codice identificativo utenza"},
                          {"COD_MERCEOLOGICO", 209, 3, E::NZ, "Codice merceologico"},
                          {"DATA_ATTIVAZIONE", 212, 8, E::DZ, "Data attivazione"},
                          {"TIPOLOGIA_UTENZA", 220, 1, E::AN, "Tipologia di utenza"},
                          {"COMUNE_AMM", 221, 20, E::AN, "Comune amministrativo di ubicazione"},
                          {"PROV_AMM", 241, 2, E::AN, "Provincia amministrativa di ubicazione"},
                          {"COMUNE_CAT", 243, 20, E::AN, "Comune catastale"},
                          {"CODICE_CAT", 263, 5, E::AN, "Codice del comune catastale"},
                          {"INDIRIZZO_UBI", 268, 35, E::AN, "Indirizzo ubicazione utenza"},
                          {"TIPO_UNITA", 303, 1, E::AN, "Tipo unità"},
                          {"SEZIONE", 304, 3, E::AN, "Sezione"},
                          {"FOGLIO", 307, 5, E::NB, "Foglio"},
                          {"PARTICELLA", 312, 5, E::NB, "Particella"},
                          {"EST_PART", 317, 4, E::NB, "Estensione particella"},
                          {"TIPO_PART", 321, 1, E::AN, "Tipo particella"},
                          {"SUBALTERNO", 322, 4, E::NB, "Subalterno"},
                          {"COD_ASSENZA_CAT", 326, 1, E::AN, "Codice assenza dati catastali"},
                          {"MESI_FATT", 327, 2, E::NB, "Mesi fatturati"},
                          {"KW", 329, 10, E::NZ, "KWh fatturati"},
                          {"SEGNO", 339, 1, E::AN, "Segno dell'importo"},
                          {"CONSUMO_ANNUO", 340, 9, E::NZ, "Importo fatturato"},
                          {"FILLER", 349, 19, E::F},
                          {"FINE_RECORD", 368, 1, E::K, "", "A"},
                      };

// The start of every long detail: requester block (a person fills 18-112, a body
// 113-214) and qualification.
const QList<FieldSpec> kLongRequester = {
    {"TIPO_RECORD", 1, 1, E::K, "", "1"},
    {"PERS_CF", 2, 16, E::AN, "Codice fiscale"},
    {"PERS_COGNOME", 18, 24, E::AN, "Cognome"},
    {"PERS_NOME", 42, 20, E::AN, "Nome"},
    {"PERS_SESSO", 62, 1, E::AN, "Sesso"},
    {"PERS_DNASCITA", 63, 8, E::DB, "Data di nascita"},
    {"COMUNE_NASCITA", 71, 40, E::AN, "Comune di nascita"},
    {"PROV_NASCITA", 111, 2, E::AN, "Provincia di nascita"},
    {"AZ_DENOMINAZIONE", 113, 60, E::AN, "Denominazione"},
    {"COMUNE_SEDE", 173, 40, E::AN, "Comune della sede"},
    {"PROV_SEDE", 213, 2, E::AN, "Provincia della sede"},
    {"QUALIFICA_RICHIEDENTE", 215, 1, E::AN, "Qualifica del richiedente"},
};

// The long detail has no fiscal domicile, no sign and only a 4-character municipality code.
// SUBALTERNO comes before EST_PART here. MESI_FATT is NZ, so zero months are written as zeros
// where the short layout writes blanks.
const QList<FieldSpec> kLongDetail =
    kLongRequester + QList<FieldSpec>{
                         {"ESTREMI_CONTRATTO", 216, 30, E::AN, "Estremi del contratto"},
                         {"TIPOLOGIA_UTENZA", 246, 1, E::AN, "Tipologia di utenza"},
                         {"TIPO_CONTRATTO", 247, 1, E::AN, "Tipo contratto"},
                         {"DATA_ATTIVAZIONE", 248, 8, E::DB, "Data attivazione"},
                         {"INDIRIZZO_UBI", 256, 40, E::AN, "Indirizzo ubicazione utenza"},
                         {"CODICE_CAT", 296, 4, E::AN, "Codice del comune di ubicazione"},
                         {"TIPO_UNITA", 300, 1, E::AN, "Tipo unità"},
                         {"COD_ASSENZA_CAT", 301, 1, E::AN, "Codice assenza dati catastali"},
                         {"SEZIONE", 302, 3, E::AN, "Sezione"},
                         {"FOGLIO", 305, 5, E::NB, "Foglio"},
                         {"PARTICELLA", 310, 5, E::NB, "Particella"},
                         {"SUBALTERNO", 315, 4, E::NB, "Subalterno"},
                         {"EST_PART", 319, 4, E::NB, "Estensione particella"},
                         {"TIPO_PART", 323, 1, E::AN, "Tipo particella"},
                         {"MESI_FATT", 324, 2, E::NZ, "Mesi fatturati"},
                         {"KW", 326, 9, E::NZ, "Quantità fatturata"},
                         {"CONSUMO_ANNUO", 335, 9, E::NZ, "Importo fatturato"},
                         {"FILLER", 344, 1454, E::F},
                         {"FINE_RECORD", 1798, 1, E::K, "", "A"},
                     };

// The 14-character user code replaces the 30-character contract reference, so every field up to
// the filler starts 16 positions earlier than in kLongDetail (248 becomes 232, 335 becomes 319).
// The filler grows from 1454 to 1470. There is no product code, and KW has 9 digits, not 10.
const QList<FieldSpec> kLongDetailEE =
    kLongRequester + QList<FieldSpec>{
                         {"COD_UTENTE", 216, 14, E::AN, "Codice identificativo utenza"},
                         {"TIPOLOGIA_UTENZA", 230, 1, E::AN, "Tipologia di utenza"},
                         {"TIPO_CONTRATTO", 231, 1, E::AN, "Tipo contratto"},
                         {"DATA_ATTIVAZIONE", 232, 8, E::DB, "Data attivazione"},
                         {"INDIRIZZO_UBI", 240, 40, E::AN, "Indirizzo ubicazione utenza"},
                         {"CODICE_CAT", 280, 4, E::AN, "Codice del comune di ubicazione"},
                         {"TIPO_UNITA", 284, 1, E::AN, "Tipo unità"},
                         {"COD_ASSENZA_CAT", 285, 1, E::AN, "Codice assenza dati catastali"},
                         {"SEZIONE", 286, 3, E::AN, "Sezione"},
                         {"FOGLIO", 289, 5, E::NB, "Foglio"},
                         {"PARTICELLA", 294, 5, E::NB, "Particella"},
                         {"SUBALTERNO", 299, 4, E::NB, "Subalterno"},
                         {"EST_PART", 303, 4, E::NB, "Estensione particella"},
                         {"TIPO_PART", 307, 1, E::AN, "Tipo particella"},
                         {"MESI_FATT", 308, 2, E::NZ, "Mesi fatturati"},
                         {"KW", 310, 9, E::NZ, "KWh fatturati"},
                         {"CONSUMO_ANNUO", 319, 9, E::NZ, "Importo fatturato"},
                         {"FILLER", 328, 1470, E::F},
                         {"FINE_RECORD", 1798, 1, E::K, "", "A"},
                     };
}  // namespace

const QList<FieldSpec>& recordFields(Layout layout, RecordKind kind, bool electricity) {
  const bool longLayout = layout == Layout::Long;
  // A trailer gets the header table, and `electricity` matters only for details: (Long, Trailer,
  // true) gives kLongHeader.
  if (kind != RecordKind::Detail) return longLayout ? kLongHeader : kShortHeader;
  if (longLayout) return electricity ? kLongDetailEE : kLongDetail;
  return electricity ? kShortDetailEE : kShortDetail;
}

// Tries the exceptions first, then derives the column from the prefix. Examples: COMUNE_SEDE gives
// ID_COMUNE_AZ, the requester's; ENTE_CITTA gives ENTE.CITTA, not the requester's; FOGLIO gives
// FOGLIO, not the requester's; PERS_NOME gives PERS_NOME, the requester's.
ColonnaCampo colonnaDelCampo(const char* name) {
  // Both halves of a municipality (name and province, or name and cadastral code) point at the one
  // reference column they are read from.
  static const struct {
    const char* campo;
    const char* colonna;
    bool richiedente;
  } kDiversi[] = {
      {"COMUNE_NASCITA", "ID_COMUNE", true},
      {"PROV_NASCITA", "ID_COMUNE", true},
      {"COMUNE_SEDE", "ID_COMUNE_AZ", true},
      {"PROV_SEDE", "ID_COMUNE_AZ", true},
      {"COMUNE_FISCALE", "ID_COMUNE_FISCALE", false},
      {"PROV_FISCALE", "ID_COMUNE_FISCALE", false},
      {"COMUNE_AMM", "ID_COMUNE_AMM", false},
      {"PROV_AMM", "ID_COMUNE_AMM", false},
      {"COMUNE_CAT", "ID_COMUNE_CAT", false},
      {"CODICE_CAT", "ID_COMUNE_CAT", false},
      {"SEGNO", "CONSUMO_ANNUO", false},
  };
  for (const auto& d : kDiversi)
    if (std::strcmp(d.campo, name) == 0) return {QLatin1String(d.colonna), d.richiedente};
  const QLatin1String n(name);
  // sliced(5) drops the five characters of ENTE_, so ENTE_PROVINCIA becomes ENTE.PROVINCIA.
  if (n.startsWith(QLatin1String("ENTE_"))) return {QStringLiteral("ENTE.") + n.sliced(5), false};
  // Only the PERS_ and AZ_ prefixes set the flag, so QUALIFICA_RICHIEDENTE and the service fields
  // come out as not the requester's.
  return {n, n.startsWith(QLatin1String("PERS_")) || n.startsWith(QLatin1String("AZ_"))};
}

// Keeps the narrowest NZ or NB width under the name across the four detail tables; header tables
// are not looked at. Examples: KW is 10 wide in the short electricity table and 9 in both long
// ones, so it gives 9. COD_MERCEOLOGICO exists only in the short electricity table and gives 3.
// SEZIONE is AN and gives 9.
int cifreAmmesse(const char* name) {
  // 999,999,999 stays below 2,147,483,647, the largest 32-bit int.
  int cifre = 9;  // the widest number every int holds
  for (Layout layout : {Layout::Short, Layout::Long})
    for (bool ee : {false, true})
      if (const FieldSpec* f = findField(recordFields(layout, RecordKind::Detail, ee), name);
          f && (f->encoding == Encoding::NZ || f->encoding == Encoding::NB))
        cifre = qMin(cifre, f->width);
  return cifre;
}

// Returns the first entry with that name, as a pointer into `fields` itself; for this file's
// tables it stays valid for the whole run.
const FieldSpec* findField(const QList<FieldSpec>& fields, const char* name) {
  for (const FieldSpec& f : fields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace transmission
