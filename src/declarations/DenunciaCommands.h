#pragma once
// The declaration window's commands "Cambia anno" and "Copia in", on the declaration that
// is the current row of ttDENUNCE. They talk to the operator through the Operator only,
// so the window, the tests and velaro-cli share them.

#include <QList>
#include <functional>
#include <optional>

#include "platform/ProgressBar.h"

class Tdm;
namespace platform {
class Operator;
}

namespace declarations {

// "Cambia anno": asks the new year and moves the declaration to it with a new number.
void CambiaAnno(Tdm& dm, platform::Operator& op);

using CopyProgress = platform::ProgressBar;

// "Copia in": copies the requests selected (their bookmarks in ttRICHIESTE, in selection
// order) into the declaration that chooseDestination returns (nothing: cancelled). The
// copy runs in one transaction: a failure undoes every row already copied. True when the
// rows were copied (the caller then clears the selection).
bool CopiaIn(Tdm& dm, platform::Operator& op, const QList<qint64>& selected,
             const std::function<std::optional<int>()>& chooseDestination, const CopyProgress& progress = {});

}  // namespace declarations
