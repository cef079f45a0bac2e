#pragma once
// The check before sending over a declaration of the archive: gathers each request with its
// holder and municipalities and the Ente's data, and hands them to the pure check.

#include <optional>

#include "verifica/VerificaInvio.h"

class Tdm;

namespace verifica {

// Nothing when the archive has no declaration `idDenuncia`. Reads the archive only: the
// current rows of the data module's handles do not move.
std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia);

}  // namespace verifica
