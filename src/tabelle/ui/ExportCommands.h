#pragma once
// "Esporta in un foglio di calcolo..." of the declaration window, the registry, the
// check before sending and the comparison with last year: the file asked of the operator
// (.xlsx or .csv), the list written, the outcome told.

#include <QList>
#include <functional>

#include "tabelle/Export.h"

namespace platform {
class Operator;
}
namespace verifica {
struct EsitoVerifica;
}
class Tdm;

namespace tabelle::ui {

void esportaDenuncia(Tdm& dm, platform::Operator& op, int idDenuncia);
void esportaRichiedenti(Tdm& dm, platform::Operator& op);
void esportaVerifica(platform::Operator& op, const verifica::EsitoVerifica& esito);
// Any list a window shows: `name` proposes the file's name, `rows` adds the rows.
void esportaElenco(platform::Operator& op, const QString& name, const QList<Column>& columns,
                   const std::function<void(SheetWriter&)>& rows);

}  // namespace tabelle::ui
