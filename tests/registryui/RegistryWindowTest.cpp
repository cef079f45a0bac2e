// The registry window, the search and the pick list, driven through their own controls;
// every outcome read back from the archive or from what the windows show.

#include <QAction>
#include <QButtonGroup>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "GuiHelpers.h"
#include "Registry.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "platform/PagedQueryModel.h"
#include "platform/ui/ComuneBox.h"
#include "platform/ui/HtmlLabel.h"
#include "registry/Anagrafe.h"
#include "registry/ui/dRicerca.h"
#include "registry/ui/dRichAz.h"
#include "registry/ui/dRichPers.h"
#include "registry/ui/dSelTipoRich.h"
#include "registry/ui/dSeleziona.h"
#include "registry/ui/fRichPers.h"

using namespace testing;

namespace {
// Reads the column through the view's model for every row, so the test sees the text as the grid
// displays it.
QStringList column(QTableView* view, int c) {
  QStringList out;
  for (int row = 0; row < view->model()->rowCount(); ++row)
    out << view->model()->index(row, c).data().toString();
  return out;
}

void doubleClickRow(QTableView* view, int row) {
  VELARO_DOUBLE_CLICK(view, view->model()->index(row, 0));
}
}  // namespace

class RegistryWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows keep insertion order; the body's row has empty surname and name, and the person's row has
  // an empty fourth column.
  void listShowsFourColumns() {
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    r.body("01234567897", "ROSA SRL");
    TfrmRichPers* w = r.windows.frmRichPers;
    QCOMPARE(w->windowTitle(), QString("Anagrafica Richiedenti"));
    QAbstractItemModel* m = w->Grid->model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c) titles << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Codice Fiscale", "Cognome", "Nome", "Persona non fisica"}));
    QCOMPARE(column(w->Grid, 0), (QStringList{"RSSMRA80A01H501U", "01234567897"}));
    QCOMPARE(column(w->Grid, 1), (QStringList{"ROSSI", ""}));
    QCOMPARE(column(w->Grid, 3), (QStringList{"", "ROSA SRL"}));
    // Read-only: nothing can be edited in place.
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
  }

  void nuovoGoesThroughTheChooser() {
    Registry r;
    TfrmRichPers* w = r.windows.frmRichPers;
    // Each onShow is registered before showRichiedenti() blocks in exec. Triggering Nuovo runs the
    // chooser and then dlgRichAz nested inside the list, and Uscita runs only after they have
    // closed.
    onShow(w, [&] {
      w->actNuovo->trigger();
      w->actUscita->trigger();
    });
    onShow(r.windows.dlgSelTipoRich, [&] { r.windows.dlgSelTipoRich->btnPersonaNonFisica->click(); });
    onShow(r.windows.dlgRichAz, [&] {
      // While the record is being edited, no other command.
      QVERIFY(!w->actNuovo->isEnabled());
      QVERIFY(!w->actModifica->isEnabled());
      type(r.windows.dlgRichAz->edDenominazione, "ROSA SRL");
      // lcbSede takes a municipality by typing the beginning of its name, as tested in
      // ComuneBoxTest.
      type(r.windows.dlgRichAz->lcbSede, "ROMA");
      r.windows.dlgRichAz->btnSalva->trigger();
    });
    r.windows.showRichiedenti();
    QCOMPARE(r.count(), 1);
    QCOMPARE(column(w->Grid, 3), QStringList{"ROSA SRL"});
    // Once the list holds a row, Modifica becomes available.
    QVERIFY(w->actModifica->isEnabled());
  }

  void modificaAndDoubleClickEditTheSelectedRow_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Modifica") << false;
    QTest::newRow("double-click") << true;
  }
  void modificaAndDoubleClickEditTheSelectedRow() {
    QFETCH(bool, doubleClick);
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int bianchi = r.person("BNCLCU70A01H501O", "BIANCHI", "LUCA");
    TfrmRichPers* w = r.windows.frmRichPers;
    onShow(w, [&] {
      // Row 1 is selected so that the edit must follow the selection (BIANCHI) rather than land on
      // the first row.
      w->Grid->selectRow(1);
      if (doubleClick)
        doubleClickRow(w->Grid, 1);
      else
        w->actModifica->trigger();
      w->actUscita->trigger();
    });
    onShow(r.windows.dlgRichPers, [&] {
      QCOMPARE(r.windows.dlgRichPers->edCognome->text(), QString("BIANCHI"));
      type(r.windows.dlgRichPers->edNome, "LUCIO");
      r.windows.dlgRichPers->btnSalva->trigger();
    });
    r.windows.showRichiedenti();
    QCOMPARE(r.row(bianchi)["PERS_NOME"].toString(), QString("LUCIO"));
    QCOMPARE(column(w->Grid, 2), (QStringList{"MARIO", "LUCIO"}));
  }

  // The commands by their keys, as the tooltips tell them: Ins a new requester, F2 and
  // Enter the selected one, Del deletes it after the question.
  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opens");  // the window that comes up, or the question
    QTest::newRow("Ins") << int(Qt::Key_Insert) << "dlgSelTipoRich";
    QTest::newRow("F2") << int(Qt::Key_F2) << "dlgRichPers";
    QTest::newRow("Enter") << int(Qt::Key_Return) << "dlgRichPers";
    QTest::newRow("Del") << int(Qt::Key_Delete) << "Conferma";
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(QString, opens);
    Registry r;
    const int id = r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    TfrmRichPers* w = r.windows.frmRichPers;
    // The expected tooltips have Del and Ins replaced by the platform's native names for those
    // keys; F2 and Esc are compared as written.
    for (const auto& [action, shown] :
         {std::pair{w->actNuovo, QString("Nuovo (Ins)")}, std::pair{w->actModifica, QString("Modifica (F2)")},
          std::pair{w->actElimina, QString("Elimina (Del)")},
          std::pair{w->actUscita, QString("Uscita (Esc)")}})
      QCOMPARE(action->toolTip(),
               QString(shown)
                   .replace("Del", QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText))
                   .replace("Ins", QKeySequence(Qt::Key_Insert).toString(QKeySequence::NativeText)));
    // The answer is queued before the question comes up; for Del, Yes lets the delete go ahead.
    if (opens == "Conferma") r.op.answer(platform::Yes);
    QString seen;
    onShow(w, [&] {
      // The list is activated and awaited so the key reaches the focused grid; Escape then closes
      // the list.
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      w->Grid->setFocus();
      QTest::keyClick(w->Grid, Qt::Key(key));
      QTest::keyClick(w, Qt::Key_Escape);
    });
    // Both dialogs are watched and only the one that opens records its name before being rejected.
    // The other watcher polls until the fixture's windows are destroyed or 5 s pass.
    for (QDialog* d : std::initializer_list<QDialog*>{r.windows.dlgSelTipoRich, r.windows.dlgRichPers})
      onShow(d, [&seen, d] {
        seen = d->objectName();
        d->done(QDialog::Rejected);
      });
    r.windows.showRichiedenti();
    if (opens == "Conferma") {
      // Del asks a question titled "Conferma", and with Yes queued the row is gone from the
      // archive.
      QCOMPARE(r.op.prompts("message").value(0).title, opens);
      QVERIFY(r.row(id).isEmpty());
    } else {
      QCOMPARE(seen, opens);
    }
  }

  void elimina_data() {
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    // An in-use requester never gets the question, so no answer is queued (NoButton) and a popup
    // is expected instead.
    QTest::newRow("in use by an old declaration") << true << int(platform::NoButton) << false;
    QTest::newRow("free, No") << false << int(platform::No) << false;
    QTest::newRow("free, Yes") << false << int(platform::Yes) << true;
  }
  void elimina() {
    QFETCH(bool, inUse);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    Registry r;
    const int id = r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    // The request links the requester to a declaration, which is what makes it in use.
    if (inUse) r.request(id, 2006);
    if (answer != platform::NoButton) r.op.answer(platform::Button(answer));
    TfrmRichPers* w = r.windows.frmRichPers;
    onShow(w, [&] {
      w->actElimina->trigger();
      w->actUscita->trigger();
    });
    r.windows.showRichiedenti();
    QCOMPARE(r.row(id).isEmpty(), deleted);
    if (inUse) {
      QCOMPARE(r.op.popups(), QStringList{"Il richiedente selezionato è in uso in almeno una utenza"});
      QVERIFY(r.op.prompts("message").isEmpty());
    } else {
      const QList<platform::Prompt> asked = r.op.prompts("message");
      QCOMPARE(asked.size(), 1);
      QCOMPARE(asked[0].title, QString("Conferma"));
      QCOMPARE(asked[0].text, QString("Si è sicuri di voler eliminare il richiedente selezionato"));
      QCOMPARE(asked[0].icon, platform::Icon::None);
      QCOMPARE(asked[0].buttons, platform::Yes | platform::No);
    }
    // None of the three cases may log an operator failure.
    QVERIFY(r.op.failures().isEmpty());
  }

  void emptyListDoesNothing() {
    Registry r;
    TfrmRichPers* w = r.windows.frmRichPers;
    bool dialogShown = false;
    onShow(r.windows.dlgRichPers, [&] {
      dialogShown = true;
      r.windows.dlgRichPers->reject();
    });
    onShow(w, [&] {
      // With an empty list, only Nuovo is available.
      QVERIFY(!w->actModifica->isEnabled());
      QVERIFY(!w->actElimina->isEnabled());
      QVERIFY(w->actNuovo->isEnabled());
      // The keys of the commands, Enter and a double-click on the empty list.
      w->Grid->setFocus();
      QVERIFY(w->Grid->hasFocus());
      for (Qt::Key key : {Qt::Key_Delete, Qt::Key_F2, Qt::Key_Return}) QTest::keyClick(w->Grid, key);
      // The point (5, 5) lies inside the viewport where no row exists.
      QTest::mouseDClick(w->Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
      w->actUscita->trigger();
    });
    r.windows.showRichiedenti();
    QVERIFY(!dialogShown);
    // No dialog, prompt or preview came up, and the handle was never put into edit or insert.
    QVERIFY(r.op.log().isEmpty());
    QCOMPARE(r.dm.ttRICHIEDENTI.state(), platform::TableHandle::State::Browse);
  }

  void stampa() {
    Registry r;
    // The report template is copied into the program folder so Stampa can produce the single
    // preview.
    r.folder.copyProgramFile("richiedenti.frf");
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    TfrmRichPers* w = r.windows.frmRichPers;
    onShow(w, [&] {
      w->actStampa->trigger();
      w->actUscita->trigger();
    });
    r.windows.showRichiedenti();
    QCOMPARE(r.op.prompts("preview").size(), 1);
    QVERIFY(testing::reportText(r.op).contains("ROSSI"));
  }

  // The search: criteria as prefixes of surname or body name and of the code.
  void cerca_data() {
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QStringList>("names");
    // The criteria match from the start of the text regardless of case, so "ros" finds ROSA SRL,
    // ROSSI and ROSSINI, while "OSS" finds nothing and BIANCHI ROSA never matches because ROSA is
    // a first name. With both criteria set, only ROSA SRL has a code starting with 0.
    QTest::newRow("ROS") << "ros"
                         << "" << QStringList{"ROSA SRL", "ROSSI MARIO", "ROSSINI ANNA"};
    QTest::newRow("code prefix") << ""
                                 << "RSSM" << QStringList{"ROSSI MARIO"};
    QTest::newRow("both") << "ROS"
                          << "0" << QStringList{"ROSA SRL"};
    QTest::newRow("nothing found") << "ZZ"
                                   << "" << QStringList();
    QTest::newRow("no wildcard before the prefix") << "OSS"
                                                   << "" << QStringList();
  }
  void cerca() {
    QFETCH(QString, cognome);
    QFETCH(QString, codice);
    QFETCH(QStringList, names);
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    r.person("RSSNNA80A41H501X", "ROSSINI", "ANNA");
    r.person("BNCRSO80A41H501X", "BIANCHI", "ROSA");
    r.body("01234567897", "ROSA SRL");
    TdlgRicerca* d = r.windows.dlgRicerca;
    onShow(d, [&] {
      type(d->edCognome, cognome);
      type(d->edCodFis, codice);
      d->btncerca->click();
      QCOMPARE(column(d->dxDBGrid2, 1), names);
      // The count label follows the rows, e.g. "Nominativi trovati: 3" for "ros".
      QCOMPARE(d->lbTrovati->text(), QString("Nominativi trovati: %1").arg(names.size()));
      d->reject();
    });
    r.windows.showRicerca();
    // A search raises no prompt of its own.
    QVERIFY(r.op.log().isEmpty());
  }

  void blankCriteriaRunNothing() {
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    TdlgRicerca* d = r.windows.dlgRicerca;
    onShow(d, [&] {
      // Criteria made only of spaces count as empty, so no query is opened on Q1 and a popup asks
      // for at least one field.
      type(d->edCognome, "   ");
      type(d->edCodFis, " ");
      d->btncerca->click();
      QVERIFY(!r.dm.Q1.active());
      QCOMPARE(d->dxDBGrid2->model()->rowCount(), 0);
      QCOMPARE(d->lbTrovati->text(), QString());
      d->reject();
    });
    r.windows.showRicerca();
    QCOMPARE(r.op.popups(), QStringList{"Compilare almeno un campo (anche parzialmente)."});
  }

  void pulisciKeepsTheCriteria() {
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    TdlgRicerca* d = r.windows.dlgRicerca;
    onShow(d, [&] {
      type(d->edCognome, "ROS");
      d->btncerca->click();
      QCOMPARE(d->dxDBGrid2->model()->rowCount(), 1);
      // Pulisci empties the grid but leaves the criteria and the count label, so searching again
      // gives the same result.
      d->btnpulisci->click();
      QCOMPARE(d->dxDBGrid2->model()->rowCount(), 0);
      QCOMPARE(d->edCognome->text(), QString("ROS"));
      QCOMPARE(d->lbTrovati->text(), QString("Nominativi trovati: 1"));
      d->btncerca->click();
      QCOMPARE(column(d->dxDBGrid2, 1), QStringList{"ROSSI MARIO"});
      d->reject();
    });
    r.windows.showRicerca();
    // Shown again, the window starts empty.
    onShow(d, [&] {
      QCOMPARE(d->edCognome->text(), QString());
      QCOMPARE(d->dxDBGrid2->model()->rowCount(), 0);
      QCOMPARE(d->lbTrovati->text(), QString());
      d->reject();
    });
    r.windows.showRicerca();
  }

  void editFromTheResultKeepsOldValuesInIt() {
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int rosa = r.body("01234567897", "ROSA SRL");
    TdlgRicerca* d = r.windows.dlgRicerca;
    onShow(d, [&] {
      type(d->edCognome, "ROS");
      d->btncerca->click();
      doubleClickRow(d->dxDBGrid2, 0);
      // By the time the double-click returns, dlgRichAz has already saved ROSE SPA. The result
      // grid still shows ROSA SRL because it is not queried again.
      QCOMPARE(column(d->dxDBGrid2, 1), (QStringList{"ROSA SRL", "ROSSI MARIO"}));
      d->reject();
    });
    onShow(r.windows.dlgRichAz, [&] {
      QCOMPARE(r.windows.dlgRichAz->edDenominazione->text(), QString("ROSA SRL"));
      r.windows.dlgRichAz->edDenominazione->selectAll();
      type(r.windows.dlgRichAz->edDenominazione, "ROSE SPA");
      r.windows.dlgRichAz->btnSalva->trigger();
    });
    r.windows.showRicerca();
    QCOMPARE(r.row(rosa)["AZ_DENOMINAZIONE"].toString(), QString("ROSE SPA"));
  }

  void seleziona_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("Seleziona") << "Seleziona" << true;
    QTest::newRow("double-click") << "double-click" << true;
    QTest::newRow("Annulla") << "Annulla" << false;
    QTest::newRow("title-bar close") << "close" << false;
    QTest::newRow("Esc") << "Esc" << false;
    QTest::newRow("Enter") << "Enter" << true;
  }
  void seleziona() {
    QFETCH(QString, way);
    QFETCH(bool, chosen);
    Registry r;
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int bianchi = r.person("BNCLCU70A01H501O", "BIANCHI", "LUCA");
    r.body("01234567897", "ROSA SRL");
    // SelId starts at 99, so a cancelled pick must set it to 0 rather than leave it unchanged.
    r.dm.SelId = 99;
    TdlgSeleziona* d = r.windows.dlgSeleziona;
    onShow(d, [&] {
      // The pick list mixes persons and bodies in name order.
      QCOMPARE(column(d->GridSel, 1), (QStringList{"BIANCHI LUCA", "ROSA SRL", "ROSSI MARIO"}));
      d->GridSel->selectRow(0);
      if (way == "Seleziona") d->btnSeleziona->trigger();
      if (way == "double-click") doubleClickRow(d->GridSel, 0);
      if (way == "Annulla") d->btnAnnulla->trigger();
      if (way == "close") d->close();
      if (way == "Esc") QTest::keyClick(d->GridSel, Qt::Key_Escape);
      if (way == "Enter") {
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        d->GridSel->setFocus();
        QTest::keyClick(d->GridSel, Qt::Key_Return);
      }
    });
    // ShowSeleziona blocks in the pick list until it closes. It then leaves SelTipo "R" and SelId
    // set to the chosen id or 0, with QSel closed and the dialog hidden.
    registry::Anagrafe(r.dm).ShowSeleziona("R");
    QCOMPARE(r.dm.SelTipo, QString("R"));
    QCOMPARE(r.dm.SelId, chosen ? bianchi : 0);
    QVERIFY(!r.dm.QSel.active());
    QVERIFY(!d->isVisible());
  }

  void selezionaOnAnEmptyListStaysOpen() {
    Registry r;
    TdlgSeleziona* d = r.windows.dlgSeleziona;
    bool stayed = false;
    onShow(d, [&] {
      // On an empty list, Seleziona, Enter and a double-click all leave the window open; only
      // Annulla closes it, and SelId stays 0.
      d->btnSeleziona->trigger();
      d->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(d));
      d->GridSel->setFocus();
      QVERIFY(d->GridSel->hasFocus());
      QTest::keyClick(d->GridSel, Qt::Key_Return);
      QTest::mouseDClick(d->GridSel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
      stayed = d->isVisible();
      d->btnAnnulla->trigger();
    });
    registry::Anagrafe(r.dm).ShowSeleziona("R");
    QVERIFY(stayed);
    QCOMPARE(r.dm.SelId, 0);
  }

  // Thousands of requesters: the pick list reads the blocks it shows, not the table.
  void selezionaReadsWhatItShows() {
    Registry r;
    // A recursive CTE inserts 5000 rows with zero-padded numbers. For example, i = 5000 gives
    // CF05000 and COGNOME05000, shown in the list as "COGNOME05000 NOME".
    r.dm.Database1.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME) "
        "SELECT 'P', printf('CF%05d', i), printf('COGNOME%05d', i), 'NOME' FROM n");
    TdlgSeleziona* d = r.windows.dlgSeleziona;
    int blocks = -1;
    QString last;
    onShow(d, [&] {
      QCOMPARE(d->GridSel->model()->rowCount(), 5000);
      d->GridSel->scrollToBottom();
      // The last row shows empty text until its block is read, so the test waits up to 10 s after
      // scrolling to the bottom.
      QTRY_VERIFY_WITH_TIMEOUT(!d->GridSel->model()->index(4999, 1).data().toString().isEmpty(), 10000);
      last = d->GridSel->model()->index(4999, 1).data().toString();
      blocks = d->model()->blocksRead();
      d->btnAnnulla->trigger();
    });
    registry::Anagrafe(r.dm).ShowSeleziona("R");
    QCOMPARE(last, QString("COGNOME05000 NOME"));
    // Reading between 1 and 4 blocks proves that the top and bottom were fetched without loading
    // all 5000 rows.
    QVERIFY2(blocks > 0 && blocks <= 4, qPrintable(QString::number(blocks)));
  }

  void mainWindowOpensTheRegistry_data() {
    QTest::addColumn<QString>("anchor");
    QTest::newRow("ARICH") << "ARICH";
    QTest::newRow("ASEARCH") << "ASEARCH";
  }
  void mainWindowOpensTheRegistry() {
    QFETCH(QString, anchor);
    Registry r;
    TfrmMain main(r.dm, r.op, TfrmMain::Options{0});
    // The action stays disabled until registry windows are attached.
    QVERIFY(!main.actRichiedenti->isEnabled());
    main.setRegistryWindows(&r.windows);
    QVERIFY(main.actRichiedenti->isEnabled() && main.actRicerca->isEnabled());
    QWidget* expected = anchor == "ARICH" ? static_cast<QWidget*>(r.windows.frmRichPers)
                                          : static_cast<QWidget*>(r.windows.dlgRicerca);
    bool shown = false;
    onShow(expected, [&] {
      shown = true;
      qobject_cast<QDialog*>(expected)->reject();
    });
    // Shown as the program shows it: its first showing asks nothing on a run that is not the
    // first of the week.
    r.dm.config.PRIMAESECUZIONE = false;
    // PROVAUPDATE is set to today's day number and PRIMAESECUZIONE cleared, so the first showing
    // asks no question.
    r.dm.config.PROVAUPDATE = Tdm::dayNumber(r.dm.today());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The test waits up to 5 s for argServizio to have a checked button before it switches tabs.
    QVERIFY(QTest::qWaitFor([&main] { return main.argServizio->checkedId() >= 0; }, 5000));
    VELARO_SELECT_TAB(main.pagine, "Trasmissione Dati");
    // Following the anchor on the "Trasmissione Dati" page must open the list for ARICH or the
    // search for ASEARCH.
    VELARO_FOLLOW_LINK(main.htlbl1, anchor);
    QVERIFY(shown);
    main.setRegistryWindows(nullptr);
  }
};

VELARO_TEST(RegistryWindowTest)
#include "RegistryWindowTest.moc"
