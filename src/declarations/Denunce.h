#pragma once
// The bookkeeping of declarations on the archive: numbering, creation, deletion and the copy
// of one request, as the windows and velaro-cli call them.

#include <QString>

class Tdm;
namespace platform {
class TableHandle;
}

namespace declarations {

class Denunce {
 public:
  explicit Denunce(Tdm& dm) : dm_(dm) {}

  // The next PROGRESSIVO of a declaration of that year.
  int NextProgressivo(int anno);
  // Appends an open declaration of that year and service to ttDENUNCE, unless one is open
  // already (false).
  bool CreateDenuncia(int anno, const QString& tipo);
  // The same on ttIMP_Denunce for the import: idDenuncia receives the new row's key, or
  // that of the open declaration that blocked the creation.
  bool CreateDenunciaImport(int anno, const QString& tipo, int& idDenuncia);
  // Appends to T1 a copy of the current request of ttRICHIESTE (or of `from`), in the given
  // declaration.
  void CopyRichiesta(int idDenunciaDest);
  void CopyRichiesta(int idDenunciaDest, const platform::TableHandle& from);
  // Deletes the current declaration of ttDENUNCE when it is open and has no request (one
  // made by mistake); false, and nothing changed, otherwise.
  bool DeleteDenuncia();
  // Whether the current declaration of ttDENUNCE has requests.
  bool IsDenunciaInUse();

 private:
  Tdm& dm_;
};

}  // namespace declarations
