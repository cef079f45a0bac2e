// Lists written to XLSX and CSV as every atomic write of the program: under a temporary name
// of its own that the cleaning of another process leaves alone while it is written, the
// list replacing an older one in one step, and nothing left behind when it fails.

#include <QDir>
#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "platform/FileSafety.h"
#include "tabelle/Export.h"

using namespace tabelle;

namespace {
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
}  // namespace

class ExportTest : public QObject {
  Q_OBJECT
 private slots:
  void temporaries_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << "elenco.xlsx";
    QTest::newRow("csv") << "elenco.csv";
  }
  void temporaries() {
    QFETCH(QString, name);
    testing::TestFolder folder(false);
    const QString dir = folder.file("liste");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + '/' + name;
    folder.writeFile("liste/" + name, "vecchio");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QString error;
    auto writer = SheetWriter::create(
        path, {{"Codice", Column::Type::Text}, {"Importo", Column::Type::Number}}, &error);
    QVERIFY2(writer, qPrintable(error));
    writer->addRow({QStringLiteral("C-1"), 100});
    // While it is written: one temporary of the program's own, held against cleaning.
    const QStringList during = entries(dir);
    QCOMPARE(during.size(), 2);
    QVERIFY2(during.first().startsWith(QLatin1String(platform::kTemporaryPrefix)),
             qPrintable(during.join(',')));
    QCOMPARE(platform::removeStaleTemporaries(path), 0);
    QCOMPARE(entries(dir), during);
    QVERIFY2(writer->finish(&error), qPrintable(error));
    QCOMPARE(entries(dir), QStringList{name});
    QVERIFY(folder.readFile("liste/" + name) != "vecchio");
#ifdef Q_OS_UNIX
    // The new list keeps the rights of the old one.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
#endif
  }

  // The target cannot be replaced (a folder of that name): told, no temporary left.
  void failedRename_data() {
    temporaries_data();
  }
  void failedRename() {
    QFETCH(QString, name);
    testing::TestFolder folder(false);
    const QString dir = folder.file("liste");
    QVERIFY(QDir().mkpath(dir + '/' + name + "/dentro"));
    QString error;
    auto writer = SheetWriter::create(dir + '/' + name, {{"Codice", Column::Type::Text}}, &error);
    QVERIFY2(writer, qPrintable(error));
    writer->addRow({QStringLiteral("C-1")});
    QVERIFY(!writer->finish(&error));
    QVERIFY2(error.startsWith("Impossibile scrivere il file"), qPrintable(error));
    writer.reset();
    QCOMPARE(entries(dir), QStringList{name});
  }
};

VELARO_TEST(ExportTest)
#include "ExportTest.moc"
