// Developer's tool: builds the program's windows on a copy of a program folder and saves a
// picture of each, so that what the operator will see can be looked at after a change.
// Usage: velaro-screens PROGRAM_FOLDER OUTPUT_FOLDER
// (run it with QT_QPA_PLATFORM=offscreen or under Xvfb). The program folder is copied
// first: the archive of the copy gets a few sample declarations.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/dMemo.h"
#include "app/dPopup.h"
#include "app/dlgAbout.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "data/ui/dImpostazioni.h"
#include "declarations/Denunce.h"
#include "declarations/ui/dConfronto.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dFindAnag.h"
#include "declarations/ui/dRichiesta.h"
#include "declarations/ui/dSelDenuncia.h"
#include "declarations/ui/dVerifica.h"
#include "maintenance/ui/BckRstBox.h"
#include "maintenance/ui/RepairBox.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/HtmlPopup.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/Theme.h"
#include "transmission/Importazione.h"
#include "transmission/ui/dDatiInvio.h"
#include "transmission/ui/fImporta.h"
#include "update/ui/WWWUpdateBox.h"

namespace {

// Copies a folder tree recursively, covering files and subfolders but not "." and "..". It stops
// at the first failed copy. QFile::copy does not overwrite, so the target should start out empty.
bool copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + '/' + entry.fileName();
    if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
      return false;
  }
  return true;
}

// Shows the window and processes events so it is laid out and painted before the grab. The PNG
// path is printed on success. The window is hidden afterwards, so callers that need it during
// later work must show it again.
void save(QWidget& w, const QString& folder, const QString& name) {
  w.show();
  QApplication::processEvents();
  const QString path = folder + '/' + name + ".png";
  if (w.grab().save(path))
    std::printf("%s\n", qPrintable(path));
  else
    std::fprintf(stderr, "impossibile salvare %s\n", qPrintable(path));
  w.hide();
}

// A small supply file of the water service: a header, a few persons and bodies (one with a
// garbled amount, so that the log shows an error line), the trailer.
QByteArray sampleSupplyFile() {
  // Each record is a fixed 368-character line whose last character is 'A', ended by CRLF. Fields
  // use 1-based positions and overwrite the spaces without changing the length. For example, {9,
  // "00123456789"} fills indices 8 to 18.
  auto record = [](const QList<QPair<int, QByteArray>>& fields) {
    QByteArray r(368, ' ');
    r[367] = 'A';
    for (const auto& [pos, text] : fields) r.replace(pos - 1, text.size(), text);
    return r + "\r\n";
  };
  // The same header fields go into the first record (type "0") and the trailer (type "9").
  const QList<QPair<int, QByteArray>> header = {
      {2, "NWIDR24"},   {9, "00123456789"}, {25, "ACQUEDOTTO DEI CASTELLI SPA"},
      {75, "VELLETRI"}, {115, "RM"},        {169, "00000000"},
      {219, "2010"},    {223, "2010001"},   {230, "15032011"}};
  QByteArray out = record(QList<QPair<int, QByteArray>>{{1, "0"}} + header);
  const char* cognomi[] = {"ROSSI", "BIANCHI", "VERDI", "ESPOSITO", "ROMANO", "COLOMBO"};
  // Produces twelve detail records of type "1".
  for (int i = 0; i < 12; ++i) {
    QList<QPair<int, QByteArray>> f = {{1, "1"},
                                       {172, "VELLETRI"},
                                       {192, "RM"},
                                       {194, "1"},
                                       {195, "CONTRATTO " + QByteArray::number(100 + i)},
                                       {225, "01012005"},
                                       {233, "0"},
                                       {234, "VELLETRI"},
                                       {254, "RM"},
                                       {256, "VELLETRI"},
                                       {276, "L719"},
                                       {281, "VIA APPIA NUOVA " + QByteArray::number(i + 1)},
                                       {316, "F"},
                                       {320, "   12"},
                                       {325, "  " + QByteArray::number(300 + i)},
                                       {339, "0"},
                                       {340, "12"},
                                       {342, "+"},
                                       {343, i == 7 ? "12,50    " : "000000640"}};
    // Rows 3, 7 and 11 are bodies, with an 11-character code: "0" plus ten digits. The other rows
    // are persons, with a 14-character prefix plus the two digits of 10 + i, giving 16 characters.
    if (i % 4 == 3) {
      f += {{2, "0" + QByteArray::number(1234567890 + i)},
            {70, "00000000"},
            {100, "IMPRESA EDILE " + QByteArray(cognomi[i % 6]) + " SRL"},
            {150, "FRASCATI"},
            {170, "RM"}};
    } else {
      f += {{2, QByteArray("RSSMRA80A01H50") + QByteArray::number(10 + i)},
            {18, cognomi[i % 6]},
            {44, "MARIO"},
            {69, "M"},
            {70, "01011980"},
            {78, "ROMA"},
            {98, "RM"}};
    }
    out += record(f);
  }
  return out + record(QList<QPair<int, QByteArray>>{{1, "9"}} + header);
}

// A picture of a window in the middle of its work, the first time its bar passes half way.
void saveDuring(QWidget& w, QProgressBar* bar, const QString& folder, const QString& name) {
  // The lambda is copied by the connection, so the flag is shared through a pointer. That way only
  // the first value of at least 40 grabs the window. Using &w as the context drops the connection
  // when the window is destroyed.
  auto taken = std::make_shared<bool>(false);
  QObject::connect(bar, &QProgressBar::valueChanged, &w, [&w, folder, name, taken](int value) {
    if (*taken || value < 40) return;
    *taken = true;
    // Events are processed so the bar's new value is painted before the grab.
    QApplication::processEvents();
    const QString path = folder + '/' + name + ".png";
    if (w.grab().save(path)) std::printf("%s\n", qPrintable(path));
  });
}

// The backup and restore pages before, during and after their work, and the repair
// dialog during and after the repair of two tables. The tables are closed meanwhile, as
// the main window's commands close them.
void saveMaintenance(Tdm& dm, platform::ScriptedOperator& op, const QString& out) {
  // Lives for the whole function, so the tables stay closed across the backup, the restore and the
  // repair, and it is released at return.
  Tdm::TablesClosed closed(dm, true);
  const QString backups = dm.programFolder() + "Salvataggi/";
  QDir().mkpath(backups);
  TdlgBckRstBox backup(op, dm.today());
  backup.BaseName = "VELARO2019";
  backup.Extension = "ZIP";
  backup.BackupFolder = backups;
  backup.DataFolder = dm.dataFolder();
  backup.filetypes = {"*.dat", "*.idx"};
  backup.show();
  save(backup, out, "salvataggio");
  // The earlier save hid the window, so it is shown again before the work that saveDuring
  // captures.
  backup.show();
  saveDuring(backup, backup.pbBck, out, "salvataggio_in_corso");
  backup.DoBackup();
  save(backup, out, "salvataggio_eseguito");

  TdlgBckRstBox restore(op, dm.today());
  restore.Mode = 1;
  restore.Extension = "zip";
  restore.DataFolder = dm.dataFolder();
  restore.show();
  // The restore is pointed at an archive in the same backup folder.
  restore.txtFromFile->setText(QDir::toNativeSeparators(backups + "VELARO2019_121226.ZIP"));
  saveDuring(restore, restore.pbrst, out, "ripristino_in_corso");
  restore.DoRestore();
  save(restore, out, "ripristino_eseguito");

  TdlgRepairBox repair(op);
  repair.LoadTables(dm.dataFolder());
  repair.show();
  save(repair, out, "riparazione");
  repair.show();
  // Only the two named tables are selected, and IncludeBtnClick then acts on that selection.
  for (int i = 0; i < repair.SrcList->count(); ++i) {
    const QString t = repair.SrcList->item(i)->text();
    repair.SrcList->item(i)->setSelected(t == "COMUNI.DAT" || t == "RICHIESTE.DAT");
  }
  repair.IncludeBtnClick();
  saveDuring(repair, repair.progressPanel, out, "riparazione_in_corso");
  repair.btnRepairClick();
  save(repair, out, "riparazione_eseguita");
}

}  // namespace

// RegistryScreens.cpp
void saveRegistryScreens(Tdm& dm, platform::Operator& op,
                         const std::function<void(QWidget&, const QString&)>& save);

int main(int argc, char** argv) {
  // The default locale is set before QApplication is created, so every widget uses Italian number
  // and date formats.
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  QApplication app(argc, argv);
  platform::applyOfficeTheme(app);
  // As in the program: no window larger than the screen.
  platform::ui::installScreenFit();
  // Loads Qt's own Italian texts from the Qt installation. If they are not found, the tool goes on
  // without them.
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  if (app.arguments().size() != 3) {
    std::fprintf(stderr, "uso: velaro-screens CARTELLA_PROGRAMMA CARTELLA_IMMAGINI\n");
    return 2;
  }
  const QString out = app.arguments().at(2);
  QDir().mkpath(out);
  // The work is done on a temporary copy that is removed at exit, so the given program folder is
  // never changed.
  QTemporaryDir copy;
  if (!copyFolder(app.arguments().at(1), copy.path())) {
    std::fprintf(stderr, "impossibile copiare la cartella del programma\n");
    return 1;
  }
  // Removes the settings file and the data files from the copy, so the data module starts without
  // them. Names that are absent are simply not removed.
  for (const char* name :
       {"VELARO.INI", "dati/RICHIESTE.DAT", "dati/RICHIEDENTI.DAT", "dati/DENUNCE.DAT", "dati/VELARO.DB"})
    QFile::remove(copy.path() + '/' + name);

  platform::ScriptedOperator op;
  // A fixed date keeps the pictures the same whatever day they are taken.
  Tdm dm(copy.path(), QDate(2026, 12, 12), op);
  dm.config.PRIMAESECUZIONE = false;
  dm.config.PROVAUPDATE = Tdm::dayNumber(dm.today());
  dm.config.ente.DENOMINAZIONE = "COMUNE DI ESEMPIO";
  // Three declarations are created. The last one is then closed with STATO "C", and a second 2018
  // declaration plus one of type IDR are added.
  for (int anno : {2016, 2017, 2018}) declarations::Denunce(dm).CreateDenuncia(anno, "EE");
  // A second declaration of 2018, for the destination chooser: the first one is closed.
  dm.FilterDenunce("EE");
  dm.ttDENUNCE.last();
  dm.ttDENUNCE.edit();
  dm.ttDENUNCE.setValue("STATO", "C");
  dm.ttDENUNCE.post();
  declarations::Denunce(dm).CreateDenuncia(2018, "EE");
  declarations::Denunce(dm).CreateDenuncia(2018, "IDR");

  TfrmMain main(dm, op, TfrmMain::Options{0});
  main.resize(1280, 800);
  main.show();
  main.FormShow();
  // The names follow the tab order of main.pagine, one picture per page.
  const QStringList pages = {"principale", "trasmissione", "utilita"};
  for (int i = 0; i < pages.size(); ++i) {
    main.pagine->setCurrentIndex(i);
    save(main, out, "main_" + pages[i]);
  }

  saveMaintenance(dm, op, out);

  TdlgDatiInvio datiInvio(op);
  datiInvio.tipocom->setCurrentIndex(1);
  save(datiInvio, out, "dati_invio");

  dm.FilterDenunce("EE");
  dm.ttDENUNCE.last();
  TdlgSelDenuncia sel(dm, op);
  sel.FormShow();
  save(sel, out, "sel_denuncia");

  // The declaration window on an electricity declaration with a few requests, the request
  // dialog on one of them in both layouts, and the search of requests.
  dm.FilterDenunce("EE");
  dm.ttDENUNCE.last();
  // Each entry holds the type, tax code, surname or body name, and first name. For type "A", the
  // name goes to AZ_DENOMINAZIONE and the municipality to ID_COMUNE_AZ.
  const QList<QStringList> holders = {{"P", "RSSMRA70A01H501S", "ROSSI", "MARIO"},
                                      {"P", "RSSLCU72A41H501Y", "ROSSI", "LUCIA"},
                                      {"P", "VRDNNA71D52F205X", "VERDI", "ANNA"},
                                      {"A", "01234567890", "ACQUE CHIARE SRL", ""},
                                      {"P", "BNCLCU72A41H501Y", "BIANCHI", "LUCA"}};
  const QStringList addresses = {"VIA DEL CORSO 12", "PIAZZA NAVONA 3", "VIA GARIBALDI 45",
                                 "VIALE EUROPA 190", "VIA MAZZINI 7"};
  dm.ttCOMUNI.locate({"NOME"}, {"ROMA"});
  const int roma = dm.ttCOMUNI.integer("ID");
  for (int i = 0; i < holders.size(); ++i) {
    dm.ttRICHIEDENTI.append();
    dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", holders[i][0]);
    dm.ttRICHIEDENTI.setValue("PERS_CF", holders[i][1]);
    dm.ttRICHIEDENTI.setValue(holders[i][0] == "A" ? "AZ_DENOMINAZIONE" : "PERS_COGNOME", holders[i][2]);
    dm.ttRICHIEDENTI.setValue("PERS_NOME", holders[i][3]);
    dm.ttRICHIEDENTI.setValue("PERS_SESSO", i == 1 || i == 2 ? "F" : "M");
    dm.ttRICHIEDENTI.setValue("PERS_DNASCITA", QDate(1970 + i, 1 + i, 1 + i));
    dm.ttRICHIEDENTI.setValue(holders[i][0] == "A" ? "ID_COMUNE_AZ" : "ID_COMUNE", roma);
    dm.ttRICHIEDENTI.post();
    dm.ttRICHIESTE.append();
    // Links each request to the requester just posted.
    dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", int(dm.ttRICHIEDENTI.lastInsertId()));
    dm.ttRICHIESTE.setValue("ID_COMUNE_FISCALE", roma);
    dm.ttRICHIESTE.setValue("ID_COMUNE_AMM", roma);
    dm.ttRICHIESTE.setValue("ID_COMUNE_CAT", roma);
    dm.ttRICHIESTE.setValue("QUALIFICA_RICHIEDENTE", "1");
    dm.ttRICHIESTE.setValue("COD_UTENTE", QString("IT001E0000%1").arg(4211 + i));
    dm.ttRICHIESTE.setValue("COD_MERCEOLOGICO", 10 + i);
    dm.ttRICHIESTE.setValue("TIPO_CONTRATTO", "2");
    dm.ttRICHIESTE.setValue("TIPOLOGIA_UTENZA", "1");
    dm.ttRICHIESTE.setValue("DATA_ATTIVAZIONE", QDate(2018, 3, 1 + i));
    dm.ttRICHIESTE.setValue("INDIRIZZO_UBI", addresses[i]);
    dm.ttRICHIESTE.setValue("TIPO_UNITA", "F");
    dm.ttRICHIESTE.setValue("FOGLIO", 120 + i);
    dm.ttRICHIESTE.setValue("PARTICELLA", 4500 + i);
    dm.ttRICHIESTE.setValue("SUBALTERNO", 3);
    dm.ttRICHIESTE.setValue("MESI_FATT", 12);
    dm.ttRICHIESTE.setValue("KW", 2700 + 100 * i);
    dm.ttRICHIESTE.setValue("CONSUMO_ANNUO", 540 + 20 * i);
    dm.ttRICHIESTE.post();
  }
  TdlgDenunce denunce(dm, op);
  denunce.FormShow();
  // Selects the third request for the declaration picture.
  dm.ttRICHIESTE.moveTo(2);
  save(denunce, out, "denuncia");

  const QStringList requestPages = {"richiedente", "richiesta", "catastale", "consumi"};
  // The declaration's year is set to 2010 and then 2018, so the request dialog shows both layouts,
  // saved as "A" and "B". The year change is posted, and the loop leaves it at 2018. The request
  // edit is cancelled each time.
  for (int anno : {2010, 2018}) {
    dm.ttDENUNCE.edit();
    dm.ttDENUNCE.setValue("ANNO", anno);
    dm.ttDENUNCE.post();
    dm.ttRICHIESTE.edit();
    denunce.dlgRichiesta->FormShow();
    for (int i = 0; i < requestPages.size(); ++i) {
      denunce.dlgRichiesta->pagine->setCurrentIndex(i);
      save(*denunce.dlgRichiesta, out,
           QString("richiesta_%1_%2").arg(anno > 2010 ? "B" : "A", requestPages[i]));
    }
    dm.ttRICHIESTE.cancel();
  }

  // The check before sending, with errors and warnings: months out of range on the first
  // request, an amount without months on the third, no cadastral data on the fourth.
  const QList<std::pair<const char*, int>> changes = {{"MESI_FATT", 13}, {"MESI_FATT", 0}, {"FOGLIO", 0}};
  for (int i = 0; i < changes.size(); ++i) {
    // The rows used are 0, 2 and 3, so the second request is left unchanged.
    dm.ttRICHIESTE.moveTo(i == 0 ? 0 : i + 1);
    dm.ttRICHIESTE.edit();
    dm.ttRICHIESTE.setValue(changes[i].first, changes[i].second);
    if (i == 2) dm.ttRICHIESTE.setValue("PARTICELLA", 0);
    dm.ttRICHIESTE.post();
  }
  TdlgVerifica verifica(dm, op, dm.ttDENUNCE.integer("ID_DENUNCIA"), {});
  save(verifica, out, "verifica");

  // Year against year: last year's declaration of the same contracts, one of them no longer
  // there this year, one with another holder, one with another sheet, one with ten times the
  // amount and six months billed, and one of this year's new.
  {
    // Adds last year's declaration and copies this declaration's requests into it, with changes
    // chosen by ID_RICHIESTA mod 5. Remainder 4 moves to the next requester. Remainder 2 lowers
    // the sheet by one and sets six months. Remainder 3 multiplies the amount by ten. An ID of 12
    // (12 mod 5 = 2) would therefore get a sheet one lower and six months.
    const int id = dm.ttDENUNCE.integer("ID_DENUNCIA");
    const int anno = dm.ttDENUNCE.integer("ANNO");
    dm.Database1.exec(
        QString("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) "
                "VALUES (%1, 'EE', 9, 'Distinta n. 9 / %1', '%2-02-01', 'T')")
            .arg(anno - 1)
            .arg(anno));
    platform::Statement last = dm.Database1.prepare("SELECT max(ID_DENUNCIA) FROM DENUNCE");
    // prev is taken as the highest ID, that is the row just inserted. If no row comes back, it is
    // 0.
    const int prev = last.step() ? int(last.columnInt(0)) : 0;
    dm.Database1.exec(
        QString(
            "INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, "
            "COD_UTENTE, TIPOLOGIA_UTENZA, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, "
            "PARTICELLA, SUBALTERNO, MESI_FATT, KW, CONSUMO_ANNUO, ID_DENUNCIA) "
            "SELECT ID_RICHIEDENTE + CASE WHEN ID_RICHIESTA % 5 = 4 THEN 1 ELSE 0 END, ID_COMUNE_FISCALE, "
            "QUALIFICA_RICHIEDENTE, COD_UTENTE, TIPOLOGIA_UTENZA, ID_COMUNE_CAT, INDIRIZZO_UBI, "
            "TIPO_UNITA, FOGLIO - CASE WHEN ID_RICHIESTA % 5 = 2 THEN 1 ELSE 0 END, PARTICELLA, SUBALTERNO, "
            "CASE WHEN ID_RICHIESTA % 5 = 2 THEN 6 ELSE MESI_FATT END, KW, "
            "CASE WHEN ID_RICHIESTA % 5 = 3 THEN CONSUMO_ANNUO * 10 ELSE CONSUMO_ANNUO END, %1 "
            "FROM RICHIESTE WHERE ID_DENUNCIA = %2")
            .arg(prev)
            .arg(id));
    // The last copied request gets another user code and the first copied request is deleted, so
    // each year has a contract that the other lacks.
    dm.Database1.exec(
        QString("UPDATE RICHIESTE SET COD_UTENTE = 'IT001E00009999' WHERE ID_DENUNCIA = %1 AND "
                "ID_RICHIESTA = (SELECT max(ID_RICHIESTA) FROM RICHIESTE WHERE ID_DENUNCIA = %1)")
            .arg(prev));
    dm.Database1.exec(QString("DELETE FROM RICHIESTE WHERE ID_DENUNCIA = %1 AND ID_RICHIESTA = (SELECT "
                              "min(ID_RICHIESTA) FROM RICHIESTE WHERE ID_DENUNCIA = %1)")
                          .arg(prev));
    TdlgConfronto confronto(dm, op, id, {});
    save(confronto, out, "confronto");
  }

  TdlgFindAnag find(dm, op);
  find.setWindowTitle(denunce.windowTitle());
  find.IdDenuncia = dm.ttDENUNCE.integer("ID_DENUNCIA");
  find.edCogn->setText("ROS");
  find.bCercaClick();
  save(find, out, "cerca_richiesta");

  TdlgAboutBox about(dm.programFolder());
  about.ver->setText("Versione: 8.14");
  save(about, out, "informazioni");

  TdlgMemo memo;
  save(memo, out, "storico");

  TdlgImpostazioni settings(dm.config.ente, op);
  save(settings, out, "impostazioni");

  // The update dialog before a check, and during one: a server on this computer that
  // accepts the connection and never answers keeps the check going.
  QTcpServer silent;
  // Listens on a free port on this computer. serverPort gives that port for the URL below.
  silent.listen(QHostAddress::LocalHost);
  bool updateFlag = false;
  TdlgUpdateBox update(op, updateFlag, "8.14",
                       QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
  save(update, out, "aggiornamento");
  update.show();
  update.bVerificaClick();
  // The progress is set to 40 before the picture, so the bar shows a check under way.
  update.aup1Progress(40);
  save(update, out, "aggiornamento_verifica");

  platform::HelpViewer help(QUrl::fromLocalFile(dm.programFolder() + "guida/index.html"));
  help.resize(900, 640);
  save(help, out, "guida");

  // The lambda binds the output folder, so the registry screens land with the others.
  saveRegistryScreens(dm, op, [&](QWidget& w, const QString& name) { save(w, out, name); });
  {
    // The sample file is written into the temporary copy. If it cannot be opened, nothing is
    // written.
    const QString supply = copy.path() + "/fornitura_idr_2010.txt";
    QFile file(supply);
    if (file.open(QIODevice::WriteOnly)) file.write(sampleSupplyFile());
    file.close();
    transmission::ImportTables tables(dm);
    TfrmImporta importa(dm, op);
    importa.show();
    // The scripted operator is given the file path before the button that asks for a file is
    // clicked.
    op.answerFile(supply);
    importa.iFileNameButtonClick();
    save(importa, out, "importa_controllo");
    importa.show();
    importa.btnImportClick();
    save(importa, out, "importa_esito");
  }

  // The popup waits for "CHIUDI": the picture is taken from inside the wait.
  TdlgPopup popup;
  // ShowPopup waits until the popup is closed. The timer fires during that wait, grabs the popup,
  // then sends the "close" anchor that ends the wait.
  QTimer::singleShot(300, [&] {
    save(*popup.HTMLPopup1, out, "avviso");
    popup.HTMLPopup1AnchorClick("close");
  });
  popup.ShowPopup(
      "Sono stati riscontrati i seguenti problemi:<BR><LI>Indirizzo - campo obbligatorio"
      "<LI>CAP - campo obbligatorio<LI>Codice Fiscale Ente - valore errato o mancante");
  // Returns 0 even if some pictures could not be saved; those failures only appear on stderr.
  return 0;
}
