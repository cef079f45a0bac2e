#pragma once
// Rows of the archive as plain records, read field by field from a table handle or a
// query: `field(name)` gives the stored value (dates as QDate or ISO text).

#include "data/Records.h"

#include <QVariant>
#include <functional>

namespace data {

using FieldReader = std::function<QVariant(const QString& field)>;

Richiesta readRichiesta(const FieldReader& field);
Richiedente readRichiedente(const FieldReader& field);
Denuncia readDenuncia(const FieldReader& field);
Comune readComune(const FieldReader& field);

// A stored date, whether it comes as QDate or as ISO text.
QDate toDate(const QVariant& value);

}  // namespace data
