// The declaration window through its buttons: caption, state refusals, "Copia in" by
// state, deleting a request, "Info sul file", the searches; outcomes read back from the
// archive.

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "DeclarationFixture.h"
#include "GuiHelpers.h"
#include "Modals.h"
#include "ProcessOutput.h"
#include "TestMain.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dFindAnag.h"
#include "declarations/ui/dRichiesta.h"
#include "declarations/ui/dSelDenuncia.h"

using namespace testing;
using State = platform::TableHandle::State;

namespace {
// The base class is built before the member, so dm and op already exist when the window w is
// constructed over them. Tests then add declarations and requests before calling show.
struct Window : DeclarationFixture {
  TdlgDenunce w{dm, op};
  // Shown without its modality, so that the dialogs it opens are the modal windows the
  // test drives.
  void show() {
    // FormShow runs before show, and it is what puts the declaration into the window. The caption
    // test sees the default title before it and the service's title after it.
    w.FormShow();
    w.setModal(false);
    w.show();
  }
};
}  // namespace

// Each private slot is a Qt Test function. A slot ending in _data only adds columns and rows, and
// QFETCH in the test of the same name reads them. Every test builds its own fixture, so no
// archive, window or recorded answers carry over from one test or row to the next.
class DeclarationWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // The caption joins the service name, the progressivo and the year. For example, the row IDR,
  // 2013, 4 gives "Servizi Idrici - Distinta n. 4 / 2013", while GAS shows the service code as it
  // is.
  void caption_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("anno");
    QTest::addColumn<int>("progressivo");
    QTest::addColumn<QString>("caption");
    QTest::newRow("IDR") << "IDR" << 2013 << 4 << "Servizi Idrici - Distinta n. 4 / 2013";
    QTest::newRow("EE") << "EE" << 2012 << 1 << "Energia Elettrica - Distinta n. 1 / 2012";
    QTest::newRow("GAS") << "GAS" << 2020 << 2 << "GAS - Distinta n. 2 / 2020";
  }
  void caption() {
    QFETCH(QString, tipo);
    QFETCH(int, anno);
    QFETCH(int, progressivo);
    QFETCH(QString, caption);
    Window f;
    // Before show the window carries a fixed title. The declaration's own caption only appears
    // once show has read the archive.
    QCOMPARE(f.w.windowTitle(), QString("Denuncia di trasmissione"));
    f.addDenuncia(anno, tipo, "A", progressivo);
    f.show();
    QCOMPARE(f.w.windowTitle(), caption);
    // The first four column headers of grid1 are checked one by one against this list.
    const QStringList titles{"Cognome", "Nome", "Azienda/Ditta", "Indirizzo immobile"};
    for (int c = 0; c < titles.size(); ++c)
      QCOMPARE(f.w.grid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
  }

  // Of the three states checked, only the open state "A" disables "Copia in". A declaration
  // already written ("C") or transmitted ("T") can be copied from.
  void copyInByState_data() {
    QTest::addColumn<QString>("stato");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("A") << "A" << false;
    QTest::newRow("C") << "C" << true;
    QTest::newRow("T") << "T" << true;
  }
  void copyInByState() {
    QFETCH(QString, stato);
    QFETCH(bool, enabled);
    Window f;
    f.addDenuncia(2012, "EE", stato);
    f.show();
    QCOMPARE(f.w.bCopiaIn->isEnabled(), enabled);
  }

  // A transmitted declaration refuses every change, with the two spellings.
  void refusedWhenTransmitted_data() {
    // The button column holds objectName values, because the test finds each button with findChild
    // by name. Renaming a button breaks its row.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("popup");
    QTest::newRow("Nuova") << "btn1"
                           << "Trasmissione nello stato <Trasmesso>: operazione non consentita";
    QTest::newRow("Modifica") << "bEditRich"
                              << "Trasmissione nello stato <Trasmessa>: operazione non consentita";
    QTest::newRow("Elimina") << "btn3"
                             << "Trasmissione nello stato <Trasmessa>: operazione non consentita";
  }
  // A request is added so that Modifica and Elimina have a row to act on. After the refusal the
  // archive still has one request, the request table stays in Browse and the request dialog stays
  // hidden, so the refusal comes before any edit starts.
  void refusedWhenTransmitted() {
    QFETCH(QString, button);
    QFETCH(QString, popup);
    Window f;
    const int id = f.addDenuncia(2012, "EE", "T");
    f.addRichiesta(f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"), "VIA ROMA 1");
    f.show();
    f.w.findChild<QToolButton*>(button)->click();
    QCOMPARE(f.op.popups(), QStringList{popup});
    QCOMPARE(f.requestsOf(id), 1);
    QCOMPARE(f.dm.ttRICHIESTE.state(), State::Browse);
    QVERIFY(!f.w.dlgRichiesta->isVisible());
  }

  // With no requests, Modifica and Elimina do nothing at all: op records no prompt, popup or
  // message.
  void emptyDeclaration() {
    Window f;
    const int id = f.addDenuncia(2012, "EE", "A");
    f.show();
    f.w.bEditRich->click();
    f.w.btn3->click();
    QVERIFY(f.op.log().isEmpty());
    // "Nuova" still works.
    Modals modals;
    // The handler queued with then runs when the next modal window appears. btn1's click stays
    // inside the dialog until the handler cancels it. The table is in Insert at that moment, and
    // the cancel leaves no row behind, as the count of 0 shows.
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(f.w.dlgRichiesta));
      QCOMPARE(f.dm.ttRICHIESTE.state(), State::Insert);
      f.w.dlgRichiesta->bAnnulla->click();
    });
    f.w.btn1->click();
    // timedOut false means the awaited dialog did appear in time, and pending false means every
    // queued handler ran.
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    QCOMPARE(f.requestsOf(id), 0);
  }

  // "Crea File" tells what the check before sending finds and asks before writing: "No"
  // (the default) writes nothing, "Sì" writes the file.
  void createFileAsksAfterTheCheck_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
  }
  void createFileAsksAfterTheCheck() {
    QFETCH(bool, yes);
    Window f;
    f.dm.config.ente = {
        "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678903", "", "", "", "", "H501"};
    // The declaration is added with no state. The No row later reads "A" back, so the default
    // state is open.
    const int id = f.addDenuncia(2008, "GAS");
    const int roma = f.comune("ROMA");
    const int acme = f.addAzienda("12345678903", "ACME SRL");
    // This UPDATE has no WHERE, so it sets the company's comune on every applicant; here acme is
    // the only one. The RICHIESTE update below likewise reaches the single request.
    f.scalar("UPDATE RICHIEDENTI SET ID_COMUNE_AZ = :c", {{"c", roma}});
    const int richiesta = f.addRichiesta(acme, "VIA UNO 1");
    // Complete but for its cadastral data: an error of the check, none of the writer.
    f.scalar(
        "UPDATE RICHIESTE SET ID_COMUNE_FISCALE = :c, ID_COMUNE_AMM = :c, ID_COMUNE_CAT = :c, "
        "QUALIFICA_RICHIEDENTE = '1', ESTREMI_CONTRATTO = 'C1', DATA_ATTIVAZIONE = '2008-03-01', "
        "TIPOLOGIA_UTENZA = '0', MESI_FATT = 12",
        {{"c", roma}});
    f.show();
    // The answer is queued before the click because the prompt appears during the click; op
    // returns queued answers in order.
    f.op.answer(yes ? platform::Yes : platform::No);
    f.w.btn8->click();
    // prompts("message") keeps every message prompt in the order asked, and the check's report
    // comes first.
    const QList<platform::Prompt> asked = f.op.prompts("message");
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked[0].title, QString("Verifica prima dell'invio"));
    QCOMPARE(asked[0].defaultButton, platform::No);
    QVERIFY2(
        asked[0].text.contains(QString("Richiesta n. %1, Foglio: Mancano i dati catastali").arg(richiesta)),
        qPrintable(asked[0].text));
    QVERIFY(asked[0].text.endsWith("Si vuole scrivere comunque il file di trasmissione?"));
    // The file is named from the service, the year and the progressivo. "Sì" both writes it and
    // moves the declaration to "C"; "No" leaves it "A" with no file.
    const QString path = f.folder.path() + "Trasmissioni/VLR_GAS_2008_1.txt";
    QCOMPARE(QFile::exists(path), yes);
    QCOMPARE(f.scalar("SELECT STATO FROM DENUNCE WHERE ID_DENUNCIA = :d", {{"d", id}}).toString(),
             QString(yes ? "C" : "A"));
  }

  // The answers are stored as int and turned back into platform::Button when fetched.
  void deleteRequest_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("Yes") << int(platform::Yes) << 1;
    QTest::newRow("No") << int(platform::No) << 2;
  }
  void deleteRequest() {
    QFETCH(int, answer);
    QFETCH(int, left);
    Window f;
    const int id = f.addDenuncia(2012, "EE", "A");
    const int holder = f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    f.addRichiesta(holder, "VIA UNO 1");
    f.addRichiesta(holder, "VIA DUE 2");
    f.show();
    // The second row (VIA DUE 2) is made current, so a Yes deletes that request and leaves "VIA
    // UNO 1".
    f.w.grid1->setCurrentIndex(f.w.grid1->model()->index(1, 0));
    f.op.answer(platform::Button(answer));
    f.w.btn3->click();
    const QList<platform::Prompt> asked = f.op.prompts("message");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Richiesta conferma"));
    QCOMPARE(asked[0].text,
             QString("Si è scelto di eliminare l'utenza selezionata. Si vuole realmente eseguire questa "
                     "operazione?"));
    QCOMPARE(asked[0].defaultButton, platform::No);
    QCOMPARE(asked[0].icon, platform::Icon::Information);
    QCOMPARE(f.requestsOf(id), left);
    QCOMPARE(f.scalar("SELECT group_concat(INDIRIZZO_UBI) FROM RICHIESTE").toString(),
             left == 1 ? QString("VIA UNO 1") : QString("VIA UNO 1,VIA DUE 2"));
    // Both answers keep the one applicant: deleting a request leaves its person in RICHIEDENTI.
    QCOMPARE(f.scalar("SELECT count(*) FROM RICHIEDENTI").toInt(), 1);
  }

  void fileInformation_data() {
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("file");   // "": none, "present", "removed"
    QTest::addColumn<QString>("popup");  // %1: the path
    // In "A" the reply ignores the file even when it exists. In "C" it tells three cases apart: no
    // name stored, the named file present, and the name stored but the file gone. "T" answers as
    // "C" does.
    QTest::newRow("open") << "A"
                          << "present"
                          << "La Trasmissione è ancora Aperta: Nessun file è stato ancora creato.";
    QTest::newRow("no file") << "C"
                             << ""
                             << "Nessun file associato alla Trasmissione";
    QTest::newRow("present") << "C"
                             << "present"
                             << "La posizione del file è:<BR><B>%1</B>";
    QTest::newRow("removed") << "C"
                             << "removed"
                             << "File:<B>%1</B> (Il file è stato Rimosso!!!)";
    QTest::newRow("transmitted") << "T"
                                 << "present"
                                 << "La posizione del file è:<BR><B>%1</B>";
  }
  void fileInformation() {
    QFETCH(QString, stato);
    QFETCH(QString, file);
    QFETCH(QString, popup);
    Window f;
    // An empty path stores no file name. "removed" stores the name but never writes the file, so
    // only "present" puts a file on disk.
    const QString path = file.isEmpty() ? QString() : f.folder.file("Trasmissioni/VLR_EE_2012_1.txt");
    if (file == "present") f.folder.writeFile("Trasmissioni/VLR_EE_2012_1.txt", "0");
    f.addDenuncia(2012, "EE", stato, 1, path);
    f.show();
    f.w.btn9->click();
    // The path goes into the expected popup only in rows that hold the %1 placeholder.
    QCOMPARE(f.op.popups(), QStringList{popup.contains("%1") ? popup.arg(path) : popup});
  }

  // The person and company searches of one declaration.
  void search_data() {
    // A worked case is "ros", which is matched as an upper-cased surname prefix. It finds ROSSI,
    // ROSSI and ROSSINI, but not ROSSETTI, because ROSSETTI's request belongs to the other
    // declaration. Adding "l" as the name keeps only ROSSI LUCIA.
    QTest::addColumn<bool>("persona");
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QStringList>("found");    // first column of each row
    QTest::addColumn<QString>("lastAddress");  // of the last row found
    QTest::newRow("surname prefix") << true << "ros"
                                    << "" << QStringList{"ROSSI", "ROSSI", "ROSSINI"} << "VIA TRE 3";
    QTest::newRow("surname and name") << true << "ROS"
                                      << "l" << QStringList{"ROSSI"} << "VIA DUE 2";
    QTest::newRow("name only") << true << ""
                               << "MARIO" << QStringList{"ROSSI"} << "VIA UNO 1";
    QTest::newRow("company ignores the name") << false << "gas"
                                              << "MARIO" << QStringList{"GAS SUD SPA"} << "VIA QUATTRO 4";
    QTest::newRow("nothing") << true << "BIANCHI"
                             << "" << QStringList{} << "";
  }
  void search() {
    QFETCH(bool, persona);
    QFETCH(QString, cognome);
    QFETCH(QString, nome);
    QFETCH(QStringList, found);
    QFETCH(QString, lastAddress);
    // A bare fixture is used here, because the search dialog is built and driven on its own,
    // without the declaration window.
    DeclarationFixture f;
    // ROSSETTI sits in a separate GAS declaration created first. He shares the prefix, so the rows
    // prove the search stays inside IdDenuncia.
    const int other = f.addDenuncia(2012, "GAS");
    f.addRichiesta(f.addPersona("RSSGNN60A01H501X", "ROSSETTI", "GIANNI"), "ALTROVE 1");
    const int id = f.addDenuncia(2012, "EE");
    f.addRichiesta(f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"), "VIA UNO 1");
    f.addRichiesta(f.addPersona("RSSLCU72A41H501Y", "ROSSI", "LUCIA"), "VIA DUE 2");
    f.addRichiesta(f.addPersona("RSSNTN75A01H501Z", "ROSSINI", "ANTONIO"), "VIA TRE 3");
    f.addRichiesta(f.addAzienda("01234567890", "GAS SUD SPA"), "VIA QUATTRO 4");
    QVERIFY(other != id);
    TdlgFindAnag dlg(f.dm, f.op);
    // IdDenuncia must be set before the search, because it limits the results to that declaration.
    dlg.IdDenuncia = id;
    dlg.show();
    // The dialog opens on the person search, and Cerca is disabled while both fields are empty.
    QVERIFY(dlg.cbPF->isChecked());
    QVERIFY(!dlg.cbAZ->isChecked());
    QVERIFY(!dlg.bCerca->isEnabled());
    // Switching to companies relabels the surname field "Denominazione" and hides the name field.
    // The name typed later is then not used, as the company row shows.
    if (!persona) {
      dlg.cbAZ->click();
      QVERIFY(!dlg.cbPF->isChecked());
      QCOMPARE(dlg.lbCogn->text(), QString("Denominazione"));
      QVERIFY(dlg.edNome->isHidden());
    }
    QTest::keyClicks(dlg.edCogn, cognome);
    QTest::keyClicks(dlg.edNome, nome);
    // Whatever is typed into edCogn is stored upper-cased.
    QCOMPARE(dlg.edCogn->text(), cognome.toUpper());
    QVERIFY(dlg.bCerca->isEnabled());
    QVERIFY(dlg.bReset->isEnabled());
    dlg.bCerca->click();
    QStringList rows;
    // When no model is set, the result counts as zero rows.
    if (dlg.gd1->model())
      for (int r = 0; r < dlg.gd1->model()->rowCount(); ++r)
        rows << dlg.gd1->model()->index(r, 0).data().toString();
    QCOMPARE(rows, found);
    QCOMPARE(dlg.bGo->isEnabled(), !found.isEmpty());
    if (found.isEmpty()) {
      QCOMPARE(f.op.prompts("message").value(0).title, QString("Risultato della ricerca"));
      QCOMPARE(f.op.messages(),
               QStringList{"Nessun elemento in archivio con il criterio di ricerca selezionato"});
      return;
    }
    QCOMPARE(dlg.gd1->model()->headerData(0, Qt::Horizontal).toString(),
             persona ? QString("Cognome") : QString("Denominazione"));
    // The last row found is chosen, and Go accepts the dialog with IdRichiesta set to that row's
    // request. Its address, read from the archive, confirms which request it was.
    dlg.gd1->setCurrentIndex(dlg.gd1->model()->index(found.size() - 1, 0));
    dlg.bGo->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const QString address =
        f.scalar("SELECT INDIRIZZO_UBI FROM RICHIESTE WHERE ID_RICHIESTA = :r", {{"r", dlg.IdRichiesta}})
            .toString();
    QCOMPARE(address, lastAddress);
    // Reset clears the chosen request, the result model and the Go button together.
    dlg.bReset->click();
    QCOMPARE(dlg.IdRichiesta, 0);
    QVERIFY(!dlg.gd1->model());
    QVERIFY(!dlg.bGo->isEnabled());
  }

  // Fields with only spaces count as empty, so neither Cerca nor Reset becomes enabled.
  void blankSearchStaysDisabled() {
    DeclarationFixture f;
    TdlgFindAnag dlg(f.dm, f.op);
    QTest::keyClicks(dlg.edCogn, "   ");
    QTest::keyClicks(dlg.edNome, "  ");
    QVERIFY(!dlg.bCerca->isEnabled());
    QVERIFY(!dlg.bReset->isEnabled());
  }

  // "Cerca" in the window: the request found opens in the request dialog.
  void searchOpensTheRequest() {
    Window f;
    f.addDenuncia(2012, "EE", "A");
    f.addRichiesta(f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"), "VIA UNO 1");
    const int wanted = f.addRichiesta(f.addPersona("VRDNNA71D52F205X", "VERDI", "ANNA"), "VIA DUE 2");
    f.addRichiesta(f.addPersona("BNCLCU72A41H501Y", "BIANCHI", "LUCA"), "VIA TRE 3");
    f.show();
    // Starting on the first row lets the final check show that the grid moved to the found
    // request, which is row 1.
    f.dm.ttRICHIESTE.first();
    Modals modals;
    // Two handlers are queued in order: the find dialog, which uses the window's caption, and then
    // the request dialog, which opens the request found in Edit state.
    modals.then([&](QWidget* modal) {
      auto* find = qobject_cast<TdlgFindAnag*>(modal);
      QVERIFY(find);
      QCOMPARE(find->windowTitle(), f.w.windowTitle());
      QTest::keyClicks(find->edCogn, "VER");
      find->bCerca->click();
      find->bGo->click();
    });
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(f.w.dlgRichiesta));
      QCOMPARE(f.dm.ttRICHIESTE.state(), State::Edit);
      QCOMPARE(f.dm.ttRICHIESTE.integer("ID_RICHIESTA"), wanted);
      QCOMPARE(f.w.dlgRichiesta->lkCognomeUt->text(), QString("VERDI"));
      f.w.dlgRichiesta->bAnnulla->click();
    });
    f.w.btn4->click();
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    QCOMPARE(f.w.grid1->currentIndex().row(), 1);
  }

  // A declaration whose file is written: the first change of its requests asks, and only a
  // Yes that leads to a change takes it back to "Aperta"; "Trasmessa" stays locked.
  void changeOfACreatedDeclaration_data() {
    QTest::addColumn<QString>("command");  // the key pressed in the window
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");  // in the request dialog: saved, or left without saving
    QTest::addColumn<QString>("stato");
    QTest::addColumn<int>("requests");
    // A sample row is "Ins, Yes, not saved": Yes to the warning, then the request dialog is
    // cancelled. With no change made, the state stays "C" and the count stays 1.
    QTest::newRow("Ins, No") << "Ins" << int(platform::No) << true << "C" << 1;
    QTest::newRow("Ins, Yes, saved") << "Ins" << int(platform::Yes) << true << "A" << 2;
    QTest::newRow("Ins, Yes, not saved") << "Ins" << int(platform::Yes) << false << "C" << 1;
    QTest::newRow("F2, No") << "F2" << int(platform::No) << true << "C" << 1;
    QTest::newRow("F2, Yes, saved") << "F2" << int(platform::Yes) << true << "A" << 1;
    QTest::newRow("Del, No") << "Del" << int(platform::No) << true << "C" << 1;
    QTest::newRow("Del, Yes") << "Del" << int(platform::Yes) << true << "A" << 0;
  }
  void changeOfACreatedDeclaration() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(QString, stato);
    QFETCH(int, requests);
    // Under Wine, the rows that save through Ctrl+S are skipped. Del never opens the request
    // dialog, so its rows still run.
    if (testing::underWine() && answer == platform::Yes && saved && command != "Del")
      QSKIP(
          "sotto Wine il Ctrl+S inviato alla finestra della richiesta aperta da quella della denuncia non "
          "arriva alla sua scorciatoia (con il pulsante \"Salva ed esci\" il salvataggio riesce)");
    Window f;
    const QString file = f.folder.file("Trasmissioni/VLR_IDR_2013_1.txt");
    // The declaration starts in "C" with a file name stored.
    const int id = f.addDenuncia(2013, "IDR", "C", 1, file);
    const int holder = f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    f.addRichiesta(holder, "VIA UNO 1");
    f.show();
    // The window is activated and grid1 given focus so the key presses reach the window's
    // shortcuts.
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.w.grid1->setFocus();
    // For Del two answers are queued: the Yes goes to the deletion's own confirmation, and the
    // row's answer goes to the created-file warning.
    if (command == "Del") f.op.answer(platform::Yes);  // "Richiesta conferma"
    f.op.answer(platform::Button(answer));
    Modals modals;
    // Only a Yes to an Ins or F2 command opens the request dialog, so only then is a handler
    // queued.
    if (answer == platform::Yes && command != "Del")
      modals.then([&](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(f.w.dlgRichiesta));
        if (!saved) {
          f.w.dlgRichiesta->bAnnulla->click();
          return;
        }
        // Setting an applicant and an address gives the request something to save. The queued Yes
        // accepts saving with other fields still empty, and Ctrl+S saves.
        f.dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", holder);
        f.dm.ttRICHIESTE.setValue("INDIRIZZO_UBI", "VIA NUOVA 9");
        f.op.answer(platform::Yes);  // saved with the fields still missing
        QTest::keyClick(f.w.dlgRichiesta, Qt::Key_S, Qt::ControlModifier);
      });
    const Qt::Key key = command == "Ins" ? Qt::Key_Insert : command == "F2" ? Qt::Key_F2 : Qt::Key_Delete;
    QTest::keyClick(f.w.grid1, key);
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    const QList<platform::Prompt> asked = f.op.prompts("message");
    // The warning is searched for by title, because other message prompts, such as Del's
    // confirmation, can come before it.
    const auto created = std::find_if(asked.begin(), asked.end(), [](const platform::Prompt& p) {
      return p.title == "Denuncia con file creato";
    });
    QVERIFY(created != asked.end());
    QVERIFY(created->text.contains("tornerà nello stato Aperta e il file dovrà essere creato di nuovo"));
    QCOMPARE(created->defaultButton, platform::No);
    QCOMPARE(f.scalar("SELECT STATO FROM DENUNCE WHERE ID_DENUNCIA = :d", {{"d", id}}).toString(), stato);
    QCOMPARE(f.requestsOf(id), requests);
    // The file's name stays known: "Info sul file" still finds it.
    QCOMPARE(f.scalar("SELECT NOME_FILE FROM DENUNCE WHERE ID_DENUNCIA = :d", {{"d", id}}).toString(), file);
  }

  // Every command of the toolbar has its key, shown in its tooltip; Enter on a request
  // opens it.
  void keysOfTheCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::newRow("Nuova") << "btn1"
                           << "Ins";
    QTest::newRow("Modifica") << "bEditRich"
                              << "F2";
    QTest::newRow("Elimina") << "btn3"
                             << "Del";
    QTest::newRow("Cerca") << "btn4"
                           << "Ctrl+F";
    QTest::newRow("Verifica") << "bVerifica"
                              << "F5";
    QTest::newRow("Uscita") << "btn10"
                            << "Esc";
  }
  void keysOfTheCommands() {
    QFETCH(QString, button);
    QFETCH(QString, key);
    Window f;
    f.addDenuncia(2012, "EE");
    auto* b = f.w.findChild<QToolButton*>(button);
    QVERIFY(b);
    // The key is written in NativeText, so the expected tooltip text follows the platform's names
    // for keys and modifiers.
    QVERIFY2(b->toolTip().endsWith("(" + QKeySequence(key).toString(QKeySequence::NativeText) + ")"),
             qPrintable(b->toolTip()));
    // Each command except btn10 (Esc) must also have a QShortcut named after its button with "Key"
    // added, bound to the same key.
    if (button != "btn10") {
      auto* shortcut = f.w.findChild<QShortcut*>(button + "Key");
      QVERIFY(shortcut);
      QCOMPARE(shortcut->key(), QKeySequence(key));
    }
  }

  void enterOpensTheRequest() {
    Window f;
    f.addDenuncia(2012, "EE");
    f.addRichiesta(f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO"), "VIA UNO 1");
    const int second = f.addRichiesta(f.addPersona("VRDNNA71D52F205X", "VERDI", "ANNA"), "VIA DUE 2");
    f.show();
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.w.grid1->setFocus();
    // Row 1 is made current, so Return must open the second request, not the first.
    f.w.grid1->setCurrentIndex(f.w.grid1->model()->index(1, 0));
    Modals modals;
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(f.w.dlgRichiesta));
      QCOMPARE(f.dm.ttRICHIESTE.integer("ID_RICHIESTA"), second);
      f.w.dlgRichiesta->bAnnulla->click();
    });
    QTest::keyClick(f.w.grid1, Qt::Key_Return);
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
  }

  // "Copia in" with two rows selected by CTRL-click, into the one other declaration.
  void copySelected() {
    Window f;
    // The destination is open, with progressivo 2. The source is "C", which keeps "Copia in"
    // enabled.
    const int dest = f.addDenuncia(2012, "EE", "A", 2);
    const int id = f.addDenuncia(2012, "EE", "C", 1);
    const int holder = f.addPersona("RSSMRA70A01H501S", "ROSSI", "MARIO");
    f.addRichiesta(holder, "VIA UNO 1");
    f.addRichiesta(holder, "VIA DUE 2");
    f.addRichiesta(holder, "VIA TRE 3");
    f.show();
    auto clickRow = [&](int row, Qt::KeyboardModifiers mods) {
      const QRect r = f.w.grid1->visualRect(f.w.grid1->model()->index(row, 3));
      QTest::mouseClick(f.w.grid1->viewport(), Qt::LeftButton, mods, r.center());
    };
    // A plain click on row 0 followed by a Ctrl-click on row 2 selects exactly those two rows,
    // leaving VIA DUE 2 out.
    clickRow(0, Qt::NoModifier);
    clickRow(2, Qt::ControlModifier);
    QCOMPARE(f.w.selectedRequests().size(), 2);
    Modals modals;
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(f.w.dlgSelDenuncia));
      VELARO_CLICK(testing::findButton(f.w.dlgSelDenuncia, "Seleziona"));
    });
    f.w.bCopiaIn->click();
    QVERIFY(!modals.timedOut);
    // The inner ORDER BY fixes the order that group_concat joins the addresses in.
    QCOMPARE(f.scalar("SELECT group_concat(INDIRIZZO_UBI) FROM (SELECT INDIRIZZO_UBI FROM RICHIESTE WHERE "
                      "ID_DENUNCIA = :d ORDER BY INDIRIZZO_UBI)",
                      {{"d", dest}})
                 .toString(),
             QString("VIA TRE 3,VIA UNO 1"));
    // The source keeps all three requests, so the requests are copied, not moved, and the
    // selection is cleared afterwards.
    QCOMPARE(f.requestsOf(id), 3);
    QVERIFY(f.w.selectedRequests().isEmpty());
    QCOMPARE(f.op.popups().last(),
             QString("Operazione completata. Le utenze sono state copiate nella trasmissione selezionata"));
  }

  // "Cambia anno" from the window: the caption follows, the last year allowed is the year
  // before today.
  void changeOfYear_data() {
    // The expected strings take 2025 as the year before today, so the rows hold only in the year
    // after it. A year that is accepted also changes the caption's word to "Denuncia", while 2001
    // shows that no earlier limit is applied.
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("last year") << "2025"
                               << "L'anno è stato cambiato in: 2025"
                               << "Energia Elettrica - Denuncia n. 1 / 2025";
    QTest::newRow("this year") << "2026"
                               << "Anno non consentito"
                               << "Energia Elettrica - Distinta n. 1 / 2012";
    QTest::newRow("before 2005") << "2001"
                                 << "L'anno è stato cambiato in: 2001"
                                 << "Energia Elettrica - Denuncia n. 1 / 2001";
  }
  void changeOfYear() {
    QFETCH(QString, entered);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    Window f;
    f.addDenuncia(2012, "EE", "C");
    f.show();
    // The queued input answers the single "Cambia anno in:" prompt, which offers the year before
    // today.
    f.op.answerInput(entered);
    f.w.btn6->click();
    const QList<platform::Prompt> inputs = f.op.prompts("input");
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs[0].title, QString("Cambia anno in:"));
    QCOMPARE(inputs[0].text, QString("Cambio anno\n2025"));
    QCOMPARE(f.op.messages(), QStringList{message});
    QCOMPARE(f.w.windowTitle(), caption);
  }
};

VELARO_TEST(DeclarationWindowTest)
#include "DeclarationWindowTest.moc"
