/*
 * Maps a reference year to its record layout and record length, and recognises the electricity
 * service code.
 */
#include "transmission/Layout.h"

#include "data/Schema.h"

namespace transmission {

Layout layoutForYear(int anno) {
  return anno >= 2011 ? Layout::Long : Layout::Short;
}

int recordLength(Layout layout) {
  return layout == Layout::Long ? 1798 : 368;
}

bool isElectricity(const QString& serviceCode) {
  return serviceCode == data::kEE;
}

}  // namespace transmission
