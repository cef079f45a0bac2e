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

// Before the file of declaration `idDenuncia` is written: runs the check and, when it finds
// errors, lists the first `elencate` of them and asks the operator whether to write the
// file anyway (default: no). True: go on with the writing.
bool confermaScrittura(Tdm& dm, int idDenuncia, int elencate);

}  // namespace verifica
