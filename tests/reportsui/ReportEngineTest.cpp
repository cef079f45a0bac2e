// The report engine on its own: what a template receives, how it is rendered, and how the
// rendered report falls on pages.

#include <QDate>
#include <QFile>
#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "platform/MemoryTable.h"
#include "platform/ReportEngine.h"
#include "platform/ui/ReportPages.h"

using namespace platform;
using testing::TestFolder;

namespace {
// An engine whose template is `body` and whose data set has the given fields and rows.
struct Fixture {
  TestFolder folder{false};
  ReportEngine engine;

  std::optional<ReportDocument> render(const QByteArray& body, const ReportDataSet& data = {}) {
    folder.writeFile("prova.frf", body);
    engine.setDataSet(data);
    if (!engine.loadFromFile(folder.file("prova.frf"))) return std::nullopt;
    return engine.prepare("Prova");
  }
};

// A table of n rows under a heading, long enough to need several pages.
QByteArray longTable() {
  return "<p>Intestazione del rapporto</p><table border=\"1\" cellspacing=\"0\" "
         "width=\"100%\"><thead><tr><th>Numero</th>"
         "<th>Richiedente</th></tr></thead><tbody>{{#RIGHE}}<tr><td>{{N_RIGA}}</td><td>{{NOME}}</td></tr>{{/"
         "RIGHE}}"
         "</tbody></table><p>Fine: {{NUMERO_RIGHE}}</p>";
}
}  // namespace

class ReportEngineTest : public QObject {
  Q_OBJECT
 private slots:
  void formatForPrint_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("printed");
    QTest::newRow("date") << QVariant(QDate(2013, 3, 7)) << int(FieldType::Date) << "07/03/2013";
    QTest::newRow("date stored as text") << QVariant("1980-01-31") << int(FieldType::Date) << "31/01/1980";
    QTest::newRow("date not set") << QVariant() << int(FieldType::Date) << "";
    QTest::newRow("bad date text") << QVariant("31/01/1980") << int(FieldType::Date) << "";
    QTest::newRow("integer") << QVariant(qint64(12345)) << int(FieldType::Integer) << "12345";
    QTest::newRow("negative amount") << QVariant(-40) << int(FieldType::Integer) << "-40";
    QTest::newRow("zero") << QVariant(0) << int(FieldType::SmallInt) << "0";
    QTest::newRow("integer not set") << QVariant() << int(FieldType::Integer) << "";
    QTest::newRow("text as it is") << QVariant(" VIA ROMA 1 ") << int(FieldType::Text) << " VIA ROMA 1 ";
  }
  void formatForPrint() {
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, printed);
    QCOMPARE(platform::formatForPrint(value, FieldType(type)), printed);
  }

  // Values reach the page as text: markup in the archive is never interpreted.
  void valuesAreEscaped() {
    Fixture f;
    f.engine.setVariable("ENTE", "ACQUE <b>PULITE</b> & C.");
    auto doc =
        f.render("<p>{{ENTE}}</p>{{#RIGHE}}<p>{{NOME}}</p>{{/RIGHE}}", {{"NOME"}, {{"ROSSI & FIGLI <SRL>"}}});
    QVERIFY(doc);
    const QString text = ReportPages(*doc).pageTexts().first();
    QVERIFY2(text.contains("ACQUE <b>PULITE</b> & C."), qPrintable(text));
    QVERIFY2(text.contains("ROSSI & FIGLI <SRL>"), qPrintable(text));
  }

  // An empty value is false for sections; a function gets its section rendered in the
  // row's context; a function the engine does not offer renders nothing.
  void sectionsAndFunctions() {
    Fixture f;
    QStringList arguments;
    f.engine.setFunction("NOMECOMUNE", [&arguments](const QString& argument) {
      arguments << argument;
      return argument == "7" ? QString("ROMA & DINTORNI") : QString("**********");
    });
    auto doc = f.render(
        "{{#RIGHE}}[{{#COGNOME}}{{COGNOME}}{{/COGNOME}}{{^COGNOME}}{{DITTA}}{{/COGNOME}}|"
        "{{#NOMECOMUNE}} {{ID}} {{/NOMECOMUNE}}|{{#SCONOSCIUTA}}{{ID}}{{/SCONOSCIUTA}}]{{/RIGHE}}",
        {{"COGNOME", "DITTA", "ID"}, {{"ROSSI", "", "7"}, {"", "ACME SPA", ""}}});
    QVERIFY(doc);
    QCOMPARE(doc->html, QString("[ROSSI|ROMA &amp; DINTORNI|][ACME SPA|**********|]"));
    QCOMPARE(arguments, QStringList({"7", ""}));
  }

  void countAndSums() {
    Fixture f;
    f.engine.setSumFields({"KW", "IMPORTO"});
    auto doc = f.render("{{NUMERO_RIGHE}};{{TOTALE_KW}};{{TOTALE_IMPORTO}}",
                        {{"KW", "IMPORTO"}, {{"1500", "300"}, {"", "-120"}, {"2500", "45"}}});
    QVERIFY(doc);
    QCOMPARE(doc->html, QString("3;4000;225"));
  }

  void memoryTableRows() {
    MemoryTable table({{"cognome", FieldType::Text, 35}, {"dnascita", FieldType::Date, 0}});
    table.append({"ROSSI", QDate(1980, 1, 1)});
    table.append({"VERDI", QVariant()});
    const ReportDataSet data = ReportDataSet::fromMemory(table);
    QCOMPARE(data.fields, QStringList({"cognome", "dnascita"}));
    QCOMPARE(data.rows, QList<QStringList>({{"ROSSI", "01/01/1980"}, {"VERDI", ""}}));
  }

  void templateProblems_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << false << QByteArray() << "Modello di stampa non trovato: ";
    QTest::newRow("section not closed")
        << true << QByteArray("{{#RIGHE}}<p>{{NOME}}</p>") << "Modello di stampa non valido: ";
  }
  void templateProblems() {
    QFETCH(bool, present);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    TestFolder folder(false);
    ReportEngine engine;
    if (present) folder.writeFile("rotto.frf", body);
    const bool loaded = engine.loadFromFile(folder.file("rotto.frf"));
    QCOMPARE(loaded, present);
    if (loaded) QVERIFY(!engine.prepare("Prova"));
    QVERIFY2(engine.error().startsWith(message), qPrintable(engine.error()));
    QVERIFY(engine.error().contains("rotto.frf"));
  }

  // A long table goes over several pages: its heading row is repeated at the top of each,
  // every row is printed exactly once, and each page says which page of how many it is.
  void pagination() {
    Fixture f;
    ReportDataSet data{{"NOME"}, {}};
    for (int i = 1; i <= 150; ++i)
      data.rows << QStringList{QString("RICHIEDENTE %1").arg(i, 3, 10, QChar('0'))};
    auto doc = f.render(longTable(), data);
    QVERIFY(doc);
    const ReportPages pages(*doc);
    QVERIFY2(pages.pageCount() >= 3, qPrintable(QString::number(pages.pageCount())));
    const QStringList texts = pages.pageTexts();
    QCOMPARE(texts.size(), pages.pageCount());
    const QString total = QString::number(pages.pageCount());
    QString all;
    for (int p = 0; p < texts.size(); ++p) {
      const QStringList lines = texts[p].split('\n');
      // The heading row comes first on every page after the first.
      QVERIFY2(p == 0 ? lines.contains("Numero Richiedente") : lines.first() == "Numero Richiedente",
               qPrintable(texts[p]));
      QCOMPARE(lines.last(), QString("Prova Pagina %1 di %2").arg(p + 1).arg(total));
      all += texts[p] + '\n';
    }
    QVERIFY(texts.first().startsWith("Intestazione del rapporto"));
    QVERIFY(!texts[1].contains("Intestazione del rapporto"));
    for (int i = 1; i <= 150; ++i)
      QCOMPARE(all.count(QString("RICHIEDENTE %1").arg(i, 3, 10, QChar('0'))), 1);
    QVERIFY(texts.last().contains("Fine: 150"));
  }

  // A row of several lines moves to the next page whole instead of being cut in two; the
  // page it moves to starts with the heading.
  void rowsKeptWhole() {
    Fixture f;
    ReportDataSet data{{"N"}, {}};
    for (int i = 1; i <= 40; ++i) data.rows << QStringList{QString::number(i)};
    auto doc = f.render(
        "<table border=\"1\" width=\"100%\"><thead><tr><th>Intestazione</th></tr></thead>{{#RIGHE}}<tr><td>"
        "R{{N}}-a<br>R{{N}}-b<br>R{{N}}-c<br>R{{N}}-d<br>R{{N}}-e<br>R{{N}}-f<br>R{{N}}-g</td></tr>{{/"
        "RIGHE}}</table>",
        data);
    QVERIFY(doc);
    const QStringList texts = ReportPages(*doc).pageTexts();
    QVERIFY(texts.size() >= 3);
    for (int i = 1; i <= 40; ++i) {
      int page = -1;
      for (const char* line : {"a", "b", "c", "d", "e", "f", "g"}) {
        const QString text = QString("R%1-%2").arg(i).arg(line);
        int found = -1;
        for (int p = 0; p < texts.size(); ++p)
          if (texts[p].split('\n').contains(text)) found = p;
        QVERIFY2(found >= 0, qPrintable(text));
        if (page < 0) page = found;
        QVERIFY2(found == page, qPrintable(text + " on another page"));
      }
    }
    for (const QString& text : texts) QVERIFY2(text.startsWith("Intestazione\n"), qPrintable(text));
  }

  void pdfFile() {
    Fixture f;
    auto doc = f.render(longTable(), {{"NOME"}, {{"ROSSI MARIO"}}});
    QVERIFY(doc);
    const ReportPages pages(*doc);
    QVERIFY(pages.savePdf(f.folder.file("prova.pdf")));
    QVERIFY(f.folder.readFile("prova.pdf").startsWith("%PDF"));
    QString error;
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QVERIFY(!pages.savePdf(f.folder.file("manca/prova.pdf"), &error));
    QVERIFY2(error.startsWith("Impossibile scrivere il file PDF"), qPrintable(error));
  }
};

VELARO_TEST(ReportEngineTest)
#include "ReportEngineTest.moc"
