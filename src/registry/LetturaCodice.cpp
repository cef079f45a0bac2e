/*
 * Checks Italian tax codes by their shape alone. leggiCodice trims and upper-cases a code, then
 * reads eleven digits as a partita IVA tested by cifraControllo, or sixteen characters as a codice
 * fiscale. The codice fiscale is checked position by position, with its omocodic letters mapped
 * back to digits, and its last letter is tested with carattereControllo.
 * problemaCarattereControllo reuses both check routines to word only a wrong last character. Every
 * refusal goes through nonBenFormato, so a reading that is not well formed carries just its kind
 * and its reason.
 */
#include "registry/LetturaCodice.h"

#include <QFile>
#include <QHash>
#include <array>

#include "data/Comuni.h"

namespace registry {
namespace {

// Indexed by a character's value (0-9 for a digit, 0-25 for a letter A-Z); carattereControllo adds
// the entry for each character at an odd position counted from 1.
constexpr std::array<int, 26> kOddValues = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                            20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
const QString kMonthLetters = QStringLiteral("ABCDEHLMPRST");
// The index of an omocodic letter is the digit it stands for: 'L' gives 0, 'V' gives 9.
const QString kOmocodic = QStringLiteral("LMNPQRSTUV");
// The positions (from 0) that hold digits in a code without substitutions.
constexpr std::array<int, 7> kDigitPositions = {6, 7, 9, 10, 12, 13, 14};

bool isLetter(QChar c) {
  return c >= u'A' && c <= u'Z';
}
bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

const QHash<QString, QString>& statiEsteri() {
  // Built once, on the first call. A resource that fails to open leaves the list empty for the
  // rest of the run, and a row with fewer than two ';'-separated cells is skipped.
  static const QHash<QString, QString> stati = [] {
    QHash<QString, QString> out;
    data::initResources();
    QFile f(QStringLiteral(":/velaro/stati_esteri.csv"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    f.readLine();  // the header
    while (!f.atEnd()) {
      const QList<QByteArray> cells = f.readLine().trimmed().split(';');
      if (cells.size() >= 2) out.insert(QString::fromLatin1(cells[0]), QString::fromLatin1(cells[1]));
    }
    return out;
  }();
  return stati;
}

LetturaCodice nonBenFormato(LetturaCodice::Tipo tipo, const QString& problema) {
  LetturaCodice l;
  l.tipo = tipo;
  l.problema = problema;
  return l;
}

}  // namespace

QChar carattereControllo(QStringView code) {
  int sum = 0;
  // Reads at most fifteen characters, so a whole sixteen-character code can be passed with its
  // check letter ignored; a shorter view is summed as far as it goes.
  for (int i = 0; i < 15 && i < code.size(); ++i) {
    const QChar c = code[i];
    int index = 0;
    if (isDigit(c))
      index = c.unicode() - u'0';
    else if (isLetter(c))
      index = c.unicode() - u'A';
    else
      return QChar();
    // Positions 1, 3, ... 15 counted from 1 are the odd ones.
    sum += (i % 2 == 0) ? kOddValues[index] : index;
  }
  // Example: a sum of 27 gives 27 % 26 = 1, so 'B'.
  return QChar(u'A' + sum % 26);
}

bool undiciCifre(const QString& codice) {
  const QString c = codice.trimmed();
  if (c.size() != 11) return false;
  for (QChar ch : c)
    if (!isDigit(ch)) return false;
  return true;
}

namespace {
// The check digit of eleven digits, from the first ten.
int cifraControllo(QStringView c) {
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    int d = c[i].unicode() - u'0';
    // Digits at odd indexes (2nd, 4th, ... counted from 1) are doubled and lose 9 when above 9. A
    // 7 there counts 14 - 9 = 5; with the rest of the first ten digits 0, the sum is 5 and the
    // check digit is (10 - 5) % 10 = 5.
    if (i % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return (10 - sum % 10) % 10;
}
}  // namespace

bool partitaIvaValida(const QString& piva) {
  if (!undiciCifre(piva)) return false;
  // undiciCifre trimmed only its own copy, so the digits are trimmed again here before indexing.
  const QString c = piva.trimmed();
  return cifraControllo(c) == c[10].unicode() - u'0';
}

QString problemaCarattereControllo(const QString& codice) {
  const QString c = codice.trimmed().toUpper();
  if (undiciCifre(c)) {
    const int attesa = cifraControllo(c);
    if (attesa == c[10].unicode() - u'0') return {};
    return QStringLiteral("la cifra di controllo del codice %1 è %2, ma dalle prime dieci cifre risulta %3")
        .arg(c, c.right(1))
        .arg(attesa);
  }
  if (c.size() != 16) return {};
  const QChar atteso = carattereControllo(QStringView(c).left(15));
  // A null expected letter means one of the first fifteen characters is neither a digit nor A-Z;
  // no message is given then.
  if (atteso.isNull() || atteso == c[15]) return {};
  // Only a code that is a codice fiscale but for its last letter: one of another shape is
  // no codice fiscale at all, and the check before sending says so.
  if (!leggiCodice(c.left(15) + atteso).benFormato) return {};
  return QStringLiteral(
             "il carattere di controllo del codice fiscale %1 è %2, ma dai primi quindici caratteri "
             "risulta %3")
      .arg(c, c.right(1), QString(atteso));
}

QString nomeStatoEstero(const QString& codiceZ) {
  return statiEsteri().value(codiceZ.trimmed().toUpper());
}

LetturaCodice leggiCodice(const QString& codice, const NomeComunePerCodice& comune) {
  using Tipo = LetturaCodice::Tipo;
  QString c = codice.trimmed();
  for (QChar& ch : c)
    if (ch >= u'a' && ch <= u'z') ch = QChar(ch.unicode() - u'a' + u'A');

  if (undiciCifre(c)) {
    if (!partitaIvaValida(c))
      return nonBenFormato(Tipo::PartitaIva,
                           QStringLiteral("la cifra di controllo della partita IVA è errata"));
    LetturaCodice l;
    l.tipo = Tipo::PartitaIva;
    l.benFormato = true;
    return l;
  }
  if (c.size() != 16)
    return nonBenFormato(
        Tipo::Nessuno,
        QStringLiteral("non è né un codice fiscale di 16 caratteri né una partita IVA di 11 cifre"));

  const Tipo cf = Tipo::CodiceFiscale;
  for (int i : {0, 1, 2, 3, 4, 5, 8, 11, 15})
    if (!isLetter(c[i]))
      return nonBenFormato(cf, QStringLiteral("il carattere %1 deve essere una lettera").arg(i + 1));
  LetturaCodice l;
  l.tipo = cf;
  l.normalizzato = c;
  // Each digit position holding an omocodic letter gets its digit in normalizzato, while c keeps
  // the letter for the check-letter test below.
  for (int i : kDigitPositions) {
    if (isDigit(c[i])) continue;
    const qsizetype digit = kOmocodic.indexOf(c[i]);
    if (digit < 0)
      return nonBenFormato(
          cf, QStringLiteral("il carattere %1 deve essere una cifra o una lettera di omocodia").arg(i + 1));
    l.normalizzato[i] = QChar(char16_t(u'0' + digit));
    l.omocodico = true;
  }
  const QString& n = l.normalizzato;
  const qsizetype month = kMonthLetters.indexOf(c[8]);
  if (month < 0)
    return nonBenFormato(cf, QStringLiteral("la lettera del mese di nascita (%1) non esiste").arg(c[8]));
  // Day and year come from normalizzato, so an omocodic letter there counts as its digit.
  const int day = n.mid(9, 2).toInt();
  if (!((day >= 1 && day <= 31) || (day >= 41 && day <= 71)))
    return nonBenFormato(
        cf, QStringLiteral("il giorno di nascita (%1) non è tra 1 e 31 né tra 41 e 71").arg(n.mid(9, 2)));
  if (carattereControllo(c) != c[15])
    return nonBenFormato(
        cf, QStringLiteral("il carattere di controllo è errato (atteso %1)").arg(carattereControllo(c)));

  l.benFormato = true;
  // Women's days carry 40: a day of 45 gives 'F' and giorno 5, while 12 gives 'M' and 12.
  l.sesso = day > 40 ? u'F' : u'M';
  l.giorno = day > 40 ? day - 40 : day;
  l.mese = int(month) + 1;
  l.anno = n.mid(6, 2).toInt();
  l.codiceLuogo = n.mid(11, 4);
  l.estero = l.codiceLuogo.startsWith(u'Z');
  // With no municipality lookup given, an Italian place code leaves luogo empty; a Z code always
  // goes to the foreign list.
  l.luogo = l.estero ? nomeStatoEstero(l.codiceLuogo) : (comune ? comune(l.codiceLuogo) : QString());
  return l;
}

}  // namespace registry
