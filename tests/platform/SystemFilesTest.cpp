// The system's file calls beneath FileSafety, on the system the tests run on (Linux, or
// Windows and Wine for the Windows build): one-step replacement, also of a file another
// program holds open; owner-only files; second names; flushing; the stamp that tells one
// file and one version of it from another.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ProcessOutput.h"
#include "TestMain.h"
#include "platform/FileSafety.h"
#include "platform/SystemFiles.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <sddl.h>

#include <vector>
#endif

namespace sys = platform::system;

namespace {
bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<assente>");
}

// Whether only the current user may open the file: mode 0600 on Unix; on Windows an access
// list that does not inherit from the folder and grants the current user alone.
bool ownerOnly(const QString& path, QString* why) {
#ifdef Q_OS_WIN
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = QDir::toNativeSeparators(path).toStdWString();
  if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS) {
    *why = QStringLiteral("lista di accesso non leggibile");
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  const PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  bool ok = dacl && (control & SE_DACL_PROTECTED) && dacl->AceCount == 1;
  void* ace = nullptr;
  if (ok && GetAce(dacl, 0, &ace)) {
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ok = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&allowed->SidStart, me);
  }
  *why = QStringLiteral("protetta %1, voci %2")
             .arg(bool(control & SE_DACL_PROTECTED))
             .arg(dacl ? dacl->AceCount : -1);
  LocalFree(sd);
  return ok;
#else
  const QFileDevice::Permissions p = QFile::permissions(path);
  *why = QString::number(int(p), 16);
  return p ==
         (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
}
}  // namespace

class SystemFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void replaceInOneStep_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("over an existing file") << true;
    QTest::newRow("new name") << false;
  }
  void replaceInOneStep() {
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    const QString from = dir.filePath("RICHIESTE.DAT.Ab12Cd"), to = dir.filePath("RICHIESTE.DAT");
    QVERIFY(write(from, "nuovo"));
    if (targetExists) QVERIFY(write(to, "vecchio contenuto"));
    QString error;
    QVERIFY2(platform::replaceFile(from, to, &error), qPrintable(error));
    QCOMPARE(read(to), QByteArray("nuovo"));
    QVERIFY(!QFile::exists(from));
  }

  // A file another program keeps open: on Windows the replacement is refused with the reason
  // in Italian and both files stay as they were; a Unix system replaces the name anyway.
  void replaceFileHeldOpen() {
    QTemporaryDir dir;
    const QString from = dir.filePath("VLR_EE_2012_1.txt.Ab12Cd"), to = dir.filePath("VLR_EE_2012_1.txt");
    QVERIFY(write(from, "nuovo"));
    QVERIFY(write(to, "vecchio"));
    QFile holder(to);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    QString error;
    const bool replaced = platform::replaceFile(from, to, &error);
#ifdef Q_OS_WIN
    QVERIFY(!replaced);
    QVERIFY2(error.contains(QStringLiteral("in uso")), qPrintable(error));
    QCOMPARE(read(from), QByteArray("nuovo"));
    holder.close();
    QCOMPARE(read(to), QByteArray("vecchio"));
    QVERIFY2(platform::replaceFile(from, to, &error), qPrintable(error));
#else
    QVERIFY2(replaced, qPrintable(error));
    QCOMPARE(holder.readAll(), QByteArray("vecchio"));
#endif
    QCOMPARE(read(to), QByteArray("nuovo"));
  }

  void replaceMissingSourceFails() {
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath("b"), "resta"));
    QString error;
    QVERIFY(!platform::replaceFile(dir.filePath("a"), dir.filePath("b"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(read(dir.filePath("b")), QByteArray("resta"));
  }

  void ownerOnlyFiles() {
    if (testing::underWine())
      QSKIP("Wine non conserva le liste di accesso dei file: le ricava dai permessi Unix");
    QTemporaryDir dir;
    const QString made = dir.filePath("DENUNCE.DAT"), narrowed = dir.filePath("copia.zip");
    QVERIFY(platform::createOwnerOnly(made));
    QVERIFY(!platform::createOwnerOnly(made));  // never over an existing file
    QVERIFY(write(made, "righe"));              // and the owner writes it
    QVERIFY(write(narrowed, "archivio"));
    platform::restrictToOwner(narrowed);
    QCOMPARE(read(narrowed), QByteArray("archivio"));
    for (const QString& path : {made, narrowed}) {
      QString why;
      QVERIFY2(ownerOnly(path, &why), qPrintable(path + ": " + why));
    }
  }

  void secondName() {
    QTemporaryDir dir;
    const QString file = dir.filePath("RICHIESTE.DAT"), kept = dir.filePath("RICHIESTE.DAT.bak");
    QVERIFY(write(file, "righe"));
    QVERIFY(platform::keepAs(file, kept));
    QCOMPARE(read(kept), QByteArray("righe"));
    QVERIFY(!platform::keepAs(file, kept));  // never replaces
    // The old rows stay under the second name when the first is replaced.
    QVERIFY(write(dir.filePath("nuovo"), "nuove righe"));
    QVERIFY(platform::replaceFile(dir.filePath("nuovo"), file));
    QCOMPARE(read(kept), QByteArray("righe"));
  }

  void flushing() {
    QTemporaryDir dir;
    QFile f(dir.filePath("VELARO.CHIUSO"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write("segno"), qint64(5));
    QVERIFY(f.flush());
    QVERIFY(sys::flushFile(f.handle()));
    f.close();
    QVERIFY(sys::flushFolder(dir.path()));
    QVERIFY(!sys::flushFolder(dir.filePath("manca")));
  }

  // The stamp changes with the contents and with the file behind the name.
  void stamps() {
    QTemporaryDir dir;
    const QString path = dir.filePath("DENUNCE.DAT");
    QCOMPARE(sys::stamp(path).size, 0);
    QVERIFY(write(path, "prima"));
    const sys::FileStamp first = sys::stamp(path);
    QCOMPARE(first.size, 5);
    QVERIFY(first.modified > 0 && first.changed > 0);
    QCOMPARE(sys::stamp(path).identity, first.identity);

    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write("!"), qint64(1));
    f.close();
    // A minute on, instead of waiting for the clock to move.
    QVERIFY(f.open(QIODevice::Append));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    const sys::FileStamp grown = sys::stamp(path);
    QCOMPARE(grown.size, 6);
    QCOMPARE(grown.identity, first.identity);
    QVERIFY(grown.modified != first.modified);

    QVERIFY(write(dir.filePath("altro"), "altro"));
    QVERIFY(platform::replaceFile(dir.filePath("altro"), path));
    QVERIFY(sys::stamp(path).identity != first.identity);
  }
};
VELARO_TEST(SystemFilesTest)
#include "SystemFilesTest.moc"
