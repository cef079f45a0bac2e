#pragma once
// The checks of the Ente's data when the settings dialog saves them.

#include <QStringList>

#include "data/Config.h"

namespace data {

// One "<LI>" item per failed check, in the fixed order; empty when the data may be saved.
QStringList enteProblems(const EnteConfig& ente);

// The notice for a list of problems (heading and items), empty when there are none.
QString enteProblemsMessage(const QStringList& problems);

}  // namespace data
