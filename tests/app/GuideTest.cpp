// The guide and the regulations document as the build lays them into the program folder:
// every page reachable from the contents, every link between pages pointing at a page and
// an anchor that exist, and a PDF that really is one.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextDocument>

#include "TestMain.h"

namespace {
const QString kGuide = QStringLiteral(VELARO_PROGRAM_DIR "/guida/");

QString read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

class GuideTest : public QObject {
  Q_OBJECT
 private slots:
  void linksResolve() {
    const QStringList pages = QDir(kGuide).entryList({"*.html"}, QDir::Files);
    const QStringList files = QDir(kGuide).entryList(QDir::Files);
    QVERIFY(pages.contains("index.html"));
    const QRegularExpression href("href=\"([^\"]+)\"");
    QSet<QString> reached;
    for (const QString& page : pages) {
      const QString html = read(kGuide + page);
      QTextDocument doc;
      doc.setHtml(html);
      QVERIFY2(!doc.metaInformation(QTextDocument::DocumentTitle).isEmpty(), qPrintable(page));
      for (auto it = href.globalMatch(html); it.hasNext();) {
        const QString link = it.next().captured(1);
        const QString file = link.section('#', 0, 0);
        const QString anchor = link.section('#', 1);
        QVERIFY2(files.contains(file), qPrintable(page + ": " + link));
        if (page == "index.html") reached << file;
        if (!anchor.isEmpty())
          QVERIFY2(read(kGuide + file).contains("name=\"" + anchor + "\""), qPrintable(page + ": " + link));
      }
    }
    for (const QString& page : pages)
      if (page != "index.html") QVERIFY2(reached.contains(page), qPrintable(page + " non è nel sommario"));
  }

  void regulationsDocument() {
    QFile pdf(VELARO_PROGRAM_DIR "/Normativa/Provvedimento_2_ottobre_2006.pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
  }
};

VELARO_TEST(GuideTest)
#include "GuideTest.moc"
