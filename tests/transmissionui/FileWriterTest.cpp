// Writing the transmission file of a declaration through the data module: the order of
// the checks, what every stop leaves behind, the file's bytes, the declaration's state.

#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "platform/FileSafety.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/ui/DateField.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/DatiInvio.h"
#include "transmission/RecordParser.h"
#include "transmission/ui/dDatiInvio.h"

using namespace testing;

namespace {
// A save file whose writes fail once `limit` bytes are written, as on a full disk.
class FullDiskFile : public platform::SaveFile {
 public:
  // The limit counts every byte handed to writeData across all calls on this object, not per call.
  // The disk stops install this class through opzioni.openFile, so each write gets a fresh count.
  FullDiskFile(const QString& path, qint64 limit) : platform::SaveFile(path), limit_(limit) {}

 protected:
  qint64 writeData(const char* data, qint64 len) override {
    // A write that would cross the limit is refused whole and none of it reaches the base class.
    // For example, with a limit of 4000 and 3600 bytes already written, a call of 1800 gives 5400
    // > 4000 and returns -1, which QIODevice treats as a failed write.
    if (written_ + len > limit_) {
      // The "disk full" rows of stops_data expect exactly this text among the operator's popups or
      // messages.
      setErrorString(QStringLiteral("spazio su disco esaurito"));
      return -1;
    }
    written_ += len;
    return platform::SaveFile::writeData(data, len);
  }

 private:
  qint64 limit_;
  qint64 written_ = 0;
};

// Sets up one declaration in a fresh test folder: the Ente's data, one person and `requests`
// requests. It drives CreateFileTrasmissione with options whose sender callback counts its calls
// and returns `sender`.
struct Writer {
  TestFolder folder;
  platform::ScriptedOperator op;
  // The scripted operator is read afterwards through popups(), messages(), failures() and
  // busyDepth(), and answer() scripts a reply to a question.
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};
  int senderShown = 0;
  // Communication type "0" by default. Rows replace it, and stops calls reset() to act as an
  // operator who cancels the sender dialog.
  std::optional<data::DatiInvio> sender = data::DatiInvio{"0", "0", "", 0, "", QDate()};
  // The parts are the progress bar, the sender callback and openFile. The first and last stay
  // empty here, and the disk stops fill openFile with a FullDiskFile.
  transmission::OpzioniScrittura opzioni{{},
                                         [this] {
                                           // writes_data expects 0 calls for the 2010 short layout
                                           // and 1 from 2011 on. stops expects 0 when the codice
                                           // fiscale question is answered No, because the writer
                                           // stops before asking.
                                           ++senderShown;
                                           return sender;
                                         },
                                         {}};
  int idDenuncia = 0;

  Writer(int anno, const QString& tipo, int requests = 2) {
    dm.config.ente.CODICEFISCALE = "00123456789";
    dm.config.ente.DENOMINAZIONE = "COMUNE DI VELLETRI";
    dm.config.ente.CITTA = "VELLETRI";
    dm.config.ente.PROVINCIA = "RM";
    // PROGRESSIVO 3 becomes the "_3" of expectedPath. STATO 'A' with no NOME_FILE is the untouched
    // state that refusesStoredValues and withoutSenderData compare against.
    dm.Database1.exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) "
                              "VALUES (%1, '%2', 3, 'Distinta n. 3 / %1', 'A')")
                          .arg(anno)
                          .arg(tipo));
    // max() takes the row just inserted. marksTheDeclarationItWrote finds its second declaration
    // the same way.
    idDenuncia = int(scalar("SELECT max(ID_DENUNCIA) FROM DENUNCE"));
    // The person lives in Rome (H501), and every request's municipalities point at Velletri
    // (L719). If COMUNI lacks a code, scalar returns 0 and that 0 is stored as the id.
    const int roma = comune("H501"), velletri = comune("L719");
    dm.Database1.exec(
        QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                "PERS_DNASCITA, ID_COMUNE) VALUES ('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'M', "
                "'1980-01-01', %1)")
            .arg(roma));
    const int persona = int(scalar("SELECT max(ID_RICHIEDENTE) FROM RICHIEDENTI"));
    // Request i gets SUBALTERNO i + 1, the key that stops and refusesStoredValues use to damage
    // one request. Its address carries an accented letter to check the Windows-1252 output.
    // TIPOLOGIA_UTENZA is '1' from 2011 on and '0' before.
    for (int i = 0; i < requests; ++i)
      dm.Database1.exec(
          QString("INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, "
                  "COD_UTENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, "
                  "ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, PARTICELLA, SUBALTERNO, MESI_FATT, KW, "
                  "CONSUMO_ANNUO, ID_DENUNCIA, TIPO_CONTRATTO) VALUES (%1, %2, '1', 'IT001E%3', 'CNT %3', "
                  "'2005-06-30', '%4', %2, %2, 'via della libertà %3', 'F', 12, 345, %3, 12, 3500, 640, %5, "
                  "'2')")
              .arg(persona)
              .arg(velletri)
              .arg(i + 1)
              .arg(anno >= 2011 ? "1" : "0")
              .arg(idDenuncia));
    // CreateFileTrasmissione writes the declaration at ttDENUNCE's current row, so the handle must
    // stand on it before any write.
    select();
  }
  qint64 scalar(const QString& sql) {
    platform::Statement st = dm.Database1.prepare(sql);
    // Gives 0 both when the query returns no row and when the value is 0, so a missing
    // municipality and id 0 look the same.
    return st.step() ? st.columnInt(0) : 0;
  }
  int comune(const QString& codice) {
    return int(scalar(QString("SELECT ID FROM COMUNI WHERE CODICE = '%1'").arg(codice)));
  }
  // The handles see the rows written above without being opened again.
  void select() { QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {idDenuncia})); }
  // Selects again because a test may have moved the handle or changed rows since construction.
  // writingAgainReplaces, for one, writes twice.
  QString write() {
    select();
    return transmission::CreateFileTrasmissione(dm, opzioni);
  }
  // For example VLR_EE_2012_3.txt under Trasmissioni. TIPO and ANNO are read from ttDENUNCE's
  // current row, so the handle must stand on the declaration.
  QString expectedPath() const {
    return QDir::toNativeSeparators(
        folder.path() + "Trasmissioni/" +
        QString("VLR_%1_%2_3.txt").arg(dm.ttDENUNCE.text("TIPO")).arg(dm.ttDENUNCE.integer("ANNO")));
  }
  QList<QByteArray> records(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Every record ends with CR LF, the last one too, and nothing else separates them.
    const QByteArray all = f.readAll();
    QList<QByteArray> out;
    qsizetype at = 0;
    // Example: "AB\r\nCD\r\n" gives "AB" and "CD" and leaves at equal to 8, the size. A bare "\n"
    // stays inside its record and then fails the length checks.
    for (qsizetype end; (end = all.indexOf("\r\n", at)) >= 0; at = end + 2) out << all.mid(at, end - at);
    // A tail without CR LF becomes a marker record, so the count and length checks in writes fail
    // instead of silently dropping bytes.
    if (at != all.size()) out << "<senza fine riga>";
    return out;
  }
};
}  // namespace

// Tests CreateFileTrasmissione end to end, the checks of the sender form and the sender dialog.
class FileWriterTest : public QObject {
  Q_OBJECT
 private slots:
  // The writer marks the declaration it wrote, by its key, although the operator's current
  // row moved to another one while it ran.
  void marksTheDeclarationItWrote() {
    // Adds a second declaration, GAS with PROGRESSIVO 4, which the progress callback jumps to
    // while the writer runs.
    Writer w(2012, "EE");
    w.dm.Database1.exec(
        "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) "
        "VALUES (2012, 'GAS', 4, 'Distinta n. 4 / 2012', 'A')");
    const int other = int(w.scalar("SELECT max(ID_DENUNCIA) FROM DENUNCE"));
    w.select();
    // Taken before the call, while the handle still stands on the declaration being written.
    const QString expected = w.expectedPath();
    bool moved = false;
    // locate runs inside the writer's progress callback. moved shows both that the writer reported
    // progress and that the jump succeeded.
    const platform::ProgressBar bar{[&](int) { moved = w.dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {other}); },
                                    {}};
    const QString path = transmission::CreateFileTrasmissione(w.dm, {bar, [&] { return w.sender; }, {}});
    QVERIFY(moved);
    QCOMPARE(path, expected);
    // The handle stays where the callback left it. That other row keeps 'A' and no file name, so
    // the writer updated its own declaration by key, not the current row.
    QCOMPARE(w.dm.ttDENUNCE.integer("ID_DENUNCIA"), other);
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString("A"));
    QCOMPARE(w.dm.ttDENUNCE.text("NOME_FILE"), QString());
    QVERIFY(w.dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {w.idDenuncia}));
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString(data::kCreata));
    QCOMPARE(w.dm.ttDENUNCE.text("NOME_FILE"), path);
    // The writer leaves no transaction open, even though the current row moved under it.
    QVERIFY(!w.dm.Database1.inTransaction());
  }

  void writes_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("tipoComunicazione");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("details");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("senderShown");
    // Records are 368 characters in 2010 and 1798 from 2011 on. With "2" (cancellation) the
    // details are left out even when requests exist. Type "3" or "2" also accepts an empty
    // declaration, which gives header and trailer only.
    QTest::newRow("2010 short") << 2010 << "IDR"
                                << "" << 2 << 2 << 368 << 0;
    QTest::newRow("2011 long EE") << 2011 << "EE"
                                  << "0" << 2 << 2 << 1798 << 1;
    QTest::newRow("2012 gas") << 2012 << "GAS"
                              << "1" << 1 << 1 << 1798 << 1;
    QTest::newRow("cancellation keeps details out") << 2012 << "IDR"
                                                    << "2" << 2 << 0 << 1798 << 1;
    QTest::newRow("negative on an empty declaration") << 2011 << "EE"
                                                      << "3" << 0 << 0 << 1798 << 1;
    QTest::newRow("cancellation of an empty declaration") << 2013 << "GAS"
                                                          << "2" << 0 << 0 << 1798 << 1;
  }
  void writes() {
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    QFETCH(QString, tipoComunicazione);
    QFETCH(int, requests);
    QFETCH(int, details);
    QFETCH(int, length);
    QFETCH(int, senderShown);
    // The expected sizes in the rows exclude the CR LF that records() strips.
    Writer w(anno, tipo, requests);
    w.sender = data::DatiInvio{tipoComunicazione, "0", "", 0, "", QDate()};
    const QString path = w.write();
    // failures() must be empty, meaning the writer hit no unscripted prompt.
    QVERIFY(w.op.failures().isEmpty());
    QCOMPARE(path, w.expectedPath());
    QCOMPARE(w.senderShown, senderShown);
    // The success popup joins its text and the path with a lone "\r".
    QCOMPARE(w.op.popups(), QStringList{"Il file è stato creato correttamente nella posizione: \r" + path});
    // Every busy state the writer opened has been closed again.
    QCOMPARE(w.op.busyDepth(), 0);
    const QList<QByteArray> records = w.records(path);
    // One header, one trailer and the expected number of details.
    QCOMPARE(records.size(), details + 2);
    for (const QByteArray& r : records) QCOMPARE(r.size(), length);
    QCOMPARE(records.first().at(0), '0');
    QCOMPARE(records.last().at(0), '9');
    // The trailer repeats the header from its second byte on.
    QCOMPARE(records.last().mid(1), records.first().mid(1));
    for (int i = 1; i <= details; ++i) {
      QCOMPARE(records[i].at(0), '1');
      // Upper-cased a-z only: the accented letter stays, as one Windows-1252 byte.
      QVERIFY(records[i].contains("VIA DELLA LIBERT\xe0"));
      // Each detail is read back as Windows-1252 and parsed with the layout of tipo, so a field
      // the writer misplaces shows up as parsed.error.
      const transmission::ParsedRecord parsed =
          transmission::parseRecord(platform::fromWindows1252(records[i]), tipo);
      QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    }
    w.select();
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString("C"));
    QCOMPARE(w.dm.ttDENUNCE.text("NOME_FILE"), path);
    // Only the final file is left in the folder, with no temporary beside it.
    QCOMPARE(QDir(w.folder.path() + "Trasmissioni").entryList(QDir::Files),
             QStringList{QFileInfo(path).fileName()});
  }

  void writingAgainReplaces() {
    Writer w(2012, "IDR", 1);
    // STATO 'T' is set before the first write to show that a declaration in that state can be
    // written again.
    w.dm.Database1.exec("UPDATE DENUNCE SET STATO = 'T'");
    const QString first = w.write();
    QVERIFY(!first.isEmpty());
    // The changed contract number and kind must reach the second file, so the file is rewritten,
    // not kept.
    w.dm.Database1.exec("UPDATE RICHIESTE SET ESTREMI_CONTRATTO = 'SECONDA', TIPO_CONTRATTO = '1'");
    const QString second = w.write();
    QVERIFY2(!second.isEmpty(), qPrintable((w.op.popups() + w.op.messages()).join("\n")));
    // The same declaration yields the same path, so the second file replaces the first.
    QCOMPARE(second, first);
    QVERIFY2(w.records(second).value(1).contains("SECONDA"), qPrintable(w.op.popups().join('\n')));
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString("C"));
  }

  // Every stop leaves the declaration, its earlier file and the folder as they were.
  void stops_data() {
    // cause picks the damage that stops applies. shown is text expected among popups and messages,
    // and an empty value checks none, as for a cancelled sender dialog, which shows nothing.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("shown");
    // A mismatching codice fiscale leads to a question, answered No. The writer then stops before
    // asking for sender data.
    QTest::newRow("codice fiscale problems, No") << "cf"
                                                 << "Si vuole continuare lo stesso ?";
    QTest::newRow("sender cancelled") << "sender"
                                      << "";
    QTest::newRow("no contract kind")
        << "contratto"
        << "Attenzione! vi sono delle richieste per le quali non è indicato il tipo di contratto.";
    QTest::newRow("no requests") << "empty"
                                 << "Non vi sono richieste da trasmettere nella denuncia corrente";
    QTest::newRow("Ente data")
        << "ente"
        << "Sono stati rilevati i seguenti problemi:<BR><LI>Codice Fiscale Ente non valido"
           "<LI>Provincia del domicilio fiscale dell'Ente non valido";
    // FOGLIO 123456 on the third request is a value the detail record refuses.
    QTest::newRow("detail refused") << "foglio"
                                    << "il campo Foglio";
    // Five records of 1800 bytes with CR LF make 9000 bytes, more than the 4000 allowed.
    QTest::newRow("disk full") << "disk"
                               << "spazio su disco esaurito";
    // The records reach the device in chunks: a full disk is still told, whether it fails
    // in the middle of the file or at its end, and before a request refused further on.
    QTest::newRow("disk full past the first chunk") << "disk late"
                                                    << "spazio su disco esaurito";
    QTest::newRow("disk full before a refused request") << "disk foglio"
                                                        << "spazio su disco esaurito";
    // A request without its kind of contract is told before any other stop.
    const char* contract =
        "Attenzione! vi sono delle richieste per le quali non è indicato il tipo di contratto.";
    // When several causes are present, the contract kind is reported first, and the hidden check
    // in stops shows the other cause stays untold.
    QTest::newRow("no contract kind and Ente data") << "contratto ente" << contract;
    QTest::newRow("no contract kind after a refused request") << "foglio contratto" << contract;
    QTest::newRow("no contract kind, file without details") << "contratto senza dettagli" << contract;
  }
  // Values the file cannot hold, stored in each numeric and date field: refused with the
  // request's number and the field, nothing written, the declaration as it was. A column
  // the layout does not write is not judged: the file is written.
  void refusesStoredValues_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refusal");  // empty: the file is written
    // An empty refusal means the column is not written in the long layout and must not stop the
    // file.
    const QList<QPair<const char*, const char*>> numeric = {
        {"ID_COMUNE_FISCALE", ""},  // not in the long layout
        {"COD_MERCEOLOGICO", ""},   // nor this
        {"ID_COMUNE_AMM", ""},      // nor this
        {"ID_COMUNE_CAT", ": Comune comune di ubicazione non trovato"},
        {"FOGLIO", ": il campo Foglio "},
        {"PARTICELLA", ": il campo Particella "},
        {"SUBALTERNO", ": il campo Subalterno "},
        {"EST_PART", ": il campo Estensione particella "},
        {"MESI_FATT", ": il campo Mesi fatturati "},
        {"KW", ": il campo KWh fatturati "},
        {"CONSUMO_ANNUO", ": il campo Importo fatturato "}};
    // Three values per field: one past 32 bits, a large negative and the text '12abc'. The quotes
    // keep it a string in SQLite. Eleven fields give 33 rows.
    for (const auto& [f, refusal] : numeric)
      for (const char* v : {"4294967296", "-1000000000000", "'12abc'"})
        QTest::addRow("%s = %s", f, v) << "RICHIESTE" << f << v << refusal;
    // 31 February is stored as text and must be refused as an invalid date, quoted back in the
    // message.
    QTest::addRow("DATA_ATTIVAZIONE")
        << "RICHIESTE"
        << "DATA_ATTIVAZIONE"
        << "'2014-02-31'"
        << ": il campo Data attivazione contiene «2014-02-31», che non è una data "
           "valida.";
    // The one person's municipality id is past 32 bits. refusesStoredValues expects this refusal
    // under request number 1, since the change has no WHERE.
    QTest::addRow("ID_COMUNE") << "RICHIEDENTI"
                               << "ID_COMUNE"
                               << "4294967297"
                               << ": Comune della sede dell' utenza non impostato";
  }
  void refusesStoredValues() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, refusal);
    Writer w(2012, "EE", 3);
    // The second of three requests: the refusal must name its id, not its position.
    const qint64 id = w.scalar("SELECT ID_RICHIESTA FROM RICHIESTE WHERE SUBALTERNO = 2");
    // The value goes into the SQL unquoted, so numbers stay numbers and quoted rows stay text.
    // Only RICHIESTE gets the WHERE clause, so just the second request changes there.
    w.dm.Database1.exec(QString("UPDATE %1 SET %2 = %3").arg(table, field, value) +
                        (table == "RICHIESTE" ? " WHERE SUBALTERNO = 2" : ""));
    const QString path = w.write();
    if (refusal.isEmpty()) {
      QVERIFY(!path.isEmpty());
      return;
    }
    QVERIFY(path.isEmpty());
    const QString shown = (w.op.popups() + w.op.messages()).join('\n');
    QVERIFY2(shown.contains(QString("(richiesta n. %1)%2").arg(table == "RICHIESTE" ? id : 1).arg(refusal)),
             qPrintable(shown));
    // Hidden files count too, so no temporary left by the aborted write may remain.
    QVERIFY(QDir(w.folder.path() + "Trasmissioni").entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The declaration keeps STATO 'A' and an empty NOME_FILE.
    QCOMPARE(w.scalar(QString("SELECT count(*) FROM DENUNCE WHERE STATO = 'A' AND NOME_FILE = ''")), 1);
  }

  // The declaration says "C" with the file's name exactly when the file is in place: a
  // table held by another program keeps the earlier file and the declaration as they were.
  void declarationAndFileStayTogether() {
    Writer w(2012, "EE", 2);
    // An earlier file of the same name is put in place first, to check it survives a failed write.
    QDir().mkpath(w.folder.path() + "Trasmissioni");
    const QString path = w.expectedPath();
    w.folder.writeFile("Trasmissioni/" + QFileInfo(path).fileName(), "il file di prima\r\n");
    w.select();
    sqlite3* other = nullptr;
    // A second connection opens DENUNCE.DAT directly. BEGIN IMMEDIATE takes the write lock, so the
    // writer cannot update the declaration while it is held.
    sqlite3_open(QFile::encodeName(w.folder.dataPath() + "DENUNCE.DAT").constData(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const QString written = transmission::CreateFileTrasmissione(w.dm, {{}, [&] { return w.sender; }, {}});
    // Released only after the writer returned, so the whole write ran against the locked table.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(written.isEmpty());
    const QString shown = w.op.messages().join('\n');
    QVERIFY2(shown.contains("in uso da un altro programma"), qPrintable(shown));
    // The earlier file keeps its bytes, and no second file appears beside it.
    QCOMPARE(w.folder.readFile("Trasmissioni/" + QFileInfo(path).fileName()),
             QByteArray("il file di prima\r\n"));
    QCOMPARE(QDir(w.folder.path() + "Trasmissioni").entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(w.scalar("SELECT count(*) FROM DENUNCE WHERE STATO = 'A' AND NOME_FILE = ''"), 1);
    // Written again once the table is free; what a killed writer left beside it goes, the
    // operator's own copies (whatever their names) stay.
    const QString name = QFileInfo(path).fileName();
    // A ".~velaro-" file must be removed by the next write. The two files named after the output,
    // whatever their suffix, must stay untouched.
    w.folder.writeFile("Trasmissioni/.~velaro-AbC123", "copia con dati personali");
    w.folder.writeFile("Trasmissioni/" + name + ".AbC123", "copia dell'operatore");
    w.folder.writeFile("Trasmissioni/" + name + ".backup", "copia dell'operatore");
    QCOMPARE(w.write(), path);
    QCOMPARE(QDir(w.folder.path() + "Trasmissioni").entryList(QDir::Files | QDir::Hidden),
             QStringList({name, name + ".AbC123", name + ".backup"}));
    QCOMPARE(w.folder.readFile("Trasmissioni/" + name + ".backup"), QByteArray("copia dell'operatore"));
    QCOMPARE(w.scalar("SELECT count(*) FROM DENUNCE WHERE STATO = 'C'"), 1);
#ifdef Q_OS_UNIX
    // On Unix the written file has no group or other permission bits, which the 0x0077 mask
    // covers.
    QCOMPARE(QFile::permissions(QDir::fromNativeSeparators(path)) & 0x0077, QFileDevice::Permissions());
#endif
  }

  void stops() {
    QFETCH(QString, cause);
    QFETCH(QString, shown);
    Writer w(2012, "EE", 3);
    QDir().mkpath(w.folder.path() + "Trasmissioni");
    // STATO 'T', NOME_FILE 'prima' and an earlier file form the state every stop must leave
    // exactly as found.
    w.dm.Database1.exec("UPDATE DENUNCE SET STATO = 'T', NOME_FILE = 'prima'");
    const QString path = w.expectedPath();
    w.folder.writeFile("Trasmissioni/" + QFileInfo(path).fileName(), "il file di prima\r\n");
    if (cause == "cf") {
      w.dm.Database1.exec("UPDATE RICHIEDENTI SET PERS_CF = 'RSSMRA80A01H501X'");
      w.op.answer(platform::No);
    } else if (cause == "sender") {
      w.sender.reset();
    } else if (cause == "contratto") {
      w.dm.Database1.exec("UPDATE RICHIESTE SET TIPO_CONTRATTO = '' WHERE SUBALTERNO = 2");
    } else if (cause == "contratto ente") {
      w.dm.Database1.exec("UPDATE RICHIESTE SET TIPO_CONTRATTO = '' WHERE SUBALTERNO = 3");
      // A blank province plus a missing contract kind: the Ente message must stay untold.
      w.dm.config.ente.PROVINCIA = "  ";
    } else if (cause == "foglio contratto") {
      w.dm.Database1.exec("UPDATE RICHIESTE SET FOGLIO = 123456 WHERE SUBALTERNO = 1");
      w.dm.Database1.exec("UPDATE RICHIESTE SET TIPO_CONTRATTO = '' WHERE SUBALTERNO = 3");
    } else if (cause == "contratto senza dettagli") {
      w.dm.Database1.exec("UPDATE RICHIESTE SET TIPO_CONTRATTO = '' WHERE SUBALTERNO = 3");
      // Cancellation writes no details, yet the missing contract kind still stops the file.
      w.sender->TipoComunicazione = "2";
    } else if (cause == "empty") {
      w.dm.Database1.exec("DELETE FROM RICHIESTE");
    } else if (cause == "ente") {
      // A person's 16-character code as the Ente's codice fiscale, together with a blank province:
      // both problems appear in one message.
      w.dm.config.ente.CODICEFISCALE = "RSSMRA80A01H501U";
      w.dm.config.ente.PROVINCIA = "  ";
    } else if (cause == "foglio") {
      w.dm.Database1.exec("UPDATE RICHIESTE SET FOGLIO = 123456 WHERE SUBALTERNO = 3");
    } else if (cause == "disk") {
      w.opzioni.openFile = [](const QString& p) { return std::make_unique<FullDiskFile>(p, 4000); };
    } else if (cause == "disk late") {
      // 3 x 2^8 = 768 records of 1800 bytes: a first chunk of a megabyte goes, the rest fails.
      for (int i = 0; i < 8; ++i)
        w.dm.Database1.exec(
            "INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, "
            "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, "
            "FOGLIO, PARTICELLA, SUBALTERNO, MESI_FATT, KW, CONSUMO_ANNUO, ID_DENUNCIA, TIPO_CONTRATTO) "
            "SELECT ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, "
            "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, "
            "FOGLIO, PARTICELLA, SUBALTERNO, MESI_FATT, KW, CONSUMO_ANNUO, ID_DENUNCIA, TIPO_CONTRATTO "
            "FROM RICHIESTE");
      // 768 records of 1800 bytes make 1,382,400 bytes. The 1,200,000 limit lets a first megabyte
      // through and fails a later write.
      w.opzioni.openFile = [](const QString& p) { return std::make_unique<FullDiskFile>(p, 1200000); };
    } else if (cause == "disk foglio") {
      // Written one at a time, the second request would have found the disk full.
      w.dm.Database1.exec("UPDATE RICHIESTE SET FOGLIO = 123456 WHERE SUBALTERNO = 3");
      // The 4000 limit fails before the third request's refused FOGLIO would be reached, so only
      // the disk message may appear.
      w.opzioni.openFile = [](const QString& p) { return std::make_unique<FullDiskFile>(p, 4000); };
    }
    const QString written = w.write();
    QVERIFY(written.isEmpty());
    QVERIFY(w.op.failures().isEmpty());
    // The sender is asked once, except in the cf case, where the No answer comes earlier.
    QCOMPARE(w.senderShown, cause == "cf" ? 0 : 1);
    if (!shown.isEmpty()) {
      QStringList all = w.op.popups() + w.op.messages();
      QVERIFY2(std::any_of(all.begin(), all.end(), [&](const QString& t) { return t.contains(shown); }),
               qPrintable(all.join('\n')));
    }
    // What a cause that comes first keeps from being told.
    const QString hidden = cause == "disk foglio" || cause == "foglio contratto" ? "il campo Foglio"
                           : cause == "contratto ente"                           ? "Ente non valido"
                                                                                 : QString();
    // Checks that the cause reported first hides the later one.
    if (!hidden.isEmpty()) QVERIFY(!(w.op.popups() + w.op.messages()).join('\n').contains(hidden));
    // No busy state stays open after a stop.
    QCOMPARE(w.op.busyDepth(), 0);
    w.select();
    // Declaration, earlier file and folder are exactly as the test left them before writing.
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString("T"));
    QCOMPARE(w.dm.ttDENUNCE.text("NOME_FILE"), QString("prima"));
    QCOMPARE(w.folder.readFile("Trasmissioni/" + QFileInfo(path).fileName()),
             QByteArray("il file di prima\r\n"));
    QCOMPARE(QDir(w.folder.path() + "Trasmissioni").entryList(QDir::Files | QDir::Hidden).size(), 1);
  }

  void folderCannotBeMade() {
    Writer w(2010, "GAS", 1);
    // A plain file named Trasmissioni keeps the folder from being created.
    w.folder.writeFile("Trasmissioni", "un file, non una cartella");
    QVERIFY(w.write().isEmpty());
    QCOMPARE(w.op.popups(), QStringList{"Impossibile creare la cartella di destinazione"});
    w.select();
    // A missing folder leaves the declaration at 'A'.
    QCOMPARE(w.dm.ttDENUNCE.text("STATO"), QString("A"));
  }

  // checkSenderForm returns the first problem, or empty when the form is valid. It also rewrites
  // protocollo: it becomes "0" for types "0" and "3" and stays "P1" for "1", "2" and an empty
  // type.
  void senderChecks_data() {
    QTest::addColumn<QString>("tipocom");
    QTest::addColumn<bool>("intermed");
    QTest::addColumn<QString>("cf");
    QTest::addColumn<QString>("caf");
    QTest::addColumn<QString>("impegno");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("protocollo");
    const QDate d(2013, 2, 1);
    QTest::newRow("no type") << "" << false << ""
                             << ""
                             << "" << QDate() << "Scegliere un tipo di comunicazione"
                             << "P1";
    QTest::newRow("ordinary") << "0" << false << ""
                              << ""
                              << "" << QDate() << ""
                              << "0";
    QTest::newRow("negative") << "3" << false << ""
                              << ""
                              << "" << QDate() << ""
                              << "0";
    QTest::newRow("replacement keeps protocol") << "1" << false << ""
                                                << ""
                                                << "" << QDate() << ""
                                                << "P1";
    QTest::newRow("intermediary without code")
        << "2" << true << "   "
        << ""
        << "1" << d << "Codice fiscale intermediario: campo obbligatorio"
        << "P1";
    QTest::newRow("intermediary without impegno")
        << "0" << true << "RSSMRA80A01H501U"
        << ""
        << "" << d << "Predisposiz. comunicazione: campo obbligatorio"
        << "0";
    QTest::newRow("CAF with a letter") << "0" << true << "RSSMRA80A01H501U"
                                       << "12A"
                                       << "2" << d << "Codice CAF: deve essere numerico"
                                       << "0";
    QTest::newRow("no date") << "0" << true << "RSSMRA80A01H501U"
                             << " 12 "
                             << "2" << QDate() << "Data dell'impegno: campo obbligatorio"
                             << "0";
    QTest::newRow("complete") << "1" << true << " RSSMRA80A01H501U "
                              << " 12 "
                              << "2" << d << ""
                              << "P1";
  }
  void senderChecks() {
    QFETCH(QString, tipocom);
    QFETCH(bool, intermed);
    QFETCH(QString, cf);
    QFETCH(QString, caf);
    QFETCH(QString, impegno);
    QFETCH(QDate, data);
    QFETCH(QString, message);
    QFETCH(QString, protocollo);
    // Fields in order: type, protocollo "P1", intermediary flag, codice fiscale, CAF, impegno,
    // date.
    transmission::SenderForm form{tipocom, "P1", intermed, cf, caf, impegno, data};
    QCOMPARE(transmission::checkSenderForm(form), message);
    QCOMPARE(form.protocollo, protocollo);
    // datiInvioFrom trims the code and turns " 12 " into the number 12.
    if (message.isEmpty() && intermed) {
      const data::DatiInvio d = transmission::datiInvioFrom(form);
      QCOMPARE(d.CfIntermediario, QString("RSSMRA80A01H501U"));
      QCOMPARE(d.CodiceCaf, 12);
      QCOMPARE(d.DataImpegno, data);
    }
  }

  // Without sender data (a caller that has no dialog) a file from 2011 on is not written:
  // a message says why instead of a window.
  void withoutSenderData() {
    Writer w(2012, "EE");
    // Clearing the sender callback stands for a caller without a dialog.
    w.opzioni.sender = {};
    QVERIFY(w.write().isEmpty());
    QCOMPARE(
        w.op.messages(),
        QStringList{"Le opzioni di invio non sono disponibili: il file di trasmissione non è stato creato."});
    // Nothing is written at the expected path.
    QVERIFY(!QFile::exists(w.expectedPath()));
  }

  void senderDialog() {
    platform::ScriptedOperator op;
    TdlgDatiInvio dlg(op);
    QCOMPARE(dlg.windowTitle(), QString("Opzioni di invio"));
    QCOMPARE(dlg.tipocom->currentText(), QString("<scegliere>"));
    QVERIFY(dlg.protocollo->isEnabled());
    QVERIFY(!dlg.cbIntermed->isChecked());
    QVERIFY(dlg.form().data_impegno.isNull());
    // protocollo is enabled only for the second and third entries after "<scegliere>".
    for (auto [index, enabled] : {std::pair{1, false}, {2, true}, {3, true}, {4, false}}) {
      dlg.tipocom->setCurrentIndex(index);
      QCOMPARE(dlg.protocollo->isEnabled(), enabled);
    }
    dlg.tipocom->setCurrentIndex(1);
    dlg.cbIntermed->setChecked(true);
    dlg.cf->setText("RSSMRA80A01H501U");
    dlg.impegno->setCurrentIndex(1);
    dlg.caf->setText("1x");
    // Ok with CAF "1x" warns, and the dialog stays open with result 0.
    VELARO_CLICK(testing::findButton(&dlg, "Ok"));
    QCOMPARE(op.messages(), QStringList{"Codice CAF: deve essere numerico"});
    QCOMPARE(op.prompts("message").first().icon, platform::Icon::Warning);
    QCOMPARE(dlg.result(), 0);
    // The failed Ok has already reset protocollo to "0" for this type.
    QCOMPARE(dlg.protocollo->text(), QString("0"));
    // "Data dell'impegno" typed as people write it, then Tab.
    dlg.data_impegno->setFocus();
    // A date typed without leading zeros is parsed when the field loses focus and shown again as
    // dd/MM/yyyy.
    QTest::keyClicks(dlg.data_impegno, "1/2/2013");
    QTest::keyClick(dlg.data_impegno, Qt::Key_Tab);
    QCOMPARE(dlg.form().data_impegno, QDate(2013, 2, 1));
    QCOMPARE(dlg.data_impegno->text(), QString("01/02/2013"));
  }
};

VELARO_TEST(FileWriterTest)
#include "FileWriterTest.moc"
