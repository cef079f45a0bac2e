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

  // The next PROGRESSIVO of a declaration of that year (shared by the three services).
  // Called inside a transaction, the year's numbering stays with it until it ends (on an
  // archive on a server, another operator's numbering of that year waits): the row that
  // takes the number must be written in that same transaction.
  int NextProgressivo(int anno);
  // The name of the lock of a year's numbering (Database::lockUntilCommit).
  static const QString kNumbering;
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
