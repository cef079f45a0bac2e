#pragma once
// The checks a request passes before it is saved: the request dialog runs them on the
// request being typed, velaro-cli on every request of a declaration. A pure function of the
// request, its declaration and its holder.

#include <QStringList>
#include <optional>

#include "data/Records.h"

namespace data {

// The text of the one item given when the request has no holder.
inline const QString kTitolare = QStringLiteral("Titolare");

// The item given when the request names a holder that the registry no longer holds.
QString richiedenteMancante(int idRichiesta);

// What is missing or wrong, in the order the operator is told, without the list markup
// ("Comune del domicilio fiscale", "Codice utenza", ...). A request without holder (an
// ID_RICHIEDENTE not greater than 0) gives only kTitolare: nothing else is checked until a
// holder is set. A holder named but not given (no longer in the registry) is its own item,
// richiedenteMancante, before the others. Empty: the request may be saved.
QStringList problemiRichiesta(const data::Richiesta& richiesta, const data::Denuncia& denuncia,
                              const std::optional<data::Richiedente>& titolare);

// The items as the warning popup lists them, each after "<LI>".
QString elencoProblemi(const QStringList& problemi);

}  // namespace data
