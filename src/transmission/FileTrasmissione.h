#pragma once
// Naming and checks of the transmission file.

#include <QStringList>

#include "data/Config.h"

namespace transmission {

// "VLR_IDR_2012_3.txt"
QString fileName(const QString& tipo, int anno, int progressivo);

// The problems that keep the Ente's data out of a header, in order ("<LI>..." items).
QStringList checkDatiEnte(const data::EnteConfig& ente);
// The same as the popup that names them; empty when there is none.
QString problemiDatiEnte(const data::EnteConfig& ente);

// Types of communication that carry no detail records: cancellation and negative.
bool withoutDetails(const QString& tipoComunicazione);

}  // namespace transmission
