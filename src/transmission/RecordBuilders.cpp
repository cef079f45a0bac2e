/*
 * Chooses a builder by layout alone: Long goes to the 2011 builders, and any other value goes to
 * the short-layout builders, with the same arguments.
 */
#include "transmission/RecordBuilders.h"

#include "transmission/LongLayout.h"
#include "transmission/ShortLayout.h"

namespace transmission {

BuildResult buildTesta(Layout layout, RecordType type, const Fornitura& fornitura) {
  return layout == Layout::Long ? BuildTesta2011(type, fornitura) : BuildTesta(type, fornitura);
}

BuildResult buildDettaglio(Layout layout, const DettaglioInput& input) {
  return layout == Layout::Long ? BuildDettaglio2011(input) : BuildDettaglio(input);
}

}  // namespace transmission
