#pragma once
// The registry's operations on the archive, as the windows and velaro-cli call them. The
// dialogs they show are the registry windows', plugged into Tdm::registryDialogs by the
// program (none in velaro-cli).

#include <QString>

class Tdm;

namespace registry {

class Anagrafe {
 public:
  explicit Anagrafe(Tdm& dm) : dm_(dm) {}

  // ttRICHIEDENTI stands on the record to show, in insert or edit state: shows its dialog,
  // then posts (true) or cancels (false).
  bool EditRichiedente();
  // Appends a requester with this code, its kind from the code's length, and edits it; true
  // when saved, ttRICHIEDENTI then standing on it.
  bool NewRichiedente(const QString& code);
  // Whether some request refers to the requester.
  bool IsRichiedenteInUse(int idRichiedente);
  // Sets Tdm::SelTipo, Tdm::SelId to 0, and shows the pick list, which leaves its choice in
  // Tdm::SelId.
  void ShowSeleziona(const QString& tipo);
  // Checks the stored codice fiscale of every person against the one computed from the
  // person's data. The differences go to Tdm::mtProblemi; when there are some, the operator is
  // told and shown their list, and the result is true.
  bool CheckCodiciFiscali();

 private:
  Tdm& dm_;
};

}  // namespace registry
