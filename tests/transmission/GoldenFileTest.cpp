// The builders against files composed by hand from the published record tables: every
// byte of header, details and trailer, in the file's code page, with the line ends the
// writer adds.

#include <QFile>
#include <QTest>

#include "Samples.h"
#include "common/TestMain.h"
#include "platform/Text.h"
#include "transmission/RecordParser.h"

using transmission::Layout;

class GoldenFileTest : public QObject {
  Q_OBJECT

 private slots:
  // Six rows: each of the three services in both layouts, each read against the fixture named
  // after its layout and service.
  void matchesFixture_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("fixture");
    for (const char* service : {"EE", "IDR", "GAS"}) {
      QTest::addRow("short %s", service)
          << Layout::Short << QString(service) << QStringLiteral("short_%1.txt").arg(service);
      QTest::addRow("long %s", service)
          << Layout::Long << QString(service) << QStringLiteral("long_%1.txt").arg(service);
    }
  }

  void matchesFixture() {
    QFETCH(Layout, layout);
    QFETCH(QString, service);
    QFETCH(QString, fixture);
    QFile file(QStringLiteral(VELARO_FIXTURES_DIR "/transmission/") + fixture);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray expected = file.readAll();

    QByteArray written;
    const QList<transmission::BuildResult> built = samples::goldenRecords(layout, service);
    // Each record must build without error and have exactly the layout's record length before CRLF
    // is added, so a length fault is reported here and not as a byte difference.
    for (const transmission::BuildResult& b : built) {
      QVERIFY2(b.ok(), qPrintable(b.error));
      QCOMPARE(b.bytes.size(), transmission::recordLength(layout));
      written += b.bytes + "\r\n";
    }
    // The slower diagnosis is built only when the bytes differ.
    if (written != expected) QFAIL(qPrintable(firstDifference(written, expected, service)));
  }

 private:
  // Names the record, position and field of the first byte that differs.
  static QString firstDifference(const QByteArray& written, const QByteArray& expected,
                                 const QString& service) {
    // Splitting on '\n' leaves the '\r' at the end of each record, so both sides still compare
    // byte for byte; chopped(1) below drops it before parsing.
    const QList<QByteArray> got = written.split('\n');
    const QList<QByteArray> want = expected.split('\n');
    for (qsizetype r = 0; r < qMax(got.size(), want.size()); ++r) {
      const QByteArray g = got.value(r), w = want.value(r);
      if (g == w) continue;
      qsizetype pos = 0;
      while (pos < g.size() && pos < w.size() && g[pos] == w[pos]) ++pos;
      QString field = QStringLiteral("?");
      // The expected record is decoded from the file's code page and parsed, so the field can be
      // named by where it sits in the fixture.
      const transmission::ParsedRecord parsed =
          transmission::parseRecord(platform::fromWindows1252(w).chopped(1), service);
      for (const transmission::ParsedField& f : parsed.fields)
        if (f.start <= pos + 1 && pos + 1 < f.start + f.text.size()) field = f.name;
      return QStringLiteral("record %1, position %2 (%3): written \"%4\", expected \"%5\"")
          .arg(r + 1)
          .arg(pos + 1)
          .arg(field, QString::fromLatin1(g.mid(pos, 20)), QString::fromLatin1(w.mid(pos, 20)));
    }
    return QStringLiteral("files differ");
  }
};

VELARO_TEST(GoldenFileTest)
#include "GoldenFileTest.moc"
