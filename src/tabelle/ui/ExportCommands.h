#pragma once
// "Esporta in un foglio di calcolo..." of the declaration window, the registry and the
// check before sending: the file asked of the operator (.xlsx or .csv), the list written,
// the outcome told.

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

}  // namespace tabelle::ui
