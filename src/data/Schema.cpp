/*
 * Builds the table structures the archive is created and upgraded against, and the coded value
 * lists the request and registry fields offer. Small helpers turn a column literal into a field of
 * one type. richiesteDef and richiedentiDef take a structure major, so one function gives both the
 * current layout and each older one, and olderSchema gathers the older ones for the upgrade. The
 * code lists pair the stored value with the text shown. serviceName and stateName map a stored
 * code to its display name.
 */
#include "data/Schema.h"

namespace data {

using platform::FieldDef;
using platform::FieldType;
using platform::IndexDef;
using platform::TableDef;

namespace {
// The size is the text's length in characters; every other type passes 0, since its width is fixed
// by the type.
FieldDef text(const char* n, int size) {
  return {QString::fromLatin1(n), FieldType::Text, size};
}
FieldDef integer(const char* n) {
  return {QString::fromLatin1(n), FieldType::Integer, 0};
}
FieldDef smallint(const char* n) {
  return {QString::fromLatin1(n), FieldType::SmallInt, 0};
}
FieldDef date(const char* n) {
  return {QString::fromLatin1(n), FieldType::Date, 0};
}
// The key column of each table that has one; the archive gives it its value on insert.
FieldDef autoinc(const char* n) {
  return {QString::fromLatin1(n), FieldType::AutoInc, 0};
}
}  // namespace

TableDef richiesteDef(int major) {
  TableDef t;
  t.name = QStringLiteral("RICHIESTE");
  t.fields = {autoinc("ID_RICHIESTA"),
              integer("ID_RICHIEDENTE"),
              integer("ID_COMUNE_FISCALE"),
              text("QUALIFICA_RICHIEDENTE", 1),
              text("COD_UTENTE", 14),
              smallint("COD_MERCEOLOGICO"),
              date("DATA_ATTIVAZIONE"),
              text("TIPOLOGIA_UTENZA", 1),
              integer("ID_COMUNE_AMM"),
              integer("ID_COMUNE_CAT"),
              text("INDIRIZZO_UBI", 35),
              text("TIPO_UNITA", 1),
              text("SEZIONE", 3),
              integer("FOGLIO"),
              integer("PARTICELLA"),
              integer("SUBALTERNO"),
              integer("EST_PART"),
              text("TIPO_PART", 1),
              text("COD_ASSENZA_CAT", 1),
              smallint("MESI_FATT"),
              integer("KW"),
              text("SEGNO", 1),
              integer("CONSUMO_ANNUO"),
              text("ESTREMI_CONTRATTO", 30),
              integer("ID_DENUNCIA"),
              date("DATA_CREAZIONE"),
              integer("OP")};
  // Appended after OP, so from version 3 TIPO_CONTRATTO is the last column; versions 1 and 2 have
  // the 27 columns above alone.
  if (major >= 3) t.fields.append(text("TIPO_CONTRATTO", 1));
  // Version 1 has no primary key, versions 2 and 3 have one.
  t.primaryKey = major >= 2;
  // IDX_DENUNCIA lists ID_DENUNCIA before ID_RICHIESTA, so the requests of one declaration are
  // read in key order.
  t.indexes = {
      {QStringLiteral("IDX_DENUNCIA"), {QStringLiteral("ID_DENUNCIA"), QStringLiteral("ID_RICHIESTA")}},
      {QStringLiteral("IDX_RICHIEDENTE"), {QStringLiteral("ID_RICHIEDENTE")}}};
  // The table's stored version is the major with minor 0: richiesteDef(2) is tagged makeVersion(2,
  // 0), which is how the upgrade tells which older structure a table has.
  t.userVersion = platform::makeVersion(major, 0);
  return t;
}

TableDef richiedentiDef(int major) {
  TableDef t;
  t.name = QStringLiteral("RICHIEDENTI");
  // AZ_DENOMINAZIONE is the only column whose size changes with the version: 60 characters from
  // version 3, 50 before.
  t.fields = {autoinc("ID_RICHIEDENTE"), text("TIPO_RICHIEDENTE", 1),
              text("PERS_CF", 16),       text("PERS_COGNOME", 26),
              text("PERS_NOME", 25),     text("PERS_SESSO", 1),
              date("PERS_DNASCITA"),     text("PERS_CNASCITA", 40),
              text("PERS_PNASCITA", 2),  text("AZ_DENOMINAZIONE", major >= 3 ? 60 : 50),
              text("AZ_COMUNE", 40),     text("AZ_PROVINCIA", 2),
              integer("ID_COMUNE"),      integer("ID_COMUNE_AZ")};
  // Same rule as RICHIESTE: a primary key from version 2.
  t.primaryKey = major >= 2;
  t.indexes = {
      {QStringLiteral("IDX_CF"), {QStringLiteral("PERS_CF")}},
      {QStringLiteral("IDX_COGNOME"), {QStringLiteral("PERS_COGNOME"), QStringLiteral("PERS_NOME")}},
      {QStringLiteral("IDX_DENOMINAZIONE"), {QStringLiteral("AZ_DENOMINAZIONE")}},
      // The name as the search and the pick list show and order it.
      {QStringLiteral("IDX_NOMINATIVO"), {}, false, QString::fromLatin1(kNominativo)},
      // The few requesters a search by name finds under the other kind's name.
      {QStringLiteral("IDX_ALTRO_NOME"),
       {},
       false,
       QString::fromLatin1(kNominativo),
       QString::fromLatin1(kAltroNome)},
      // The registry search reads these alone, never the table's rows: a range of
      // the shown name (then the key, the list's order for the same name) or of the
      // code, each followed by every column the search shows or tests.
      {QStringLiteral("IDX_NOMINATIVO_ELENCO"),
       {},
       false,
       QString::fromLatin1(kNominativo) +
           QStringLiteral(", \"ID_RICHIEDENTE\", \"TIPO_RICHIEDENTE\", \"PERS_COGNOME\", "
                          "\"PERS_NOME\", \"AZ_DENOMINAZIONE\", \"PERS_CF\"")},
      {QStringLiteral("IDX_CF_ELENCO"),
       {QStringLiteral("PERS_CF"), QStringLiteral("TIPO_RICHIEDENTE"), QStringLiteral("PERS_COGNOME"),
        QStringLiteral("PERS_NOME"), QStringLiteral("AZ_DENOMINAZIONE")}}};
  // Tagged with the major in the same way as RICHIESTE, so both tables of one release carry the
  // same version.
  t.userVersion = platform::makeVersion(major, 0);
  return t;
}

// Without a major, the structures new archives are created with.
TableDef richiesteDef() {
  return richiesteDef(kCurrentMajor);
}
TableDef richiedentiDef() {
  return richiedentiDef(kCurrentMajor);
}

// DENUNCE has one structure only, tagged 1.0, so the upgrade finds nothing older for it.
TableDef denunceDef() {
  TableDef t;
  t.name = QStringLiteral("DENUNCE");
  t.fields = {autoinc("ID_DENUNCIA"),  integer("ANNO"),        text("TIPO", 3),  integer("PROGRESSIVO"),
              text("DESCRIZIONE", 60), date("DATA_CREAZIONE"), text("STATO", 1), text("NOME_FILE", 255)};
  t.indexes = {{QStringLiteral("IDX_ANNO"), {QStringLiteral("ANNO")}}};
  t.userVersion = platform::makeVersion(1, 0);
  return t;
}

// COMUNI keeps its autoincrement ID as the last column, after the code, name, province and postal
// code.
TableDef comuniDef() {
  TableDef t;
  t.name = QStringLiteral("COMUNI");
  t.fields = {text("CODICE", 4), text("NOME", 50), text("PROV", 2), text("CAP", 5), autoinc("ID")};
  t.indexes = {{QStringLiteral("idx_nome"), {QStringLiteral("NOME")}}};
  t.userVersion = platform::makeVersion(1, 0);
  return t;
}

// With kCurrentMajor at 3 this gives RICHIESTE 1, RICHIEDENTI 1, RICHIESTE 2, RICHIEDENTI 2: four
// structures, grouped by version.
QList<TableDef> olderSchema() {
  QList<TableDef> out;
  for (int major = 1; major < kCurrentMajor; ++major) out << richiesteDef(major) << richiedentiDef(major);
  return out;
}

TableDef impostazioniDef() {
  TableDef t;
  t.name = QStringLiteral("IMPOSTAZIONI");
  t.fields = {autoinc("ID"), text("CHIAVE", 40), text("VALORE", 255)};
  t.indexes = {{QStringLiteral("IDX_CHIAVE"), {QStringLiteral("CHIAVE")}, true}};
  t.userVersion = platform::makeVersion(1, 0);
  return t;
}

// The current structure of every table the program creates, in this order.
QList<TableDef> currentSchema() {
  return {richiesteDef(), richiedentiDef(), denunceDef(), comuniDef(), impostazioniDef()};
}

// The first entry, empty value and empty text, lets the field be left unset.
QList<Code> qualificaCodes() {
  return {{"", ""},
          {"1", "1- Proprietario"},
          {"2", "2- Usufruttuario"},
          {"3", "3- Titolare di altro diritto sull'immobile"},
          {"4", "4- Rappresentante legale o volontario di uno degli aventi titolo"}};
}

// For anno 2011 the codes are "", "1", "2", "3"; for anno 2010 they are "0", "1", "2", with no
// empty choice, so the same meaning is stored as a different digit.
QList<Code> tipologiaCodes(int anno) {
  const QStringList meanings = {"Utenza domestica con residenza anagrafica presso il luogo di fornitura",
                                "Utenza domestica con residenza anagrafica diversa dal luogo di fornitura",
                                "Utenza non domestica"};
  QList<Code> out;
  if (anno >= 2011) out.append(Code{"", "<scegliere>"});
  for (int i = 0; i < meanings.size(); ++i)
    out.append(Code{QString::number(anno >= 2011 ? i + 1 : i), meanings[i]});
  return out;
}

QList<Code> tipoContrattoCodes() {
  return {{"", "<scegliere>"},
          {"1", "Contratto già esistente"},
          {"2", "Contratto nuovo stipulato nell'anno di rif."},
          {"3", "Contratto modificato nell'anno di rif."}};
}

// An empty code means no reason for missing cadastral data, shown as "Nessuno".
QList<Code> assenzaCatCodes() {
  return {{"", "Nessuno"},
          {"1", "Immobile non accatastato"},
          {"2", "Immobile non accatastabile"},
          {"3",
           "Contratto di utenza preesistente all'entrata in vigore dell'obbligo di comunicazione per cui non "
           "si è ancora verificato il presupposto per l'acquisizione dei dati catastali"},
          {"4", "Dati mancanti per omessa dichiarazione dell'utente"},
          {"5", "Forniture temporanee"},
          {"6", "Contratti stipulati con condominii"}};
}

QList<Code> tipoUnitaCodes() {
  return {{"", ""}, {"T", "Terreni"}, {"F", "Fabbricati"}};
}
QList<Code> tipoPartCodes() {
  return {{"", ""}, {"F", "Fondiario"}, {"E", "Edificiale"}};
}

// Exact comparison with the service codes: any other text, empty included, gives a null string.
QString serviceName(const QString& tipo) {
  if (tipo == kEE) return QStringLiteral("Energia Elettrica");
  if (tipo == kIDR) return QStringLiteral("Servizi Idrici");
  if (tipo == kGAS) return QStringLiteral("GAS");
  return {};
}

// Exact comparison with the three state codes; any other state gives a null string.
QString stateName(const QString& stato) {
  if (stato == kAperta) return QStringLiteral("Aperta");
  if (stato == kCreata) return QStringLiteral("Creata");
  if (stato == kTrasmessa) return QStringLiteral("Trasmessa");
  return {};
}

}  // namespace data
