#pragma once
// The requester part of a detail record (codice fiscale and requester block), the same in
// both layouts apart from the widths, which the field tables hold.

#include <optional>

#include "transmission/BuildInput.h"
#include "transmission/RecordComposer.h"

namespace transmission {

// Puts PERS_CF through PROV_SEDE into `composer`; gives back the message for the
// operator when the requester or the municipality its block names is missing.
std::optional<QString> fillRichiedente(RecordComposer& composer, const DettaglioInput& input);

}  // namespace transmission
