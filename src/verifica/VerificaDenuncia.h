#pragma once
// The check before sending over a declaration of the archive: gathers each request with its
// holder and municipalities and the Ente's data, and hands them to the pure check.

#include <functional>
#include <optional>

#include "verifica/VerificaInvio.h"

class Tdm;

namespace verifica {

// Each finding as it is found, in the order of the result.
using Consegna = std::function<void(const Constatazione&)>;

// Nothing when the archive has no declaration `idDenuncia`. Reads the archive only: the
// current rows of the data module's handles do not move. With `consegna` every finding is
// handed to it as it is found and the result only counts them; memory does not grow with
// the declaration.
std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia, const Consegna& consegna);
// The same, every finding kept in the result.
std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia);

// Before the file of declaration `idDenuncia` is written: runs the check and, when it finds
// errors, lists the first `elencate` of them and asks the operator whether to write the
// file anyway (default: no). True: go on with the writing.
bool confermaScrittura(Tdm& dm, int idDenuncia, int elencate);

}  // namespace verifica
