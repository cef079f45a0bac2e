// The six field encodings on their own: what the builders rely on, above all that numbers
// and zero-filled texts are never cut (the builders refuse what comes out too long).

#include <QTest>

#include "common/TestMain.h"
#include "transmission/Encoders.h"

using namespace transmission;

class EncodersTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row holds the encoder's output, computed while the table is built, beside the exact text
  // expected, so encode only has to compare two strings. Text fields are filled with blanks on the
  // right and cut to the width. Numeric fields are filled but grow past their width rather than
  // lose digits.
  void encode_data() {
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("AN filled") << PadTesto("Via", 5) << "Via  ";
    QTest::newRow("AN cut") << PadTesto("Abcdef", 3) << "Abc";
    QTest::newRow("AN keeps leading blanks") << PadTesto(" a", 3) << " a ";
    QTest::newRow("NZ") << PadNumero(42, 5) << "00042";
    QTest::newRow("NZ zero") << PadNumero(0, 3) << "000";
    QTest::newRow("NZ never cut") << PadNumero(123456, 5) << "123456";
    // The sign takes one place of the width and the zeros go after it, so -5 in width 3 gives
    // "-05".
    QTest::newRow("NZ negative keeps sign") << PadNumero(-5, 3) << "-05";
    QTest::newRow("TZ") << PadCifre("12345", 17) << "00000000000012345";
    QTest::newRow("TZ empty") << PadCifre("", 3) << "000";
    QTest::newRow("TZ never cut") << PadCifre("1234", 3) << "1234";
    QTest::newRow("NB") << PadNumeroVuoto(7, 4) << "   7";
    // A zero number becomes all blanks. An unset date becomes zeros under DZ and blanks under DB.
    QTest::newRow("NB zero is blanks") << PadNumeroVuoto(0, 4) << "    ";
    QTest::newRow("NB never cut") << PadNumeroVuoto(12345, 4) << "12345";
    QTest::newRow("DZ") << FormatData(QDate(2009, 1, 2)) << "02012009";
    QTest::newRow("DZ not set") << FormatData(QDate()) << "00000000";
    QTest::newRow("DB") << FormatDataVuota(QDate(2012, 12, 31)) << "31122012";
    QTest::newRow("DB not set") << FormatDataVuota(QDate()) << "        ";
  }

  void encode() {
    QFETCH(QString, encoded);
    QFETCH(QString, expected);
    QCOMPARE(encoded, expected);
  }
};

VELARO_TEST(EncodersTest)
#include "EncodersTest.moc"
