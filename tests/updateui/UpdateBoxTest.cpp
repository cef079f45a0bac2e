// "Aggiornamento via Internet" against a server of the test's own on 127.0.0.1: each event
// of the update component with its notice, cursor and progress bar; a newer release
// downloaded, checked and its setup started (recorded, never run); and every way a release
// can fail to arrive or to verify, after which nothing is run.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "HttpServer.h"
#include "Releases.h"
#include "TestMain.h"
#include "platform/ScriptedOperator.h"
#include "update/ui/WWWUpdateBox.h"

using namespace testing;

namespace {
const QString kInfoPath = QStringLiteral("/swupdates/velaro/release.inf");
const QString kSetupPath = QStringLiteral("/swupdates/velaro/velaro-setup.exe");
const QString kNoUpdate =
    QStringLiteral("Al momento nessun aggiornamento è disponibile per questo prodotto.");
const QString kNoInfo = QStringLiteral(
    "Nessuna informazione di aggiornamento è stata trovata sul server. Si consiglia di riprovare più tardi");
const QString kUnreachable = QStringLiteral(
    "Impossibile connettersi al server degli aggiornamenti. Si consiglia di riprovare più tardi");
const QString kAborted = QStringLiteral("Operazione di aggiornamento interrotta");
const QString kNotVerified =
    kAborted + QStringLiteral(
                   "<BR>Non è stato possibile verificare che l'aggiornamento presente sul "
                   "server sia quello pubblicato dal produttore: nessun programma è stato "
                   "eseguito.");
constexpr int kSetupSize = 200000;

// Stands for the setup and the end of the program: records the calls.
struct SetupRecorder : update::Installer {
  QStringList paths;
  QList<QStringList> arguments;
  QByteArray content;  // of the file when it was started
  int ends = 0;
  bool runSetup(const QString& path, const QStringList& args) override {
    paths << path;
    arguments << args;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) content = f.readAll();
    return true;
  }
  void endProgram() override { ++ends; }
};

struct Fixture {
  HttpServer server;
  TestKey key;
  platform::ScriptedOperator op;
  bool updateFlag = false;
  QTemporaryDir downloads;
  SetupRecorder setup;
  QByteArray setupFile = setupBytes(kSetupSize);
  std::unique_ptr<TdlgUpdateBox> box;
  QList<int> bar;  // every value the progress bar took

  explicit Fixture(const QString& address = {}) {
    box = std::make_unique<TdlgUpdateBox>(op, updateFlag, "8.14",
                                          address.isEmpty() ? server.address() : address);
    box->aup1->publicKey = key.publicKey;
    box->aup1->installer = &setup;
    box->aup1->downloadFolder = downloads.path();
    QObject::connect(box->ProgressBar1, &QProgressBar::valueChanged, [this](int v) { bar << v; });
  }
  void publish(const update::ReleaseInfo& release, int slices = 8, int sliceMs = 10) {
    server.set(kInfoPath, {200, update::composeReleaseInfo(release, key.secretKey), 1, -1});
    server.set(kSetupPath, {200, setupFile, slices, -1, sliceMs});
  }
  // "Avvia Verifica", then the events until the check ends.
  bool check() {
    QSignalSpy finished(box->aup1, &update::WebUpdate::finished);
    QTest::mouseClick(box->bVerifica, Qt::LeftButton);
    busyAfterClick = op.busyDepth();
    buttonAfterClick = box->bVerifica->isEnabled();
    return QTest::qWaitFor([&] { return finished.count() > 0; }, 15000);
  }
  QStringList kinds() const {
    QStringList k;
    for (const platform::Prompt& p : op.log()) k << p.kind;
    return k;
  }
  int busyAfterClick = -1;
  bool buttonAfterClick = true;
};

enum Scenario {
  Same,
  Older,
  Newer,
  Declined,
  ClosedPort,
  BadAddress,
  NoInfo,
  ServerError,
  PasswordAsked,
  CutOff,
  SetupMissing,
  BadSignature,
  OtherKey,
  NotAnInfoFile,
  SizeBigger,
  SizeSmaller,
  ShaDiffers,
};
}  // namespace

class UpdateBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void contents() {
    platform::ScriptedOperator op;
    bool flag = false;
    TdlgUpdateBox box(op, flag, "8.14", {});
    QCOMPARE(box.windowTitle(), QString("Aggiornamento via Internet"));
    QCOMPARE(box.Label1->text(),
             QString("Il programma proverà a contattare il Server Vantrel degli aggiornamenti per "
                     "vedere se esiste una versione più aggiornata del software."));
    QVERIFY(box.Label1->wordWrap());
    QVERIFY(box.Label1->alignment() & Qt::AlignHCenter);
    QCOMPARE(box.bVerifica->text(), QString("Avvia Verifica"));
    QCOMPARE(box.buscita->text(), QString("Uscita"));
    QCOMPARE(box.ProgressBar1->minimum(), 0);
    QCOMPARE(box.ProgressBar1->maximum(), 100);
    QCOMPARE(box.ProgressBar1->value(), 0);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.minimumSize(), box.maximumSize());  // fixed border
    QTest::mouseClick(box.buscita, Qt::LeftButton);
    QCOMPARE(box.result(), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
  }

  // One row per outcome. popup: the program's notice (empty: none), the only message of a
  // failure; ran: the setup was started; flag: the update flag; bar: the
  // progress bar at the end; requests: what the server was asked.
  void outcomes_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("popup");
    QTest::addColumn<bool>("ran");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("requests");
    QTest::newRow("no update: same version") << int(Same) << kNoUpdate << false << false << 0 << 1;
    QTest::newRow("no update: 8.9 is older") << int(Older) << kNoUpdate << false << false << 0 << 1;
    QTest::newRow("newer release installed") << int(Newer) << QString() << true << true << 100 << 2;
    QTest::newRow("newer release declined") << int(Declined) << QString() << false << false << 0 << 1;
    QTest::newRow("server unreachable") << int(ClosedPort) << kUnreachable << false << false << 0 << 0;
    QTest::newRow("address not http") << int(BadAddress) << kUnreachable << false << false << 0 << 0;
    QTest::newRow("no release information") << int(NoInfo) << kNoInfo << false << false << 0 << 1;
    QTest::newRow("server error") << int(ServerError) << kNoInfo << false << false << 0 << 1;
    QTest::newRow("password asked") << int(PasswordAsked) << kNoInfo << false << false << 0 << 1;
    QTest::newRow("download cut off") << int(CutOff) << kAborted << false << true << 0 << 2;
    QTest::newRow("setup missing") << int(SetupMissing) << kAborted << false << true << 0 << 2;
    QTest::newRow("bad signature") << int(BadSignature) << kNotVerified << false << false << 0 << 1;
    QTest::newRow("signed by another key") << int(OtherKey) << kNotVerified << false << false << 0 << 1;
    QTest::newRow("not a release.inf") << int(NotAnInfoFile) << kNotVerified << false << false << 0 << 1;
    QTest::newRow("setup bigger than declared") << int(SizeBigger) << kNotVerified << false << true << 0 << 2;
    QTest::newRow("setup smaller than declared")
        << int(SizeSmaller) << kNotVerified << false << true << 0 << 2;
    QTest::newRow("SHA-256 differs") << int(ShaDiffers) << kNotVerified << false << true << 0 << 2;
  }
  void outcomes() {
    QFETCH(int, scenario);
    QFETCH(QString, popup);
    QFETCH(bool, ran);
    QFETCH(bool, flag);
    QFETCH(int, bar);
    QFETCH(int, requests);
    const bool offered = scenario == Newer || scenario == Declined || scenario == CutOff ||
                         scenario == SetupMissing || scenario == SizeBigger || scenario == SizeSmaller ||
                         scenario == ShaDiffers;
    Fixture f(scenario == ClosedPort   ? QStringLiteral("http://127.0.0.1:%1").arg(HttpServer::closedPort())
              : scenario == BadAddress ? QStringLiteral("ftp://127.0.0.1")
                                       : QString());
    update::ReleaseInfo release = releaseOf("8.15", f.setupFile);
    switch (Scenario(scenario)) {
      case Same:
        f.publish(releaseOf("8.14", f.setupFile));
        break;
      case Older:
        f.publish(releaseOf("8.9", f.setupFile));
        break;
      case Newer:
        // Slices far enough apart that the bar shows them even on a busy machine.
        f.publish(release, 8, 50);
        break;
      case Declined:
      case ClosedPort:
      case BadAddress:
        f.publish(release);
        break;
      case NoInfo:
        break;
      case ServerError:
        f.server.set(kInfoPath, {500, "errore interno", 1, -1});
        break;
      case PasswordAsked:
        f.server.set(kInfoPath, {401, "autenticazione richiesta", 1, -1});
        break;
      case CutOff:
        f.publish(release);
        f.server.set(kSetupPath, {200, f.setupFile, 8, kSetupSize / 2});
        break;
      case SetupMissing:
        f.publish(release);
        f.server.set(kSetupPath, {404, "non trovato", 1, -1});
        break;
      case BadSignature: {
        f.publish(release);
        QByteArray info = update::composeReleaseInfo(release, f.key.secretKey);
        info.replace("versione=8.15", "versione=9.00");
        f.server.set(kInfoPath, {200, info, 1, -1});
        break;
      }
      case OtherKey:
        f.publish(release);
        f.server.set(kInfoPath, {200, update::composeReleaseInfo(release, TestKey().secretKey), 1, -1});
        break;
      case NotAnInfoFile:
        f.server.set(kInfoPath, {200, "<html><body>Benvenuti</body></html>", 1, -1});
        break;
      case SizeBigger:
        release.size = kSetupSize - 1000;
        f.publish(release);
        break;
      case SizeSmaller:
        release.size = kSetupSize + 1000;
        f.publish(release);
        break;
      case ShaDiffers:
        release.sha256 = QCryptographicHash::hash("altro", QCryptographicHash::Sha256);
        f.publish(release);
        break;
    }
    if (offered) f.op.answer(scenario == Declined ? platform::No : platform::Yes);

    QVERIFY(f.check());
    QCOMPARE(f.busyAfterClick, 1);
    QVERIFY(!f.buttonAfterClick);
    QVERIFY(f.op.failures().isEmpty());

    // What the operator was told, in order: the question that offers the release, then the
    // program's notice; one failure, one message.
    QStringList expected;
    if (offered) expected << "message";
    if (!popup.isEmpty()) expected << "popup";
    QCOMPARE(f.kinds(), expected);
    if (!popup.isEmpty()) QCOMPARE(f.op.popups(), QStringList{popup});
    if (offered) {
      const platform::Prompt ask = f.op.log().first();
      QCOMPARE(ask.title, QString("Aggiornamento automatico"));
      QVERIFY(ask.text.contains("versione 8.15"));
      QVERIFY(ask.text.contains("Tracciati dell'anno 2019."));
      QCOMPARE(ask.buttons, platform::Yes | platform::No);
    }

    QCOMPARE(f.op.busyDepth(), 0);
    QVERIFY(f.box->bVerifica->isEnabled());
    QCOMPARE(f.box->ProgressBar1->value(), bar);
    QCOMPARE(f.updateFlag, flag);
    QCOMPARE(f.server.requests().size(), requests);
    QCOMPARE(f.setup.paths.size(), ran ? 1 : 0);
    QCOMPARE(f.setup.ends, ran ? 1 : 0);
    // Nothing half-downloaded stays behind; only a verified setup is kept.
    const QStringList left = QDir(f.downloads.path()).entryList(QDir::Files);
    QCOMPARE(left, ran ? QStringList{"velaro-setup.exe"} : QStringList{});
    if (ran) {
      QCOMPARE(f.setup.paths.first(), QDir(f.downloads.path()).filePath("velaro-setup.exe"));
      QCOMPARE(f.setup.content, f.setupFile);
      QCOMPARE(f.setup.arguments.first(), QStringList{});  // the restart parameters are one blank
      // The download moved the bar up to 100, step by step.
      const auto steps = std::count_if(f.bar.begin(), f.bar.end(), [](int v) { return v > 0 && v < 100; });
      QVERIFY2(steps >= 2, qPrintable(QString::number(steps)));
      QCOMPARE(f.bar.last(), 100);
      QVERIFY(std::is_sorted(f.bar.begin(), f.bar.end()));
    }
    if (scenario == CutOff) {
      // It had moved before the connection broke, and went back to 0.
      QVERIFY(f.bar.contains(50) || *std::max_element(f.bar.begin(), f.bar.end()) > 0);
      QCOMPARE(f.bar.last(), 0);
    }
  }

  // The cursor stays busy, and "Avvia Verifica" unavailable, while the server is slow to
  // answer; the dialog keeps serving events meanwhile.
  void busyWhileChecking() {
    Fixture f;
    f.publish(releaseOf("8.14", f.setupFile));
    QByteArray info = update::composeReleaseInfo(releaseOf("8.14", f.setupFile), f.key.secretKey);
    f.server.set(kInfoPath, {200, info, 20, -1, 25});  // half a second
    QSignalSpy finished(f.box->aup1, &update::WebUpdate::finished);
    QTest::mouseClick(f.box->bVerifica, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.server.requests().contains(kInfoPath), 15000);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(f.op.busyDepth(), 1);
    QVERIFY(!f.box->bVerifica->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return finished.count() > 0; }, 15000));
    QCOMPARE(f.op.busyDepth(), 0);
    QCOMPARE(f.op.popups(), QStringList{kNoUpdate});
  }

  // After a failure the operator may try again, and the next check sees the server anew.
  void checkAgain() {
    Fixture f;
    QVERIFY(f.check());
    QCOMPARE(f.op.popups(), QStringList{kNoInfo});
    f.op.clear();
    f.publish(releaseOf("8.14", f.setupFile));
    QVERIFY(f.check());
    QCOMPARE(f.op.popups(), QStringList{kNoUpdate});
    QCOMPARE(f.op.busyDepth(), 0);
  }

  // "Uscita" in the middle of a download: the dialog and its component go, the transfer
  // stops, nothing is run or left behind, the cursor is normal.
  void closedWhileDownloading() {
    Fixture f;
    f.publish(releaseOf("8.15", f.setupFile), 100);  // 1 s
    f.op.answer(platform::Yes);
    QTest::mouseClick(f.box->bVerifica, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.box->ProgressBar1->value() > 0; }, 15000));
    QVERIFY(f.updateFlag);
    QVERIFY(f.box->buscita->isVisibleTo(f.box.get()) && f.box->buscita->isEnabled());
    QTest::mouseClick(f.box->buscita, Qt::LeftButton);
    f.box.reset();
    // The transfer stops: the server sees its connection closed.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, 15000);
    QCOMPARE(f.op.busyDepth(), 0);
    QCOMPARE(f.op.popups(), QStringList{});
    QCOMPARE(f.setup.paths.size(), 0);
    QCOMPARE(QDir(f.downloads.path()).entryList(QDir::Files), QStringList{});
    QVERIFY(f.updateFlag);  // stays set for the rest of the run
  }

  // Without a folder of its own the setup goes into a new folder among the temporary files,
  // which only this user can write; a failed download leaves no folder behind.
  void temporaryFolder_data() {
    QTest::addColumn<bool>("complete");
    QTest::newRow("installed") << true;
    QTest::newRow("cut off") << false;
  }
  void temporaryFolder() {
    QFETCH(bool, complete);
    Fixture f;
    f.box->aup1->downloadFolder.clear();
    f.publish(releaseOf("8.15", f.setupFile));
    if (!complete) f.server.set(kSetupPath, {200, f.setupFile, 4, kSetupSize / 3});
    f.op.answer(platform::Yes);
    QString folder;
    QObject::connect(f.box->aup1, &update::WebUpdate::fileStart,
                     [&] { folder = QFileInfo(f.box->aup1->downloadedFile()).absolutePath(); });
    QVERIFY(f.check());
    QVERIFY(folder.startsWith(QDir::temp().filePath("velaro-aggiornamento-")));
    QCOMPARE(f.setup.paths.size(), complete ? 1 : 0);
    if (!complete) {
      QVERIFY(!QFileInfo::exists(folder));
      return;
    }
    const QFileInfo setup(f.setup.paths.first());
    QCOMPARE(setup.absoluteFilePath(), f.box->aup1->downloadedFile());
    QVERIFY(setup.absolutePath().startsWith(QDir::temp().filePath("velaro-aggiornamento-")));
#ifdef Q_OS_WIN
    // Windows: the folder takes the access list of the user's own temporary folder, in the
    // user's profile, which other users cannot write.
    QVERIFY2(QDir::tempPath().startsWith(QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE")),
                                         Qt::CaseInsensitive),
             qPrintable(QDir::tempPath()));
#else
    QCOMPARE(QFile::permissions(setup.absolutePath()) & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
    QCOMPARE(f.setup.content, f.setupFile);
    QDir(setup.absolutePath()).removeRecursively();
  }

  // A server that takes the connection and never answers is given up after the stall
  // time, as one that cannot be reached.
  void silentServer() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Fixture f(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    f.box->aup1->stallTimeout = std::chrono::milliseconds(300);
    QVERIFY(f.check());
    QCOMPARE(f.op.popups(), QStringList{kUnreachable});
    QCOMPARE(f.op.busyDepth(), 0);
  }

  // The component's own messages can be turned off; the program's notices remain.
  void ownMessagesOff() {
    Fixture f;
    f.box->aup1->showMessages = 0;
    f.publish(releaseOf("8.14", f.setupFile));
    QVERIFY(f.check());
    QCOMPARE(f.kinds(), QStringList{"popup"});
  }
};

VELARO_TEST(UpdateBoxTest)
#include "UpdateBoxTest.moc"
