// Cells made into field values: dates and numbers in every form an operator's list has,
// amounts rounded with a note, texts trimmed and cut with a note; and the mapping guessed
// from the header row.

#include <QTest>

#include "TestMain.h"
#include "tabelle/Mapping.h"
#include "tabelle/Values.h"

using namespace tabelle;

namespace {
// Fixed date handed to parseDate as today, so every run reads two-digit years the same way: the
// rows below expect 24 to become 2024 and 80 to become 1980.
const QDate kToday(2025, 4, 10);
}

class ValuesTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row is a cell and the date it must give, and an invalid QDate means the cell must be
  // refused. Blanks around the text must be ignored. A date cell, and a serial number given as a
  // number or as text, must give the same 5 March 2024 as the written forms.
  void dates_data() {
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QDate>("date");
    const QDate d(2024, 3, 5);
    QTest::newRow("dd/mm/yyyy") << Cell::ofText("05/03/2024") << d;
    QTest::newRow("d/m/yyyy") << Cell::ofText(" 5/3/2024 ") << d;
    QTest::newRow("dd-mm-yy") << Cell::ofText("05-03-24") << d;
    QTest::newRow("dd-mm-yy, last century") << Cell::ofText("05-03-80") << QDate(1980, 3, 5);
    QTest::newRow("dd.mm.yyyy") << Cell::ofText("05.03.2024") << d;
    QTest::newRow("yyyy-mm-dd") << Cell::ofText("2024-03-05") << d;
    QTest::newRow("yyyy-mm-ddThh:mm:ss") << Cell::ofText("2024-03-05T00:00:00") << d;
    QTest::newRow("ddmmyyyy") << Cell::ofText("05032024") << d;
    QTest::newRow("spreadsheet date") << Cell::ofDate(d) << d;
    QTest::newRow("serial number") << Cell::ofNumber(45356) << d;
    QTest::newRow("serial number as text") << Cell::ofText("45356") << d;
    // Well formed but impossible, so it must be refused rather than moved into early March.
    QTest::newRow("31 February") << Cell::ofText("31/02/2024") << QDate();
    QTest::newRow("words") << Cell::ofText("marzo") << QDate();
  }
  // An error text must come back exactly when no valid date does, so a refused cell never also
  // carries a date.
  void dates() {
    QFETCH(Cell, cell);
    QFETCH(QDate, date);
    const Parsed p = parseDate(cell, false, kToday);
    QCOMPARE(p.date, date);
    QCOMPARE(p.error.isEmpty(), date.isValid());
  }

  // Each row gives the cell, whether it is an amount, the whole number expected, the note and the
  // error. Amounts are rounded half away from zero to whole euros with a note: 1234.56 gives 1235,
  // 1,234.49 gives 1234 and -10,50 gives -11. With no fractional part, as in 100,00, there is no
  // note.
  void numbers_data() {
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<bool>("amount");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("error");
    const QString rounded = "Importo arrotondato all'euro";
    QTest::newRow("italian amount") << Cell::ofText("1.234,56") << true << qint64(1235) << rounded << "";
    QTest::newRow("plain amount") << Cell::ofText("1234.56") << true << qint64(1235) << rounded << "";
    QTest::newRow("english groups") << Cell::ofText("1,234.49") << true << qint64(1234) << rounded << "";
    // One dot followed by three digits is read as an Italian thousands group, so 1.234 is 1234 and
    // not 1.234 rounded to 1.
    QTest::newRow("italian thousands") << Cell::ofText("1.234") << true << qint64(1234) << ""
                                       << "";
    QTest::newRow("millions") << Cell::ofText("1.234.567") << false << qint64(1234567) << ""
                              << "";
    QTest::newRow("comma decimals") << Cell::ofText("12,5") << true << qint64(13) << rounded << "";
    QTest::newRow("negative") << Cell::ofText("-10,50") << true << qint64(-11) << rounded << "";
    QTest::newRow("euro sign") << Cell::ofText("€ 100") << true << qint64(100) << ""
                               << "";
    QTest::newRow("whole amount") << Cell::ofText("100,00") << true << qint64(100) << ""
                                  << "";
    QTest::newRow("spreadsheet number") << Cell::ofNumber(99.99) << true << qint64(100) << rounded << "";
    // The same 12,5 that is rounded as an amount is an error where a whole number is due, because
    // only amounts may carry decimals.
    QTest::newRow("decimals where a whole number is due") << Cell::ofText("12,5") << false << qint64(0) << ""
                                                          << "Numero intero atteso";
    QTest::newRow("text") << Cell::ofText("dodici") << false << qint64(0) << ""
                          << "Numero non valido";
    QTest::newRow("two commas") << Cell::ofText("1,2,3") << false << qint64(0) << ""
                                << "Numero non valido";
    // Out of range even as an amount, so only the error is checked and the number returned is not.
    QTest::newRow("too big") << Cell::ofText("99999999999") << true << qint64(0) << ""
                             << "Numero non valido";
  }
  // The number is compared only when no error is expected, but the note is compared every time, so
  // a refused cell must come back with no note.
  void numbers() {
    QFETCH(Cell, cell);
    QFETCH(bool, amount);
    QFETCH(qint64, number);
    QFETCH(QString, note);
    QFETCH(QString, error);
    const Parsed p = parseInteger(cell, amount);
    QCOMPARE(p.error, error);
    if (error.isEmpty()) QCOMPARE(p.number, number);
    QCOMPARE(p.note, note);
  }

  // Texts are trimmed, and line breaks become spaces. Anything longer than the width is cut to it,
  // with a note naming the width. Upper-casing touches only the letters a to z, so the ì of forlì
  // stays lower case.
  void texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("note");
    QTest::newRow("trimmed") << "  Via Roma 1 " << 35 << false << "Via Roma 1"
                             << "";
    QTest::newRow("code upper-cased, accents kept") << "rssmra80a01h501u" << 16 << true << "RSSMRA80A01H501U"
                                                    << "";
    QTest::newRow("only a-z upper-cased") << "forlì" << 40 << true << "FORLì"
                                          << "";
    QTest::newRow("cut") << "Via dei Mille 1234567890" << 10 << false << "Via dei Mi"
                         << "Testo tagliato a 10 caratteri";
    QTest::newRow("line breaks") << "Via\nRoma" << 35 << false << "Via Roma"
                                 << "";
  }
  void texts() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, upper);
    QFETCH(QString, value);
    QFETCH(QString, note);
    // The width counts characters: the cut row keeps the first 10, Via dei Mi.
    const Parsed p = parseText(Cell::ofText(text), width, upper);
    QCOMPARE(p.text, value);
    QCOMPARE(p.note, note);
  }

  // Headers as an operator's list has them: the dialogs' labels, with colons, other case,
  // accents, blanks; the fields' own names. A column goes to one field only.
  void guess() {
    // Tipo unità and TIPO UNITA both fit TIPO_UNITA. The expected mapping gives that field the
    // first of them, column 10, and leaves column 11 unused, as it does Colonna nostra.
    const QStringList headers = {"Codice fiscale del titolare:",
                                 "COGNOME",
                                 "nome",
                                 "PERS_DNASCITA",
                                 "Nato a",
                                 "Comune del domicilio fiscale:",
                                 "Estremi del contratto",
                                 "tipo contratto:",
                                 "Data di attivazione",
                                 "Importo fatturato al netto dell'IVA:",
                                 "Tipo unità",
                                 "TIPO UNITA",
                                 "Colonna nostra"};
    const Mapping m = guessMapping(headers);
    const QHash<QString, int> expected = {
        {"PERS_CF", 0},          {"PERS_COGNOME", 1},      {"PERS_NOME", 2},         {"PERS_DNASCITA", 3},
        {"PERS_CNASCITA", 4},    {"ID_COMUNE_FISCALE", 5}, {"ESTREMI_CONTRATTO", 6}, {"TIPO_CONTRATTO", 7},
        {"DATA_ATTIVAZIONE", 8}, {"CONSUMO_ANNUO", 9},     {"TIPO_UNITA", 10}};
    // Mapping compares equal to a plain hash, so the guess must find exactly these eleven fields
    // and no others.
    QCOMPARE(m, expected);
  }

  // The file's header row is Nome, Cod. Fis., Altro. A column may be named by its header in any
  // case, or by its letter, where A is column 0 and so C is 2. Field names are accepted in lower
  // case too. Every failing row leaves PERS_CF unmapped, hence -1.
  void json_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("column");
    QTest::newRow("by header") << QByteArray(R"({"PERS_CF": "cod. fis."})") << "" << 1;
    QTest::newRow("by letter") << QByteArray(R"({"pers_cf": "C"})") << "" << 2;
    QTest::newRow("unknown field") << QByteArray(R"({"PERS_XX": "A"})")
                                   << "Campo sconosciuto nella mappatura: PERS_XX" << -1;
    QTest::newRow("unknown column") << QByteArray(R"({"PERS_CF": "Codice"})")
                                    << "La colonna \"Codice\" non esiste nel file" << -1;
    QTest::newRow("not JSON") << QByteArray("{PERS_CF")
                              << "La mappatura non è un JSON valido: oggetto non terminato" << -1;
    QTest::newRow("not an object") << QByteArray("[1]")
                                   << "La mappatura deve essere un oggetto JSON {\"CAMPO\": \"colonna\", ...}"
                                   << -1;
  }
  void json() {
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(int, column);
    QString why;
    const Mapping m = mappingFromJson(json, {"Nome", "Cod. Fis.", "Altro"}, &why);
    QCOMPARE(why, error);
    QCOMPARE(m.value("PERS_CF", -1), column);
    // A good mapping, written to JSON and read back against the same headers, must give the same
    // mapping.
    if (error.isEmpty())
      QCOMPARE(mappingFromJson(mappingToJson(m, {"Nome", "Cod. Fis.", "Altro"}),
                               {"Nome", "Cod. Fis.", "Altro"}, &why),
               m);
  }
};

VELARO_TEST(ValuesTest)
#include "ValuesTest.moc"
