// The test harness fails loudly: a probe that leaves a prompt unanswered, an answer
// unused or a modal window open is run in a child process and must fail there.

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "GuiHelpers.h"
#include "TestMain.h"
#include "platform/ScriptedOperator.h"

class HarnessProbe : public QObject {
  Q_OBJECT
 private slots:
  void unansweredQuestion() {
    platform::ScriptedOperator op;
    op.ask("Domanda", "Si vuole continuare ?");
  }
  void unusedAnswer() {
    platform::ScriptedOperator op;
    op.answer(platform::No);
    op.answerSave("/tmp/x.txt");
  }
  void modalLeftOpen() {
    testing::ModalHandler modal([](QWidget*) {}, 300);
    QDialog dialog;
    QTimer::singleShot(5000, &dialog, &QDialog::accept);  // the deadline acts first
    dialog.exec();
  }
};
VELARO_PROBE(HarnessProbe)

class HarnessTest : public QObject {
  Q_OBJECT
 private slots:
  void probesFail_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("told");
    QTest::newRow("domanda") << "unansweredQuestion"
                             << "domanda senza risposta: Si vuole continuare ?";
    QTest::newRow("risposte") << "unusedAnswer"
                              << "risposta non usata: No; file da salvare non usato: /tmp/x.txt";
    QTest::newRow("modale") << "modalLeftOpen"
                            << "tempo limite";
  }
  void probesFail() {
    QFETCH(QString, function);
    QFETCH(QString, told);
    // The log goes to a file: on Windows a process without a console sends Qt's plain test
    // log to the debugger, not to its standard output.
    QTemporaryDir dir;
    const QString log = dir.filePath("probe.txt");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"-only", "HarnessProbe", function, "-o", log + ",txt"});
    QVERIFY(child.waitForFinished(30000));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString output = QString::fromUtf8(child.readAll() + file.readAll());
    QVERIFY2(child.exitCode() != 0, qPrintable(output));
    QVERIFY2(output.contains(told), qPrintable(output));
    QVERIFY2(output.contains("FAIL!  : HarnessProbe::" + function), qPrintable(output));
  }

  // A message with only OK takes no answer: the queued one goes to the question after it.
  // Open, save and folder choosers each take from their own queue.
  void answersGoWhereTheyBelong() {
    platform::ScriptedOperator op;
    op.answer(platform::Yes);
    op.answerFile("/a/aperto.txt");
    op.answerSave("/a/salvato.txt");
    op.answerFolder("/a/cartella");
    op.showMessage("Solo OK");
    QVERIFY(op.ask("Domanda", "Continuare ?"));
    QCOMPARE(op.existingFolder("Cartella", {}), QString("/a/cartella"));
    QCOMPARE(op.saveFileName("Salva", {}, {}), QString("/a/salvato.txt"));
    QCOMPARE(op.openFileName("Apri", {}, {}), QString("/a/aperto.txt"));
    QVERIFY(op.problems().isEmpty());
  }
};

VELARO_TEST(HarnessTest)
#include "HarnessTest.moc"
