// velaro-cli aggiornamenti against a server of the test's own on 127.0.0.1: it tells
// whether a newer release exists and never downloads one.

#include <QFile>
#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "update/HttpServer.h"
#include "update/ReleaseInfo.h"

using namespace testing;

namespace {
const QString kInfoPath = QStringLiteral("/swupdates/velaro/release.inf");

// release.inf signed with the key whose public half the build carries by default.
QByteArray signedFixture(const QString& name) {
  QFile f(QStringLiteral(VELARO_FIXTURES_DIR "/update/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Run = testing::CliRun;

// The test's server answers while the command runs.
Run cli(const TestFolder& folder, const QStringList& args) {
  return runCli(folder.path(), QStringList{"aggiornamenti"} + args);
}
}  // namespace

class UpdateCliTest : public QObject {
  Q_OBJECT
 private slots:
  void outcomes_data() {
    QTest::addColumn<QString>("fixture");  // empty: none on the server
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::newRow("no update") << "release-8.14.inf" << false << 0
                               << "Al momento nessun aggiornamento è disponibile per questo prodotto.\n";
    QTest::newRow("newer") << "release-8.15.inf" << false << 3 << "Nuova versione disponibile: 8.15\n";
    QTest::newRow("no release information") << "" << false << 1
                                            << "Nessuna informazione di aggiornamento è stata trovata sul "
                                               "server. Si consiglia di riprovare più tardi\n";
    QTest::newRow("server unreachable")
        << "release-8.15.inf" << true << 1
        << "Impossibile connettersi al server degli aggiornamenti. Si consiglia di riprovare più tardi\n";
    QTest::newRow("not verified")
        << "tampered.inf" << false << 1
        << "Operazione di aggiornamento interrotta\nNon è stato possibile verificare che "
           "l'aggiornamento presente sul server sia quello pubblicato dal produttore: "
           "nessun programma è stato eseguito.\n";
  }
  void outcomes() {
    QFETCH(QString, fixture);
    QFETCH(bool, closedPort);
    QFETCH(int, status);
    QFETCH(QString, out);
    if (update::builtInPublicKey().toHex() != signedFixture("public.hex").trimmed())
      QSKIP("le release di prova sono firmate per la chiave predefinita, non per quella di questa build");
    HttpServer server;
    QByteArray info = fixture == "tampered.inf" ? signedFixture("release-8.15.inf").replace("8.15", "9.15")
                                                : signedFixture(fixture);
    if (!fixture.isEmpty()) {
      QVERIFY(!info.isEmpty());
      server.set(kInfoPath, {200, info, 1, -1});
    }
    TestFolder folder;
    const QString address =
        closedPort ? QStringLiteral("http://127.0.0.1:%1").arg(HttpServer::closedPort()) : server.address();
    const Run r = cli(folder, {"--server", address});
    QCOMPARE(r.out, out);
    QCOMPARE(r.status, status);
    // Only release.inf was asked for: nothing is downloaded.
    QCOMPARE(server.requests(), closedPort ? QStringList{} : QStringList{kInfoPath});
  }

  // Without --server the configuration's address is used.
  void serverOfConfiguration() {
    HttpServer server;
    TestFolder folder;
    folder.writeFile("VELARO.INI", QStringLiteral("[ESEG]\nPRIMAESECUZIONE=0\nSERVERAGGIORNAMENTI=%1\n")
                                       .arg(server.address())
                                       .toLatin1());
    const Run r = cli(folder, {});
    QCOMPARE(r.status, 1);
    QCOMPARE(server.requests(), QStringList{kInfoPath});
  }

  void wrongArguments() {
    TestFolder folder;
    QCOMPARE(cli(folder, {"--server"}).status, 2);
    QCOMPARE(cli(folder, {"--altro", "x"}).status, 2);
    QCOMPARE(cli(folder, {"in-piu"}).status, 2);
  }
};

VELARO_TEST(UpdateCliTest)
#include "UpdateCliTest.moc"
