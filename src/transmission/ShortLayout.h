#pragma once
// Record builders of the short layout (368 characters, reference years up to 2010).

#include "transmission/BuildInput.h"

namespace transmission {

// Header or trailer: supply code, the Ente, the year and number of the declaration and
// `today` as the date of writing. Fails only on a value the record cannot hold.
BuildResult BuildTesta(RecordType type, const Fornitura& fornitura);

// Positions 2-171 of a detail record: the holder's code and the requester block.
BuildResult BuildRichiedente(const DettaglioInput& input);

// The detail record of one request, upper-cased (a-z only) and ready for the file.
BuildResult BuildDettaglio(const DettaglioInput& input);

}  // namespace transmission
