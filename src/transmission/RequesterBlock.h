#pragma once
// The requester part of a detail record (codice fiscale and requester block), the same in
// both layouts apart from the widths, which the field tables hold.

#include "transmission/BuildInput.h"
#include "transmission/RecordComposer.h"

namespace transmission {

// Puts PERS_CF through PROV_SEDE into `composer`; a requester that is missing, of no known
// kind, or whose block names a municipality that is missing, is a refusal of the record,
// and the fields it would fill stay blank.
void fillRichiedente(RecordComposer& composer, const DettaglioInput& input);

}  // namespace transmission
