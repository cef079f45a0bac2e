#pragma once
// The commands of the main window, wired to the windows and operations that carry them
// out. Commands whose work is not part of the program yet stay disabled.

class TfrmMain;
class Tdm;
namespace platform {
class Operator;
}

namespace app {

void wireMainCommands(TfrmMain& w, Tdm& dm, platform::Operator& op);
// Shows the declaration window on the current declaration (the list's double click).
void openDeclaration(TfrmMain& w, Tdm& dm, platform::Operator& op);
// The year links: a new open declaration of the chosen service, or the notice.
void newDeclarationForYear(TfrmMain& w, Tdm& dm, platform::Operator& op, int year);

}  // namespace app
