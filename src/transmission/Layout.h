#pragma once
// The two record layouts of the transmission file; the reference year chooses one.

#include <QString>

namespace transmission {

enum class Layout {
  Short,  // 368 characters a record, reference years up to 2010
  Long,   // 1798 characters a record, reference years from 2011
};

// The layout of a declaration of reference year `anno`.
Layout layoutForYear(int anno);

// Characters in every record of the layout, line end excluded.
int recordLength(Layout layout);

// True for the electricity service "EE", whose detail records place their fields apart.
bool isElectricity(const QString& serviceCode);

}  // namespace transmission
