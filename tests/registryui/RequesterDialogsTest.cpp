// The requester dialogs driven as the operator drives them: what "Salva" refuses and in
// which order, what reaches the archive, "Annulla", the kind chooser, the code button,
// capitals, lengths and Enter as Tab.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Registry.h"
#include "TestMain.h"
#include "platform/ui/ComuneBox.h"
#include "platform/ui/DateField.h"
#include "registry/Anagrafe.h"
#include "registry/ui/dRichAz.h"
#include "registry/ui/dRichPers.h"
#include "registry/ui/dSelTipoRich.h"

using namespace testing;

namespace {
const QString kHeading = QStringLiteral("Sono stati rilevati i seguenti problemi:<BR>");
const QString kCognome = QStringLiteral("<LI>Cognome - campo obbligatorio");
const QString kNome = QStringLiteral("<LI>Nome - campo obbligatorio");
const QString kLuogo = QStringLiteral("<LI>Luogo di nascita - campo obbligatorio");
const QString kData = QStringLiteral("<LI>Data di nascita - campo obbligatorio");
const QString kSesso = QStringLiteral("<LI>Sesso - campo obbligatorio");
const QString kDenom = QStringLiteral("<LI>Denominazione - campo obbligatorio");
const QString kSede = QStringLiteral("<LI>Comune della Sede: campo obbligatorio");

struct Person {
  QString cognome, nome, natoA, sesso;  // natoA: the beginning of a municipality's name
  QDate nato;
};

// Fills the person dialog as typed, leaving out the empty parts.
void fill(TdlgRichPers* d, const Person& p) {
  // Each part is typed only when it is not empty, so a default Person leaves every field as the
  // dialog opened it and only the sex choice is touched, by the line below.
  if (!p.cognome.isEmpty()) type(d->edCognome, p.cognome);
  if (!p.nome.isEmpty()) type(d->edNome, p.nome);
  if (!p.natoA.isEmpty()) type(d->lcbNatoA, p.natoA);
  if (p.nato.isValid()) {
    // The date is typed the way the operator writes it: for example, QDate(1980, 1, 1) becomes
    // "01/01/1980". Tab then moves the focus out of the date field before the next step.
    type(d->edDataNascita, p.nato.toString("dd/MM/yyyy"));
    QTest::keyClick(d->edDataNascita, Qt::Key_Tab);
  }
  // The sex is chosen by the item data, such as "M", rather than by the shown text. An empty sex
  // gives findData -1, so setCurrentIndex(-1) leaves nothing chosen.
  if (!p.sesso.isEmpty()) d->cbSesso->setCurrentIndex(d->cbSesso->findData(p.sesso));
}
}  // namespace

// Registering Person as a metatype is what lets QTest::addColumn<Person> and QFETCH carry it
// through the data rows.
Q_DECLARE_METATYPE(Person)

class RequesterDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row pairs what is typed with the problem lines "Salva" must report, in the order the
  // popup lists them. An empty list means the save goes through.
  void personSave_data() {
    QTest::addColumn<Person>("person");
    QTest::addColumn<QStringList>("items");
    const Person full{"rossi", "mario", "ROMA", "M", QDate(1980, 1, 1)};
    QTest::newRow("complete") << full << QStringList();
    // A default Person types nothing and chooses no sex, so all five mandatory lines are expected,
    // cognome first and sex last.
    QTest::newRow("all five, in order") << Person{} << QStringList{kCognome, kNome, kLuogo, kData, kSesso};
    Person blanks = full;
    blanks.cognome = "   ";
    blanks.nome = " ";
    // Surname and name made only of spaces are reported as missing, just like empty ones, while
    // the rest of the complete person passes.
    QTest::newRow("blanks are empty") << blanks << QStringList{kCognome, kNome};
    Person noPlace = full;
    noPlace.natoA.clear();
    QTest::newRow("birth place") << noPlace << QStringList{kLuogo};
    Person noDate = full;
    noDate.nato = QDate();
    noDate.sesso.clear();
    QTest::newRow("date and sex") << noDate << QStringList{kData, kSesso};
  }
  // The onShow callback is registered before EditRichiedente opens the dialog, so the typing and
  // the "Salva" press happen inside that call. Its return value and the archive are checked
  // afterwards.
  void personSave() {
    QFETCH(Person, person);
    QFETCH(QStringList, items);
    Registry r;
    TdlgRichPers* d = r.windows.dlgRichPers;
    onShow(d, [&] {
      fill(d, person);
      d->btnSalva->trigger();
      // Refused: the dialog stays, with everything typed.
      if (d->isVisible()) {
        QCOMPARE(d->edCognome->text(), person.cognome.toUpper());
        d->btnAnnulla->trigger();
      }
    });
    // A new row of kind "P" is appended, so EditRichiedente edits a person in the person dialog.
    r.dm.ttRICHIEDENTI.append();
    r.dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "P");
    const bool saved = registry::Anagrafe(r.dm).EditRichiedente();
    QCOMPARE(saved, items.isEmpty());
    // A refusal gives exactly one popup: the heading followed by every item, joined with no
    // separator. A save gives no popup at all.
    QCOMPARE(r.op.popups(), items.isEmpty() ? QStringList() : QStringList{kHeading + items.join("")});
    QCOMPARE(r.count(), items.isEmpty() ? 1 : 0);
    // Whether saved or cancelled, the table ends back in Browse and is never left in insert or
    // edit state.
    QCOMPARE(r.dm.ttRICHIEDENTI.state(), platform::TableHandle::State::Browse);
    if (saved) {
      // Capitals as typed, and the code is not required.
      const QVariantMap row = r.row(r.dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE"));
      QCOMPARE(row["PERS_COGNOME"].toString(), QString("ROSSI"));
      QCOMPARE(row["PERS_NOME"].toString(), QString("MARIO"));
      // The municipality is stored by id: the id of code H501, which is what typing "ROMA" in
      // lcbNatoA selected.
      QCOMPARE(row["ID_COMUNE"].toInt(), r.comune("H501"));
      // The birth date typed as "01/01/1980" is stored as "1980-01-01".
      QCOMPARE(row["PERS_DNASCITA"].toString(), QString("1980-01-01"));
      QCOMPARE(row["PERS_SESSO"].toString(), QString("M"));
      QCOMPARE(row["PERS_CF"].toString(), QString());
      QCOMPARE(row["TIPO_RICHIEDENTE"].toString(), QString("P"));
    }
  }

  // A code with a wrong check character is told on saving, and saved only when the operator
  // says so: some codes the registry issued are irregular.
  void checkCharacterOnSave_data() {
    // "body" selects the requester dialog for a body instead of a person. "yes" is the scripted
    // answer to the check-character question.
    QTest::addColumn<bool>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("yes");
    QTest::newRow("person, saved anyway") << false << "RSSMRA80A01H501X" << true;
    QTest::newRow("person, not saved") << false << "RSSMRA80A01H501X" << false;
    QTest::newRow("body, saved anyway") << true << "12345678901" << true;
    QTest::newRow("body, not saved") << true << "12345678901" << false;
  }
  void checkCharacterOnSave() {
    QFETCH(bool, body);
    QFETCH(QString, code);
    QFETCH(bool, yes);
    Registry r;
    // The answer is queued before the dialog opens, so the question raised by "Salva" finds it
    // ready.
    r.op.answer(yes ? platform::Yes : platform::No);
    bool saved = false;
    if (body) {
      TdlgRichAz* d = r.windows.dlgRichAz;
      onShow(d, [&] {
        type(d->edDenominazione, "rosa srl");
        type(d->lcbSede, "MILANO");
        d->btnSalva->trigger();
        if (d->isVisible()) d->btnAnnulla->trigger();
      });
      // The 11-character code makes NewRichiedente open the body dialog, as newRichiedente shows.
      // The result tells whether a row was stored.
      saved = registry::Anagrafe(r.dm).NewRichiedente(code);
    } else {
      TdlgRichPers* d = r.windows.dlgRichPers;
      onShow(d, [&] {
        fill(d, {"rossi", "mario", "ROMA", "M", QDate(1980, 1, 1)});
        // The person's code is typed into edCodFis after the other fields have been filled.
        type(d->edCodFis, code);
        d->btnSalva->trigger();
        if (d->isVisible()) d->btnAnnulla->trigger();
      });
      r.dm.ttRICHIEDENTI.append();
      r.dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "P");
      saved = registry::Anagrafe(r.dm).EditRichiedente();
    }
    // The save succeeds only when the operator answered Yes. With No, the dialog stays up and the
    // callback cancels it.
    QCOMPARE(saved, yes);
    QCOMPARE(r.count(), yes ? 1 : 0);
    // Exactly one question is asked. For a body it speaks of "la cifra" di controllo, for a person
    // of "il carattere". Its default button is No, so the irregular code is refused unless Yes is
    // chosen on purpose.
    const QList<platform::Prompt> asked = r.op.prompts("message");
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].text.startsWith("Attenzione: " + QString(body ? "la cifra" : "il carattere") +
                                      " di controllo del codice"),
             qPrintable(asked[0].text));
    QCOMPARE(asked[0].defaultButton, platform::No);
  }

  void bodySave_data() {
    QTest::addColumn<QString>("denominazione");
    QTest::addColumn<QString>("sede");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("complete") << "rosa srl"
                              << "MILANO" << QStringList();
    QTest::newRow("both, in order") << ""
                                    << "" << QStringList{kDenom, kSede};
    QTest::newRow("blank name") << "  "
                                << "MILANO" << QStringList{kDenom};
    QTest::newRow("no seat") << "ROSA SRL"
                             << "" << QStringList{kSede};
  }
  // The 11-digit code passed to NewRichiedente is already in edPIva when the body dialog appears.
  // This is checked before anything is typed.
  void bodySave() {
    QFETCH(QString, denominazione);
    QFETCH(QString, sede);
    QFETCH(QStringList, items);
    Registry r;
    TdlgRichAz* d = r.windows.dlgRichAz;
    onShow(d, [&] {
      QCOMPARE(d->edPIva->text(), QString("01234567897"));
      if (!denominazione.isEmpty()) type(d->edDenominazione, denominazione);
      if (!sede.isEmpty()) type(d->lcbSede, sede);
      d->btnSalva->trigger();
      if (d->isVisible()) d->btnAnnulla->trigger();
    });
    // The return value is true only when no problem item is expected, the same rule personSave
    // applies to persons.
    QCOMPARE(registry::Anagrafe(r.dm).NewRichiedente("01234567897"), items.isEmpty());
    QCOMPARE(r.op.popups(), items.isEmpty() ? QStringList() : QStringList{kHeading + items.join("")});
    QCOMPARE(r.count(), items.isEmpty() ? 1 : 0);
    if (items.isEmpty()) {
      const QVariantMap row = r.row(r.dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE"));
      // "rosa srl" as typed is stored in capitals.
      QCOMPARE(row["AZ_DENOMINAZIONE"].toString(), QString("ROSA SRL"));
      // The seat is stored by the id of code F205, which is what typing "MILANO" in lcbSede
      // selected.
      QCOMPARE(row["ID_COMUNE_AZ"].toInt(), r.comune("F205"));
      QCOMPARE(row["TIPO_RICHIEDENTE"].toString(), QString("A"));
    }
  }

  // The code's length chooses the dialog; the code is already in its field.
  void newRichiedente_data() {
    // Rows give the code and whether the person dialog should be the one to open. Only the
    // 16-character code leads to it; 11, 15 and empty all lead to the body dialog.
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("person");
    QTest::newRow("16: person") << "RSSMRA80A01H501U" << true;
    QTest::newRow("11: body") << "01234567897" << false;
    QTest::newRow("15: body") << "RSSMRA80A01H501" << false;
    QTest::newRow("empty: body") << "" << false;
  }
  void newRichiedente() {
    QFETCH(QString, code);
    QFETCH(bool, person);
    Registry r;
    // Records which dialog appeared, as "P:" or "A:", followed by the code found in its field, so
    // one comparison checks both the kind and the prefill.
    QString shown;
    // Both dialogs get a handler, but only the one the code leads to is shown.
    onShow(r.windows.dlgRichPers, [&] {
      shown = "P:" + r.windows.dlgRichPers->edCodFis->text();
      fill(r.windows.dlgRichPers, {"ROSSI", "MARIO", "ROMA", "M", QDate(1980, 1, 1)});
      r.windows.dlgRichPers->btnSalva->trigger();
    });
    onShow(r.windows.dlgRichAz, [&] {
      shown = "A:" + r.windows.dlgRichAz->edPIva->text();
      type(r.windows.dlgRichAz->edDenominazione, "ROSA SRL");
      type(r.windows.dlgRichAz->lcbSede, "MILANO");
      r.windows.dlgRichAz->btnSalva->trigger();
    });
    QVERIFY(registry::Anagrafe(r.dm).NewRichiedente(code));
    QCOMPARE(shown, QString(person ? "P:" : "A:") + code);
    // The table stands on the new record, whose key the caller reads.
    const QVariantMap row = r.row(r.dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE"));
    // Persons and bodies alike keep the code in PERS_CF.
    QCOMPARE(row["PERS_CF"].toString(), code);
    QCOMPARE(row["TIPO_RICHIEDENTE"].toString(), QString(person ? "P" : "A"));
  }

  void annullaEditRestoresStoredValues() {
    Registry r;
    // An existing person, stored with sex "M", is what the dialog opens on.
    const int id = r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    TdlgRichPers* d = r.windows.dlgRichPers;
    onShow(d, [&] {
      QCOMPARE(d->edCognome->text(), QString("ROSSI"));
      // The surname and sex are changed in the dialog and then thrown away with "Annulla".
      type(d->edCognome, "VERDI");
      d->cbSesso->setCurrentIndex(1);
      d->btnAnnulla->trigger();
    });
    // The stored row is made current and put in edit state before EditRichiedente, which then
    // returns false because the dialog was cancelled.
    QVERIFY(r.dm.ttRICHIEDENTI.locate({"ID_RICHIEDENTE"}, {id}));
    r.dm.ttRICHIEDENTI.edit();
    QVERIFY(!registry::Anagrafe(r.dm).EditRichiedente());
    QCOMPARE(r.row(id)["PERS_COGNOME"].toString(), QString("ROSSI"));
    QCOMPARE(r.row(id)["PERS_SESSO"].toString(), QString("M"));
    // Besides the archive, the table's own current value shows the stored surname, not the "VERDI"
    // typed in the dialog.
    QCOMPARE(r.dm.ttRICHIEDENTI.text("PERS_COGNOME"), QString("ROSSI"));
  }

  void kindChooser_data() {
    QTest::addColumn<QString>("choice");  // the button, or empty for the close shortcut
    QTest::addColumn<int>("rows");
    QTest::newRow("Persona Fisica") << "btnPersonaFisica" << 1;
    QTest::newRow("Persona non fisica") << "btnPersonaNonFisica" << 1;
    // Dismissing the chooser stores no row, and EditRichiedente returns false.
    QTest::newRow("dismissed") << "" << 0;
    // Enter alone presses the focused btnPersonaFisica, giving kind "P". With "Tab Enter" the row
    // ends as kind "A", according to the check below.
    QTest::newRow("Enter") << "Enter" << 1;
    QTest::newRow("Tab, Enter") << "Tab Enter" << 1;
  }
  void kindChooser() {
    QFETCH(QString, choice);
    QFETCH(int, rows);
    Registry r;
    TdlgSelTipoRich* chooser = r.windows.dlgSelTipoRich;
    // Only the two buttons: no title-bar button.
    QVERIFY(!(chooser->windowFlags() & Qt::WindowCloseButtonHint));
    onShow(chooser, [&] {
      if (choice.isEmpty()) {
        // Escape is the close shortcut, standing in for a title-bar button the chooser does not
        // have.
        QTest::keyClick(chooser, Qt::Key_Escape);
      } else if (choice.endsWith("Enter")) {
        // The keyboard alone: Enter picks the button that has the focus.
        // The dialog's own focus: the application's may be elsewhere while a loaded machine
        // has not activated the window yet.
        chooser->btnPersonaFisica->setFocus();
        if (choice.startsWith("Tab")) QTest::keyClick(chooser->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(chooser->focusWidget(), Qt::Key_Return);
      } else {
        // The row names the button by its object name, so findChild finds the one to click.
        chooser->findChild<QPushButton*>(choice)->click();
      }
    });
    // Both requester dialogs are prepared, because which one follows depends on the chooser's
    // answer.
    onShow(r.windows.dlgRichPers, [&] {
      fill(r.windows.dlgRichPers, {"ROSSI", "MARIO", "ROMA", "F", QDate(1975, 6, 15)});
      r.windows.dlgRichPers->btnSalva->trigger();
    });
    onShow(r.windows.dlgRichAz, [&] {
      type(r.windows.dlgRichAz->edDenominazione, "ROSA SRL");
      type(r.windows.dlgRichAz->lcbSede, "ROMA");
      r.windows.dlgRichAz->btnSalva->trigger();
    });
    // Unlike the other tests, no kind is set on the new row, so EditRichiedente goes through the
    // chooser first.
    r.dm.ttRICHIEDENTI.append();
    QCOMPARE(registry::Anagrafe(r.dm).EditRichiedente(), rows == 1);
    QCOMPARE(r.count(), rows);
    QCOMPARE(r.dm.ttRICHIEDENTI.state(), platform::TableHandle::State::Browse);
    if (rows)
      QCOMPARE(r.row(r.dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE"))["TIPO_RICHIEDENTE"].toString(),
               QString(choice == "btnPersonaFisica" || choice == "Enter" ? "P" : "A"));
    // In every row, including the dismissed one, nothing is logged by the scripted operator.
    QVERIFY(r.op.log().isEmpty());
  }

  // The button of "Cod.Fis.:" with the code typed beforehand.
  void codeButton_data() {
    // Rows give the person, what edCodFis holds after the button is pressed, and the message
    // expected. The field starts with "typed", which the dialog shows as "TYPED".
    QTest::addColumn<Person>("person");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");  // what the operator is told is missing
    QTest::newRow("complete") << Person{"rossi", "mario", "ROMA", "M", QDate(1980, 1, 1)}
                              << "RSSMRA80A01H501U"
                              << "";
    QTest::newRow("woman") << Person{"ROSSI", "MARIA", "MILANO", "F", QDate(1975, 6, 15)}
                           << "RSSMRA75H55F205I"
                           << "";
    // With a part missing, the button leaves the typed text untouched and names the missing part
    // instead.
    QTest::newRow("no birth place: untouched")
        << Person{"ROSSI", "MARIO", "", "M", QDate(1980, 1, 1)} << "TYPED"
        << "Per calcolare il codice fiscale manca il luogo di nascita (Nato a).";
    QTest::newRow("no birth date: untouched")
        << Person{"ROSSI", "MARIO", "ROMA", "M", QDate()} << "TYPED"
        << "Per calcolare il codice fiscale manca la data di nascita (In data).";
    QTest::newRow("no sex: untouched") << Person{"ROSSI", "MARIO", "ROMA", "", QDate(1980, 1, 1)} << "TYPED"
                                       << "Per calcolare il codice fiscale manca il sesso.";
    // Several missing parts are named in one message, joined as "il nome, il luogo ... e la data".
    QTest::newRow("three missing")
        << Person{"ROSSI", "", "", "M", QDate()} << "TYPED"
        << "Per calcolare il codice fiscale mancano il nome, il luogo di nascita (Nato a) e la data di "
           "nascita (In data).";
    // A one-letter name empties the field and gives no message.
    QTest::newRow("one-letter name: emptied") << Person{"ROSSI", "M", "ROMA", "M", QDate(1980, 1, 1)} << ""
                                              << "";
  }
  void codeButton() {
    QFETCH(Person, person);
    QFETCH(QString, code);
    QFETCH(QString, message);
    Registry r;
    TdlgRichPers* d = r.windows.dlgRichPers;
    QString field;
    onShow(d, [&] {
      // The placeholder is typed before the person, so each row can show whether the button
      // overwrote, kept or emptied it.
      type(d->edCodFis, "typed");
      fill(d, person);
      d->btnCodFis->trigger();
      field = d->edCodFis->text();
      d->btnAnnulla->trigger();
    });
    r.dm.ttRICHIEDENTI.append();
    r.dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "P");
    // The result is not checked: EditRichiedente only has to show the dialog, which is cancelled
    // anyway.
    registry::Anagrafe(r.dm).EditRichiedente();
    QCOMPARE(field, code);
    QCOMPARE(r.op.messages(), message.isEmpty() ? QStringList() : QStringList{message});
  }

  void lengthsAndCapitals() {
    Registry r;
    TdlgRichAz* d = r.windows.dlgRichAz;
    onShow(d, [&] {
      type(d->edPIva, "abcdefghijklmnopqrstuvwxyz");
      // The field turns letters into capitals and keeps at most 25 of them, so the 26-letter
      // alphabet loses its last letter, "Z".
      QCOMPARE(d->edPIva->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXY"));
      type(d->edDenominazione, QString(60, 'x'));
      type(d->lcbSede, "ROMA");
      d->btnSalva->trigger();
    });
    // An empty code opens the body dialog, as in newRichiedente, and the typed content is saved.
    QVERIFY(registry::Anagrafe(r.dm).NewRichiedente(""));
    const QVariantMap row = r.row(r.dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE"));
    // Of the 25 characters shown, only the first 16 are stored in PERS_CF. Of the 60 typed in the
    // name, only 50 are stored.
    QCOMPARE(row["PERS_CF"].toString(), QString("ABCDEFGHIJKLMNOP"));
    QCOMPARE(row["AZ_DENOMINAZIONE"].toString(), QString(50, 'X'));

    TdlgRichPers* p = r.windows.dlgRichPers;
    onShow(p, [&] {
      type(p->edCognome, QString(30, 'a'));
      type(p->edNome, QString(30, 'b'));
      // In the person dialog the surname is capped at 26 characters and the name at 25.
      QCOMPARE(p->edCognome->text(), QString(26, 'A'));
      QCOMPARE(p->edNome->text(), QString(25, 'B'));
      p->btnAnnulla->trigger();
    });
    // The call only serves to show the person dialog, which the callback cancels.
    registry::Anagrafe(r.dm).NewRichiedente("RSSMRA80A01H501U");
  }

  void enterMovesToTheNextField() {
    Registry r;
    TdlgRichPers* d = r.windows.dlgRichPers;
    QList<QWidget*> visited;
    onShow(d, [&] {
      // The window is activated and waited for, so that QApplication::focusWidget refers to this
      // dialog's widgets while Return is pressed.
      d->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(d));
      d->edCognome->setFocus();
      // Five presses of Return, starting from the surname, should walk the fields in order as Tab
      // would.
      for (int i = 0; i < 5; ++i) {
        QWidget* from = QApplication::focusWidget();
        QVERIFY(from);
        QTest::keyClick(from, Qt::Key_Return);
        QWidget* f = QApplication::focusWidget();
        // The date's own line edit stands for the date field.
        visited << (f && f->parentWidget() == d->edDataNascita ? d->edDataNascita : f);
      }
      d->btnAnnulla->trigger();
    });
    registry::Anagrafe(r.dm).NewRichiedente("RSSMRA80A01H501U");
    // The order reached: name, birth place, date, sex, and finally the code.
    QCOMPARE(visited, (QList<QWidget*>{d->edNome, d->lcbNatoA, d->edDataNascita, d->cbSesso, d->edCodFis}));
  }

  // Esc throws away what was typed only after asking; with nothing typed it just closes.
  // Ctrl+S saves as "Salva" does.
  void keyboardLeavesAndSaves_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("answer");  // to the question; NoButton: none asked
    QTest::addColumn<bool>("saved");
    // With nothing typed, Esc closes the dialog without a question, and nothing is saved.
    QTest::newRow("Esc, nothing typed") << false << "Esc" << int(platform::NoButton) << false;
    QTest::newRow("Esc, typed, Yes") << true << "Esc" << int(platform::Yes) << false;
    // Answering No to the question keeps the dialog and what was typed, so the following Ctrl+S
    // still saves.
    QTest::newRow("Esc, typed, No, then Ctrl+S") << true << "Esc Ctrl+S" << int(platform::No) << true;
    QTest::newRow("Ctrl+S") << true << "Ctrl+S" << int(platform::NoButton) << true;
  }
  void keyboardLeavesAndSaves() {
    QFETCH(bool, typed);
    QFETCH(QString, keys);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    Registry r;
    TdlgRichAz* d = r.windows.dlgRichAz;
    // The "Salva" tooltip names its shortcut as the platform writes Ctrl+S.
    QCOMPARE(d->btnSalva->toolTip(),
             "Salva (" + QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText) + ")");
    // An answer is queued only in rows where a question is expected.
    if (answer != platform::NoButton) r.op.answer(platform::Button(answer));
    bool stayed = false;
    onShow(d, [&] {
      d->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(d));
      if (typed) {
        type(d->edDenominazione, "ROSA SRL");
        type(d->lcbSede, "ROMA");
      }
      // Keys are sent one by one to whichever widget has the focus at that moment.
      for (const QString& k : keys.split(' ')) {
        if (k == "Esc")
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        // Visibility is sampled right after Esc answered with No, before any Ctrl+S can close the
        // dialog.
        if (k == "Esc" && answer == platform::No) stayed = d->isVisible();
      }
    });
    QCOMPARE(registry::Anagrafe(r.dm).NewRichiedente("01234567897"), saved);
    QCOMPARE(r.count(), saved ? 1 : 0);
    // Exactly one message, the question, appears in the rows that answer it, and none in the
    // others.
    QCOMPARE(r.op.messages().size(), answer == platform::NoButton ? 0 : 1);
    if (answer == platform::No) QVERIFY(stayed);
  }
};

VELARO_TEST(RequesterDialogsTest)
#include "RequesterDialogsTest.moc"
