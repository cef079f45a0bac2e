// release.inf as read by the program: only a file signed with the program's key and
// written exactly as the format says gives a release; version numbers compared number by
// number.

#include <QTest>

#include "Releases.h"
#include "TestMain.h"
#include "update/WebUpdate.h"

using namespace testing;

class ReleaseInfoTest : public QObject {
  Q_OBJECT
 private slots:
  // `order` is the sign of the comparison. The parts compare as numbers, so 14 > 9 makes 8.14
  // newer than 8.9. A missing part counts as 0, and a leading zero does not change a number.
  void versions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("8.14 newer than 8.9") << "8.14"
                                         << "8.9" << 1;
    QTest::newRow("8.9 older than 8.14") << "8.9"
                                         << "8.14" << -1;
    QTest::newRow("equal") << "8.14"
                           << "8.14" << 0;
    QTest::newRow("missing number is 0") << "8.14.0"
                                         << "8.14" << 0;
    QTest::newRow("third number") << "8.14.1"
                                  << "8.14" << 1;
    QTest::newRow("major first") << "9"
                                 << "8.99" << 1;
    QTest::newRow("leading zero is the same number") << "8.014"
                                                     << "8.14" << 0;
  }
  void versions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const int c = update::compareVersions(a, b);
    // Only the sign of `compareVersions` is checked, so any positive or negative magnitude is
    // accepted.
    QCOMPARE(c > 0 ? 1 : c < 0 ? -1 : 0, order);
  }

  // A valid version has one to four dot-separated groups of digits, with nothing else. The rows
  // also show that a ten-digit part is refused.
  void versionSyntax_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two numbers") << "8.14" << true;
    QTest::newRow("one number") << "9" << true;
    QTest::newRow("four numbers") << "8.14.2.7" << true;
    QTest::newRow("five numbers") << "8.14.2.7.1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing dot") << "8." << false;
    QTest::newRow("letters") << "8.14b" << false;
    QTest::newRow("blank") << "8. 14" << false;
    QTest::newRow("sign") << "-8.14" << false;
    QTest::newRow("ten digits") << "8.1000000000" << false;
  }
  void versionSyntax() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(update::parseVersion(text).has_value(), valid);
  }

  // An accepted name is a bare file name. Folder separators of either kind, a leading dot, a
  // colon, blanks, the empty string and 101 characters are all refused.
  void fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "velaro-8.15-setup.exe" << true;
    QTest::newRow("underscore") << "VELARO_815.EXE" << true;
    QTest::newRow("parent folder") << "../velaro.exe" << false;
    QTest::newRow("folder") << "bin/velaro.exe" << false;
    QTest::newRow("windows folder") << "bin\\velaro.exe" << false;
    QTest::newRow("absolute") << "/tmp/velaro.exe" << false;
    QTest::newRow("hidden") << ".velaro" << false;
    QTest::newRow("url") << "http:x.exe" << false;
    QTest::newRow("blank") << "velaro setup.exe" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("too long") << QString(101, 'a') << false;
  }
  void fileNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(update::isReleaseFileName(name), valid);
  }

  void signedRelease() {
    TestKey key;
    // `setupBytes(1000)` makes the size 1000, which shows up as "dimensione=1000" in the expected
    // text below.
    const update::ReleaseInfo r = releaseOf("8.15", setupBytes(1000));
    const QByteArray file = update::composeReleaseInfo(r, key.secretKey);
    // The header line comes first, then the fields in a fixed order: versione, file, dimensione,
    // sha256.
    QVERIFY(
        file.startsWith("VELARO-RELEASE 1\nversione=8.15\nfile=velaro-setup.exe\ndimensione=1000\nsha256="));
    QString error;
    const auto read = update::parseReleaseInfo(file, key.publicKey, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->version, r.version);
    QCOMPARE(read->fileName, r.fileName);
    QCOMPARE(read->size, r.size);
    QCOMPARE(read->sha256, r.sha256);
    QCOMPARE(read->notes, r.notes);
    // Without the final line break it is the same file.
    QVERIFY(update::parseReleaseInfo(file.chopped(1), key.publicKey, &error));
  }

  // Files that must give no release. "edit" changes the signed text of a good file; the
  // file is signed again afterwards when "resign" says so (a mistake of the publisher
  // rather than of someone on the way).
  void rejected_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("resign");
    // These first rows are not signed again, so the old signature no longer matches the edited
    // text.
    QTest::newRow("changed version") << QByteArray("versione=8.15") << QByteArray("versione=8.16") << false;
    QTest::newRow("changed size") << QByteArray("dimensione=1000") << QByteArray("dimensione=1001") << false;
    QTest::newRow("added note") << QByteArray("note=Correzioni") << QByteArray("note=X\nnote=Correzioni")
                                << false;
    // A key outside the format is refused even with a valid signature over it.
    QTest::newRow("unknown key") << QByteArray("note=Correzioni") << QByteArray("url=x\nnote=Correzioni")
                                 << true;
    QTest::newRow("order") << QByteArray("versione=8.15\nfile=velaro-setup.exe")
                           << QByteArray("file=velaro-setup.exe\nversione=8.15") << true;
    // Replacing the whole line with nothing removes the version field.
    QTest::newRow("version missing") << QByteArray("versione=8.15\n") << QByteArray() << true;
    QTest::newRow("version twice") << QByteArray("versione=8.15\n")
                                   << QByteArray("versione=8.15\nversione=8.15\n") << true;
    QTest::newRow("bad version") << QByteArray("versione=8.15") << QByteArray("versione=8.15b") << true;
    QTest::newRow("blank around value")
        << QByteArray("versione=8.15") << QByteArray("versione= 8.15") << true;
    QTest::newRow("path as file") << QByteArray("file=velaro-setup.exe")
                                  << QByteArray("file=../velaro-setup.exe") << true;
    QTest::newRow("size zero") << QByteArray("dimensione=1000") << QByteArray("dimensione=0") << true;
    QTest::newRow("size leading zero")
        << QByteArray("dimensione=1000") << QByteArray("dimensione=01000") << true;
    QTest::newRow("size negative") << QByteArray("dimensione=1000") << QByteArray("dimensione=-1000") << true;
    QTest::newRow("sha256 short") << QByteArray("sha256=") << QByteArray("sha256=0") << true;
    // Replacing each "\n" in the signed text turns every line ending into CRLF.
    QTest::newRow("carriage returns") << QByteArray("\n") << QByteArray("\r\n") << true;
    QTest::newRow("tab in note") << QByteArray("note=Correzioni") << QByteArray("note=Corre\tzioni") << true;
    QTest::newRow("other header") << QByteArray("VELARO-RELEASE 1") << QByteArray("VELARO-RELEASE 2") << true;
    QTest::newRow("blank line") << QByteArray("note=Correzioni") << QByteArray("\nnote=Correzioni") << true;
  }
  void rejected() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, resign);
    TestKey key;
    const QByteArray good = update::composeReleaseInfo(releaseOf("8.15", setupBytes(1000)), key.secretKey);
    // The signed text is everything before "firma=". An edit is applied only there, to the first
    // occurrence of `from`.
    const qsizetype signatureAt = good.indexOf("firma=");
    QByteArray text = good.left(signatureAt);
    QVERIFY(text.contains(from));
    text.replace(text.indexOf(from), from.size(), to);
    // Without `resign`, the good file's original signature line follows the edited text unchanged.
    QByteArray file = text + good.mid(signatureAt);
    if (resign) {
      // A detached libsodium signature over exactly the edited text, hex-encoded on a final
      // "firma=" line. This is the same layout as the good file, so only the edit can cause the
      // refusal.
      QByteArray signature(crypto_sign_BYTES, '\0');
      crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                           reinterpret_cast<const unsigned char*>(text.constData()), text.size(),
                           reinterpret_cast<const unsigned char*>(key.secretKey.constData()));
      file = text + "firma=" + signature.toHex() + '\n';
    }
    QString error;
    QVERIFY(!update::parseReleaseInfo(file, key.publicKey, &error));
    // Every refusal must come with a reason in `error`.
    QVERIFY(!error.isEmpty());
  }

  void notReleases_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("web page") << QByteArray("<html><body>Pagina non trovata</body></html>\n");
    QTest::newRow("one line") << QByteArray("VELARO-RELEASE 1");
    QTest::newRow("signature only") << QByteArray("firma=00\n");
    // This is one byte over `kMaxReleaseInfoSize`, so the size limit is reached before the content
    // matters.
    QTest::newRow("too big") << QByteArray(update::kMaxReleaseInfoSize + 1, 'a');
    QTest::newRow("binary") << setupBytes(3000);
  }
  void notReleases() {
    QFETCH(QByteArray, file);
    TestKey key;
    QString error;
    QVERIFY(!update::parseReleaseInfo(file, key.publicKey, &error));
    QVERIFY(!error.isEmpty());
  }

  // The same well-formed file is refused with one key and accepted with the key that signed it. So
  // the key alone decides, not the layout.
  void signatureOfAnotherKey() {
    TestKey ours, theirs;
    const QByteArray file = update::composeReleaseInfo(releaseOf("8.15", setupBytes(10)), theirs.secretKey);
    QString error;
    QVERIFY(!update::parseReleaseInfo(file, ours.publicKey, &error));
    QVERIFY(update::parseReleaseInfo(file, theirs.publicKey, &error));
    // Data after the signature are not signed: not accepted.
    QVERIFY(!update::parseReleaseInfo(file + "note=aggiunta\n", theirs.publicKey, &error));
  }

  // The built-in key must have exactly libsodium's public-key length for signatures.
  void builtInKey() { QCOMPARE(update::builtInPublicKey().size(), int(crypto_sign_PUBLICKEYBYTES)); }

  // An empty server selects `defaultServer()`. A trailing slash is dropped and surrounding blanks
  // are trimmed. A path in the server address is kept before the fixed
  // "/swupdates/velaro/release.inf".
  void serverAddress_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("url");
    QTest::newRow("maker's") << "" << update::defaultServer() + "/swupdates/velaro/release.inf";
    QTest::newRow("other host") << "http://10.0.0.5:8080"
                                << "http://10.0.0.5:8080/swupdates/velaro/release.inf";
    QTest::newRow("trailing slash") << "https://mirror.example/"
                                    << "https://mirror.example/swupdates/velaro/release.inf";
    QTest::newRow("prefix") << " http://proxy.ente/esterno "
                            << "http://proxy.ente/esterno/swupdates/velaro/release.inf";
  }
  void serverAddress() {
    QFETCH(QString, server);
    QFETCH(QString, url);
    // The URL is compared through `toString()`, so the test checks the text a request would
    // actually use.
    QCOMPARE(update::releaseInfoUrl(server).toString(), url);
  }
};

VELARO_TEST(ReleaseInfoTest)
#include "ReleaseInfoTest.moc"
