#pragma once
// Supply codes ("codice fornitura") written at positions 2-8 of header and trailer.

#include <QString>

#include "transmission/Layout.h"

namespace transmission {

// The supply code of a service in a layout: "EE" and "IDR" have their own, every other
// service code gets the gas one.
QString supplyCode(const QString& serviceCode, Layout layout);

// The service code ("EE", "IDR", "GAS") of a supply code of either layout; empty when the
// code is none of the six.
QString serviceForSupplyCode(const QString& code);

}  // namespace transmission
