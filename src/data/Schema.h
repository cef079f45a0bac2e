#pragma once
// The four tables of the archive, every structure version of them, and the coded values
// their fields take.

#include "platform/TableDef.h"

namespace data {

// Current structures (RICHIESTE and RICHIEDENTI at version 3.0).
platform::TableDef richiesteDef();
platform::TableDef richiedentiDef();
platform::TableDef denunceDef();
platform::TableDef comuniDef();
// The program's own settings kept in the archive (a key and its value as text), so that they
// travel with the archive in a backup. Archives of earlier releases get the file at start.
platform::TableDef impostazioniDef();
QList<platform::TableDef> currentSchema();

// Older structures, as tables written by earlier releases still have them.
// Version 1: no primary key (RICHIESTE also without TIPO_CONTRATTO); version 2: primary key.
platform::TableDef richiesteDef(int major);
platform::TableDef richiedentiDef(int major);
// Every older structure the upgrade still reads, for the tables that have them.
QList<platform::TableDef> olderSchema();

constexpr int kCurrentMajor = 3;

// A requester's name as the registry search and the pick list show and order it: surname,
// one blank and name for a person, the body's name otherwise. RICHIEDENTI has indexes on
// this expression (IDX_NOMINATIVO, and IDX_NOMINATIVO_ELENCO with the columns the search
// and the pick list show), which a query ordered by the same text reads in order.
inline constexpr char kNominativo[] =
    "CASE WHEN TIPO_RICHIEDENTE='P' THEN PERS_COGNOME || ' ' || PERS_NOME ELSE AZ_DENOMINAZIONE END";
// The requesters that also carry the other kind's name (a person with a body name, a body
// with a surname): the registry search matches either name, and for these the name
// matched is not the one shown. IDX_ALTRO_NOME holds them alone, by the name shown.
inline constexpr char kAltroNome[] =
    "(TIPO_RICHIEDENTE='P' AND trim(AZ_DENOMINAZIONE)<>'') OR (TIPO_RICHIEDENTE<>'P' AND "
    "trim(PERS_COGNOME)<>'')";

// Service codes (DENUNCE.TIPO).
inline const QString kEE = QStringLiteral("EE");
inline const QString kIDR = QStringLiteral("IDR");
inline const QString kGAS = QStringLiteral("GAS");
// Every service, in the order the program lists them.
inline const QStringList kServiceCodes = {kEE, kIDR, kGAS};

// Declaration states (DENUNCE.STATO).
inline const QString kAperta = QStringLiteral("A");
inline const QString kCreata = QStringLiteral("C");
inline const QString kTrasmessa = QStringLiteral("T");

// Requester kinds (RICHIEDENTI.TIPO_RICHIEDENTE).
inline const QString kPersona = QStringLiteral("P");
inline const QString kAzienda = QStringLiteral("A");

struct Code {
  QString value;
  QString text;
};
// QUALIFICA_RICHIEDENTE
QList<Code> qualificaCodes();
// TIPOLOGIA_UTENZA for declarations up to 2010 and from 2011 (the meaning is the same,
// the codes differ; the later coding offers an empty "<scegliere>").
QList<Code> tipologiaCodes(int anno);
// TIPO_CONTRATTO (declarations from 2011)
QList<Code> tipoContrattoCodes();
// COD_ASSENZA_CAT
QList<Code> assenzaCatCodes();
// TIPO_UNITA and TIPO_PART
QList<Code> tipoUnitaCodes();
QList<Code> tipoPartCodes();

// "Energia Elettrica", "Servizi Idrici", "GAS" (empty for another code).
QString serviceName(const QString& tipo);
// The state as the main list shows it: "Aperta", "Creata", "Trasmessa".
QString stateName(const QString& stato);

}  // namespace data
