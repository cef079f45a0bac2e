// "Dettaglio richiesta" through its widgets: layouts by year and service, the holder's
// search, the Enter key, the checks and the three commands; outcomes read back from the
// archive.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "DeclarationFixture.h"
#include "GuiHelpers.h"
#include "TestMain.h"
#include "declarations/ui/dRichiesta.h"
#include "platform/ui/DateField.h"

using namespace testing;
using State = platform::TableHandle::State;

namespace {
// The popup text when the holder is the only thing missing; its items are separated by carriage
// returns, not by the "<BR>" and "<LI>" markup that the longer lists in saveWithMissingData use.
const QString kHolderOnly = QStringLiteral("I seguenti campi sono stati omessi o sono errati:\rTitolare\r");

// Opens the request dialog on a new row of a declaration of the given year and service. dlg is a
// member, so it is built before the constructor body runs; the declaration and the appended row
// exist only by the time FormShow is called.
struct Dialog : DeclarationFixture {
  Dialog(int anno, const QString& tipo) {
    idDenuncia = addDenuncia(anno, tipo);
    dm.ttRICHIESTE.append();
    dlg.FormShow();
    dlg.show();
    dlg.activateWindow();
    // Tests that send keys or compare focus first check this, because focus only behaves as in use
    // when the window is really active.
    active = QTest::qWaitForWindowActive(&dlg);
  }
  // Cancels a request that was left inserting or editing, so the table is back in Browse when the
  // fixture is torn down.
  ~Dialog() {
    if (dm.ttRICHIESTE.state() != State::Browse) dm.ttRICHIESTE.cancel();
  }
  // Selects by item data (the stored code), not by the visible text; when the code is absent,
  // QVERIFY2 reports it and returns from this helper before the index is touched.
  void choose(QComboBox* box, const QVariant& code) {
    const int i = box->findData(code);
    QVERIFY2(i >= 0, qPrintable(code.toString()));
    box->setCurrentIndex(i);
  }
  // Sends real keystrokes rather than calling setText, so the field's own input handling (length
  // limit, capitals, date parsing) runs as it does for a user.
  void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // Every field of layout B but the address.
  void fillLayoutB() {
    choose(dlg.cbComuneFiscale, comune("ROMA"));
    type(dlg.edEstremiB, "CONTRATTO 7");
    choose(dlg.cbTipologiaB, "2");
    choose(dlg.cbTipoContratto, "2");
    // The date is typed with a two-digit year; completeRequestSavesWithoutQuestions reads it back
    // stored as a full date.
    type(dlg.deAttivazioneB, "31/12/13");
    // Tab leaves the date field, which is where the typed text gets committed to the row.
    QTest::keyClick(dlg.deAttivazioneB, Qt::Key_Tab);
    choose(dlg.cbComuneCatB, comune("MILANO"));
  }
  // A person the file can name: with a birthplace.
  int holder() {
    // The extra UPDATE gives the person a municipality; without it, saving reports "Comune della
    // sede dell' utenza non impostato" (see fileRefusalsOnSave).
    const int id = addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    scalar("UPDATE RICHIEDENTI SET ID_COMUNE = :c WHERE ID_RICHIEDENTE = :id",
           {{"c", comune("ROMA")}, {"id", id}});
    return id;
  }
  void enter(QWidget* w) {
    // Focus is set first so the dialog's Enter handling, which depends on the focused field, sees
    // the key in the same place a user would.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
  }
  int idDenuncia = 0;
  TdlgRichiesta dlg{dm, op};
  bool active = false;
};

// Replaces the field's text with `text` through the clipboard and the paste key.
void paste(QLineEdit* field, const QString& text) {
  // Goes through the system clipboard, so it also changes what the clipboard holds for the rest of
  // the run; selectAll makes the paste replace the old text, and the QCOMPARE checks that the
  // field accepted every character.
  QApplication::clipboard()->setText(text);
  field->setFocus();
  field->selectAll();
  QTest::keySequence(field, QKeySequence::Paste);
  QCOMPARE(field->text(), text);
}
}  // namespace

class RequestDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // page is the index of pcRichiesta: 0 (layout A) for 2010, 1 (layout B) for later years. In 2010
  // the consumption label is always "KWh fatturati:" and only electricity enables edKW; in later
  // years edKW is always enabled and the label follows the service, Kw for electricity and mc for
  // gas and water.
  void layouts_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("energia");
    QTest::addColumn<bool>("kw");
    QTest::addColumn<QString>("consumo");
    QTest::newRow("2010 EE") << 2010 << "EE" << 0 << true << true << "KWh fatturati:";
    QTest::newRow("2010 GAS") << 2010 << "GAS" << 0 << false << false << "KWh fatturati:";
    QTest::newRow("2010 IDR") << 2010 << "IDR" << 0 << false << false << "KWh fatturati:";
    QTest::newRow("2011 EE") << 2011 << "EE" << 1 << true << true << "Consumo fatturato in Kw:";
    QTest::newRow("2011 GAS") << 2011 << "GAS" << 1 << true << true << "Consumo fatturato in mc:";
    QTest::newRow("2025 IDR") << 2025 << "IDR" << 1 << true << true << "Consumo fatturato in mc:";
  }
  void layouts() {
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    QFETCH(int, page);
    QFETCH(bool, energia);
    QFETCH(bool, kw);
    QFETCH(QString, consumo);
    Dialog d(anno, tipo);
    QCOMPARE(d.dlg.pcRichiesta->currentIndex(), page);
    QCOMPARE(d.dlg.lbConsumo->text(), consumo);
    QCOMPARE(d.dlg.edKW->isEnabled(), kw);
    // The electricity and water/gas groups exist only in layout A, where exactly one of the two is
    // enabled.
    if (page == 0) {
      QCOMPARE(d.dlg.gbEnergia->isEnabled(), energia);
      QCOMPARE(d.dlg.gbIdricoGas->isEnabled(), !energia);
    }
    // Every layout opens on the first tab with an empty code box.
    QCOMPARE(d.dlg.pagine->currentIndex(), 0);
    QVERIFY(d.dlg.edCodFis->text().isEmpty());
    QCOMPARE(d.dlg.windowTitle(), QString("Dettaglio richiesta"));
  }

  // Layout B: the one contract field writes COD_UTENTE for electricity, ESTREMI_CONTRATTO
  // for the other services.
  void contractBinding_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("field");
    QTest::newRow("EE") << "EE"
                        << "COD_UTENTE";
    QTest::newRow("GAS") << "GAS"
                         << "ESTREMI_CONTRATTO";
  }
  void contractBinding() {
    QFETCH(QString, tipo);
    QFETCH(QString, field);
    Dialog d(2012, tipo);
    // A holder with no birthplace is enough here, since the missing fields are accepted below.
    const int holder = d.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    d.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", holder);
    d.type(d.dlg.edEstremiB, "IT001E12345678");
    // Queued before the click, because the question about missing fields is asked during the click
    // itself; Yes saves anyway and closes the dialog.
    d.op.answer(platform::Yes);  // the other fields are missing
    VELARO_CLICK(d.dlg.bSalvaEsci);
    QVERIFY(!d.dlg.isVisible());
    QCOMPARE(d.scalar("SELECT " + field + " FROM RICHIESTE").toString(), QString("IT001E12345678"));
    // Joins both columns and counts the typed prefix, so a value written into both columns would
    // give 2 and fail.
    QCOMPARE(
        d.scalar("SELECT COD_UTENTE || '|' || ESTREMI_CONTRATTO FROM RICHIESTE").toString().count("IT001"),
        1);
  }

  // What the checks say, through the widgets: the popup's items, then "Avviso".
  void saveWithMissingData_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("items");
    QTest::newRow("A GAS, No")
        << 2009 << "GAS" << false
        << "<LI>Comune del domicilio fiscale<LI>Estremi del contratto"
           "<LI>Comune amministrativo di ubicazione<LI>Data di attivazione utenza"
           "<LI>Tipologia utenza<LI>Indirizzo ubicazione<LI>Comune catastale di ubicazione";
    QTest::newRow("B EE, Yes") << 2012 << "EE" << true
                               << "<LI>Comune del domicilio fiscale<LI>Codice utenza<LI>Tipologia contratto"
                                  "<LI>Data di attivazione utenza<LI>Tipologia utenza<LI>Indirizzo ubicazione"
                                  "<LI>Comune catastale di ubicazione";
  }
  // Each row gets one popup, a header plus "<BR>" and the items, followed by one "Avviso" warning
  // with Yes and No. Yes saves, closes the dialog and leaves the table in Browse; No keeps the
  // dialog open and the row still inserting with nothing stored. Neither answer records a failure.
  void saveWithMissingData() {
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    QFETCH(bool, yes);
    QFETCH(QString, items);
    Dialog d(anno, tipo);
    d.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", d.holder());
    d.op.answer(yes ? platform::Yes : platform::No);
    VELARO_CLICK(d.dlg.bSalvaEsci);
    QCOMPARE(d.op.popups(), QStringList{"I seguenti campi sono stati omessi o sono errati:<BR>" + items});
    const QList<platform::Prompt> asked = d.op.prompts("message");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Avviso"));
    QCOMPARE(asked[0].icon, platform::Icon::Warning);
    QCOMPARE(asked[0].buttons, platform::Yes | platform::No);
    QCOMPARE(d.dlg.isVisible(), !yes);
    QCOMPARE(d.requestsOf(d.idDenuncia), yes ? 1 : 0);
    QCOMPARE(d.dm.ttRICHIESTE.state(), yes ? State::Browse : State::Insert);
    QVERIFY(d.op.failures().isEmpty());
  }

  // Without a holder, both save commands stop at the popup, one popup per click. Neither asks a
  // question, so the dialog stays open and nothing is saved.
  void noHolderGivesOnlyThatMessage() {
    Dialog d(2012, "EE");
    VELARO_CLICK(d.dlg.bSalvaCont);
    VELARO_CLICK(d.dlg.bSalvaEsci);
    QCOMPARE(d.op.popups(), (QStringList{kHolderOnly, kHolderOnly}));
    QVERIFY(d.op.messages().isEmpty());
    QVERIFY(d.dlg.isVisible());
    QCOMPARE(d.requestsOf(d.idDenuncia), 0);
  }

  // What the file could not hold is told on save too, as the writer would refuse it.
  void fileRefusalsOnSave_data() {
    QTest::addColumn<bool>("birthplace");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("item");
    QTest::newRow("character outside the code page")
        << true << u8"VIA ŁÓDŹ 3"
        << u8"<LI>Il campo Indirizzo ubicazione utenza contiene il carattere «Ł», che non può essere scritto "
           u8"nel file.";
    QTest::newRow("holder without birthplace") << false << "VIA DEL CORSO 12"
                                               << "<LI>Comune della sede dell' utenza non impostato";
  }
  // Every other layout B field is filled, so the refusal is the only item in the popup; No then
  // keeps the dialog open with nothing stored.
  void fileRefusalsOnSave() {
    QFETCH(bool, birthplace);
    QFETCH(QString, address);
    QFETCH(QString, item);
    Dialog d(2013, "IDR");
    d.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE",
                              birthplace ? d.holder() : d.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"));
    d.fillLayoutB();
    // Pasted, as a letter outside the keyboard's reaches the field.
    paste(d.dlg.edIndirizzoB, address);
    d.op.answer(platform::No);
    VELARO_CLICK(d.dlg.bSalvaEsci);
    QCOMPARE(d.op.popups(), QStringList{"I seguenti campi sono stati omessi o sono errati:<BR>" + item});
    QVERIFY(d.dlg.isVisible());
    QCOMPARE(d.requestsOf(d.idDenuncia), 0);
  }

  // With every field filled there is neither popup nor question (the op log stays empty). The
  // short typed date reaches DATA_ATTIVAZIONE as year-month-day, and the cadastral municipality is
  // stored as the id of its code.
  void completeRequestSavesWithoutQuestions() {
    Dialog d(2013, "IDR");
    d.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", d.holder());
    d.fillLayoutB();
    d.type(d.dlg.edIndirizzoB, "VIA DEL CORSO 12");
    VELARO_CLICK(d.dlg.bSalvaEsci);
    QVERIFY(d.op.log().isEmpty());
    QCOMPARE(
        d.scalar("SELECT ESTREMI_CONTRATTO || '|' || TIPOLOGIA_UTENZA || '|' || TIPO_CONTRATTO || '|' || "
                 "DATA_ATTIVAZIONE || '|' || INDIRIZZO_UBI || '|' || ID_COMUNE_CAT FROM RICHIESTE")
            .toString(),
        QString("CONTRATTO 7|2|2|2013-12-31|VIA DEL CORSO 12|%1").arg(d.comune("MILANO")));
  }

  // The code typed in the search box: found, new, cancelled, of a wrong length.
  void codeSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");       // what the requester dialog does
    QTest::addColumn<QString>("dialog");  // "kind:code" of the requester dialog shown, empty: none
    QTest::addColumn<QString>("holder");  // the holder display afterwards
    QTest::addColumn<bool>("movesOn");
    QTest::addColumn<QString>("popup");
    QTest::newRow("in the registry") << "RSSMRA70A01H501S" << true << ""
                                     << "ROSSI" << true << "";
    QTest::newRow("new person") << "VRDNNA71D52F205X" << true << "P:VRDNNA71D52F205X"
                                << "VERDI" << true << "";
    QTest::newRow("new company") << "01234567890" << true << "A:01234567890"
                                 << "ACQUE CHIARE SRL" << true << "";
    QTest::newRow("new, cancelled") << "01234567890" << false << "A:01234567890"
                                    << "" << false << "";
    QTest::newRow("15 characters") << "RSSMRA70A01H501" << true << ""
                                   << "" << false
                                   << "Il Codice Fiscale del Richiedente inserito non è valido";
    QTest::newRow("empty") << "" << true << ""
                           << "" << false << "Il Codice Fiscale del Richiedente inserito non è valido";
  }
  void codeSearch() {
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(QString, dialog);
    QFETCH(QString, holder);
    QFETCH(bool, movesOn);
    QFETCH(QString, popup);
    Dialog d(2012, "EE");
    QVERIFY(d.active);
    d.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    // Decides whether the requester dialog, if it is shown, saves the new holder or is cancelled.
    d.registry.save = save;
    d.dlg.edCodFis->setText(typed);
    d.dlg.edCodFis->setFocus();
    QTest::keyClick(d.dlg.edCodFis, Qt::Key_Return);
    QCOMPARE(d.registry.shown, dialog.isEmpty() ? QStringList{} : QStringList{dialog});
    // Surname and company name are joined because only one of the two labels is filled for a given
    // holder, so the sum is whichever applies, or empty when there is no holder.
    const QString shownHolder = d.dlg.lkCognomeUt->text() + d.dlg.lkAzDenom->text();
    QCOMPARE(shownHolder, holder);
    QCOMPARE(d.dm.ttRICHIESTE.integer("ID_RICHIEDENTE") > 0, !holder.isEmpty());
    QCOMPARE(d.dlg.edCodFis->hasFocus(), !movesOn);
    // On success the cursor goes to the fiscal municipality, the first field after the code box.
    if (movesOn) QCOMPARE(QApplication::focusWidget(), d.dlg.cbComuneFiscale);
    QCOMPARE(d.op.popups(), popup.isEmpty() ? QStringList{} : QStringList{popup});
  }

  void typedLettersAreCapitals() {
    Dialog d(2012, "EE");
    // Seventeen lowercase characters go in; they come out in capitals and cut to the box's 16, so
    // the final character is dropped.
    QTest::keyClicks(d.dlg.edCodFis, "rssmra70a01h501s0");
    QCOMPARE(d.dlg.edCodFis->text(), QString("RSSMRA70A01H501S"));
  }

  void pickList() {
    Dialog d(2012, "EE");
    const int holder = d.addAzienda("01234567890", "GAS SUD SPA");
    // An id of 0 stands for the pick list being closed without a choice, which must leave
    // ID_RICHIEDENTE at 0.
    d.registry.selId = 0;
    d.dlg.findRichiedente->click();
    QCOMPARE(d.dm.ttRICHIESTE.integer("ID_RICHIEDENTE"), 0);
    d.registry.selId = holder;
    d.dlg.findRichiedente->setFocus();
    QTest::keyClick(d.dlg.findRichiedente, Qt::Key_Return);  // Enter on a button presses it
    // Both the click and the Enter opened the pick list; the chosen holder then sets SelTipo to
    // "R" and fills the company name and code labels.
    QCOMPARE(d.registry.picks, 2);
    QCOMPARE(d.dm.SelTipo, QString("R"));
    QCOMPARE(d.dm.ttRICHIESTE.integer("ID_RICHIEDENTE"), holder);
    QCOMPARE(d.dlg.lkAzDenom->text(), QString("GAS SUD SPA"));
    QCOMPARE(d.dlg.lkRichCodfis->text(), QString("01234567890"));
  }

  // Enter moves on, and in three fields brings the next page to the front.
  void enterChangesPages_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("qualifica") << 2012 << "cbQualifica" << 0 << 1;
    QTest::newRow("address A") << 2010 << "edIndirizzoA" << 1 << 2;
    QTest::newRow("address B") << 2012 << "edIndirizzoB" << 1 << 1;
    QTest::newRow("missing cadastral data") << 2012 << "cbAssenzaCat" << 2 << 3;
    QTest::newRow("sheet") << 2012 << "edFoglio" << 2 << 2;
  }
  void enterChangesPages() {
    QFETCH(int, anno);
    QFETCH(QString, field);
    QFETCH(int, before);
    QFETCH(int, after);
    Dialog d(anno, "EE");
    QVERIFY(d.active);
    d.dlg.pagine->setCurrentIndex(before);
    // Fields are looked up by object name, so renaming a widget breaks this row.
    auto* w = d.dlg.findChild<QWidget*>(field);
    QVERIFY(w);
    d.enter(w);
    QCOMPARE(d.dlg.pagine->currentIndex(), after);
    QVERIFY(QApplication::focusWidget() != w);
    // When the page changed, the new focus must lie inside the page that came to the front, not
    // merely somewhere outside the field that was left.
    if (after != before) QVERIFY(d.dlg.pagine->widget(after)->isAncestorOf(QApplication::focusWidget()));
  }

  void saveAndContinueTwice() {
    Dialog d(2012, "GAS");
    const int holder = d.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    // Each round types into the code box only to check that save-and-continue empties it; Yes
    // accepts the missing fields.
    for (const QString address : {"VIA UNO 1", "VIA DUE 2"}) {
      d.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", holder);
      d.dlg.pagine->setCurrentIndex(1);
      paste(d.dlg.edIndirizzoB, address);
      d.type(d.dlg.edCodFis, "X");
      d.op.answer(platform::Yes);
      VELARO_CLICK(d.dlg.bSalvaCont);
      QVERIFY(d.dlg.isVisible());
      // After each save the dialog is ready for a new request: first tab, empty code box and
      // address, row inserting again.
      QCOMPARE(d.dlg.pagine->currentIndex(), 0);
      QVERIFY(d.dlg.edCodFis->text().isEmpty());
      QCOMPARE(d.dm.ttRICHIESTE.state(), State::Insert);
      QCOMPARE(d.dlg.edIndirizzoB->text(), QString());
    }
    // Reading in ID_RICHIESTA order shows that both requests were stored in the order they were
    // saved, each with its own address.
    QCOMPARE(d.scalar("SELECT group_concat(INDIRIZZO_UBI, ';') FROM (SELECT INDIRIZZO_UBI FROM RICHIESTE "
                      "WHERE ID_DENUNCIA = :d AND DATA_CREAZIONE = '2026-12-12' ORDER BY ID_RICHIESTA)",
                      {{"d", d.idDenuncia}})
                 .toString(),
             QString("VIA UNO 1;VIA DUE 2"));
    // Leaves the third, untouched row; only the two saved requests remain, and the table returns
    // to Browse.
    VELARO_CLICK(d.dlg.bAnnulla);
    QCOMPARE(d.requestsOf(d.idDenuncia), 2);
    QCOMPARE(d.dm.ttRICHIESTE.state(), State::Browse);
  }

  // Leaving without saving, by the command, Esc or the system's close: nothing stays of a
  // new request, an edited one keeps its stored values. Esc and close ask first when
  // something was typed; the command does not.
  void leaveWithoutSaving_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("answer");  // to "Uscire senza salvarli?"; NoButton: not asked
    QTest::newRow("command, new") << "command" << false << true << int(platform::NoButton);
    QTest::newRow("Esc, new") << "esc" << false << true << int(platform::Yes);
    QTest::newRow("Esc, new, No") << "esc" << false << true << int(platform::No);
    QTest::newRow("Esc, nothing typed") << "esc" << false << false << int(platform::NoButton);
    QTest::newRow("close, new") << "close" << false << true << int(platform::Yes);
    QTest::newRow("command, edited") << "command" << true << true << int(platform::NoButton);
    QTest::newRow("close, edited") << "close" << true << true << int(platform::Yes);
    QTest::newRow("Esc, edited, No") << "esc" << true << true << int(platform::No);
  }
  void leaveWithoutSaving() {
    QFETCH(QString, how);
    QFETCH(bool, edited);
    QFETCH(bool, typed);
    QFETCH(int, answer);
    // Built by hand rather than with Dialog, because the edited case needs an existing request put
    // into edit, whereas Dialog always appends a new row.
    DeclarationFixture f;
    const int id = f.addDenuncia(2012, "EE");
    if (edited) {
      f.addRichiesta(f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"), "VIA VECCHIA 1");
      f.dm.ttRICHIESTE.edit();
    } else {
      f.dm.ttRICHIESTE.append();
    }
    TdlgRichiesta dlg(f.dm, f.op);
    dlg.FormShow();
    dlg.show();
    dlg.pagine->setCurrentIndex(1);
    if (typed) {
      dlg.edIndirizzoB->clear();
      QTest::keyClicks(dlg.edIndirizzoB, "VIA NUOVA 2");
    }
    // The answer is queued only where a question is expected, so an unexpected question would show
    // up as an extra prompt in the count below.
    if (answer != platform::NoButton) f.op.answer(platform::Button(answer));
    if (how == "command")
      dlg.bAnnulla->click();
    else if (how == "esc")
      QTest::keyClick(dlg.edIndirizzoB, Qt::Key_Escape);
    else
      dlg.close();
    const QList<platform::Prompt> asked = f.op.prompts("message");
    QCOMPARE(asked.size(), answer == platform::NoButton ? 0 : 1);
    if (!asked.isEmpty()) {
      QCOMPARE(asked[0].text, QString("I dati inseriti non sono stati salvati.\rUscire senza salvarli?"));
      QCOMPARE(asked[0].defaultButton, platform::No);
    }
    // No returns to the dialog with the typed address intact; the command then leaves without
    // asking, which also ends this case.
    if (answer == platform::No) {
      // Back to the dialog, with everything typed.
      QVERIFY(dlg.isVisible());
      QCOMPARE(dlg.edIndirizzoB->text(), QString("VIA NUOVA 2"));
      dlg.bAnnulla->click();
    }
    QVERIFY(!dlg.isVisible());
    QCOMPARE(f.dm.ttRICHIESTE.state(), State::Browse);
    // A new request leaves no row behind, and an edited one keeps the address it had before the
    // edit.
    QCOMPARE(f.requestsOf(id), edited ? 1 : 0);
    if (edited)
      QCOMPARE(f.scalar("SELECT INDIRIZZO_UBI FROM RICHIESTE").toString(), QString("VIA VECCHIA 1"));
  }

  // A page chosen by a click on its tab, or by its key, takes the cursor to its first field:
  // what is typed next goes there, not into the page left behind.
  void focusFollowsThePage_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("first");
    QTest::newRow("click Consumi/Fatturazione") << 2013 << 3 << false << "edMesiFatt";
    QTest::newRow("click Id. catastale") << 2013 << 2 << false << "cbTipoUnita";
    QTest::newRow("click Richiesta, layout B") << 2013 << 1 << false << "edEstremiB";
    QTest::newRow("click Richiesta, layout A") << 2010 << 1 << false << "deAttivazioneA";
    QTest::newRow("Ctrl+4") << 2013 << 3 << true << "edMesiFatt";
    QTest::newRow("Ctrl+1") << 2013 << 0 << true << "edCodFis";
  }
  void focusFollowsThePage() {
    QFETCH(int, anno);
    QFETCH(int, page);
    QFETCH(bool, byKey);
    QFETCH(QString, first);
    Dialog d(anno, "IDR");
    QVERIFY(d.active);
    // The cursor stands in another page's field first.
    d.dlg.pagine->setCurrentIndex(page == 3 ? 2 : 3);
    if (byKey) {
      // The key is sent to whatever widget has focus; Key_1 plus the page index gives, for page 3,
      // Key_4, that is Ctrl+4.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + page), Qt::ControlModifier);
    } else {
      QTabBar* tabs = d.dlg.pagine->tabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(page).center());
    }
    QCOMPARE(d.dlg.pagine->currentIndex(), page);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), first);
    // Typing 12 must land in MESI_FATT and nowhere else on the page, which is why CONSUMO_ANNUO is
    // checked to stay null.
    if (first == "edMesiFatt") {
      QTest::keyClicks(QApplication::focusWidget(), "12");
      QCOMPARE(d.dm.ttRICHIESTE.integer("MESI_FATT"), 12);
      QVERIFY(d.dm.ttRICHIESTE.value("CONSUMO_ANNUO").isNull());
    }
  }

  // The activation date typed as people write it, in both layouts, and moving on.
  void activationDateTyped_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("stored");  // null: refused, the cursor stays
    QTest::newRow("layout A, slashes, Tab") << 2010 << "15/03/1975" << int(Qt::Key_Tab) << QDate(1975, 3, 15);
    QTest::newRow("layout A, digits, Enter")
        << 2010 << "15031975" << int(Qt::Key_Return) << QDate(1975, 3, 15);
    QTest::newRow("layout B, short, Enter") << 2013 << "1/7/13" << int(Qt::Key_Return) << QDate(2013, 7, 1);
    QTest::newRow("layout B, impossible, Enter") << 2013 << "31/06/2013" << int(Qt::Key_Return) << QDate();
    QTest::newRow("layout B, impossible, Tab") << 2013 << "30/02/2013" << int(Qt::Key_Tab) << QDate();
  }
  void activationDateTyped() {
    QFETCH(int, anno);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QDate, stored);
    Dialog d(anno, "IDR");
    QVERIFY(d.active);
    // Years after 2010 use layout B, whose date field is followed by the cadastral municipality;
    // layout A's is followed by the utility type. The cast gives both branches of the conditional
    // one type.
    platform::ui::DateField* date = anno > 2010 ? d.dlg.deAttivazioneB : d.dlg.deAttivazioneA;
    QWidget* next = anno > 2010 ? static_cast<QWidget*>(d.dlg.cbComuneCatB) : d.dlg.cbTipologiaA;
    d.dlg.pagine->setCurrentIndex(1);
    date->setFocus();
    QTest::keyClicks(date, typed);
    QTest::keyClick(date, Qt::Key(key));
    QCOMPARE(d.dm.ttRICHIESTE.date("DATA_ATTIVAZIONE"), stored);
    QCOMPARE(QApplication::focusWidget(), stored.isValid() ? next : static_cast<QWidget*>(date));
    QCOMPARE(date->problem().isEmpty(), stored.isValid());
    // An accepted date is rewritten in full, with two-digit day and month and a four-digit year.
    if (stored.isValid()) QCOMPARE(date->text(), stored.toString("dd/MM/yyyy"));
  }

  void deleteClearsMunicipality() {
    Dialog d(2012, "EE");
    d.choose(d.dlg.cbComuneFiscale, d.comune("ROMA"));
    QCOMPARE(d.dm.ttRICHIESTE.integer("ID_COMUNE_FISCALE"), d.comune("ROMA"));
    d.dlg.cbComuneFiscale->setFocus();
    // Delete in the combo clears the choice, and the row's ID_COMUNE_FISCALE reads back as 0.
    QTest::keyClick(d.dlg.cbComuneFiscale, Qt::Key_Delete);
    QCOMPARE(d.dm.ttRICHIESTE.integer("ID_COMUNE_FISCALE"), 0);
  }

  void cadastralNote() {
    Dialog d(2012, "EE");
    const QString html = d.dlg.lbNota->text();
    QVERIFY(html.contains("<b>IMPORTANTE!</b>"));
    QVERIFY(html.contains(
        "<b><font color=\"#FF8040\"> i contratti stipulati a decorrere dal 1° aprile 2005</font></b>, "
        "devono contenere"));
    QVERIFY(html.contains(
        "<b><font color=\"#FF8040\">rinnovo ovvero della modificazione del contratto</font></b> "
        "stesso."));
  }

  // Each row gives the longest text the field accepts.
  void fieldLengths_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::newRow("code box") << "edCodFis" << 16;
    QTest::newRow("address A") << "edIndirizzoA" << 35;
    QTest::newRow("address B") << "edIndirizzoB" << 35;
    QTest::newRow("utility code") << "edCodUtente" << 14;
    QTest::newRow("merchandise") << "edCodMerceologico" << 3;
    QTest::newRow("contract A") << "edEstremiA" << 30;
    QTest::newRow("section") << "edSezione" << 3;
    QTest::newRow("sheet") << "edFoglio" << 5;
    QTest::newRow("parcel") << "edParticella" << 5;
    QTest::newRow("sub") << "edSubalterno" << 4;
    QTest::newRow("extension") << "edEstPart" << 4;
  }
  void fieldLengths() {
    QFETCH(QString, field);
    QFETCH(int, length);
    // Gas is chosen only for the layout A contract field; the other fields are tried in the 2010
    // electricity layout.
    Dialog d(2010, field == "edEstremiA" ? "GAS" : "EE");
    auto* edit = d.dlg.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->clear();
    // Three characters over the limit are typed, for example 19 into the 16-character code box,
    // and only the first 16 are kept.
    QTest::keyClicks(edit, QString(length + 3, '7'));
    QCOMPARE(edit->text().size(), length);
  }
};

VELARO_TEST(RequestDialogTest)
#include "RequestDialogTest.moc"
