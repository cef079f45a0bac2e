#pragma once
// The data of the golden files under fixtures/transmission (compose.py writes the same
// values by hand), and the starting point of the edge cases.

#include <QMetaType>
#include <QStringList>

#include "transmission/BuildInput.h"
#include "transmission/Layout.h"

namespace samples {

data::EnteConfig ente();
std::optional<data::Comune> comune(int id);  // 1 ROMA, 2 TORINO, 3 VELLETRI, 4 FRASCATI
data::Richiedente persona();
data::Richiedente azienda();

// The first (a person's) and second (a body's) request of the golden files.
data::Richiesta richiestaPersona(transmission::Layout layout);
data::Richiesta richiestaAzienda(transmission::Layout layout);

transmission::Fornitura fornitura(transmission::Layout layout, const QString& service);
transmission::DettaglioInput dettaglio(const QString& service, const data::Richiesta& richiesta,
                                       const data::Richiedente& richiedente);

// Every record of a golden file as the builders give it, in order.
QList<transmission::BuildResult> goldenRecords(transmission::Layout layout, const QString& service);

}  // namespace samples

Q_DECLARE_METATYPE(transmission::Layout)
