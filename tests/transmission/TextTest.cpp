// The text helpers of the files for the outside world: upper-casing that leaves accented
// letters alone, and Windows-1252 that refuses instead of writing '?'.

#include <QStringDecoder>
#include <QTest>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "common/TestMain.h"
#include "platform/Text.h"

class TextTest : public QObject {
  Q_OBJECT

 private slots:
  void upperAsciiChangesOnlyAtoZ() {
    QCOMPARE(platform::upperAscii(QString::fromUtf8("via dell'Università 3/b, àèéìòù ß ÿ ç ñ {}`~")),
             QString::fromUtf8("VIA DELL'UNIVERSITà 3/B, àèéìòù ß ÿ ç ñ {}`~"));
  }

  void everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = platform::fromWindows1252(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0xE0), QChar(0xE0));
    QString bad = "stale";
    QCOMPARE(platform::toWindows1252(text, &bad), all);
    QVERIFY(bad.isEmpty());
  }

  // The code page check agrees with the system converter on the whole basic plane.
  void checkAgreesWithConverter() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
#ifdef Q_OS_WIN
    // Windows' own converter (Qt knows the code page by name only with ICU).
    QString decoded(256, Qt::Uninitialized);
    QCOMPARE(
        MultiByteToWideChar(1252, 0, all.constData(), 256, reinterpret_cast<wchar_t*>(decoded.data()), 256),
        256);
#else
    QStringDecoder decoder("windows-1252");
    QVERIFY(decoder.isValid());
    const QString decoded = decoder.decode(all);
#endif
    int encodable = 0;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      if (!platform::isWindows1252(cp)) continue;
      ++encodable;
      QVERIFY2(decoded.contains(QChar(char16_t(cp))), qPrintable(QString::number(cp, 16)));
    }
    QCOMPARE(encodable, 256);
  }

  void refusalNamesTheCharacter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badChar");
    QTest::addColumn<int>("index");
    QTest::newRow("latin extended") << QString::fromUtf8("Győr") << QString::fromUtf8("ő") << 2;
    QTest::newRow("outside the basic plane") << QString::fromUtf8("a😀b") << QString::fromUtf8("😀") << 1;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QString(QChar(0xD800)) << 0;
    QTest::newRow("undefined C1 position") << QString(QChar(0x80)) << QString(QChar(0x80)) << 0;
  }

  void refusalNamesTheCharacter() {
    QFETCH(QString, text);
    QFETCH(QString, badChar);
    QFETCH(int, index);
    QString bad;
    QVERIFY(platform::toWindows1252(text, &bad).isEmpty());
    QCOMPARE(bad, badChar);
    QCOMPARE(platform::findNonWindows1252(text), qsizetype(index));
  }
};

VELARO_TEST(TextTest)
#include "TextTest.moc"
