#include "transmission/SupplyCodes.h"

namespace transmission {

QString supplyCode(const QString& serviceCode, Layout layout) {
  const bool longLayout = layout == Layout::Long;
  if (serviceCode == QLatin1String("EE")) return longLayout ? QStringLiteral("ELE0003") : QStringLiteral("NEWEE03");
  if (serviceCode == QLatin1String("IDR")) return longLayout ? QStringLiteral("IDR0024") : QStringLiteral("NWIDR24");
  return longLayout ? QStringLiteral("GAS0025") : QStringLiteral("NWGAS25");
}

QString serviceForSupplyCode(const QString& code) {
  for (const char* service : {"EE", "IDR", "GAS"}) {
    const QString s = QLatin1String(service);
    if (code == supplyCode(s, Layout::Short) || code == supplyCode(s, Layout::Long)) return s;
  }
  return {};
}

}  // namespace transmission
