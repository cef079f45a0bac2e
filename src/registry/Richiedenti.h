#pragma once
// The rules of the requester registry that do not depend on a window: what a person and a
// body must have before they are saved, and the queries of the registry search and of the
// pick list (one text for the window and for velaro-cli).

#include <QDate>
#include <QString>
#include <QStringList>

#include "data/Schema.h"

namespace platform {
class Query;
class TableHandle;
}  // namespace platform

namespace registry {

// The heading of the list of problems shown when a requester cannot be saved.
inline const QString kProblemiHeading = QStringLiteral("Sono stati rilevati i seguenti problemi:<BR>");

// The missing items of the requester being edited in `table` (ttRICHIEDENTI), in their
// fixed order, each "<LI>..."; empty when it can be saved.
QStringList problemiPersona(const platform::TableHandle& table);
QStringList problemiAzienda(const platform::TableHandle& table);

// The displayed name of a requester: surname, one blank and name for a person, the body's
// name otherwise.
inline const QString kNomeExpr = QString::fromLatin1(data::kNominativo);

// The registry search: requesters whose surname or body name starts with `cognome` and
// whose code starts with `codice` (a criterion blank after trimming is left out), as
// typed, ordered by the displayed name. Columns ID, TIPO ('R'), CODFISC, NOME.
// Returns false, running nothing, when both criteria are blank.
bool cercaAnagrafica(platform::Query& query, const QString& cognome, const QString& codice);
QStringList cercaAnagraficaSql(bool cognome, bool codice);
// The same search as cercaAnagraficaSql, in the shape that reads it from the indexes: the
// requesters whose shown name starts with the surname's text up to its first wildcard, a
// range of IDX_NOMINATIVO_ELENCO already in the list's order and holding every column the
// search needs, merged with those matched under the other kind's name (IDX_ALTRO_NOME).
// A search by code alone reads a range of IDX_CF_ELENCO, also without the table's rows. Binds :da and :a,
// :cogn only when the surname has a wildcard, and :codfis. Empty when the text has no such start
// (blank, or a wildcard first): cercaAnagraficaSql serves.
struct RicercaPerNome {
  QStringList sql;
  QString da, a;
};
RicercaPerNome ricercaPerNomeSql(const QString& cognome, bool codice);
// The search by code alone in the same way: a range of IDX_CF_ELENCO (:da, :a), and :codfis
// bound only when the code has a wildcard. Empty when the code has no start before one.
RicercaPerNome ricercaPerCodiceSql(const QString& codice);
inline const QString kCriteriMancanti = QStringLiteral("Compilare almeno un campo (anche parzialmente).");
inline const QString kTrovati = QStringLiteral("Nominativi trovati: ");

// The pick list of the requesters: ID, CF, NOME, ordered by NOME (requesters of the same
// name by ID); descending: the same list from its end.
QStringList selezionaSql(bool descending = false);

}  // namespace registry
