// The readers of tables: CSV dialects and encodings, and spreadsheets written by
// different programs, read row by row into the cells a spreadsheet program shows.

#include <zip.h>

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "tabelle/CsvReader.h"
#include "tabelle/Reader.h"
#include "tabelle/XlsxReader.h"

using namespace tabelle;

namespace {
// Every row as "number:cell|cell|...".
QStringList readAll(TableReader& reader) {
  // Numbers come from the reader and count records, not returned rows, so a skipped blank line
  // leaves a gap. next() returning false can mean end or failure, so callers look at error()
  // afterwards.
  QStringList out;
  Row row;
  int number = 0;
  while (reader.next(row, number)) {
    QStringList cells;
    for (const Cell& c : row) cells << c.text;
    out << QStringLiteral("%1:%2").arg(number).arg(cells.join(u'|'));
  }
  return out;
}

// separator 0 lets the reader detect it. The dialect is taken before any row is read, so detection
// must be finished once the reader is constructed. On error, the whole result is the error text
// alone, which QCOMPARE then prints.
QStringList readCsv(const QByteArray& bytes, char separator = 0, CsvDialect* dialect = nullptr) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  CsvReader reader(std::move(buffer), separator);
  if (dialect) *dialect = reader.dialect();
  const QStringList rows = readAll(reader);
  if (!reader.error().isEmpty()) return {reader.error()};
  return rows;
}

QByteArray utf16(const QString& text, bool littleEndian) {
  QStringEncoder e(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
  // The encoder is given no BOM flag, so the mark of the chosen byte order is added by hand in
  // front.
  return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(e.encode(text));
}

// A workbook of one sheet whose part is `sheet`, written into a zip in memory.
QByteArray workbook(const QByteArray& sheet) {
  const QList<QPair<const char*, QByteArray>> parts = {
      {"xl/workbook.xml",
       "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Foglio\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet}};
  zip_error_t error;
  zip_error_init(&error);
  // zip_source_keep keeps the in-memory source alive after zip_close, which writes the finished
  // archive into it. The archive is then read back by seeking to the end for its size and reading
  // from the start.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  for (const auto& [name, bytes] : parts)
    zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
  zip_close(z);
  QByteArray result;
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  result.resize(qsizetype(zip_source_tell(out)));
  zip_source_seek(out, 0, SEEK_SET);
  zip_source_read(out, result.data(), zip_uint64_t(result.size()));
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&error);
  return result;
}

// VELARO_FIXTURES_DIR is a string literal joined at compile time to the fixtures subfolder.
QString fixture(const char* name) {
  return QStringLiteral(VELARO_FIXTURES_DIR "/tabelle/") + QLatin1String(name);
}
}  // namespace

class ReaderTest : public QObject {
  Q_OBJECT
 private slots:
  // Every case except the Windows-1252 euro case carries the two rows of plain in a different
  // encoding, line end or separator. The separator and encoding are the ones detection must
  // report.
  void csvDialects_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("separator");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QStringList>("rows");
    const QStringList plain = {"1:Nome|Città", "2:Rossi|Forlì"};
    const QString text = QStringLiteral("Nome;Città\nRossi;Forlì\n");
    QTest::newRow("utf-8, ;, LF") << text.toUtf8() << ';' << int(TextEncoding::Utf8) << plain;
    QTest::newRow("utf-8 with BOM, CRLF")
        << QByteArray("\xEF\xBB\xBF") + QString(text).replace("\n", "\r\n").toUtf8() << ';'
        << int(TextEncoding::Utf8Bom) << plain;
    QTest::newRow("utf-16 LE, CR") << utf16(QString(text).replace("\n", "\r"), true) << ';'
                                   << int(TextEncoding::Utf16LE) << plain;
    QTest::newRow("utf-16 BE, tab") << utf16(QString(text).replace(";", "\t"), false) << '\t'
                                    << int(TextEncoding::Utf16BE) << plain;
    QTest::newRow("windows-1252, comma") << QByteArray("Nome,Citt\xE0\r\nRossi,Forl\xEC\r\n") << ','
                                         << int(TextEncoding::Windows1252) << plain;
    // The characters Windows-1252 has where Latin-1 has controls.
    QTest::newRow("windows-1252, euro and quotes")
        << QByteArray(
               "Nome;Importo\r\nL\x92"
               "Aquila;\x80 5\r\n")
        << ';' << int(TextEncoding::Windows1252)
        << QStringList{"1:Nome|Importo", QStringLiteral("2:L\u2019Aquila|\u20AC 5")};
    QTest::newRow("pipe") << QByteArray("Nome|Città\nRossi|Forlì") << '|' << int(TextEncoding::Utf8) << plain;
    // Separators and line breaks inside quotes, doubled quotes, an empty last field.
    QTest::newRow("quoted") << QByteArray("a;b;c\n\"x;y\";\"riga 1\r\nriga 2\";\"detto \"\"no\"\"\"\n1;;\n")
                            << ';' << int(TextEncoding::Utf8)
                            << QStringList{"1:a|b|c", "2:x;y|riga 1\r\nriga 2|detto \"no\"", "3:1||"};
    // Commas inside a text do not outvote the separator that splits every line alike.
    QTest::newRow("commas in texts") << QByteArray("a;b\nRossi, Mario;1,5\nVerdi;2\n") << ';'
                                     << int(TextEncoding::Utf8)
                                     << QStringList{"1:a|b", "2:Rossi, Mario|1,5", "3:Verdi|2"};
    // Blank lines and rows of empty fields are no contracts; numbering counts records.
    QTest::newRow("blank rows") << QByteArray("a;b\n\n;\nx;y\n") << ';' << int(TextEncoding::Utf8)
                                << QStringList{"1:a|b", "3:x|y"};
    // The last line has no line break and still forms a record; the final 'ù' is a multi-byte
    // character right at the end of the bytes.
    QTest::newRow("utf-8 cut at a character, ends without line break")
        << QByteArray("a\tb\nè\tù") << '\t' << int(TextEncoding::Utf8) << QStringList{"1:a|b", "2:è|ù"};
  }
  void csvDialects() {
    QFETCH(QByteArray, bytes);
    QFETCH(char, separator);
    QFETCH(int, encoding);
    QFETCH(QStringList, rows);
    CsvDialect dialect;
    // Separator 0 makes every case go through detection.
    QCOMPARE(readCsv(bytes, 0, &dialect), rows);
    QCOMPARE(dialect.separator, separator);
    QCOMPARE(int(dialect.encoding), encoding);
  }

  // The operator may change the separator found.
  void separatorChosen() { QCOMPARE(readCsv("a;b,c\n1;2,3\n", ','), QStringList({"1:a;b|c", "2:1;2|3"})); }

  // A file longer than one chunk is read whole, fields across the chunk's end included.
  void longFile() {
    // Each record spans two physical lines because its quoted field holds a line break. Numbers
    // count records, so the header is 1 and i = 19999 is record 20001.
    QByteArray bytes = "codice;testo\n";
    for (int i = 0; i < 20000; ++i)
      bytes += QByteArray::number(i) + ";\"riga\n" + QByteArray::number(i) + "\"\n";
    const QStringList rows = readCsv(bytes);
    QCOMPARE(rows.size(), 20001);
    QCOMPARE(rows.last(), QStringLiteral("20001:19999|riga\n19999"));
  }

  // Each fixture gives three cases: the first sheet, the sheet named "contratti" (the file names
  // it "Contratti", so the lookup must ignore case) and sheet "2" counted from 1. Dates show as
  // dd/MM/yyyy and booleans as VERO/FALSO.
  void spreadsheets_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("rows");
    // A merged header reads as its first cell; dates, numbers, booleans as typed; an empty
    // cell stays in its place.
    const QStringList utenze = {
        "1:Dati del titolare||Contratto",
        "2:Codice fiscale|Cognome|Estremi del contratto|Data attivazione|Importo|Attivo",
        "3:RSSMRA80A01H501U|Rossi|C-001|15/03/2024|123.45|VERO",
        "4:VRDLGU75B02F205Z||C-002|31/12/1999|7|FALSO"};
    for (const char* f : {"openpyxl.xlsx", "openpyxl-1904.xlsx", "xlsxwriter.xlsx", "xlsxwriter-inline.xlsx",
                          "libreoffice.xlsx", "libreoffice.ods"}) {
      QStringList expected = utenze;
      // LibreOffice turns the booleans it reads into formulas of numbers.
      if (QLatin1String(f) == QLatin1String("libreoffice.ods"))
        expected[2].replace("VERO", "1"), expected[3].replace("FALSO", "0");
      QTest::addRow("%s", f) << fixture(f) << QString() << expected;
      QTest::addRow("%s by name", f) << fixture(f) << QStringLiteral("contratti")
                                     << QStringList{"1:Solo|nel secondo foglio"};
      QTest::addRow("%s by number", f)
          << fixture(f) << QStringLiteral("2") << QStringList{"1:Solo|nel secondo foglio"};
    }
  }
  void spreadsheets() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QStringList, rows);
    QString error;
    ReadOptions options;
    options.sheet = sheet;
    std::unique_ptr<TableReader> reader = openTable(file, options, &error);
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(readAll(*reader), rows);
    QCOMPARE(reader->error(), QString());
    // The names of both sheets, in the order the file holds them.
    QCOMPARE(sheetNames(file, &error), QStringList({"Utenze", "Contratti"}));
  }

  // The markup a sheet part may hold, as other programs write it, and parts that are broken.
  void sheetMarkup_data() {
    QTest::addColumn<QByteArray>("body");   // inside <sheetData>
    QTest::addColumn<QStringList>("rows");  // as read; a single "!" + error when it fails
    // Opens an inline-string cell; cases using it append the text and close the cell themselves.
    const QByteArray n = "<c r=\"A1\" t=\"inlineStr\"><is><t>";
    QTest::newRow("references")
        << QByteArray("<row r=\"1\">" + n +
                      "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#232;&#x20AC;</t></is></c></row>")
        << QStringList{"1:a & b <c> \"d\" 'e' è€"};
    QTest::newRow("cdata, comment and instruction")
        << QByteArray("<!-- nota --><row r=\"2\"><?pi x?>" + n + "<![CDATA[<x> & y]]></t></is></c></row>")
        << QStringList{"2:<x> & y"};
    QTest::newRow("prefixed names, self-closing and blank cells")
        << QByteArray("<x:row r=\"3\"><x:c r=\"B3\"/><x:c r=\"C3\" s=\"0\"><x:v>7</x:v></x:c></x:row>")
        << QStringList{"3:||7"};
    QTest::newRow("line ends in a text")
        << QByteArray("<row>" + n + "uno\r\ndue\rtre</t></is></c></row>") << QStringList{"1:uno\ndue\ntre"};
    QTest::newRow("quotes and '>' in attributes")
        << QByteArray("<row r='4' spans=\"a>b\"><c r='A4' t='str'><v>x</v></c></row>") << QStringList{"4:x"};
    QTest::newRow("rich text runs")
        << QByteArray(
               "<row><c t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr/><t xml:space=\"preserve\"> cd</t></r>"
               "<rPh><t>x</t></rPh></is></c></row>")
        << QStringList{"1:ab cd"};
    // For failing cases, sheetMarkup adds no closing tags, so this body ends the part inside a
    // row.
    QTest::newRow("cut short") << QByteArray("<row><c><v>1</v></c>")
                               << QStringList{"!Il foglio è danneggiato: il foglio finisce prima del tempo"};
    QTest::newRow("unknown reference")
        << QByteArray("<row>" + n + "a &euro; b</t></is></c></row>")
        << QStringList{"!Il foglio è danneggiato: riferimento a un carattere non valido"};
    QTest::newRow("end of an element not open")
        << QByteArray("<row><c r=\"A1\"><v>1</v></row></c></sheetData></worksheet>")
        << QStringList{"!Il foglio è danneggiato: chiusura di un elemento non aperto"};
    QTest::newRow("tag never closed") << QByteArray("<row><c r=\"A1\"<v>1</v></c></row>")
                                      << QStringList{"!Il foglio è danneggiato: elemento non chiuso"};
  }
  void sheetMarkup() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, rows);
    // A BOM, an XML declaration and CRLF in front of the root must all be skipped. The closing
    // tags are added only for cases expected to read cleanly.
    const QByteArray sheet =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<worksheet><sheetData>" + body +
        (rows.value(0).startsWith('!') ? QByteArray() : QByteArray("</sheetData></worksheet>"));
    XlsxReader reader(workbook(sheet), QString());
    // Opening succeeds even for broken markup; the damage shows only while rows are read.
    QCOMPARE(reader.error(), QString());
    QStringList got = readAll(reader);
    if (!reader.error().isEmpty()) got = QStringList{'!' + reader.error()};
    QCOMPARE(got, rows);
  }

  // A sheet far larger than one read of the part: tags and texts that straddle the reads.
  void longSheet() {
    // Each row holds an entity in its text and a number cell; 20000 rows make a part far larger
    // than one read.
    QByteArray body;
    for (int i = 1; i <= 20000; ++i)
      body += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"A" + QByteArray::number(i) +
              "\" t=\"inlineStr\"><is><t>riga &amp; " + QByteArray::number(i) + "</t></is></c><c r=\"B" +
              QByteArray::number(i) + "\"><v>" + QByteArray::number(i * 3) + "</v></c></row>";
    XlsxReader reader(workbook("<worksheet><sheetData>" + body + "</sheetData></worksheet>"), QString());
    const QStringList rows = readAll(reader);
    QCOMPARE(reader.error(), QString());
    QCOMPARE(rows.size(), 20000);
    // For example, index 12345 is row 12346 and must read "12346:riga & 12346|37038".
    for (int i : {0, 4999, 12345, 19999})
      QCOMPARE(rows[i], QStringLiteral("%1:riga & %1|%2").arg(i + 1).arg((i + 1) * 3));
  }

  // The dates of a spreadsheet are dates, whatever its date system.
  void spreadsheetDates() {
    // Row 3 is the first data row after the merged title and the header; its column 3 is the
    // activation date and column 4 the amount.
    for (const char* f : {"openpyxl.xlsx", "openpyxl-1904.xlsx", "libreoffice.ods"}) {
      QString error;
      auto reader = openTable(fixture(f), {}, &error);
      QVERIFY(reader);
      Row row;
      int n = 0;
      for (int i = 0; i < 3; ++i) QVERIFY(reader->next(row, n));
      QCOMPARE(row[3].type, Cell::Type::Date);
      QCOMPARE(row[3].date, QDate(2024, 3, 15));
      QCOMPARE(row[4].type, Cell::Type::Number);
      QCOMPARE(row[4].number, 123.45);
    }
  }

  // An empty name keeps the valid fixture, so only the missing sheet name can fail.
  void badFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("error");
    QTest::newRow("xlsx that is text") << "a.xlsx" << QByteArray("Nome;Cognome\n") << QString()
                                       << "Il file non è una cartella di lavoro Excel (.xlsx) leggibile.";
    QTest::newRow("ods that is text") << "a.ods" << QByteArray("x") << QString()
                                      << "Il file non è un foglio di calcolo OpenDocument (.ods) leggibile.";
    QTest::newRow("missing sheet") << "" << QByteArray() << "Bilancio"
                                   << "Il foglio \"Bilancio\" non esiste nel file.";
  }
  void badFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sheet);
    QFETCH(QString, error);
    testing::TestFolder folder(false);
    QString path = fixture("openpyxl.xlsx");
    if (!name.isEmpty()) {
      folder.writeFile(name, bytes);
      path = folder.file(name);
    }
    QString why;
    // The first member of ReadOptions is the sheet name; the second is left at its default.
    QVERIFY(!openTable(path, ReadOptions{sheet, {}}, &why));
    QCOMPARE(why, error);
  }

  // The 1900 system counts serial 60 as a 29 February 1900 that never existed, so 60 gives an
  // invalid date and 61 gives 1 March. The time fraction is dropped. The 1904 serial for
  // 2024-03-15 is 1462 less than the 1900 serial: 45366 − 43904.
  void serialDates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDate>("date");
    QTest::newRow("1900: first day") << 1.0 << false << QDate(1900, 1, 1);
    QTest::newRow("1900: before the false leap day") << 59.0 << false << QDate(1900, 2, 28);
    QTest::newRow("1900: the false 29/02/1900") << 60.0 << false << QDate();
    QTest::newRow("1900: after it") << 61.0 << false << QDate(1900, 3, 1);
    QTest::newRow("1900: with a time") << 45366.75 << false << QDate(2024, 3, 15);
    QTest::newRow("1904: day 0") << 0.0 << true << QDate(1904, 1, 1);
    QTest::newRow("1904") << 43904.0 << true << QDate(2024, 3, 15);
    QTest::newRow("negative") << -1.0 << false << QDate();
  }
  void serialDates() {
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDate, date);
    QCOMPARE(dateFromSerial(serial, date1904), date);
  }
};

VELARO_TEST(ReaderTest)
#include "ReaderTest.moc"
