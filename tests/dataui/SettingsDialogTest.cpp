// The Ente's settings: the checks of "Salva" as one table, and the dialog itself (capitals,
// lengths, Enter as Tab, values stored untrimmed, "Annulla").

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "TestFolder.h"
#include "TestMain.h"
#include "data/ConfigFile.h"
#include "data/Datamodule.h"
#include "data/EnteCheck.h"
#include "data/ui/dImpostazioni.h"
#include "platform/ScriptedOperator.h"

namespace {
const QString kHeading = QStringLiteral("Sono stati riscontrati i seguenti problemi:<BR>");
const QString kDenom = QStringLiteral("<LI>Denominazione Ente - campo obbligatorio");
const QString kIndirizzo = QStringLiteral("<LI>Indirizzo - campo obbligatorio");
const QString kCap = QStringLiteral("<LI>CAP - campo obbligatorio");
const QString kCitta = QStringLiteral("<LI>Città - campo obbligatorio");
const QString kBelfiore = QStringLiteral("<LI>Codice belfiore dell'ente - campo obbligatorio");
const QString kProvincia = QStringLiteral("<LI>Provincia - campo obbligatorio");
const QString kCodFisc = QStringLiteral("<LI>Codice Fiscale Ente - valore errato o mancante");

data::EnteConfig valid() {
  data::EnteConfig e;
  e.DENOMINAZIONE = "COMUNE DI RIMINI";
  e.INDIRIZZO = "PIAZZA CAVOUR 27";
  e.CAP = "47921";
  e.CITTA = "RIMINI";
  e.PROVINCIA = "RN";
  e.CODICEFISCALE = "00304260409";
  e.BELFIORE = "H294";
  return e;
}

// Key by key, as typed (accented letters too, which QTest::keyClicks does not take).
void typeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  edit->del();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()),
                    Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}
// Child: the operator types the Ente's data and clicks "Salva"; then the process waits to
// be killed, as a power cut or a crash would end it.
int saveAndWait(const QStringList& args) {
  platform::ScriptedOperator op;
  Tdm dm(args.value(0), QDate(2026, 12, 11), op);
  TdlgImpostazioni dlg(dm.config.ente, op);
  dlg.setSaver([&dm] { return dm.SaveConfig(); });
  dlg.show();
  const data::EnteConfig v = valid();
  const QList<QPair<QLineEdit*, QString>> typed = {
      {dlg.edenom, v.DENOMINAZIONE}, {dlg.eindirizzo, v.INDIRIZZO},      {dlg.ecap, v.CAP},
      {dlg.ecitta, v.CITTA},         {dlg.eprov, v.PROVINCIA},           {dlg.ecodfisc, v.CODICEFISCALE},
      {dlg.eBelf, v.BELFIORE},       {dlg.eresp, QString("MARIO ROSSI")}};
  for (const auto& [edit, text] : typed) QTest::keyClicks(edit, text);
  QTest::mouseClick(dlg.bSalvaConf, Qt::LeftButton);
  std::printf("%s\n", dlg.isVisible() ? "aperto" : "salvato");
  std::fflush(stdout);
  testing::holdUntilKilled();
  return 0;
}
VELARO_WINDOW_CHILD("save-settings-and-wait", saveAndWait)
}  // namespace

Q_DECLARE_METATYPE(data::EnteConfig)

class SettingsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void checks_data() {
    QTest::addColumn<data::EnteConfig>("ente");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("valid") << valid() << QStringList();
    QTest::newRow("all seven, in order")
        << data::EnteConfig{}
        << QStringList{kDenom, kIndirizzo, kCap, kCitta, kBelfiore, kProvincia, kCodFisc};
    auto blanks = valid();
    blanks.DENOMINAZIONE = "   ";
    blanks.CITTA = " ";
    QTest::newRow("blanks are empty") << blanks << QStringList{kDenom, kCitta};
    auto ten = valid();
    ten.CODICEFISCALE = "0030426040";
    QTest::newRow("codice fiscale of 10") << ten << QStringList{kCodFisc};
    auto twelve = valid();
    twelve.CODICEFISCALE = "003042604099";
    QTest::newRow("codice fiscale of 12") << twelve << QStringList{kCodFisc};
    auto letters = valid();
    letters.CODICEFISCALE = "ABCDEFGHILM";
    QTest::newRow("11 letters pass") << letters << QStringList();
    auto padded = valid();
    padded.CODICEFISCALE = " 00304260409 ";
    QTest::newRow("11 between blanks pass") << padded << QStringList();
    auto optional = valid();
    optional.TEL = optional.FAX = optional.EMAIL = optional.RESPONSABILE = "";
    QTest::newRow("contacts are optional") << optional << QStringList();
  }
  void checks() {
    QFETCH(data::EnteConfig, ente);
    QFETCH(QStringList, items);
    QCOMPARE(data::enteProblems(ente), items);
    QCOMPARE(data::enteProblemsMessage(items),
             items.isEmpty() ? QString() : kHeading + items.join(QString()));
  }

  void fieldsTakeCapitalsAndLengths_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("maxLength");
    const QList<QPair<QString, int>> fields = {
        {"edenom", 50}, {"eindirizzo", 40}, {"ecap", 5},    {"ecitta", 40}, {"eprov", 2}, {"ecodfisc", 11},
        {"etel", 16},   {"efax", 16},       {"eemail", 80}, {"eresp", 50},  {"eBelf", 4}};
    for (const auto& [name, length] : fields) QTest::newRow(qPrintable(name)) << name << length;
  }
  void fieldsTakeCapitalsAndLengths() {
    QFETCH(QString, field);
    QFETCH(int, maxLength);
    data::EnteConfig ente;
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    auto* edit = dlg.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QCOMPARE(edit->maxLength(), maxLength);
    typeInto(edit, QString("città di roma ").repeated(10));
    QCOMPARE(edit->text(), QString("CITTÀ DI ROMA ").repeated(10).left(maxLength));
  }

  void enterMovesToTheNextField() {
    data::EnteConfig ente = valid();
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const QList<QLineEdit*> order = {dlg.edenom, dlg.eindirizzo, dlg.ecap, dlg.ecitta,
                                     dlg.eprov,  dlg.ecodfisc,   dlg.etel, dlg.efax,
                                     dlg.eemail, dlg.eresp,      dlg.eBelf};
    dlg.edenom->setFocus();
    for (int i = 0; i + 1 < order.size(); ++i) {
      QCOMPARE(QApplication::focusWidget(), order[i]);
      QTest::keyClick(order[i], Qt::Key_Return);
    }
    QCOMPARE(QApplication::focusWidget(), dlg.eBelf);
    // Enter in the last field goes on to "Salva" and does not save.
    QTest::keyClick(dlg.eBelf, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), dlg.bSalvaConf);
    QVERIFY(dlg.isVisible());
    QVERIFY(op.log().isEmpty());
  }

  void saveStoresAsTyped() {
    data::EnteConfig ente;
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.FormShow();
    const data::EnteConfig v = valid();
    typeInto(dlg.edenom, "comune di rimini  ");
    typeInto(dlg.eindirizzo, v.INDIRIZZO);
    typeInto(dlg.ecap, v.CAP);
    typeInto(dlg.ecitta, v.CITTA);
    typeInto(dlg.eprov, v.PROVINCIA);
    typeInto(dlg.ecodfisc, v.CODICEFISCALE);
    typeInto(dlg.eBelf, "h294");
    typeInto(dlg.eresp, "mario rossi");
    QTest::mouseClick(dlg.bSalvaConf, Qt::LeftButton);
    QVERIFY(op.log().isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(ente.DENOMINAZIONE, QString("COMUNE DI RIMINI  "));
    QCOMPARE(ente.BELFIORE, QString("H294"));
    QCOMPARE(ente.RESPONSABILE, QString("MARIO ROSSI"));
    QCOMPARE(ente.CODICEFISCALE, v.CODICEFISCALE);
    QVERIFY(ente.TEL.isEmpty());
  }

  void problemsKeepTheDialogAndMemory() {
    data::EnteConfig ente = valid();
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    typeInto(dlg.edenom, "   ");
    typeInto(dlg.ecodfisc, "0030426040");
    typeInto(dlg.ecitta, "CESENA");
    QTest::mouseClick(dlg.bSalvaConf, Qt::LeftButton);
    QCOMPARE(op.popups(), QStringList{kHeading + kDenom + kCodFisc});
    QVERIFY(dlg.isVisible());
    QCOMPARE(ente, valid());
  }

  // The Ente's data are on the disk as soon as "Salva" closes the dialog: a process killed
  // right after it loses nothing, and the keys it did not change stay as they were.
  void savedValuesSurviveAKill() {
    testing::TestFolder folder;
    folder.writeFile("VELARO.INI",
                     "[ENTE]\r\nTEL=0541 704111\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n"
                     "[ALTRO]\r\nCHIAVE=resta\r\n");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "save-settings-and-wait", folder.path()});
    QVERIFY(child.waitForStarted(5000));
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("salvato"));
    child.kill();  // SIGKILL: nothing of the program runs after it
    QVERIFY(child.waitForFinished(10000));

    const data::Config c = data::readConfig(folder.path());
    data::EnteConfig expected = valid();
    expected.RESPONSABILE = "MARIO ROSSI";
    expected.TEL = "0541 704111";
    QCOMPARE(c.ente, expected);
    QVERIFY(folder.readFile("VELARO.INI").contains("CHIAVE=resta"));
  }

  // Esc throws away what was typed only after asking; "Annulla" never asks.
  void escape_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("answer");  // NoButton: not asked
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing typed") << false << int(platform::NoButton) << true;
    QTest::newRow("typed, Yes") << true << int(platform::Yes) << true;
    QTest::newRow("typed, No") << true << int(platform::No) << false;
  }
  void escape() {
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    data::EnteConfig ente = valid();
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    if (typed) QTest::keyClicks(dlg.ecitta, "X");
    if (answer != platform::NoButton) op.answer(platform::Button(answer));
    QTest::keyClick(dlg.ecitta, Qt::Key_Escape);
    QCOMPARE(op.messages().size(), answer == platform::NoButton ? 0 : 1);
    QCOMPARE(!dlg.isVisible(), closed);
    QCOMPARE(ente, valid());
    if (!closed) QCOMPARE(dlg.ecitta->text(), QString("RIMINIX"));
  }

  // A wrong check digit is told on saving; the operator may save anyway (some real codes are
  // irregular), and "No" keeps the dialog open and the memory as it was.
  void checkDigitOnSave_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("saved anyway") << true;
    QTest::newRow("not saved") << false;
  }
  void checkDigitOnSave() {
    QFETCH(bool, yes);
    data::EnteConfig ente = valid();
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    typeInto(dlg.ecodfisc, "00304260408");
    op.answer(yes ? platform::Yes : platform::No);
    QTest::mouseClick(dlg.bSalvaConf, Qt::LeftButton);
    const QList<platform::Prompt> asked = op.prompts("message");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QString("Attenzione: la cifra di controllo del codice 00304260408 è 8, ma dalle "
                                    "prime dieci cifre risulta 9.\rSi vogliono salvare comunque i dati "
                                    "dell'Ente?"));
    QCOMPARE(asked[0].defaultButton, platform::No);
    QCOMPARE(dlg.isVisible(), !yes);
    QCOMPARE(ente.CODICEFISCALE, QString(yes ? "00304260408" : "00304260409"));
  }

  void cancelKeepsMemory() {
    data::EnteConfig ente = valid();
    platform::ScriptedOperator op;
    TdlgImpostazioni dlg(ente, op);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.fields(), valid());
    typeInto(dlg.edenom, "ALTRO ENTE");
    typeInto(dlg.ecap, "00100");
    QTest::mouseClick(dlg.bAnnullaConf, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(ente, valid());
    // The next showing fills the fields from memory again.
    dlg.show();
    QCOMPARE(dlg.edenom->text(), valid().DENOMINAZIONE);
    QCOMPARE(dlg.ecap->text(), valid().CAP);
    QVERIFY(op.log().isEmpty());
  }
};

VELARO_TEST(SettingsDialogTest)
#include "SettingsDialogTest.moc"
