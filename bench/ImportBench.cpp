// Importing a supply file of 100,000 detail lines (half of them repeating 20,000 persons,
// municipalities by their real names) into an archive of 100,000 requests and 50,000
// requesters, against inserting the same requester and request rows with one prepared
// statement each in one transaction.

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/SystemFiles.h"
#include "transmission/Importazione.h"

namespace {
constexpr int kLines = 100000;

QByteArray field(const QString& text, int width) {
  QByteArray b = text.toLatin1().left(width);
  return b + QByteArray(width - b.size(), ' ');
}

QByteArray supplyFile(Tdm& dm) {
  QList<QPair<QString, QString>> comuni;
  platform::Statement st = dm.Database1.prepare("SELECT NOME, PROV FROM COMUNI ORDER BY ID");
  while (st.step()) comuni.append({st.columnText(0), st.columnText(1)});
  auto comune = [&](int i) { return comuni[i % comuni.size()]; };
  auto record = [](char type, QByteArray body) {
    QByteArray r = type + body;
    r = r.leftJustified(367, ' ', true) + 'A';
    return r + "\r\n";
  };
  QByteArray header = "NWIDR24" + field("00112233445", 16) + field("ACQUEDOTTO DI PROVA SPA", 50) +
                      field("VELLETRI", 40) + "RM" + QByteArray(52, ' ') + "00000000" + QByteArray(42, ' ') +
                      "2010" + "2010001" + "31012011";
  QByteArray out;
  out.reserve(370 * (kLines + 2));
  out += record('0', header);
  for (int i = 0; i < kLines; ++i) {
    // Even lines repeat 20,000 persons; odd lines are persons met once.
    const int who = i % 2 == 0 ? (i / 2) % 20000 : 20000 + i;
    const QString cf = QString("PRS%1X").arg(who, 12, 10, QChar('0'));
    const auto nascita = comune(who * 13), fiscale = comune(who * 7), amm = comune(i * 3),
               cat = comune(i * 3);
    QByteArray d = field(cf, 16) + field(QString("COGNOME%1").arg(who), 26) + field("NOME", 25) + "M" +
                   QByteArray::number(10 + who % 18) + "061975" + field(nascita.first, 20) +
                   field(nascita.second, 2) + QByteArray(50 + 20 + 2, ' ') + field(fiscale.first, 20) +
                   field(fiscale.second, 2) + "1" + field(QString("CONTRATTO %1").arg(i), 30) + "01012005" +
                   "0" + field(amm.first, 20) + field(amm.second, 2) + field(cat.first, 20) + "     " +
                   field(QString("VIA DEI MILLE %1").arg(i % 300), 35) + "F" + "   " + "   12" + "  345" +
                   "    " + " " + "   3" + "0" + "12" + "+" +
                   QByteArray::number(100000000 + i % 5000).right(9);
    out += record('1', d);
  }
  out += record('9', header);
  return out;
}

// A copy of the archive at rest, as the operator's is: made sure on disk before the timing,
// so that neither the import nor its floor waits for the copy's own pages to be written
// when it commits.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
    const QString target = to + '/' + f.fileName();
    QFile::copy(f.filePath(), target);
    QFile copy(target);
    if (copy.open(QIODevice::ReadWrite)) platform::system::flushFile(copy.handle());
  }
}

bench::Result importa() {
  bench::SyntheticArchive a;
  bench::build(a, 100000, 8, 50000);
  QByteArray bytes;
  {
    platform::ScriptedOperator op;
    Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
    bytes = supplyFile(dm);
  }
  const QString path = a.programFolder() + "fornitura.txt";
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }

  QElapsedTimer checkTimer;
  checkTimer.start();
  const transmission::CheckResult check = transmission::checkSupplyFile(path, QDate(2026, 12, 11), {});
  const double checkSeconds = checkTimer.nsecsElapsed() / 1e9;

  // Each run imports into a fresh copy of the archive.
  platform::ScriptedOperator op;
  std::unique_ptr<QTemporaryDir> copy;
  std::unique_ptr<Tdm> dm;
  std::unique_ptr<transmission::ImportTables> frame;
  bool ok = true;
  int importate = 0;
  double cpuSeconds = 0;  // of the last run: on a shared machine the wall time waits for others
  auto fresh = [&] {
    frame.reset();
    dm.reset();
    copy = std::make_unique<QTemporaryDir>();
    copyFolder(a.programFolder() + "dati", copy->path() + "/dati");
    dm = std::make_unique<Tdm>(copy->path(), QDate(2026, 12, 11), op);
  };
  const double seconds = bench::medianSeconds(
      [&] {
        transmission::ImportSession s;
        s.check = check;
        const std::clock_t cpu = std::clock();
        ok = transmission::importSupplyFile(*dm, path, s) && ok;
        cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        importate = s.importate;
      },
      [&] {
        fresh();
        frame = std::make_unique<transmission::ImportTables>(*dm);
      });
  frame.reset();

  // The rows the import stored, inserted again the bare way into a fresh copy.
  QList<QVariantList> richiedenti, richieste;
  auto readAll = [&](const QString& sql, QList<QVariantList>& into) {
    platform::Statement st = dm->Database1.prepare(sql);
    while (st.step()) {
      QVariantList row;
      for (int i = 0; i < st.columnCount(); ++i) row << st.column(i);
      into << row;
    }
  };
  readAll(
      "SELECT PERS_CF, TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA, PERS_CNASCITA, "
      "PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA, ID_COMUNE_AZ FROM RICHIEDENTI "
      "WHERE ID_RICHIEDENTE > 50000",
      richiedenti);
  readAll(
      "SELECT ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ID_COMUNE_FISCALE, "
      "QUALIFICA_RICHIEDENTE, "
      "ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, "
      "TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, TIPO_PART, SUBALTERNO, COD_ASSENZA_CAT, MESI_FATT, "
      "SEGNO, CONSUMO_ANNUO FROM RICHIESTE WHERE ID_RICHIESTA > 100000",
      richieste);
  const int newRequesters = int(richiedenti.size());
  auto insertAll = [](platform::Database& db, const QString& sql, const QList<QVariantList>& rows) {
    platform::Statement st = db.prepare(sql);
    for (const QVariantList& row : rows) {
      st.reset();
      for (int i = 0; i < row.size(); ++i) st.bind(i + 1, row[i]);
      st.exec();
    }
  };
  const double limit = bench::medianSeconds(
      [&] {
        platform::Database& db = dm->Database1;
        db.startTransaction();
        insertAll(db,
                  "INSERT INTO RICHIEDENTI (PERS_CF, TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                  "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
                  "AZ_PROVINCIA, "
                  "ID_COMUNE_AZ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                  richiedenti);
        insertAll(
            db,
            "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, "
            "ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, "
            "TIPOLOGIA_UTENZA, "
            "ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, "
            "TIPO_PART, SUBALTERNO, COD_ASSENZA_CAT, MESI_FATT, SEGNO, CONSUMO_ANNUO) VALUES (?1, ?2, ?3, "
            "?4, "
            "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)",
            richieste);
        db.commit();
      },
      fresh);
  dm.reset();
  const QString note =
      QString("%1%2 richieste, %3 richiedenti nuovi, %4 righe/s, CPU %6 s; controllo del file %5 s")
          .arg(ok && check.accepted ? "" : "ERRORE: ")
          .arg(importate)
          .arg(newRequesters)
          .arg(int(kLines / seconds))
          .arg(checkSeconds, 0, 'f', 3)
          .arg(cpuSeconds, 0, 'f', 2);
  bench::Result r;
  r.scenario = "importa";
  r.seconds = seconds;
  r.limitSeconds = limit;
  r.note = note;
  r.targetSeconds = 2;
  r.targetRatio = 3;
  return r;
}

const bool registered = bench::registerScenario(
    "importa", "importazione di un file di 100.000 utenze in un archivio di 100.000", importa);
}  // namespace
