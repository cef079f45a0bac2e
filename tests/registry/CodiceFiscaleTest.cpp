/*
 * Table-driven test of registry::ComputeCodiceFiscale: each row gives surname, name, sex, a
 * dd/MM/yy birth date, a place code and the expected code, or an empty string where the input is
 * refused. compute_data must add the columns in the order compute fetches them, since QFETCH looks
 * them up by name and type. The rows cover the plain derivation of the three-letter surname and
 * name parts, the day offset for anything but "M", which characters count as letters, the guards,
 * and what comes out of malformed input, which is passed through rather than refused.
 */
#include <QTest>

#include "common/TestMain.h"
#include "registry/CodiceFiscale.h"

class CodiceFiscaleTest : public QObject {
  Q_OBJECT

 private slots:
  void compute_data();
  void compute();
};

void CodiceFiscaleTest::compute_data() {
  QTest::addColumn<QString>("surname");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("sex");
  QTest::addColumn<QString>("birthDate");
  QTest::addColumn<QString>("municipality");
  QTest::addColumn<QString>("expected");

  // The worked examples: three consonants, vowel filling, 4+ consonants in the name, the
  // two-letter surname and name kept in written order.
  QTest::newRow("ROSSI MARIO") << "ROSSI"
                               << "MARIO"
                               << "M"
                               << "01/01/80"
                               << "H501"
                               << "RSSMRA80A01H501U";
  // MARIA has the consonants M and R, so its vowel A fills the third place: MRA. June is H, and
  // the day of a woman is 15 + 40 = 55.
  QTest::newRow("ROSSI MARIA woman") << "ROSSI"
                                     << "MARIA"
                                     << "F"
                                     << "15/06/75"
                                     << "F205"
                                     << "RSSMRA75H55F205I";
  // The surname takes its first three consonants, B, N and C of B-N-C-H. GIANFRANCO has six
  // consonants (G N F R N C), so the name takes the first, third and fourth: G, F, R. December is
  // T.
  QTest::newRow("GIANFRANCO 1st 3rd 4th") << "BIANCHI"
                                          << "GIANFRANCO"
                                          << "M"
                                          << "31/12/99"
                                          << "L219"
                                          << "BNCGFR99T31L219J";
  // With exactly two letters the surname stays in written order and is padded with X: OR gives
  // ORX, not consonant first. ELENA gives its consonants L and N, then the first vowel E. The day
  // is 2 + 40 = 42, and March is C.
  QTest::newRow("two-letter surname") << "OR"
                                      << "ELENA"
                                      << "F"
                                      << "02/03/61"
                                      << "A944"
                                      << "ORXLNE61C42A944W";
  // The same two-letter rule for the name: LI becomes LIX.
  QTest::newRow("two-letter name") << "ROSSI"
                                   << "LI"
                                   << "M"
                                   << "01/01/80"
                                   << "H501"
                                   << "RSSLIX80A01H501B";
  // Both parts padded at once; a woman born on the 1st gets day 41.
  QTest::newRow("both two letters") << "FO"
                                    << "EO"
                                    << "F"
                                    << "01/01/80"
                                    << "H501"
                                    << "FOXEOX80A41H501E";

  // Day: a man keeps the leading zero, anything but exactly "M" adds 40.
  QTest::newRow("woman born on the 1st") << "ROSSI"
                                         << "MARIA"
                                         << "F"
                                         << "01/01/80"
                                         << "H501"
                                         << "RSSMRA80A41H501Y";
  // Only an exact upper-case "M" counts as a man; "m" takes the offset and gives day 41, like
  // MARIA F above.
  QTest::newRow("lower-case m is a woman") << "ROSSI"
                                           << "MARIA"
                                           << "m"
                                           << "01/01/80"
                                           << "H501"
                                           << "RSSMRA80A41H501Y";
  // Any other value is treated as a woman too, and the 31st becomes 71, the top of the 41–71
  // range.
  QTest::newRow("other sex on the 31st") << "ROSSI"
                                         << "MARIA"
                                         << "X"
                                         << "31/01/80"
                                         << "H501"
                                         << "RSSMRA80A71H501B";

  // Letters: only A-Z count, lower case a-z is raised, the rest is dropped.
  QTest::newRow("D'AMICO") << "D'AMICO"
                           << "ANNA"
                           << "F"
                           << "10/10/70"
                           << "F839"
                           << "DMCNNA70R50F839G";
  // Lower case is raised first, so this row gives exactly the code of the ROSSI MARIO row.
  QTest::newRow("lower case") << "rossi"
                              << "mario"
                              << "M"
                              << "01/01/80"
                              << "H501"
                              << "RSSMRA80A01H501U";
  // The blank and the hyphen are dropped. GIANLUCA then has four consonants, G N L C, so the
  // first, third and fourth are taken: G, L, C. May is E.
  QTest::newRow("blank and hyphen") << "DE ROSA"
                                    << "GIAN-LUCA"
                                    << "M"
                                    << "05/05/55"
                                    << "L736"
                                    << "DRSGLC55E05L736E";
  // È is outside A-Z and is dropped, not folded to E, so the name is left with NO. The two-letter
  // rule then keeps it in order: NOX.
  QTest::newRow("accented final letter of name") << "ROSSI" << QStringLiteral("NOÈ") << "M"
                                                 << "05/05/55"
                                                 << "L736"
                                                 << "RSSNOX55E05L736P";
  // The same for the surname: NOÈ gives NOX. LUCA gives its consonants L and C and then the vowel
  // U.
  QTest::newRow("accented final letter of surname") << QStringLiteral("NOÈ") << "LUCA"
                                                    << "M"
                                                    << "05/05/55"
                                                    << "L736"
                                                    << "NOXLCU55E05L736Z";
  // AIELLO has only the consonants L and L, so the first vowel A follows: LLA. IOLE has one
  // consonant, L, followed by its vowels in order: LIO.
  QTest::newRow("vowels fill after consonants") << "AIELLO"
                                                << "IOLE"
                                                << "F"
                                                << "01/01/80"
                                                << "H501"
                                                << "LLALIO80A41H501A";
  // Three letters take the ordinary rule, consonant L and then the vowels E, E. Only the
  // two-letter EA goes the padded path and gives EAX.
  QTest::newRow("three letters not two") << "LEE"
                                         << "EA"
                                         << "M"
                                         << "01/01/80"
                                         << "H501"
                                         << "LEEEAX80A01H501H";
  // The 32nd character (D) is not looked at: B, C and the first vowel.
  QTest::newRow("31-character limit") << QString(29, u'A') + "BCD"
                                      << "MARIO"
                                      << "M"
                                      << "01/01/80"
                                      << "H501"
                                      << "BCAMRA80A01H501L";

  // Guard: too little data gives an empty code.
  QTest::newRow("one-character surname") << "R"
                                         << "MARIO"
                                         << "M"
                                         << "01/01/80"
                                         << "H501"
                                         << "";
  // The guard counts characters before letters are filtered, so "M" alone is refused. The later
  // row O' has two characters and passes, though it holds only one letter.
  QTest::newRow("one-character name") << "ROSSI"
                                      << "M"
                                      << "M"
                                      << "01/01/80"
                                      << "H501"
                                      << "";
  // An empty sex is refused, although any other non-"M" value is read as a woman.
  QTest::newRow("empty sex") << "ROSSI"
                             << "MARIO"
                             << ""
                             << "01/01/80"
                             << "H501"
                             << "";
  QTest::newRow("empty birth date") << "ROSSI"
                                    << "MARIO"
                                    << "M"
                                    << ""
                                    << "H501"
                                    << "";
  // A date of all zeros is refused just as an empty one is.
  QTest::newRow("zero birth date") << "ROSSI"
                                   << "MARIO"
                                   << "M"
                                   << "00/00/00"
                                   << "H501"
                                   << "";
  // Without a place code there is no code at all, where a malformed code would give a short
  // result.
  QTest::newRow("empty municipality") << "ROSSI"
                                      << "MARIO"
                                      << "M"
                                      << "01/01/80"
                                      << ""
                                      << "";

  // Malformed input gives a malformed code: short buffers count 0 for missing positions,
  // the buffer is cut at 16 before the check character.
  QTest::newRow("one letter passes the guard") << "O'"
                                               << "LI"
                                               << "M"
                                               << "01/01/80"
                                               << "H501"
                                               << "OLIX80A01H501A";
  // Two characters pass the guard but no letter is left, so the surname part is missing, not
  // padded with X. The code starts with the name's MRA and has 13 characters, with the check
  // worked out on the short buffer.
  QTest::newRow("no letters in surname") << "''"
                                         << "MARIO"
                                         << "M"
                                         << "01/01/80"
                                         << "H501"
                                         << "MRA80A01H501T";
  // Month 13 has no letter, so the month position is simply missing. The result has 15 characters
  // and the rest moves up one place.
  QTest::newRow("month out of range") << "ROSSI"
                                      << "MARIO"
                                      << "M"
                                      << "01/13/80"
                                      << "H501"
                                      << "RSSMRA8001H501Z";
  // The place code is copied as given, unlike the names, which are raised to upper case; the check
  // is worked out on the lower-case h.
  QTest::newRow("lower-case municipality") << "ROSSI"
                                           << "MARIO"
                                           << "M"
                                           << "01/01/80"
                                           << "h501"
                                           << "RSSMRA80A01h501N";
  // A five-character place code fills the 16 positions before the check character is appended. The
  // cut at 16 then drops the check character, leaving RSSMRA80A01H5019.
  QTest::newRow("long municipality pushes out check") << "ROSSI"
                                                      << "MARIO"
                                                      << "M"
                                                      << "01/01/80"
                                                      << "H5019"
                                                      << "RSSMRA80A01H5019";
}

void CodiceFiscaleTest::compute() {
  QFETCH(QString, surname);
  QFETCH(QString, name);
  QFETCH(QString, sex);
  QFETCH(QString, birthDate);
  QFETCH(QString, municipality);
  QFETCH(QString, expected);
  // The birth date is given here as dd/MM/yy text; LetturaCodiceTest calls the same function with
  // a QDate.
  QCOMPARE(registry::ComputeCodiceFiscale(surname, name, sex, birthDate, municipality), expected);
}

VELARO_TEST(CodiceFiscaleTest)
#include "CodiceFiscaleTest.moc"
