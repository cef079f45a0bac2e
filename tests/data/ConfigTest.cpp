// VELARO.INI: defaults, the older file name, values that are not numbers, and what the end
// of a run writes.

#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include "Archive.h"
#include "TestMain.h"
#include "data/ConfigFile.h"
#include "platform/Text.h"

using namespace testing;

class ConfigTest : public QObject {
  Q_OBJECT
 private slots:
  void noFile() {
    TestFolder folder;
    const data::Config c = data::readConfig(folder.path());
    QVERIFY(c.ente.DENOMINAZIONE.isEmpty() && c.ente.BELFIORE.isEmpty());
    QCOMPARE(c.PRIMAESECUZIONE, true);
    QCOMPARE(c.PROVAUPDATE, 0);
  }

  // [ARCHIVIO]: the server's URL with the role of UTENTE as its user (after the URL's own,
  // which it overrides); nothing from the section, the files; kept when the file is written.
  void archiveOnServer_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("url");
    QTest::newRow("none") << QByteArray() << QString();
    QTest::newRow("url alone") << QByteArray("SERVER=postgresql://db.ente.it:5432/velaro\r\n")
                               << "postgresql://db.ente.it:5432/velaro";
    QTest::newRow("role") << QByteArray("SERVER=postgresql://db.ente.it/velaro\r\nUTENTE=operatori\r\n")
                          << "postgresql://db.ente.it/velaro?user=operatori";
    QTest::newRow("role after the query")
        << QByteArray("SERVER= postgresql://mario@db/velaro?sslmode=require \r\nUTENTE=uff tributi\r\n")
        << "postgresql://mario@db/velaro?sslmode=require&user=uff%20tributi";
    QTest::newRow("role without server") << QByteArray("UTENTE=operatori\r\n") << QString();
  }
  void archiveOnServer() {
    QFETCH(QByteArray, section);
    QFETCH(QString, url);
    TestFolder folder;
    folder.writeFile("VELARO.INI", "[ESEG]\r\nPRIMAESECUZIONE=1\r\n[ARCHIVIO]\r\n" + section);
    data::Config c = data::readConfig(folder.path());
    QCOMPARE(data::archiveServerUrl(c), url);
    const data::Config before = c;
    c.PRIMAESECUZIONE = false;
    QString error;
    QVERIFY(data::saveConfigChanges(folder.path(), before, c, &error));
    QVERIFY(folder.readFile("VELARO.INI").contains("PRIMAESECUZIONE=0"));
    QCOMPARE(data::archiveServerUrl(data::readConfig(folder.path())), url);
  }

  void values_data() {
    QTest::addColumn<QByteArray>("eseg");
    QTest::addColumn<bool>("prima");
    QTest::addColumn<int>("prova");
    QTest::newRow("numbers") << QByteArray("PRIMAESECUZIONE=0\r\nPROVAUPDATE=46000\r\n") << false << 46000;
    QTest::newRow("non-zero is true") << QByteArray("PRIMAESECUZIONE=5\r\nPROVAUPDATE=1\r\n") << true << 1;
    QTest::newRow("not numbers") << QByteArray("PRIMAESECUZIONE=no\r\nPROVAUPDATE=ieri\r\n") << true << 0;
    QTest::newRow("empty values") << QByteArray("PRIMAESECUZIONE=\r\nPROVAUPDATE=\r\n") << true << 0;
    QTest::newRow("key case") << QByteArray("primaesecuzione=0\r\nProvaUpdate=12\r\n") << false << 12;
  }
  void values() {
    QFETCH(QByteArray, eseg);
    QFETCH(bool, prima);
    QFETCH(int, prova);
    TestFolder folder;
    folder.writeFile("VELARO.INI", "[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORL\xcc\r\n[ESEG]\r\n" + eseg);
    const data::Config c = data::readConfig(folder.path());
    QCOMPARE(c.ente.DENOMINAZIONE, QString("COMUNE DI FORLÌ"));
    QCOMPARE(c.PRIMAESECUZIONE, prima);
    QCOMPARE(c.PROVAUPDATE, prova);
  }

  void olderNameWinsAndIsDeleted() {
    Archive a;
    a.folder.writeFile("VELARO2007.INI", "[ENTE]\r\nDENOMINAZIONE=VECCHIO\r\nCITTA=ROMA\r\n");
    a.folder.writeFile("VELARO.INI", "[ENTE]\r\nDENOMINAZIONE=NUOVO\r\n[ALTRO]\r\nCHIAVE=resta\r\n");
    Tdm& dm = a.start();
    QCOMPARE(dm.config.ente.DENOMINAZIONE, QString("VECCHIO"));
    a.stop();
    QVERIFY(!QFile::exists(a.folder.file("VELARO2007.INI")));
    const data::Config c = data::readConfig(a.folder.path());
    QCOMPARE(c.ente.DENOMINAZIONE, QString("VECCHIO"));
    QCOMPARE(c.ente.CITTA, QString("ROMA"));
    QVERIFY(a.folder.readFile("VELARO.INI").contains("CHIAVE=resta"));
  }

  void endOfRunWritesEveryKey() {
    Archive a;
    Tdm& dm = a.start();
    dm.config.ente.DENOMINAZIONE = "COMUNE DI CANTÙ ";
    dm.config.PROVAUPDATE = 46367;
    a.stop();
    const QByteArray ini = a.folder.readFile("VELARO.INI");
    // Windows-1252 bytes; the trailing blank survives between quotes.
    QVERIFY(ini.contains("DENOMINAZIONE=\"COMUNE DI CANT\xd9 \""));
    int at = -1;
    for (const char* key :
         {"DENOMINAZIONE=", "INDIRIZZO=", "CAP=", "CITTA=", "PROVINCIA=", "CODICEFISCALE=", "TEL=", "FAX=",
          "EMAIL=", "RESPONSABILE=", "BELFIORE=", "PRIMAESECUZIONE=0", "PROVAUPDATE=46367"}) {
      const int next = int(ini.indexOf(key, at + 1));
      QVERIFY2(next > at, key);
      at = next;
    }
    // Lines end in CR LF on every system, so the file is the same written on Windows or Linux.
    QCOMPARE(ini.count("\r\n"), ini.count('\n'));
    QVERIFY(!ini.contains("\r\r"));
    const data::Config c = data::readConfig(a.folder.path());
    QCOMPARE(c.ente.DENOMINAZIONE, QString("COMUNE DI CANTÙ "));
    QCOMPARE(c.PRIMAESECUZIONE, false);
  }

  // Files as Windows reads them: every value kept, and kept again when written back.
  void encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QString::fromUtf8(
        "[ENTE]\r\nDENOMINAZIONE=COMUNE DI FORLÌ\r\nCITTA=FORLÌ\r\nPROVINCIA=FC\r\n"
        "CODICEFISCALE=00112233445\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\nPROVAUPDATE=46000\r\n"
        "[ALTRO]\r\nCHIAVE=resta\r\n");
    QTest::newRow("Windows-1252") << platform::toWindows1252(text);
    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("UTF-16 with mark")
        << "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(text));
    QTest::newRow("UTF-16 big-endian")
        << "\xFE\xFF" + QByteArray(QStringEncoder(QStringEncoder::Utf16BE)(text));
    QByteArray nul = platform::toWindows1252(text);
    nul.insert(nul.indexOf("CITTA"), QByteArray(3, '\0'));
    nul.append('\0');
    QTest::newRow("NUL bytes") << nul;
  }
  void encodings() {
    QFETCH(QByteArray, bytes);
    Archive a;
    a.folder.writeFile("VELARO.INI", bytes);
    Tdm& dm = a.start();
    QCOMPARE(dm.config.ente.DENOMINAZIONE, QString::fromUtf8("COMUNE DI FORLÌ"));
    QCOMPARE(dm.config.ente.CITTA, QString::fromUtf8("FORLÌ"));
    QCOMPARE(dm.config.ente.CODICEFISCALE, QString("00112233445"));
    QCOMPARE(dm.config.PROVAUPDATE, 46000);
    QCOMPARE(dm.config.PRIMAESECUZIONE, false);
    // A name Windows-1252 cannot hold is not lost either.
    dm.config.ente.RESPONSABILE = QString::fromUtf8("Łukasz Żółw");
    a.stop();
    const data::Config c = data::readConfig(a.folder.path());
    QCOMPARE(c.ente.DENOMINAZIONE, QString::fromUtf8("COMUNE DI FORLÌ"));
    QCOMPARE(c.ente.CITTA, QString::fromUtf8("FORLÌ"));
    QCOMPARE(c.ente.PROVINCIA, QString("FC"));
    QCOMPARE(c.ente.RESPONSABILE, QString::fromUtf8("Łukasz Żółw"));
    QCOMPARE(c.PROVAUPDATE, 46000);
    QVERIFY(a.folder.readFile("VELARO.INI").size() > 0);
  }

  // "Salva" writes at once only what the operator changed, into the file as another writer
  // left it; an end of the run with nothing changed leaves the file as it found it.
  void onlyChangedKeysReachTheFile_data() {
    QTest::addColumn<bool>("saveDuringRun");
    QTest::addColumn<QByteArray>("denominazione");
    QTest::newRow("saved, then unchanged at the end") << true << QByteArray("DENOMINAZIONE=NUOVO");
    QTest::newRow("nothing changed") << false << QByteArray("DENOMINAZIONE=VECCHIO");
  }
  void onlyChangedKeysReachTheFile() {
    QFETCH(bool, saveDuringRun);
    QFETCH(QByteArray, denominazione);
    Archive a;
    a.folder.writeFile("VELARO.INI",
                       "[ENTE]\r\nDENOMINAZIONE=VECCHIO\r\nTEL=111\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n"
                       "PROVAUPDATE=46000\r\n");
    Tdm& dm = a.start();
    // Another window or the IT staff change the file while the program runs.
    const QByteArray meanwhile =
        "[ENTE]\r\nDENOMINAZIONE=VECCHIO\r\nTEL=222\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\nPROVAUPDATE=46000\r\n"
        "[ALTRO]\r\nCHIAVE=resta\r\n";
    a.folder.writeFile("VELARO.INI", meanwhile);
    if (saveDuringRun) {
      dm.config.ente.DENOMINAZIONE = "NUOVO";
      QVERIFY(dm.SaveConfig());
      const QByteArray saved = a.folder.readFile("VELARO.INI");
      QVERIFY(saved.contains("DENOMINAZIONE=NUOVO"));
      QVERIFY(saved.contains("TEL=222"));
      QVERIFY(saved.contains("CHIAVE=resta"));
    }
    const QByteArray beforeEnd = a.folder.readFile("VELARO.INI");
    a.stop();
    const QByteArray ini = a.folder.readFile("VELARO.INI");
    QCOMPARE(ini, beforeEnd);
    QVERIFY(ini.contains(denominazione));
    QVERIFY(ini.contains("TEL=222"));
    QVERIFY(a.op.messages().isEmpty());
  }

  // A first run that ends marks the first start as done, without touching the other keys.
  void firstRunEndsWithOnlyItsMark() {
    Archive a;
    a.folder.writeFile("VELARO.INI", "[ENTE]\r\nDENOMINAZIONE=ENTE\r\n");
    a.start();
    a.folder.writeFile("VELARO.INI", "[ENTE]\r\nDENOMINAZIONE=ALTRO\r\n");
    a.stop();
    const data::Config c = data::readConfig(a.folder.path());
    QCOMPARE(c.ente.DENOMINAZIONE, QString("ALTRO"));
    QCOMPARE(c.PRIMAESECUZIONE, false);
  }

  // What a kill at the configuration's rename left is removed at the next start; files of
  // the operator beside it, whatever their names, stay.
  void killedWriteLeavesOnlyTheOperatorsFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("temporary of the program") << ".~velaro-q1W2e3" << true;
    QTest::newRow("operator's copy with six letters") << "VELARO.INI.q1W2e3" << false;
    QTest::newRow("operator's backup") << "VELARO.INI.backup" << false;
    QTest::newRow("operator's copy with letters and digits") << "VELARO.INI.abc123" << false;
    QTest::newRow("operator's old copy") << "VELARO.INI.vecchi" << false;
  }
  void killedWriteLeavesOnlyTheOperatorsFiles() {
    QFETCH(QString, name);
    QFETCH(bool, removed);
    Archive a;
    a.folder.writeFile(name, "[ENTE]\r\nDENOMINAZIONE=A META\r\n");
    a.start();
    a.stop();
    QCOMPARE(QFile::exists(a.folder.file(name)), !removed);
    QVERIFY(QFile::exists(a.folder.file("VELARO.INI")));
  }
};

VELARO_TEST(ConfigTest)
#include "ConfigTest.moc"
