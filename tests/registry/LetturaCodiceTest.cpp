// Codici fiscali and partite IVA read leniently: what is well formed and what it says.

#include <QTest>

#include "TestMain.h"
#include "registry/CodiceFiscale.h"
#include "registry/LetturaCodice.h"

using registry::leggiCodice;
using registry::LetturaCodice;

namespace {
const QString kBase = QStringLiteral("RSSMRA80A01H501U");  // ROSSI MARIO, M, 01/01/1980, ROMA

// `code` with the digits at `positions` (from 0) replaced by their omocodic letters and the
// check character computed again.
QString omocodico(const QString& code, const QList<int>& positions) {
  // Every position listed must hold a digit in `code`, since the digit itself indexes the ten
  // letters. For kBase, position 14 holds '1', which becomes 'M'.
  QString out = code;
  for (int p : positions) out[p] = QStringLiteral("LMNPQRSTUV")[out[p].unicode() - u'0'];
  // Swapping a digit for its letter changes the check character, so position 15 is computed again.
  // Without it, every case would fail as a wrong check character and never test the decoding.
  out[15] = registry::carattereControllo(out);
  return out;
}

QString comune(const QString& codice) {
  // A place lookup that knows only H501. Every other code gets an empty name, which lets luoghi
  // tell what leggiCodice finds on its own from what comes through this callback.
  return codice == u"H501" ? QStringLiteral("ROMA") : QString();
}
}  // namespace

class LetturaCodiceTest : public QObject {
  Q_OBJECT
 private slots:
  // The digits of a code sit at positions 6–7 (year), 9–10 (day) and 12–14 (place). The first
  // seven rows swap them from the right, one more each time; the last three take sets out of that
  // order.
  void omocodici_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("1, the last digit") << QList<int>{14};
    QTest::newRow("2, from the right") << QList<int>{14, 13};
    QTest::newRow("3, from the right") << QList<int>{14, 13, 12};
    QTest::newRow("4, day digit") << QList<int>{14, 13, 12, 10};
    QTest::newRow("5") << QList<int>{14, 13, 12, 10, 9};
    QTest::newRow("6") << QList<int>{14, 13, 12, 10, 9, 7};
    QTest::newRow("7, every digit") << QList<int>{14, 13, 12, 10, 9, 7, 6};
    QTest::newRow("1, year only") << QList<int>{6};
    QTest::newRow("2, scattered") << QList<int>{7, 12};
    QTest::newRow("3, day and year") << QList<int>{6, 9, 10};
  }
  void omocodici() {
    QFETCH(QList<int>, positions);
    const QString code = omocodico(kBase, positions);
    const LetturaCodice l = leggiCodice(code, comune);
    // On failure the message carries the code that was built and the problem leggiCodice reports.
    QVERIFY2(l.benFormato, qPrintable(code + ": " + l.problema));
    QCOMPARE(l.tipo, LetturaCodice::Tipo::CodiceFiscale);
    QVERIFY(l.omocodico);
    // normalizzato turns the letters back into digits, so the first 15 characters equal the base.
    // Position 15 is left out because its check character was recomputed for the letter form.
    QCOMPARE(l.normalizzato.left(15), kBase.left(15));
    QCOMPARE(l.sesso, QChar(u'M'));
    QCOMPARE(l.giorno, 1);
    QCOMPARE(l.mese, 1);
    QCOMPARE(l.anno, 80);
    QCOMPARE(l.codiceLuogo, QStringLiteral("H501"));
    QCOMPARE(l.luogo, QStringLiteral("ROMA"));
  }

  void nonBenFormati_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("wrong check character") << QStringLiteral("RSSMRA80A01H501X");
    // The empty list only recomputes the check character, so the month letter F is the only fault
    // left for leggiCodice to find.
    QTest::newRow("month letter F") << omocodico(QStringLiteral("RSSMRA80F01H501U"), {});
    // Days 32, 72 and 00 are in neither range, 1–31 for a man or 41–71 for a woman.
    QTest::newRow("day 32") << omocodico(QStringLiteral("RSSMRA80A32H501U"), {});
    QTest::newRow("day 72") << omocodico(QStringLiteral("RSSMRA80A72H501U"), {});
    QTest::newRow("day 00") << omocodico(QStringLiteral("RSSMRA80A00H501U"), {});
    // Position 7 holds A, which is a letter but not one of the ten digit letters.
    QTest::newRow("letter not omocodic") << omocodico(QStringLiteral("RSSMRA8AA01H501U"), {});
    QTest::newRow("digit among the name letters") << omocodico(QStringLiteral("RSSMR180A01H501U"), {});
    QTest::newRow("15 characters") << QStringLiteral("RSSMRA80A01H501");
    QTest::newRow("empty") << QString();
    // Eleven digits are read as a partita IVA; its check digit should be 3, as partiteIva shows.
    QTest::newRow("partita IVA, wrong check digit") << QStringLiteral("12345678901");
  }
  void nonBenFormati() {
    QFETCH(QString, code);
    const LetturaCodice l = leggiCodice(code, comune);
    QVERIFY(!l.benFormato);
    QVERIFY(!l.problema.isEmpty());
  }

  void donna() {
    const QString code = registry::ComputeCodiceFiscale("BIANCHI", "ANNA", "F", QDate(1975, 12, 31), "H501");
    // The QDate form of ComputeCodiceFiscale. The code read back in lower case gives the same
    // values.
    const LetturaCodice l = leggiCodice(code.toLower(), comune);  // lower case read as upper case
    QVERIFY(l.benFormato);
    QCOMPARE(l.sesso, QChar(u'F'));
    // The day stored as 71 is read back as a woman born on the 31st.
    QCOMPARE(l.giorno, 31);
    QCOMPARE(l.mese, 12);
    QCOMPARE(l.anno, 75);
    QVERIFY(!l.omocodico);
  }

  void luoghi_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("foreign");
    // Z codes are foreign places. Their names come from leggiCodice's own list, since comune
    // returns nothing for them; Z999 is in no list and still counts as foreign.
    QTest::newRow("Francia") << "Z110"
                             << "FRANCIA" << true;
    QTest::newRow("Stati Uniti") << "Z404"
                                 << "STATI UNITI D'AMERICA" << true;
    QTest::newRow("Z code in no list") << "Z999"
                                       << "" << true;
    QTest::newRow("municipality") << "H501"
                                  << "ROMA" << false;
    // A place code the callback does not know leaves the name empty, but the code is still well
    // formed.
    QTest::newRow("municipality merged away") << "A121"
                                              << "" << false;
  }
  void luoghi() {
    QFETCH(QString, place);
    QFETCH(QString, name);
    QFETCH(bool, foreign);
    const QString code = registry::ComputeCodiceFiscale("ROSSI", "MARIO", "M", QDate(1980, 1, 1), place);
    const LetturaCodice l = leggiCodice(code, comune);
    QVERIFY2(l.benFormato, qPrintable(l.problema));  // an unknown place is reported, not refused
    QCOMPARE(l.codiceLuogo, place);
    QCOMPARE(l.luogo, name);
    QCOMPARE(l.estero, foreign);
  }

  void partiteIva_data() {
    QTest::addColumn<QString>("piva");
    QTest::addColumn<bool>("valid");
    // Digits in odd places are summed: 1+3+5+7+9 = 25. Those in even places are doubled, with 9
    // taken off above 9: 4+8+3+7+0 = 22. The total 47 needs 3 to reach the next ten, hence the
    // final 3.
    QTest::newRow("right") << "12345678903" << true;
    QTest::newRow("all zeros") << "00000000000" << true;
    // Each doubled 9 gives 18 - 9 = 9, so the total is 45 + 45 = 90, and the check digit is 0.
    QTest::newRow("right, doubled digits above 9") << "99999999990" << true;
    QTest::newRow("wrong check digit") << "12345678901" << false;
    // Swapping the first two digits changes the sums to 26 + 20 = 46, which asks for 4, so the
    // stored 3 is wrong.
    QTest::newRow("one digit swapped") << "21345678903" << false;
    QTest::newRow("ten digits") << "1234567890" << false;
    QTest::newRow("letter") << "1234567890A" << false;
  }
  void partiteIva() {
    QFETCH(QString, piva);
    QFETCH(bool, valid);
    QCOMPARE(registry::partitaIvaValida(piva), valid);
    // leggiCodice is called without a place lookup here, since a partita IVA has no place in it;
    // its verdict must agree with partitaIvaValida.
    const LetturaCodice l = leggiCodice(piva);
    QCOMPARE(l.benFormato, valid);
  }

  // What the dialogs warn about on saving: the check character alone.
  void carattereControllo_data() {
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QString>("problema");
    QTest::newRow("codice fiscale right") << "RSSMRA80A01H501U"
                                          << "";
    // The leading blank and the lower case are accepted before the check character is judged.
    QTest::newRow("codice fiscale right, small letters") << " rssmra80a01h501u"
                                                         << "";
    QTest::newRow("codice fiscale wrong")
        << "RSSMRA80A01H501X"
        << "il carattere di controllo del codice fiscale RSSMRA80A01H501X è X, ma dai primi quindici "
           "caratteri risulta U";
    QTest::newRow("omocodic, wrong") << "RSSMRA80A41Z11LA"
                                     << "il carattere di controllo del codice fiscale RSSMRA80A41Z11LA è A, "
                                        "ma dai primi quindici caratteri risulta I";
    // Sixteen characters that do not have the shape of a codice fiscale are not checked, so they
    // report no problem; only a wrong check character is reported.
    QTest::newRow("16 characters of another shape") << "ABCDEFGHIJKLMNOP"
                                                    << "";
    QTest::newRow("partita IVA right") << "12345678903"
                                       << "";
    QTest::newRow("partita IVA wrong")
        << "12345678901"
        << "la cifra di controllo del codice 12345678901 è 1, ma dalle prime dieci cifre risulta 3";
    // Ten digits are not a partita IVA, so nothing is checked and the empty string comes back, as
    // it does for empty input.
    QTest::newRow("ten digits") << "1234567890"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void carattereControllo() {
    QFETCH(QString, codice);
    QFETCH(QString, problema);
    QCOMPARE(registry::problemaCarattereControllo(codice), problema);
  }
};

VELARO_TEST(LetturaCodiceTest)
#include "LetturaCodiceTest.moc"
