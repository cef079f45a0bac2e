#pragma once
// Record builders of the long layout (1798 characters, reference years from 2011).

#include "transmission/BuildInput.h"

namespace transmission {

// Header or trailer: supply code, type of communication and protocol, the Ente
// (upper-cased), the year and the intermediary of the sender data. Fails only on a value
// the record cannot hold.
BuildResult BuildTesta2011(RecordType type, const Fornitura& fornitura);

// Positions 2-214 of a detail record: the holder's code and the requester block.
BuildResult BuildRichiedente2011(const DettaglioInput& input);

// The detail record of one request, upper-cased (a-z only) and ready for the file.
BuildResult BuildDettaglio2011(const DettaglioInput& input);

}  // namespace transmission
