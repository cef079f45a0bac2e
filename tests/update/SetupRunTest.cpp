// An update installed for real: the program's own setup (VELARO_TEST_SETUP, the file
// velaro-setup-VERSION.exe built for Windows) published with a signed release.inf on
// 127.0.0.1, found, downloaded, verified and started by the update component, which then
// ends the program; the setup replaces the programs of an older installation and leaves its
// archive, configuration and transmission files as they were. A setup whose release.inf is
// signed with another key is never started. Run by `velaro.sh windows-check`; without a
// setup to run, skipped with the reason.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "HttpServer.h"
#include "Releases.h"
#include "TestMain.h"
#include "platform/ScriptedOperator.h"
#include "update/WebUpdate.h"

using namespace testing;

namespace {
// The real installer, started silently into the test's folder: the arguments the program
// gives a setup (none) would show its pages.
struct SilentSetup : update::SystemInstaller {
  QString folder;
  int runs = 0;
  int ends = 0;
  bool runSetup(const QString& path, const QStringList&) override {
    ++runs;
    return SystemInstaller::runSetup(path, {QStringLiteral("/S"), "/D=" + QDir::toNativeSeparators(folder)});
  }
  void endProgram() override { ++ends; }
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
}  // namespace

class SetupRunTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
#ifndef Q_OS_WIN
    QSKIP("il programma di installazione è un programma per Windows");
#endif
    if (qEnvironmentVariableIsEmpty("VELARO_TEST_SETUP"))
      QSKIP(
          "VELARO_TEST_SETUP non indica un programma di installazione da provare (velaro.sh windows-check)");
  }

  void updateReplacesTheProgramsAndKeepsTheData_data() {
    QTest::addColumn<bool>("signedByUs");
    QTest::newRow("signed with the program's key") << true;
    QTest::newRow("signed with another key") << false;
  }
  void updateReplacesTheProgramsAndKeepsTheData() {
    QFETCH(bool, signedByUs);
    const QByteArray setup = readAll(qEnvironmentVariable("VELARO_TEST_SETUP"));
    QVERIFY(!setup.isEmpty());
    const QByteArray program = readAll(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli.exe"));
    QVERIFY(!program.isEmpty());

    // An older installation with its data.
    QTemporaryDir installed;
    const QString folder = installed.path();
    const QByteArray oldProgram = "versione precedente";
    const QByteArray archive = setupBytes(5000), ini = "[ENTE]\r\nDENOMINAZIONE=COMUNE DI PROVA\r\n",
                     transmission = "0RECORD DI TESTA\r\n";
    QVERIFY(write(folder + "/velaro-cli.exe", oldProgram));
    QVERIFY(write(folder + "/dati/DENUNCE.DAT", archive));
    QVERIFY(write(folder + "/VELARO.INI", ini));
    QVERIFY(write(folder + "/Trasmissioni/VLR_EE_2012_1.txt", transmission));

    HttpServer server;
    TestKey ours, theirs;
    const update::ReleaseInfo release = releaseOf("99.0", setup, "velaro-setup-99.0.exe");
    server.set("/swupdates/velaro/release.inf",
               {200, update::composeReleaseInfo(release, (signedByUs ? ours : theirs).secretKey), 1, -1});
    server.set("/swupdates/velaro/velaro-setup-99.0.exe", {200, setup, 4, -1});

    platform::ScriptedOperator op;
    if (signedByUs) op.answer(platform::Yes);  // "install the new version?"
    SilentSetup installer;
    installer.folder = folder;
    update::WebUpdate aup(op);
    aup.currentVersion = QStringLiteral("8.14");
    aup.infoFileUrl = update::releaseInfoUrl(server.address());
    aup.publicKey = ours.publicKey;
    aup.installer = &installer;
    QSignalSpy finished(&aup, &update::WebUpdate::finished);
    QSignalSpy aborted(&aup, &update::WebUpdate::aborted);
    aup.checkUpdate();
    QVERIFY(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));

    if (!signedByUs) {
      QCOMPARE(aborted.count(), 1);
      QCOMPARE(aborted[0][0].value<update::AbortReason>(), update::AbortReason::NotVerified);
      QCOMPARE(installer.runs, 0);
      QCOMPARE(readAll(folder + "/velaro-cli.exe"), oldProgram);
      return;
    }
    QCOMPARE(installer.runs, 1);
    QCOMPARE(installer.ends, 1);
    // The setup runs on its own: done when it has written its uninstaller, the last file.
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(folder + "/disinstalla.exe"); }, 180000),
             "il programma di installazione non ha terminato");
    QVERIFY(QTest::qWaitFor([&] { return readAll(folder + "/velaro-cli.exe") == program; }, 30000));
    QVERIFY(QFile::exists(folder + "/velaro.exe"));
    QCOMPARE(readAll(folder + "/dati/DENUNCE.DAT"), archive);
    QCOMPARE(readAll(folder + "/VELARO.INI"), ini);
    QCOMPARE(readAll(folder + "/Trasmissioni/VLR_EE_2012_1.txt"), transmission);
  }
};
VELARO_TEST(SetupRunTest)
#include "SetupRunTest.moc"
