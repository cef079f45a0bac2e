#pragma once
// The builders of either layout behind one call each, for the file writer: it picks the
// layout once with layoutForYear(DENUNCE.ANNO) and builds every record of the file with it.

#include "transmission/BuildInput.h"
#include "transmission/Layout.h"

namespace transmission {

// Header or trailer of `layout`: BuildTesta or BuildTesta2011.
BuildResult buildTesta(Layout layout, RecordType type, const Fornitura& fornitura);

// Detail record of `layout`, ready for the file: BuildDettaglio or BuildDettaglio2011.
BuildResult buildDettaglio(Layout layout, const DettaglioInput& input);

}  // namespace transmission
