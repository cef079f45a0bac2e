// "Confronto con l'anno precedente" from the declaration window, through its own doors: the
// command's shortcut and button, the kind filter, sorting, double-clicks that open this
// year's request or show last year's, the factor kept in the archive, the copy of missing
// contracts, the printed and exported list.

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "DeclarationFixture.h"
#include "GuiHelpers.h"
#include "Modals.h"
#include "TestMain.h"
#include "declarations/Confronto.h"
#include "declarations/ui/dConfronto.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dRichiesta.h"

using namespace testing;

namespace {
QStringList righe(const QTableView* lista) {
  QStringList out;
  const QAbstractItemModel* m = lista->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < TdlgConfronto::kDettaglio; ++c) cells << m->index(r, c).data().toString();
    out << cells.join('|');
  }
  return out;
}

int rigaDi(const QTableView* lista, const QString& tipo) {
  for (int r = 0; r < lista->model()->rowCount(); ++r)
    if (lista->model()->index(r, TdlgConfronto::kTipo).data().toString() == tipo) return r;
  return -1;
}

void doppioClic(QTableView* lista, int row, int column) {
  const QModelIndex index = lista->model()->index(row, column);
  lista->scrollTo(index);
  const QPoint at = lista->visualRect(index).center();
  QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {}, at);
}

// Last year (2012, sent) and this year (2013, open) of electricity: contract IT1 the same,
// IT2 missing this year, IT3 with ten times the amount, IT4 new.
struct DueAnni : DeclarationFixture {
  DueAnni() {
    folder.copyProgramFile("confronto.frf");
    rossi = addPersona("RSSMRA80A01H501U", "ROSSI", "MARIO");
    d2012 = addDenuncia(2012, "EE", "T");
    p1 = richiesta("IT1", 100);
    p2 = richiesta("IT2", 100);
    p3 = richiesta("IT3", 100);
    d2013 = addDenuncia(2013, "EE", "A");
    c1 = richiesta("IT1", 100);
    c3 = richiesta("IT3", 1000);
    c4 = richiesta("IT4", 100);
  }
  int richiesta(const QString& codice, int importo) {
    const int id = addRichiesta(rossi, "VIA " + codice);
    scalar(
        "UPDATE RICHIESTE SET COD_UTENTE = :c, CONSUMO_ANNUO = :i, MESI_FATT = 12, TIPOLOGIA_UTENZA = '1' "
        "WHERE ID_RICHIESTA = :id",
        {{"c", codice}, {"i", importo}, {"id", id}});
    return id;
  }
  int rossi, d2012, d2013, p1, p2, p3, c1, c3, c4;
};
}  // namespace

class ConfrontoWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void confronto() {
    DueAnni f;
    QVERIFY(f.showDenuncia(f.d2013));
    TdlgDenunce w(f.dm, f.op);
    w.FormShow();
    w.setModal(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.bConfronta->text(), QString("Confronta"));
    QCOMPARE(w.actConfronta->text(), QString("Confronta con l'anno precedente"));

    Modals modals;
    bool checked = false;
    modals.then([&](QWidget* modal) {
      auto* c = qobject_cast<TdlgConfronto*>(modal);
      QVERIFY(c);
      QCOMPARE(c->windowTitle(), QString("Confronto con l'anno precedente"));
      QCOMPARE(c->intestazione->text(), QString("Energia Elettrica - Distinta n. 1 / 2013 (3 richieste), "
                                                "confrontata con Distinta n. 1 / 2012 (3 richieste)"));
      QCOMPARE(righe(c->lista),
               (QStringList{QString("NUOVA||%1|RSSMRA80A01H501U|IT4").arg(f.c4),
                            QString("MANCANTE|%1||RSSMRA80A01H501U|IT2").arg(f.p2),
                            QString("IMPORTO|%1|%2|RSSMRA80A01H501U|IT3").arg(f.p3).arg(f.c3)}));
      QVERIFY(c->abbinamento->text().contains("Nessun contratto compare più volte in una denuncia."));
      QVERIFY(c->riepilogo->text().startsWith("Differenze: 3 (NUOVA 1, MANCANTE 1, TITOLARE 0"));
      QCOMPARE(c->fattore->value(), 5.0);

      // Sorted by this year's request, descending; then filtered to one kind.
      c->lista->horizontalHeader()->setSortIndicator(TdlgConfronto::kCorrente, Qt::DescendingOrder);
      QCOMPARE(c->lista->model()->index(0, TdlgConfronto::kCorrente).data().toString(),
               QString::number(f.c4));
      c->filtro->setCurrentIndex(c->filtro->findData("MANCANTE"));
      QCOMPARE(c->filtro->currentText(), QString("MANCANTE (1)"));
      QCOMPARE(righe(c->lista), QStringList{QString("MANCANTE|%1||RSSMRA80A01H501U|IT2").arg(f.p2)});
      QVERIFY(!c->bApri->isEnabled());
      QVERIFY(c->bApriPrecedente->isEnabled());

      // Enter, or a double-click, on a row that has only last year's request shows that one.
      c->lista->setFocus();
      QTest::keyClick(c->lista, Qt::Key_Return);
      QCOMPARE(f.op.popups().size(), 1);
      QVERIFY(
          f.op.popups().last().startsWith(QString("<B>Richiesta %1 di Distinta n. 1 / 2012</B>").arg(f.p2)));
      doppioClic(c->lista, 0, TdlgConfronto::kTipo);
      QCOMPARE(f.op.popups().size(), 2);
      QVERIFY(
          f.op.popups().last().startsWith(QString("<B>Richiesta %1 di Distinta n. 1 / 2012</B>").arg(f.p2)));
      QVERIFY(f.op.popups().last().contains("Contratto: IT2"));

      // Copy the missing contract back into this declaration, after the confirmation.
      c->lista->selectRow(0);
      QVERIFY(c->bCopia->isEnabled());
      f.op.answer(platform::Yes);
      c->bCopia->click();
      QCOMPARE(f.op.popups().last(),
               QString("Operazione completata. Le utenze sono state copiate in questa denuncia (1)."));
      QCOMPARE(f.requestsOf(f.d2013), 4);
      QCOMPARE(c->filtro->currentText(), QString("MANCANTE (0)"));
      QCOMPARE(c->lista->model()->rowCount(), 0);
      QVERIFY(!c->bStampa->isEnabled());

      // A lower factor, applied, is kept in the archive and finds more.
      c->filtro->setCurrentIndex(0);
      f.scalar("UPDATE RICHIESTE SET CONSUMO_ANNUO = 300 WHERE ID_RICHIESTA = :id", {{"id", f.c1}});
      c->fattore->setValue(2);
      c->bApplica->click();
      QCOMPARE(declarations::leggiSoglie(f.dm.Database1).fattore, 2.0);
      QCOMPARE(c->filtro->currentText(), QString("Tutte le differenze (3)"));
      QVERIFY(righe(c->lista).contains(QString("IMPORTO|%1|%2|RSSMRA80A01H501U|IT1").arg(f.p1).arg(f.c1)));

      // A double-click on this year's request opens it in the request dialog; the
      // comparison runs again when the dialog closes.
      const int row = rigaDi(c->lista, "NUOVA");
      QVERIFY(row >= 0);
      modals.then([&](QWidget* request) {
        QCOMPARE(request, static_cast<QWidget*>(w.dlgRichiesta));
        QCOMPARE(f.dm.ttRICHIESTE.integer("ID_RICHIESTA"), f.c4);
        f.scalar("UPDATE RICHIESTE SET COD_UTENTE = 'IT5' WHERE ID_RICHIESTA = :id", {{"id", f.c4}});
        w.dlgRichiesta->bAnnulla->click();
      });
      doppioClic(c->lista, row, TdlgConfronto::kDettaglio);
      QVERIFY(righe(c->lista).contains(QString("NUOVA||%1|RSSMRA80A01H501U|IT5").arg(f.c4)));

      // The printed list: the rows shown, the heading, how contracts were paired.
      c->bStampa->click();
      QCOMPARE(f.op.lastReportTitle(), QString("Confronto con l'anno precedente"));
      const QString stampa = testing::reportText(f.op);
      QVERIFY2(stampa.contains("Distinta n. 1 / 2013 confrontata con Distinta n. 1 / 2012"),
               qPrintable(stampa));
      QVERIFY(stampa.contains("importo da 100 a 300 (3 volte)"));
      QVERIFY(stampa.contains("Le richieste sono abbinate per contratto"));

      // Exported: the same rows, numbers as numbers, nothing where a side is missing.
      const QString csv = f.folder.path() + "/confronto.csv";
      f.op.answerSave(csv);
      QVERIFY(c->bEsporta->isEnabled());
      c->bEsporta->click();
      QCOMPARE(f.op.messages().last(), "Elenco esportato in " + QDir::toNativeSeparators(csv));
      QFile file(csv);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString esportato = QString::fromUtf8(file.readAll());
      QVERIFY2(esportato.contains("Tipo;Richiesta precedente;Richiesta;Codice titolare;Contratto;Dettaglio"),
               qPrintable(esportato));
      QVERIFY2(esportato.contains(QString("NUOVA;;%1;RSSMRA80A01H501U;IT5;").arg(f.c4)),
               qPrintable(esportato));
      QVERIFY(esportato.contains(QString("IMPORTO;%1;%2;RSSMRA80A01H501U;IT1;").arg(f.p1).arg(f.c1)));
      checked = true;
      c->bChiudi->click();
    });
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    QVERIFY(checked);
    QVERIFY(f.op.failures().isEmpty());
  }

  // The first declaration of its service has nothing to be compared with: told, no window.
  void senzaDenunciaPrecedente() {
    DueAnni f;
    QVERIFY(f.showDenuncia(f.d2012));
    TdlgDenunce w(f.dm, f.op);
    w.FormShow();
    w.setModal(false);
    w.show();
    Modals modals(5000);
    bool opened = false;
    modals.then([&](QWidget* modal) {
      opened = true;
      qobject_cast<QDialog*>(modal)->reject();
    });
    w.bConfronta->click();
    QVERIFY(!opened);
    QCOMPARE(f.op.popups(),
             QStringList{"Non c'è una denuncia di Energia Elettrica di un anno precedente al 2012 "
                         "con cui confrontare questa denuncia."});
  }
};

VELARO_TEST(ConfrontoWindowTest)
#include "ConfrontoWindowTest.moc"
