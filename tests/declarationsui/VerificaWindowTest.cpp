// "Verifica prima dell'invio" from the declaration window: the findings of both severities,
// the summary, a double-click that opens the request and checks again when it closes, the
// printed list.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "DeclarationFixture.h"
#include "GuiHelpers.h"
#include "Modals.h"
#include "TestMain.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dRichiesta.h"
#include "declarations/ui/dVerifica.h"

using namespace testing;

namespace {
// One string per top-level row made of its first four columns joined by "|": severity, request id,
// holder, field. Child items are not read.
QStringList rows(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|');
  }
  return out;
}
}  // namespace

class VerificaWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void verifica() {
    DeclarationFixture f;
    // Two requests are set up: the company's fiscal code draws an ERRORE on "Cod.Fis.", and the
    // person's request, with zero billing months but an annual consumption, draws an AVVISO.
    // Because both count in "Richieste con errori: 2 su 2", the summary also warns that the whole
    // file may be rejected.
    f.dm.config.ente = {
        "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678903", "", "", "", "", "H501"};
    // The report layout copied here is what bStampa prints from below.
    f.folder.copyProgramFile("verifica.frf");
    f.addDenuncia(2012, "IDR");
    const int acme = f.addAzienda("12345678901", "ACME SRL");
    const int rossi = f.addPersona("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int first = f.addRichiesta(acme, "VIA UNO 1");
    const int second = f.addRichiesta(rossi, "VIA DUE 2");
    f.scalar("UPDATE RICHIESTE SET MESI_FATT = 0, CONSUMO_ANNUO = 50 WHERE ID_RICHIESTA = :id",
             {{"id", second}});
    TdlgDenunce w(f.dm, f.op);
    w.FormShow();
    w.setModal(false);
    w.show();
    QVERIFY(w.bVerifica->isEnabled());

    Modals modals;
    bool checked = false;
    // Registered before the click that opens the verification window; everything inside runs while
    // that window is open and ends by closing it.
    modals.then([&](QWidget* modal) {
      auto* v = qobject_cast<TdlgVerifica*>(modal);
      QVERIFY(v);
      QCOMPARE(v->windowTitle(), QString("Verifica prima dell'invio"));
      const QStringList before = rows(v->lista);
      QVERIFY2(before.contains(QString("ERRORE|%1|ACME SRL|Cod.Fis.").arg(first)),
               qPrintable(before.join('\n')));
      QVERIFY2(before.contains(QString("AVVISO|%1|ROSSI MARIO|Numero dei mesi di fatturazione").arg(second)),
               qPrintable(before.join('\n')));
      QVERIFY(v->riepilogo->text().contains("Richieste con errori: 2 su 2"));
      QVERIFY(v->riepilogo->text().contains("il file rischia di essere scartato per intero."));

      // Sorted by request, descending: the second request's rows come first.
      v->lista->sortByColumn(1, Qt::DescendingOrder);
      QCOMPARE(v->lista->topLevelItem(0)->text(1), QString::number(second));

      // The printed list.
      v->bStampa->click();
      QCOMPARE(f.op.lastReportTitle(), QString("Verifica prima dell'invio"));
      QVERIFY(testing::reportText(f.op).contains("ACME SRL"));
      QVERIFY(testing::reportText(f.op).contains("Richieste con errori: 2 su 2"));

      // A double-click opens the request; the holder's code is mended meanwhile and the
      // list is checked again when the request dialog closes.
      int row = -1;
      // Keeps the last row whose field column is "Cod.Fis.", after the sort above.
      for (int i = 0; i < v->lista->topLevelItemCount(); ++i)
        if (v->lista->topLevelItem(i)->text(3) == "Cod.Fis.") row = i;
      QVERIFY(row >= 0);
      // Registered before the double-click: the handler checks that the request dialog opened on
      // the first request, mends the company's code in the archive and closes the dialog without
      // saving.
      modals.then([&](QWidget* request) {
        QCOMPARE(request, static_cast<QWidget*>(w.dlgRichiesta));
        QCOMPARE(f.dm.ttRICHIESTE.integer("ID_RICHIESTA"), first);
        f.scalar("UPDATE RICHIEDENTI SET PERS_CF = '12345678903' WHERE ID_RICHIEDENTE = :id", {{"id", acme}});
        w.dlgRichiesta->bAnnulla->click();
      });
      VELARO_DOUBLE_CLICK(v->lista, v->lista->model()->index(row, 0));
      // After the request dialog closes, the list is rebuilt: the mended error is gone and the
      // warning on the other request stays.
      const QStringList after = rows(v->lista);
      QVERIFY2(!after.contains(QString("ERRORE|%1|ACME SRL|Cod.Fis.").arg(first)),
               qPrintable(after.join('\n')));
      QVERIFY(after.contains(QString("AVVISO|%1|ROSSI MARIO|Numero dei mesi di fatturazione").arg(second)));
      checked = true;
      v->bChiudi->click();
    });
    w.bVerifica->click();
    // checked proves the handler ran to its end, and the other two checks show that no expected
    // window was missed or left waiting.
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    QVERIFY(checked);
  }
};

VELARO_TEST(VerificaWindowTest)
#include "VerificaWindowTest.moc"
