#pragma once
// Reads a codice fiscale or a partita IVA leniently: whether it is well formed and what it
// says, without judging the person behind it. The batch check and the check before sending
// use it; velaro-cli verifica-codice prints it.
//
// A codice fiscale is well formed when its 16 characters follow the pattern (six letters,
// two digits, a month letter, two digits, a letter, three digits, the check letter), each
// of the seven digit positions holding a digit or its omocodic letter (L M N P Q R S T U V
// for 0-9, in any of the seven positions), the day is 1-31 (men) or 41-71 (women) and the
// check letter is the one computed over the first fifteen characters as written.
// A partita IVA is eleven digits whose last is the check digit of the first ten.
//
// The place code is looked up but never refused: people born in a municipality that was
// merged or renamed keep its old code, which lists of today may not hold.

#include <QString>
#include <functional>

namespace registry {

struct LetturaCodice {
  enum class Tipo { Nessuno, CodiceFiscale, PartitaIva };
  Tipo tipo = Tipo::Nessuno;  // what the code looks like (by its length and characters)
  bool benFormato = false;
  QString problema;  // why it is not well formed, in Italian; empty when it is

  // Codice fiscale only, when well formed.
  QString normalizzato;  // the 16 characters with every omocodic letter turned back into its digit
  QChar sesso;           // 'M' or 'F'
  int giorno = 0;        // 1-31
  int mese = 0;          // 1-12
  int anno = 0;          // two digits, 0-99
  QString codiceLuogo;   // e.g. "H501", "Z110"
  QString luogo;         // the municipality or foreign state, empty when neither list knows the code
  bool estero = false;   // a Z code
  bool omocodico = false;
};

// Finds the name of an Italian municipality by its cadastral code; empty when unknown.
using NomeComunePerCodice = std::function<QString(const QString& codice)>;

// `codice` is read as given, blanks around it ignored and a-z taken as A-Z.
LetturaCodice leggiCodice(const QString& codice, const NomeComunePerCodice& comune = {});

// The name of the foreign state of a Z code from the list the program ships; empty when the
// list has none.
QString nomeStatoEstero(const QString& codiceZ);

// Whether `piva` is 11 digits with the right check digit.
bool partitaIvaValida(const QString& piva);

// What is wrong with the check character of a codice fiscale of 16 characters, or with the
// check digit of a code of 11 digits (partita IVA, or a body's codice fiscale), in Italian;
// empty when it is right or when the code has neither shape (blanks around it ignored, a-z
// taken as A-Z). Some real codes are irregular: callers warn, they do not refuse.
QString problemaCarattereControllo(const QString& codice);

// Whether `codice` is 11 digits (a partita IVA, right or wrong).
bool undiciCifre(const QString& codice);

// The check letter of the first 15 characters of a codice fiscale ('\0' when one of them is
// neither a digit nor a letter A-Z).
QChar carattereControllo(QStringView primiQuindici);

}  // namespace registry
