#pragma once
// The check before sending: every rule the tax registry's control will judge the file by,
// run over a declaration inside the program. The check goes through every request and every
// rule and gives every finding, so that the operator can mend them all in one pass.
//
// A pure computation: the requests are handed over one at a time (a declaration may hold
// a million), each with its holder and municipalities, and the findings of each are given
// back as they are found: nothing grows with the declaration but what the caller keeps.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "transmission/BuildInput.h"

namespace verifica {

enum class Gravita {
  Errore,  // the file would be refused, or would say something wrong
  Avviso,  // worth a look
};

// "ERRORE" or "AVVISO".
QString testoGravita(Gravita gravita);

struct Constatazione {
  Gravita gravita = Gravita::Errore;
  int ID_RICHIESTA = 0;           // 0: the Ente or the declaration
  QString campo;                  // the column, or ENTE.<key> for the Ente's values
  QString messaggio;              // what is wrong and what to do
  QString regola;                 // "R1" ... "R13"
  QString titolare;               // surname and name, or the body's name; empty for the Ente
  bool campoRichiedente = false;  // `campo` is a column of the holder's (RICHIEDENTI)
  QString valore;                 // the value refused, where the finding names one
};

// The order of the fields in the findings of one request: the holder first, then the
// request's fields in the order of its dialog; anything unknown last.
int ordineCampo(const QString& campo);

// How the dialogs call a field of a finding ("Foglio", "Codice fiscale del titolare") in a
// declaration of year `anno` and service `tipo`, for the windows; the column's name when no
// dialog shows it.
QString etichettaCampo(const QString& campo, int anno, const QString& tipo);

// A rule of the check: its code, what it looks at, and how it is applied to one request
// (the Ente's rule is applied once per declaration).
struct Contesto;
struct Regola {
  const char* codice;
  const char* descrizione;
  void (*applica)(const Contesto& contesto, QList<Constatazione>& out);
  bool delTitolare = false;  // judges the holder alone: the same for every request of the holder
};
const QList<Regola>& regoleVerifica();

struct EsitoVerifica {
  // Ordered by request number and field, the Ente's first; empty when they were handed on
  // as they were found.
  QList<Constatazione> constatazioni;
  int richieste = 0;
  int richiesteConErrori = 0;
  int anno = 0;  // of the declaration
  QString tipo;  // its service
  int contaErrori = 0;
  int contaAvvisi = 0;

  int errori() const { return contaErrori; }
  int avvisi() const { return contaAvvisi; }
  // More than a third of the requests carry an ERRORE: the registry may refuse the file whole.
  bool rischioScarto() const { return richiesteConErrori * 3 > richieste; }
  // "Richieste con errori: N su M", then the warning of a whole-file refusal when due.
  QStringList riepilogo() const;
};

inline const QString kAvvisoScarto = QStringLiteral(
    "Attenzione: più di un terzo delle richieste contiene errori: il file rischia di essere scartato per "
    "intero.");

class VerificaInvio {
 public:
  // `fornitura`: the declaration and the Ente's data (the sender data are not needed).
  explicit VerificaInvio(const transmission::Fornitura& fornitura);

  // One request of the declaration, in the order of their numbers: its findings are kept
  // in the result.
  void aggiungi(const transmission::DettaglioInput& richiesta);
  // The same, its findings appended to `out` in their order instead; the result counts them.
  // `recordComposto`: the request's record was composed already (DetailSource::compose), so
  // that its layout has nothing to refuse.
  void giudica(const transmission::DettaglioInput& richiesta, QList<Constatazione>& out,
               bool recordComposto = false);
  // The same for a request whose record was composed, from its values taken straight from
  // the row (DetailSource::facts) and its holder in `titolare`: the same findings in the
  // same order, without the request read.
  void giudica(const transmission::RequestFacts& fatti, const transmission::DettaglioInput& titolare,
               QList<Constatazione>& out);
  // The findings kept so far (the Ente's, at first), taken out of the result.
  QList<Constatazione> prendiConstatazioni() { return std::exchange(esito_.constatazioni, {}); }

  EsitoVerifica esito() const;

 private:
  // The findings of the holder's rules for a request, found once for each holder.
  void regoleTitolare(const Contesto& c, QList<Constatazione>& out);
  // The request's findings, in trovate_, put in order into `out`, named and counted.
  void concludi(const transmission::DettaglioInput& richiesta, QList<Constatazione>& out);

  transmission::Fornitura fornitura_;
  EsitoVerifica esito_;
  // The holders judged, by ID_RICHIEDENTE (a holder has many requests): a bit for each
  // holder with nothing to say, and the findings of the others, the fewer.
  std::vector<bool> titolariSenza_;
  QHash<int, QList<Constatazione>> titolari_;
  // A request's findings while they are judged, and the keys that order them.
  QList<Constatazione> trovate_;
  std::vector<std::pair<std::pair<int, int>, qsizetype>> chiavi_;
};

// The holder as the findings name it.
QString nomeTitolare(const std::optional<data::Richiedente>& titolare);

}  // namespace verifica
