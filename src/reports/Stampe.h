#pragma once
// The printed lists of the archive: which template, which data set, which variables.
// Templates and their data contract: docs/REPORTS.md.

#include <QString>

class Tdm;

namespace reports {

// Each command fills the archive's report engine (Tdm::fr1) and shows the preview through
// the archive's Operator, returning when it is closed. A missing or broken template is told
// to the operator instead.
class Stampe {
 public:
  explicit Stampe(Tdm& dm) : dm_(dm) {}

  void PrintDenuncia();           // the requests of the current declaration of ttDENUNCE
  void PrintDenunciaDettaglio();  // the same with cadastral and billing data
  void PrintRichiedenti();        // the requester registry
  void PrintProblemi();           // mtProblemi, the codici fiscali that differ

  // The report function GETCOMUNE: the NOME of the municipality whose ID the argument holds,
  // "**********" when there is none.
  QString GetComune(const QString& argument) const;

 private:
  Tdm& dm_;
};

}  // namespace reports
