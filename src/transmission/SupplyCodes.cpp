/*
 * Maps each service code to its supply code in the short or long layout, and maps a supply code
 * back to its service.
 */
#include "transmission/SupplyCodes.h"

#include "data/Schema.h"

namespace transmission {

QString supplyCode(const QString& serviceCode, Layout layout) {
  const bool longLayout = layout == Layout::Long;
  if (serviceCode == data::kEE) return longLayout ? QStringLiteral("ELE0003") : QStringLiteral("NEWEE03");
  if (serviceCode == data::kIDR) return longLayout ? QStringLiteral("IDR0024") : QStringLiteral("NWIDR24");
  // Any other code, the empty one included, gets the gas supply code.
  return longLayout ? QStringLiteral("GAS0025") : QStringLiteral("NWGAS25");
}

QString serviceForSupplyCode(const QString& code) {
  for (const QString& s : data::kServiceCodes) {
    if (code == supplyCode(s, Layout::Short) || code == supplyCode(s, Layout::Long)) return s;
  }
  return {};
}

}  // namespace transmission
