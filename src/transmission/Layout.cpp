#include "transmission/Layout.h"

namespace transmission {

Layout layoutForYear(int anno) { return anno >= 2011 ? Layout::Long : Layout::Short; }

int recordLength(Layout layout) { return layout == Layout::Long ? 1798 : 368; }

bool isElectricity(const QString& serviceCode) { return serviceCode == QLatin1String("EE"); }

}  // namespace transmission
