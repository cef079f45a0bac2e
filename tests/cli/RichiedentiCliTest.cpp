// velaro-cli richiedenti: the registry search from a script.

#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
void seed(const TestFolder& folder) {
  platform::ScriptedOperator op;
  Tdm dm(folder.path(), QDate(2013, 3, 1), op);
  dm.Database1.exec(
      "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE) VALUES "
      "('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', ''), ('P', 'BNCRSO80A41H501X', 'BIANCHI', 'ROSA', ''), "
      "('A', '01234567890', '', '', 'ROSA; \"LA BELLA\" SRL'), ('P', 'RSSNNA80A41H501X', 'ROSSINI', 'ANNA', "
      "'')");
}
}  // namespace

class RichiedentiCliTest : public QObject {
  Q_OBJECT
 private slots:
  void search_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("surname prefix")
        << QStringList{"--cognome", "ROS"} << 0
        << "3;01234567890;\"ROSA; \"\"LA BELLA\"\" SRL\"\n1;RSSMRA80A01H501U;ROSSI MARIO\n"
           "4;RSSNNA80A41H501X;ROSSINI ANNA\nNominativi trovati: 3\n"
        << "";
    QTest::newRow("both") << QStringList{"--cognome", "ROSS", "--codice", "RSSN"} << 0
                          << "4;RSSNNA80A41H501X;ROSSINI ANNA\nNominativi trovati: 1\n"
                          << "";
    QTest::newRow("nothing found") << QStringList{"--codice", "ZZ"} << 0 << "Nominativi trovati: 0\n"
                                   << "";
    QTest::newRow("no option") << QStringList{} << 1 << ""
                               << "Compilare almeno un campo (anche parzialmente).\n";
    QTest::newRow("blank options") << QStringList{"--cognome", "  ", "--codice", ""} << 1 << ""
                                   << "Compilare almeno un campo (anche parzialmente).\n";
    QTest::newRow("unknown option") << QStringList{"--nome", "X"} << 2 << ""
                                    << "";
  }
  void search() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestFolder folder;
    folder.writeFile("VELARO.INI", "[ESEG]\nPRIMAESECUZIONE=0\n");
    seed(folder);
    const CliRun r = runCli(folder.path(), QStringList{"richiedenti"} + args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    if (status != 2) QCOMPARE(r.err, err);
  }
};

VELARO_TEST(RichiedentiCliTest)
#include "RichiedentiCliTest.moc"
