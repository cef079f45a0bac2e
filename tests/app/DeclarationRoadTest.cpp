// The road of a declaration through the real windows, from the year link to the written
// file: "Nuova", a code not in the registry, the person dialog, every page of the request
// dialog, "Salva ed esci", "Crea File" with the sender data, the file read back field by
// field, "Info sul file".

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "DeclarationFixture.h"
#include "GuiHelpers.h"
#include "Modals.h"
#include "ProcessOutput.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dRichiesta.h"
#include "platform/Text.h"
#include "platform/ui/DateField.h"
#include "platform/ui/HtmlLabel.h"
#include "registry/CodiceFiscale.h"
#include "transmission/RecordParser.h"
#include "transmission/ui/dDatiInvio.h"

using namespace testing;

namespace {
void choose(QComboBox* box, const QVariant& code) {
  const int i = box->findData(code);
  QVERIFY2(i >= 0, qPrintable(code.toString()));
  box->setCurrentIndex(i);
}
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, text);
}
void enter(QWidget* w) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Return);
}
}  // namespace

class DeclarationRoadTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeRoad() {
    if (testing::underWine())
      QSKIP(
          "sotto Wine il fuoco non passa al campo seguente dopo Invio nel codice fiscale della richiesta "
          "(osservato con la piattaforma offscreen di Qt su Wine)");
    // The fixture's day is fixed, so the year links can be checked: 2025 is offered and 2026 is
    // not, as the checks below show.
    DeclarationFixture f(QDate(2026, 3, 10));
    f.dm.config.PRIMAESECUZIONE = false;
    f.dm.config.PROVAUPDATE = Tdm::dayNumber(f.dm.today());
    // These Ente values go into the file's header, and the code is compared there at the end.
    f.dm.config.ente.CODICEFISCALE = "00123456789";
    f.dm.config.ente.DENOMINAZIONE = "COMUNE DI VELLETRI";
    f.dm.config.ente.CITTA = "VELLETRI";
    f.dm.config.ente.PROVINCIA = "RM";
    // Milano supplies the birthplace code for the computed fiscal code, and Roma is the fiscal
    // municipality picked in the dialog; both lookups must find a row.
    const int milano = f.comune("MILANO");
    const int roma = f.comune("ROMA");
    QVERIFY(milano > 0 && roma > 0);
    // locate moves the current row of ttCOMUNI to Milano, so the text("CODICE") call just below
    // reads Milano's code.
    QVERIFY(f.dm.ttCOMUNI.locate({"ID"}, {milano}));
    // The holder's code is built from the same surname, name, sex, date and birthplace that the
    // registry fill gives, so the dialog's labels and the file agree with it.
    const QString cf = registry::ComputeCodiceFiscale("VERDI", "ANNA", "F", QDate(1971, 4, 12),
                                                      f.dm.ttCOMUNI.text("CODICE"));
    QCOMPARE(cf.size(), 16);
    // The fill supplies the person's data when the dialog looks up a code not in the registry, and
    // the labels are compared with these values below.
    f.registry.fill = [milano](platform::TableHandle& t) {
      t.setValue("PERS_COGNOME", "VERDI");
      t.setValue("PERS_NOME", "ANNA");
      t.setValue("PERS_SESSO", "F");
      t.setValue("PERS_DNASCITA", QDate(1971, 4, 12));
      t.setValue("ID_COMUNE", milano);
    };

    TfrmMain main(f.dm, f.op, TfrmMain::Options{0});
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Waits until a service button is checked before picking the tab and the first service, which
    // gives the "Energia Elettrica" title expected below.
    QVERIFY(QTest::qWaitFor([&main] { return main.argServizio->checkedId() >= 0; }, 5000));
    VELARO_SELECT_TAB(main.pagine, "Trasmissione Dati");
    VELARO_CLICK(main.argServizio->button(0));
    QVERIFY(main.htlbl1->text().contains("<a href=\"A2025\">2025</a>"));
    QVERIFY(!main.htlbl1->text().contains("A2026"));

    // Each modal window, as it opens, is passed to the next handler queued with then(), in the
    // order given. The limit passed here bounds the whole run.
    Modals modals(120000);
    TdlgDenunce* window = nullptr;
    QString writtenPath;
    // The declarations window of a new declaration has copying disabled. btn1 opens the request
    // dialog that the next handler receives.
    modals.then([&](QWidget* modal) {
      window = qobject_cast<TdlgDenunce*>(modal);
      QVERIFY(window);
      QCOMPARE(window->windowTitle(), QString("Energia Elettrica - Distinta n. 1 / 2025"));
      QVERIFY(!window->bCopiaIn->isEnabled());
      window->btn1->click();
    });
    modals.then([&](QWidget* modal) {
      auto* d = qobject_cast<TdlgRichiesta*>(modal);
      QVERIFY(d);
      // The dialog opens on its second page. The code is typed in lower case and is later shown to
      // the registry in upper case.
      QCOMPARE(d->pcRichiesta->currentIndex(), 1);
      // "Richiedente": a code not in the registry opens the person dialog.
      QTest::keyClicks(d->edCodFis, cf.toLower());
      QTest::keyClick(d->edCodFis, Qt::Key_Return);
      QCOMPARE(f.registry.shown, QStringList{"P:" + cf});
      QCOMPARE(d->lkCognomeUt->text(), QString("VERDI"));
      QCOMPARE(d->lkNomeUt->text(), QString("ANNA"));
      QCOMPARE(d->lkRichCodfis->text(), cf);
      // Once the person is found, focus moves on to the fiscal municipality, and Return on the
      // qualification goes to the "Richiesta" page.
      QCOMPARE(QApplication::focusWidget(), d->cbComuneFiscale);
      choose(d->cbComuneFiscale, roma);
      choose(d->cbQualifica, "1");
      enter(d->cbQualifica);
      QCOMPARE(d->pagine->currentIndex(), 1);
      // "Richiesta", layout B.
      QCOMPARE(QApplication::focusWidget(), d->edEstremiB);
      typeInto(d->edEstremiB, "IT001E00012345");
      choose(d->cbTipologiaB, "2");
      choose(d->cbTipoContratto, "2");
      // The date is typed as ddMMyyyy digits and taken when Tab leaves the field. The file keeps
      // the same eight digits.
      typeInto(d->deAttivazioneB, "15032025");
      QTest::keyClick(d->deAttivazioneB, Qt::Key_Tab);
      choose(d->cbComuneCatB, milano);
      typeInto(d->edIndirizzoB, "VIA DEL CORSO 12");
      // The catastale page is opened directly by its index.
      d->pagine->setCurrentIndex(2);
      // "Id. catastale".
      choose(d->cbTipoUnita, "F");
      // A lower-case section is read back from the file as "A".
      typeInto(d->edSezione, "a");
      typeInto(d->edFoglio, "123");
      typeInto(d->edParticella, "4567");
      typeInto(d->edSubalterno, "12");
      typeInto(d->edEstPart, "3");
      choose(d->cbTipoPart, "E");
      // Return on the last catastale field moves to page 3, where focus lands on the billed
      // months.
      enter(d->cbAssenzaCat);
      QCOMPARE(d->pagine->currentIndex(), 3);
      // "Consumi/Fatturazione".
      QCOMPARE(QApplication::focusWidget(), d->edMesiFatt);
      typeInto(d->edMesiFatt, "12");
      typeInto(d->edKW, "3500");
      typeInto(d->edConsumoAnnuo, "640");
      // Saving closes the dialog and goes back to the declarations window, which the next handler
      // checks.
      d->bSalvaEsci->click();
    });
    // Columns 0 and 3 of the grid hold the holder's surname and the address.
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(window));
      QCOMPARE(window->grid1->model()->rowCount(), 1);
      QCOMPARE(window->grid1->model()->index(0, 0).data().toString(), QString("VERDI"));
      QCOMPARE(window->grid1->model()->index(0, 3).data().toString(), QString("VIA DEL CORSO 12"));
      // The Ente's code of this archive has a wrong check digit: the check says so before the
      // writing, and the operator writes anyway.
      f.op.answer(platform::Yes);
      window->btn8->click();
    });
    modals.then([&](QWidget* modal) {
      auto* sender = qobject_cast<TdlgDatiInvio*>(modal);
      QVERIFY(sender);
      // Communication type "0" is the value read back as TIPO_COMUNICAZIONE in the header.
      choose(sender->tipocom, "0");
      VELARO_CLICK(testing::findButton(sender, "Ok"));
    });
    // After the writing, copying becomes enabled. The path is read from the declaration's row
    // before btn9, whose popup is compared below.
    modals.then([&](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(window));
      QVERIFY(window->bCopiaIn->isEnabled());
      writtenPath = f.dm.ttDENUNCE.text("NOME_FILE");
      window->btn9->click();
      window->btn10->click();
    });
    // Following the link opens the first modal. Every queued handler must have run, without the
    // time limit, for the checks after it to hold.
    VELARO_FOLLOW_LINK(main.htlbl1, "A2025");
    QVERIFY(!modals.timedOut);
    QVERIFY(!modals.pending());
    QVERIFY2(f.op.failures().isEmpty(), qPrintable(f.op.failures().join('\n')));

    // The first message shown is the check's report, which names the Ente's code.
    const QList<platform::Prompt> asked = f.op.prompts("message");
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked[0].title, QString("Verifica prima dell'invio"));
    QVERIFY(asked[0].text.contains("Ente, Codice fiscale dell'Ente: La cifra di controllo"));

    // Read back: the archive, then the file.
    QCOMPARE(f.dm.ttDENUNCE.text("STATO"), QString("C"));
    QVERIFY(QFile::exists(writtenPath));
    QCOMPARE(f.op.popups().last(), "La posizione del file è:<BR><B>" + writtenPath.toHtmlEscaped() + "</B>");
    QFile file(writtenPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves an empty element after the final newline, so three records give
    // four parts.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4);  // header, one request, trailer, and the end after the last line
    // chopped(1) drops the last character left before each '\n'. Both records are parsed with the
    // "EE" layout.
    const transmission::ParsedRecord header =
        transmission::parseRecord(platform::fromWindows1252(lines[0]).chopped(1), "EE");
    const transmission::ParsedRecord detail =
        transmission::parseRecord(platform::fromWindows1252(lines[1]).chopped(1), "EE");
    QVERIFY2(header.ok(), qPrintable(header.error));
    QVERIFY2(detail.ok(), qPrintable(detail.error));
    QCOMPARE(header.value(u"ANNO"), QString("2025"));
    QCOMPARE(header.value(u"TIPO_COMUNICAZIONE"), QString("0"));
    QCOMPARE(header.value(u"ENTE_CODICEFISCALE"), QString("00123456789"));
    // Text fields are compared as they are written, including the code that was typed in lower
    // case.
    const QList<QPair<QString, QString>> fields = {{"PERS_CF", cf},
                                                   {"QUALIFICA_RICHIEDENTE", "1"},
                                                   {"COD_UTENTE", "IT001E00012345"},
                                                   {"TIPOLOGIA_UTENZA", "2"},
                                                   {"TIPO_CONTRATTO", "2"},
                                                   {"DATA_ATTIVAZIONE", "15032025"},
                                                   {"INDIRIZZO_UBI", "VIA DEL CORSO 12"},
                                                   {"TIPO_UNITA", "F"},
                                                   {"SEZIONE", "A"},
                                                   {"TIPO_PART", "E"}};
    for (const auto& [name, expected] : fields) {
      QVERIFY2(detail.has(name), qPrintable(name));
      QCOMPARE(detail.value(name), expected);
    }
    // Numeric fields are compared through toInt, so any padding of the fixed-width record does not
    // matter.
    const QList<QPair<QString, int>> numbers = {
        {"FOGLIO", 123},   {"PARTICELLA", 4567}, {"SUBALTERNO", 12},    {"EST_PART", 3},
        {"MESI_FATT", 12}, {"KW", 3500},         {"CONSUMO_ANNUO", 640}};
    for (const auto& [name, expected] : numbers) {
      QVERIFY2(detail.has(name), qPrintable(name));
      QCOMPARE(detail.value(name).toInt(), expected);
    }
  }
};

VELARO_TEST(DeclarationRoadTest)
#include "DeclarationRoadTest.moc"
