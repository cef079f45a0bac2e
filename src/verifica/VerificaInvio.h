#pragma once
// The check before sending: every rule the tax registry's control will judge the file by,
// run over a declaration inside the program. Unlike the writer, which stops at the first
// record it cannot build, the check goes through every request and every rule and
// collects every finding, so that the operator can mend them all in one pass.
//
// A pure computation: the requests are handed over one at a time (a declaration may hold
// a hundred thousand), each with its holder and municipalities.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
  QList<Constatazione> constatazioni;  // ordered by request number and field, the Ente's first
  int richieste = 0;
  int richiesteConErrori = 0;
  int anno = 0;  // of the declaration
  QString tipo;  // its service

  int errori() const;
  int avvisi() const;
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

  // One request of the declaration, in the order of their numbers.
  void aggiungi(const transmission::DettaglioInput& richiesta);

  EsitoVerifica esito() const;

 private:
  // aggiungi() in two halves: the request dialog's checks and the holder's rules, then the
  // others (the record's among them) and the request's place in the result.
  void primaMetaRegole(const transmission::DettaglioInput& richiesta, QList<Constatazione>& trovate);
  void aggiungi(const transmission::DettaglioInput& richiesta, QList<Constatazione>&& trovate);

  transmission::Fornitura fornitura_;
  EsitoVerifica esito_;
  // The findings of the holder's rules, by ID_RICHIEDENTE: a holder has many requests.
  QHash<int, QList<Constatazione>> titolari_;
};

// The holder as the findings name it.
QString nomeTitolare(const std::optional<data::Richiedente>& titolare);

}  // namespace verifica
