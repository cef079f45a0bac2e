// Written records read back field by field: the golden files split into the values that
// went in, and what is not a record of either layout is told apart.

#include <QFile>
#include <QTest>

#include "Samples.h"
#include "common/TestMain.h"
#include "platform/Text.h"
#include "transmission/RecordParser.h"
#include "transmission/SupplyCodes.h"

using transmission::Layout;
using transmission::RecordKind;

namespace {

// Decodes the golden file as Windows-1252 and splits it at CR LF. If the file cannot be opened the
// list is empty, which the tests catch through their size and emptiness checks.
QStringList fixtureRecords(const QString& name) {
  QFile file(QStringLiteral(VELARO_FIXTURES_DIR "/transmission/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList records = platform::fromWindows1252(file.readAll()).split(QStringLiteral("\r\n"));
  // split always gives at least one element, so there is always one to drop.
  records.removeLast();  // after the last line end
  return records;
}

}  // namespace

class RecordParserTest : public QObject {
  Q_OBJECT

 private slots:
  // Index 0 is the header, 1 the person's detail, 2 the body's detail and 3 the trailer, in the
  // order samples::goldenRecords builds them. Values are the raw field text: the amount
  // "000000150" comes without its sign, which is a field of its own.
  void fieldsOfGoldenFiles_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("short header supply code") << "short_IDR.txt" << 0 << "CODICE_FORNITURA"
                                              << "NWIDR24";
    QTest::newRow("short header number") << "short_IDR.txt" << 0 << "PROGRESSIVO"
                                         << "007";
    QTest::newRow("short trailer date") << "short_GAS.txt" << 3 << "DATA_INVIO"
                                        << "15032010";
    QTest::newRow("short detail sheet") << "short_IDR.txt" << 1 << "FOGLIO"
                                        << "12";
    QTest::newRow("short detail sign") << "short_IDR.txt" << 2 << "SEGNO"
                                       << "-";
    QTest::newRow("short detail amount") << "short_IDR.txt" << 2 << "CONSUMO_ANNUO"
                                         << "000000150";
    QTest::newRow("short EE user code") << "short_EE.txt" << 1 << "COD_UTENTE"
                                        << "IT001E12345678";
    QTest::newRow("short EE kWh") << "short_EE.txt" << 1 << "KW"
                                  << "0000003500";
    QTest::newRow("short body name") << "short_GAS.txt" << 2 << "AZ_DENOMINAZIONE"
                                     << "ACME S.R.L.";
    QTest::newRow("long header protocol") << "long_IDR.txt" << 0 << "PROTOCOLLO"
                                          << "00000000000012345";
    QTest::newRow("long header intermediary") << "long_IDR.txt" << 0 << "CF_INTERMEDIARIO"
                                              << "RSSMRA80A01H501U";
    QTest::newRow("long header no intermediary") << "long_GAS.txt" << 0 << "CODICE_CAF"
                                                 << "00000";
    // Only a–z are upper-cased, so the à stays as it is.
    QTest::newRow("long detail address")
        << "long_GAS.txt" << 2 << "INDIRIZZO_UBI" << QString::fromUtf8("PIAZZA DELLA LIBERTà 1");
    QTest::newRow("long EE location code") << "long_EE.txt" << 2 << "CODICE_CAT"
                                           << "L719";
    QTest::newRow("long EE contract kind") << "long_EE.txt" << 1 << "TIPO_CONTRATTO"
                                           << "2";
  }

  void fieldsOfGoldenFiles() {
    QFETCH(QString, fixture);
    QFETCH(int, record);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QStringList records = fixtureRecords(fixture);
    QCOMPARE(records.size(), 4);
    // "short_IDR.txt" gives "IDR.txt" after the first "_", then "IDR" before the ".".
    const QString service = fixture.section('_', 1).section('.', 0, 0);
    // The service is passed because the positions of a detail depend on it.
    const transmission::ParsedRecord parsed = transmission::parseRecord(records[record], service);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QVERIFY2(parsed.has(field), qPrintable(field));
    QCOMPARE(parsed.value(field), value);
  }

  // Every position of every record belongs to exactly one field, and the header names
  // the service whose positions its details use.
  void fieldsCoverEveryPosition_data() {
    QTest::addColumn<QString>("fixture");
    for (const char* name :
         {"short_EE.txt", "short_IDR.txt", "short_GAS.txt", "long_EE.txt", "long_IDR.txt", "long_GAS.txt"})
      QTest::newRow(name) << QString(name);
  }

  // The header is read with no service, and its supply code gives the service back; the check then
  // confirms that it names the one in the file name.
  void fieldsCoverEveryPosition() {
    QFETCH(QString, fixture);
    const QStringList records = fixtureRecords(fixture);
    QVERIFY(!records.isEmpty());
    const QString service = transmission::serviceForSupplyCode(
        transmission::parseRecord(records.first(), {}).raw(u"CODICE_FORNITURA"));
    QCOMPARE(service, fixture.section('_', 1).section('.', 0, 0));
    const QList<RecordKind> kinds = {RecordKind::Header, RecordKind::Detail, RecordKind::Detail,
                                     RecordKind::Trailer};
    for (int i = 0; i < records.size(); ++i) {
      const transmission::ParsedRecord parsed = transmission::parseRecord(records[i], service);
      QVERIFY2(parsed.ok(), qPrintable(parsed.error));
      QCOMPARE(parsed.kind, kinds[i]);
      QCOMPARE(parsed.layout, fixture.startsWith("long") ? Layout::Long : Layout::Short);
      QString joined;
      for (const transmission::ParsedField& f : parsed.fields) {
        // Each field starts right after the previous one, counted from 1, and the joined texts
        // equal the record, so no position is left out or read twice.
        QCOMPARE(f.start, joined.size() + 1);
        joined += f.text;
      }
      QCOMPARE(joined, records[i]);
    }
  }

  // Only 368 (short) and 1798 (long) characters are records, so a line end left on the text makes
  // a 1799-character refusal. A right-length text whose first character names no kind is refused
  // by that character.
  void refusesWhatIsNoRecord_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("error");
    QTest::newRow("one short") << QString(367, ' ')
                               << "Lunghezza del record non valida: 367 caratteri invece di 368 o 1798";
    QTest::newRow("line end kept") << QString(1798, '1') + "\r"
                                   << "Lunghezza del record non valida: 1799 caratteri invece di 368 o 1798";
    QTest::newRow("unknown kind") << "5" + QString(367, ' ') << "Tipo di record non riconosciuto: \"5\"";
  }

  void refusesWhatIsNoRecord() {
    QFETCH(QString, record);
    QFETCH(QString, error);
    // The service does not matter for these rows: each is refused before the fields are read.
    const transmission::ParsedRecord parsed = transmission::parseRecord(record, QStringLiteral("IDR"));
    QCOMPARE(parsed.error, error);
    // A refusal gives no fields at all.
    QVERIFY(parsed.fields.isEmpty());
  }

  void layoutFollowsYear_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<Layout>("layout");
    QTest::newRow("2010") << 2010 << Layout::Short;
    QTest::newRow("2011") << 2011 << Layout::Long;
    QTest::newRow("2019") << 2019 << Layout::Long;
  }

  // Up to 2010 the short layout is used, from 2011 the long one.
  void layoutFollowsYear() {
    QFETCH(int, year);
    QFETCH(Layout, layout);
    QCOMPARE(transmission::layoutForYear(year), layout);
  }
};

VELARO_TEST(RecordParserTest)
#include "RecordParserTest.moc"
