// The reader of supply files on its own: the structure check with its log lines and
// refusals, and the field readers with their error lines.

#include <QBuffer>
#include <QTest>

#include "SupplySamples.h"
#include "TestMain.h"
#include "transmission/SupplyFile.h"

using namespace transmission;

namespace {
// Gathers every line sent to the import log. The sink keeps a pointer to this object, so it must
// not outlive it; each test keeps both within its own scope.
struct Logged {
  QStringList lines;
  ImportLog sink() {
    return [this](const QString& l) { lines << l; };
  }
};

// What CheckFile logs for the header of the sample supply file, before the count of requests.
const QStringList kHeaderLog = {"Codice identificativo della fornitura:NWIDR",
                                "Codice numerico della fornitura:24",
                                "Cod. Fis :00123456789",
                                "Denominazione :ACQUEDOTTO DEL LAZIO S.P.A.",
                                "Comune del domicilio fiscale :VELLETRI",
                                "Provincia del domicilio fiscale :RM"};
}  // namespace

class SupplyReaderTest : public QObject {
  Q_OBJECT
 private slots:
  // Four lines give the progress callback 25, 50, 75 and 100, once per line, as line * 100 /
  // lines. The header's fields are read into the result along the way.
  void acceptedFileLogsHeaderAndCount() {
    Logged log;
    QList<int> seen;
    const QByteArray bytes = supply::fileOf({supply::dettaglio(), supply::dettaglio()});
    const CheckResult r =
        CheckFile(bytes, log.sink(), [&](int line, int lines) { seen << line * 100 / lines; });
    QVERIFY(r.accepted);
    QCOMPARE(r.lines, 4);
    QCOMPARE(r.richieste, 2);
    QCOMPARE(log.lines, kHeaderLog + QStringList{"N. Richieste da importare : 2"});
    QCOMPARE(seen, (QList<int>{25, 50, 75, 100}));
    QCOMPARE(r.header.codFis, QString("00123456789"));
    QCOMPARE(r.header.denominazione, QString("ACQUEDOTTO DEL LAZIO S.P.A."));
    QCOMPARE(r.header.anno, 2010);
    QCOMPARE(r.header.progInvio, QString("2010001"));
    QCOMPARE(r.header.dataInvio, QDate(2011, 3, 15));
    QVERIFY(r.header.supported());
  }

  void structuralRefusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lastLine");
    // Header (kind 0), trailer (kind 9) and one detail; the rows put them together in the wrong
    // number or order.
    const QByteArray h = supply::testa('0'), t = supply::testa('9'), d = supply::dettaglio();
    QTest::newRow("wrong length") << supply::file({h, d, d.left(367), t})
                                  << "Errore alla linea 3 : lunghezza non corretta";
    QTest::newRow("one character more")
        << supply::file({h, d + " ", t}) << "Errore alla linea 2 : lunghezza non corretta";
    QTest::newRow("missing header") << supply::file({d, d, t}) << "Record di Testa non Trovato";
    QTest::newRow("missing trailer") << supply::file({h, d, d}) << "Record di Tipo Z non Trovato";
    QTest::newRow("trailer in the middle")
        << supply::file({h, d, t, d, t}) << "Ulteriori dati dopo il record di coda";
    // An empty file, one of line ends only and a header alone all end with the same message.
    QTest::newRow("empty file") << QByteArray() << "Il file non contiene richieste da importare";
    QTest::newRow("only line ends") << QByteArray("\r\n") << "Il file non contiene richieste da importare";
    QTest::newRow("header only") << supply::file({h}) << "Il file non contiene richieste da importare";
  }
  // The reason is always the last log line, and a refused file never gets the count line.
  void structuralRefusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lastLine);
    Logged log;
    const CheckResult r = CheckFile(bytes, log.sink());
    QVERIFY(!r.accepted);
    QCOMPARE(log.lines.value(log.lines.size() - 1), lastLine);
    QVERIFY(!log.lines.join('|').contains("N. Richieste da importare"));
  }

  // A supply code other than the supported one is logged, not refused: the file is accepted, with
  // supported() false.
  void otherSupplyIsLoggedNotRefused() {
    Logged log;
    const CheckResult r = CheckFile(supply::fileOf({supply::dettaglio()}, "NWGAS25"), log.sink());
    QVERIFY(r.accepted);
    QVERIFY(!r.header.supported());
    QCOMPARE(log.lines.mid(0, 2), (QStringList{"Fornitura non supportata.", "Fornitura non supportata."}));
    QCOMPARE(log.lines.last(), QString("N. Richieste da importare : 1"));
  }

  // A second header and a record of kind 5 between the header and the trailer are passed over, and
  // only the two details are counted.
  void middleLinesOfOtherTypesPassedOver() {
    Logged log;
    const QByteArray bytes = supply::file({supply::testa('0'), supply::dettaglio(), supply::testa('0'),
                                           supply::record('5', {}), supply::dettaglio(), supply::testa('9')});
    const CheckResult r = CheckFile(bytes, log.sink());
    QVERIFY(r.accepted);
    QCOMPARE(r.richieste, 2);
    QCOMPARE(log.lines, kHeaderLog + QStringList{"N. Richieste da importare : 2"});
  }

  // CR LF, LF, no end after the trailer, trailing empty lines and a Ctrl-Z (0x1a) in the tail all
  // leave the same three lines.
  void lineEnds_data() {
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n") << QByteArray("\n");
    QTest::newRow("no end after the trailer") << QByteArray("\r\n") << QByteArray();
    // As Windows programs often end a file.
    QTest::newRow("empty lines at the end") << QByteArray("\r\n") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("Ctrl-Z at the end") << QByteArray("\r\n") << QByteArray("\r\n\x1a");
    QTest::newRow("Ctrl-Z without line end") << QByteArray("\r\n") << QByteArray("\x1a");
    QTest::newRow("Ctrl-Z and empty lines") << QByteArray("\n") << QByteArray("\n\n\x1a\n");
  }
  void lineEnds() {
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, tail);
    Logged log;
    const QByteArray bytes =
        supply::testa('0') + separator + supply::dettaglio() + separator + supply::testa('9') + tail;
    const CheckResult r = CheckFile(bytes, log.sink());
    QVERIFY2(r.accepted, qPrintable(log.lines.join('\n')));
    QCOMPARE(r.lines, 3);
    QCOMPARE(r.richieste, 1);
  }

  // Read a block at a time, a file gives the lines it gives read whole, wherever a line end
  // falls against the blocks (a CR LF split between two, a tail of line ends longer than the
  // look at the end of the file).
  void blockReaderGivesTheSameLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype block = 256 * 1024;
    auto filled = [](qsizetype size, const QByteArray& end) {
      QByteArray b;
      for (int i = 0; b.size() < size; ++i) b += QByteArray(1 + i % 500, char('A' + i % 26)) + "\r\n";
      return b.left(size) + end;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only line ends") << QByteArray("\r\n\n\r\x1a\r\n");
    QTest::newRow("lone CR between lines") << QByteArray("ab\rcd\n\nef\r\n");
    QTest::newRow("empty line in the middle") << QByteArray("ab\r\n\r\ncd");
    for (qsizetype at : {block - 2, block - 1, block, block + 1})
      QTest::addRow("CR LF at %lld", qlonglong(at)) << QByteArray(filled(at, "\r\n") + "last line");
    QTest::newRow("long tail of line ends")
        << QByteArray(filled(3 * block, "") + QByteArray(20000, '\n') + "\x1a" + QByteArray(9000, '\r'));
    QTest::newRow("several blocks") << filled(5 * block + 123, "\x1a");
  }
  // The block reader must give the lines supplyLines gives for the whole buffer, in order and no
  // more. atEnd() becomes true only with the last of them, and the position ends at the size
  // without a failure.
  void blockReaderGivesTheSameLines() {
    QFETCH(QByteArray, bytes);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    SupplyLineReader reader(device);
    const QList<QByteArrayView> whole = supplyLines(bytes);
    QByteArrayView line;
    int n = 0;
    while (reader.next(line)) {
      QVERIFY(n < whole.size());
      QCOMPARE(line.toByteArray(), whole[n].toByteArray());
      QCOMPARE(reader.atEnd(), n + 1 == whole.size());
      ++n;
    }
    QCOMPARE(n, int(whole.size()));
    QVERIFY(!reader.failed());
    QCOMPARE(reader.position(), reader.size());
  }

  // A year no declaration can have refuses the file with its reason.
  void headerYear_data() {
    QTest::addColumn<QByteArray>("year");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("line");
    // Anything that is not a number is reported as year 0.
    const QString refused = "Anno di riferimento non valido: %1 (si possono creare denunce dal 2005 al 2018)";
    QTest::newRow("not a number") << QByteArray("20X0") << false << refused.arg(0);
    QTest::newRow("0000") << QByteArray("0000") << false << refused.arg(0);
    QTest::newRow("9999") << QByteArray("9999") << false << refused.arg(9999);
    QTest::newRow("2004") << QByteArray("2004") << false << refused.arg(2004);
    QTest::newRow("2019, after the last year") << QByteArray("2019") << false << refused.arg(2019);
    QTest::newRow("2005") << QByteArray("2005") << true << "N. Richieste da importare : 1";
    QTest::newRow("2018") << QByteArray("2018") << true << "N. Richieste da importare : 1";
  }
  void headerYear() {
    QFETCH(QByteArray, year);
    QFETCH(bool, accepted);
    QFETCH(QString, line);
    Logged log;
    QByteArray h = supply::testa('0');
    // The year takes four bytes at offset 218, counted from 0.
    h.replace(218, 4, year);
    const CheckResult r = CheckFile(supply::file({h, supply::dettaglio(), supply::testa('9')}), log.sink());
    QCOMPARE(r.accepted, accepted);
    QVERIFY2(log.lines.contains(line), qPrintable(log.lines.join('\n')));
    // The last year follows the day of the check.
    if (year == "2019")
      QVERIFY(CheckFile(supply::file({h, supply::dettaglio(), supply::testa('9')}), {}, {}, 2019).accepted);
  }

  // A blank sending date logs its offset and leaves the date invalid without refusing the file;
  // the year is read as before.
  void headerDateErrors() {
    Logged log;
    QByteArray h = supply::testa('0');
    h.replace(229, 8, "        ");
    const CheckResult r = CheckFile(supply::file({h, supply::dettaglio(), supply::testa('9')}), log.sink());
    QVERIFY(r.accepted);
    QCOMPARE(r.header.anno, 2010);
    QVERIFY(!r.header.dataInvio.isValid());
    QVERIFY(log.lines.contains("**** Errore alla linea 1 offset 229 (DATA ggmmaaaa)"));
  }

  // Eight zeros give a null date with no error line. Blanks, a day that does not exist (29
  // February 2010), letters and a field cut short all log the line; valoriNonLetti is set for all
  // of these except blanks.
  void takeData_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("errorLine");
    QTest::newRow("valid") << QByteArray("29022008") << QDate(2008, 2, 29) << false;
    QTest::newRow("eight zeros") << QByteArray("00000000") << QDate() << false;
    QTest::newRow("eight blanks") << QByteArray("        ") << QDate() << true;
    QTest::newRow("no such day") << QByteArray("29022010") << QDate() << true;
    QTest::newRow("letters") << QByteArray("01O11980") << QDate() << true;
    QTest::newRow("cut short by the line") << QByteArray("0101") << QDate() << true;
  }
  void takeData() {
    QFETCH(QByteArray, field);
    QFETCH(QDate, date);
    QFETCH(bool, errorLine);
    Logged log;
    const ImportLog sink = log.sink();
    const QByteArray line = "XYZ" + field;
    FieldReader r(line, 7, sink);
    r.skip(3);
    QCOMPARE(r.TakeData(), date);
    QCOMPARE(r.valoriNonLetti(), errorLine && !field.trimmed().isEmpty());
    // The reader moves on by eight positions even when the line holds only four of them: 3 skipped
    // + 8 = 11.
    QCOMPARE(r.offset(), 11);
    QCOMPARE(log.lines,
             errorLine ? QStringList{"**** Errore alla linea 7 offset 3 (DATA ggmmaaaa)"} : QStringList{});
  }

  // Zeros or blanks on the left are allowed, an all-blank field is 0 with no error, and a minus
  // sign is read. Letters, an inner blank, more than 10 digits or a value beyond 2147483647 give 0
  // with an error line.
  void takeNumero_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("errorLine");
    QTest::newRow("zeros on the left") << QByteArray("000000640") << 640 << false;
    QTest::newRow("blanks on the left") << QByteArray("   12") << 12 << false;
    QTest::newRow("blank") << QByteArray("     ") << 0 << false;
    QTest::newRow("negative") << QByteArray("-150 ") << -150 << false;
    QTest::newRow("letters") << QByteArray("12A45") << 0 << true;
    QTest::newRow("blank inside") << QByteArray("1 2  ") << 0 << true;
    QTest::newRow("too many digits") << QByteArray("99999999999") << 0 << true;
    QTest::newRow("one beyond 32 bits") << QByteArray("2147483648") << 0 << true;
    QTest::newRow("largest of 32 bits") << QByteArray("2147483647") << 2147483647 << false;
  }
  void takeNumero() {
    QFETCH(QByteArray, field);
    QFETCH(int, value);
    QFETCH(bool, errorLine);
    Logged log;
    const ImportLog sink = log.sink();
    const QByteArray line = "1" + field + "rest";
    FieldReader r(line, 12, sink);
    r.skip(1);
    QCOMPARE(r.TakeNumero(int(field.size())), value);
    // The offset moves by the field's width in every case, so the text after the number is still
    // read in place.
    QCOMPARE(r.offset(), 1 + int(field.size()));
    QCOMPARE(log.lines,
             errorLine ? QStringList{"**** Errore alla linea 12 offset 1 (NUMERICO)"} : QStringList{});
    QCOMPARE(r.valoriNonLetti(), errorLine);
    QCOMPARE(r.TakeTesto(4), QString("REST"));
  }

  // A NUL or another control character is no part of a text: an error of its line.
  void takeTestoControlCharacters_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("errorLine");
    QTest::newRow("plain") << QByteArray("Rossi ") << "ROSSI" << false;
    QTest::newRow("NUL inside") << QByteArray("Ro\0ssi", 7) << "ROSSI" << true;
    QTest::newRow("NUL at the end") << QByteArray("Rossi\0", 6) << "ROSSI" << true;
    QTest::newRow("tab") << QByteArray("Ros\tsi") << "ROSSI" << true;
    QTest::newRow("DEL") << QByteArray("Rossi\x7f") << "ROSSI" << true;
  }
  void takeTestoControlCharacters() {
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(bool, errorLine);
    Logged log;
    FieldReader r(field, 4, log.sink());
    QCOMPARE(r.TakeTesto(int(field.size())), text);
    QCOMPARE(r.caratteriDiControllo(), errorLine);
    QCOMPARE(log.lines, errorLine ? QStringList{"**** Errore alla linea 4 offset 0 (TESTO con caratteri di "
                                                "controllo)"}
                                  : QStringList{});
  }

  // 0xe0 is read as à and is not upper-cased. The text is trimmed on both sides, and the offsets
  // add up to 23 + 5 = 28.
  void takeTestoTrimsAndUpperCasesOnlyAtoZ() {
    const QByteArray line = QByteArray("  via della libert\xe0 3  ") + "x";
    FieldReader r(line, 1, {});
    QCOMPARE(r.TakeTesto(23), QString::fromUtf8("VIA DELLA LIBERTà 3"));
    QCOMPARE(r.TakeTesto(5), QString("X"));
    QCOMPARE(r.offset(), 28);
  }

  void detailFieldsAtTheirPositions() {
    Logged log;
    supply::Dettaglio d;
    // Positions count from 1. The sheet "   12" becomes 12, the extension "  7" becomes 7, and the
    // "-" at 342 stays in SEGNO, leaving CONSUMO_ANNUO at the positive 150.
    d.changes = {{316, "F"}, {317, "A12"},  {320, "   12"}, {325, "  345"}, {330, "  7"},
                 {334, "E"}, {335, "   3"}, {339, "0"},     {342, "-"},     {343, "000000150"}};
    const QByteArray line = supply::dettaglio(d);
    FieldReader r(line, 5, log.sink());
    // The reader starts after the record's kind character.
    r.skip(1);
    const DettaglioImport x = readDettaglio(r);
    QCOMPARE(r.offset(), 367);
    QVERIFY(log.lines.isEmpty());
    QCOMPARE(x.richiedente.TIPO_RICHIEDENTE, QString("P"));
    QCOMPARE(x.richiedente.PERS_COGNOME, QString("ROSSI"));
    QCOMPARE(x.richiedente.PERS_DNASCITA, QDate(1980, 1, 1));
    QCOMPARE(x.comuneNascita.toByteArray(), QByteArray("ROMA").leftJustified(20) + "RM");
    QCOMPARE(x.comuneFiscale.first(20).trimmed().toByteArray(), QByteArray("VELLETRI"));
    QCOMPARE(x.comuneCat.toByteArray(), QByteArray("VELLETRI").leftJustified(20));
    QCOMPARE(x.richiesta.ESTREMI_CONTRATTO, QString("CONTR-0001"));
    QCOMPARE(x.richiesta.DATA_ATTIVAZIONE, QDate(2005, 6, 30));
    QCOMPARE(x.richiesta.INDIRIZZO_UBI, QString("VIA APPIA 12"));
    QCOMPARE(x.richiesta.TIPO_UNITA, QString("F"));
    QCOMPARE(x.richiesta.SEZIONE, QString("A12"));
    QCOMPARE(x.richiesta.FOGLIO, 12);
    QCOMPARE(x.richiesta.PARTICELLA, 345);
    QCOMPARE(x.richiesta.EST_PART, 7);
    QCOMPARE(x.richiesta.TIPO_PART, QString("E"));
    QCOMPARE(x.richiesta.SUBALTERNO, 3);
    QCOMPARE(x.richiesta.COD_ASSENZA_CAT, QString());
    QCOMPARE(x.richiesta.MESI_FATT, 12);
    QCOMPARE(x.richiesta.SEGNO, QString("-"));
    QCOMPARE(x.richiesta.CONSUMO_ANNUO, 150);
  }

  // Each error names the offset counted from 0, one less than the position: an amount at 343 is
  // reported at 342. 31 June is a date that does not exist, and a blank birth date is an error for
  // a detail.
  void garbledNumbersOfADetail_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("errorLine");
    QTest::newRow("amount") << 343 << QByteArray("12,50    ")
                            << "**** Errore alla linea 4 offset 342 (NUMERICO)";
    QTest::newRow("sheet") << 320 << QByteArray("  1A ") << "**** Errore alla linea 4 offset 319 (NUMERICO)";
    QTest::newRow("months") << 340 << QByteArray("1?") << "**** Errore alla linea 4 offset 339 (NUMERICO)";
    QTest::newRow("birth date") << 70 << QByteArray("        ")
                                << "**** Errore alla linea 4 offset 69 (DATA ggmmaaaa)";
    QTest::newRow("activation date") << 225 << QByteArray("31062005")
                                     << "**** Errore alla linea 4 offset 224 (DATA ggmmaaaa)";
  }
  void garbledNumbersOfADetail() {
    QFETCH(int, position);
    QFETCH(QByteArray, text);
    QFETCH(QString, errorLine);
    Logged log;
    supply::Dettaglio d;
    d.changes = {{position, text}};
    const QByteArray line = supply::dettaglio(d);
    FieldReader r(line, 4, log.sink());
    r.skip(1);
    readDettaglio(r);
    QCOMPARE(log.lines, QStringList{errorLine});
  }
};

VELARO_TEST(SupplyReaderTest)
#include "SupplyReaderTest.moc"
