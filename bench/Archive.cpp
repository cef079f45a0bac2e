/*
 * Builds the data the benchmarks run on. build opens the program's data module on the temporary
 * folder and fills DENUNCE, RICHIEDENTI and RICHIESTE in one transaction with prepared statements.
 * Each value is derived from the row number, so a given count always gives the same archive.
 * writeSupplyFile reads the municipalities from COMUNI first, then writes fixed-width records: one
 * header record, the detail records, and a trailer that repeats the header's body.
 */
#include "Archive.h"

#include <QDate>
#include <QFile>

#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/CodiceFiscale.h"

namespace bench {

// Records the counts on the archive, then writes through the data module so the tables have the
// program's structure.
void build(SyntheticArchive& a, int requests, int declarations, int requesters) {
  a.requests = requests;
  a.requesters = requesters;
  a.declarations = declarations;
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  platform::Database& db = dm.Database1;
  platform::Statement romaId = db.prepare("SELECT ID FROM COMUNI WHERE CODICE = 'H501'");
  // The id of the municipality with code H501, or 0 when COMUNI has none; every person is born
  // there.
  const int roma = romaId.step() ? int(romaId.columnInt(0)) : 0;
  // One transaction around all three tables; it is committed at the end.
  db.startTransaction();
  const char* services[] = {"EE", "IDR", "GAS"};
  {
    platform::Statement st = db.prepare(
        "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) VALUES "
        "(?,?,?,?,?, 'A')");
    for (int d = 0; d < declarations; ++d) {
      // With no years set, the years cycle through 2011 to 2018 (d = 9 gives 2012); with years
      // {2012}, every declaration is 2012.
      const int anno = a.years.isEmpty() ? 2011 + d % 8 : a.years[d % a.years.size()];
      st.reset();
      st.bind(1, anno);
      // Services cycle EE, IDR, GAS, and the progressive is d / 8 + 1, so d = 0..7 share
      // progressive 1.
      st.bind(2, services[d % 3]);
      st.bind(3, d / 8 + 1);
      st.bind(4, QString("Distinta n. %1 / %2").arg(d / 8 + 1).arg(anno));
      st.bind(5, QDate(2026, 1, 1));
      st.exec();
    }
  }
  {
    platform::Statement st = db.prepare(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
        "PERS_DNASCITA, "
        "AZ_DENOMINAZIONE, ID_COMUNE, ID_COMUNE_AZ) VALUES (?,?,?,?,?,?,?,?,?)");
    for (int r = 0; r < requesters; ++r) {
      // Every tenth requester (r divisible by 10) is a body, "A"; all others are persons, "P".
      const bool person = r % 10 != 0;
      st.reset();
      st.bind(1, person ? "P" : "A");
      // Persons carry the code their data give, so that the check finds nothing.
      const QString cognome = QStringLiteral("COGNOME%1").arg(QChar('A' + r % 26)) + QString::number(r);
      const QString nome = QStringLiteral("NOME%1").arg(QChar('A' + r % 23));
      const QString sesso = r % 2 ? "M" : "F";
      const QDate nato(1940 + r % 60, 1 + r % 12, 1 + r % 28);
      // The birth date goes in as dd/MM/yy: r = 5 gives 06/06/45, from 1945, month 6 and day 6.
      const QString cf =
          registry::ComputeCodiceFiscale(cognome, nome, sesso, nato.toString("dd/MM/yy"), "H501");
      // A body gets its number padded with zeros to 11 digits: r = 10 gives "00000000010".
      st.bind(2, person ? cf : QString("%1").arg(r, 11, 10, QChar('0')));
      st.bind(3, person ? cognome : QString());
      st.bind(4, person ? nome : QString());
      st.bind(5, person ? sesso : "");
      st.bind(6, person ? QVariant(nato) : QVariant());
      st.bind(7, person ? QString() : QString("DITTA NUMERO %1 SRL").arg(r));
      // A person has its birth municipality and no seat; a body has seat 1 + r % 8000 and birth
      // municipality 0.
      st.bind(8, person ? roma : 0);
      st.bind(9, person ? 0 : 1 + r % 8000);
      st.exec();
    }
  }
  {
    platform::Statement st = db.prepare(
        "INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, "
        "DATA_ATTIVAZIONE, "
        "TIPOLOGIA_UTENZA, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, "
        "SUBALTERNO, "
        "MESI_FATT, KW, CONSUMO_ANNUO, ESTREMI_CONTRATTO, ID_DENUNCIA, DATA_CREAZIONE, TIPO_CONTRATTO, "
        "ID_COMUNE_AMM) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int q = 0; q < requests; ++q) {
      st.reset();
      // Holders cycle over 1..requesters by the request number.
      st.bind(1, 1 + q % requesters);
      st.bind(2, 1 + q % 8000);
      st.bind(3, QString::number(1 + q % 4));
      st.bind(4, QString("IT%1").arg(q, 12, 10, QChar('0')));
      st.bind(5, QDate(2000 + q % 20, 1 + q % 12, 1 + q % 28));
      st.bind(6, QString::number(1 + q % 3));
      st.bind(7, 1 + (q * 7) % 8000);
      st.bind(8, QString("VIA DEI MILLE %1").arg(q % 300));
      st.bind(9, "F");
      // SEZIONE gets an empty string, not NULL.
      st.bind(10, "");
      st.bind(11, 1 + q % 999);
      st.bind(12, 1 + q % 9999);
      st.bind(13, q % 50);
      st.bind(14, 12);
      st.bind(15, 1000 + q % 5000);
      st.bind(16, 100 + q % 3000);
      st.bind(17, QString("CONTRATTO %1").arg(q));
      // Requests are spread over declaration ids 1..declarations in turn.
      st.bind(18, 1 + q % declarations);
      st.bind(19, QDate(2026, 1, 1));
      st.bind(20, QString::number(1 + q % 3));
      st.bind(21, 1 + (q * 7) % 8000);
      st.exec();
    }
  }
  db.commit();
}

namespace {
// Latin-1 bytes cut to width and padded with spaces: field("RM", 4) gives "RM  ".
QByteArray field(const QString& text, int width) {
  QByteArray b = text.toLatin1().left(width);
  return b + QByteArray(width - b.size(), ' ');
}
}  // namespace

void writeSupplyFile(const QString& dataFolder, const QString& path, int lines, int repeated) {
  QList<QPair<QString, QString>> comuni;
  {
    floors::Connection c(dataFolder, {"COMUNI"}, false);
    floors::Stmt st(c, "SELECT NOME, PROV FROM COMUNI ORDER BY ID");
    while (sqlite3_step(st) == SQLITE_ROW)
      comuni.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
  }
  auto comune = [&](qint64 i) { return comuni[int(i % comuni.size())]; };
  // The type byte and the body, padded or cut to 367, then 'A' as the 368th character and CR LF,
  // so each line is 370 bytes.
  auto record = [](char type, QByteArray body) {
    QByteArray r = type + body;
    r = r.leftJustified(367, ' ', true) + 'A';
    return r + "\r\n";
  };
  QByteArray header = "NWIDR24" + field("00112233445", 16) + field("ACQUEDOTTO DI PROVA SPA", 50) +
                      field("VELLETRI", 40) + "RM" + QByteArray(52, ' ') + "00000000" + QByteArray(42, ' ') +
                      "2010" + "2010001" + "31012011";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("file di fornitura non scrivibile");
  QByteArray out;
  out += record('0', header);
  for (int i = 0; i < lines; ++i) {
    // Even lines cycle through persons 0..repeated-1, and odd lines use repeated + i, which never
    // repeats: with repeated 100, i = 4 gives 2 and i = 5 gives 105.
    const int who = i % 2 == 0 ? (i / 2) % repeated : repeated + i;
    const QString cf = QString("PRS%1X").arg(who, 12, 10, QChar('0'));
    // Municipalities are picked by multiples of who or i taken modulo the list's size; amm and cat
    // always get the same one.
    const auto nascita = comune(qint64(who) * 13), fiscale = comune(qint64(who) * 7),
               amm = comune(qint64(i) * 3), cat = comune(qint64(i) * 3);
    QByteArray d = field(cf, 16) + field(QString("COGNOME%1").arg(who), 26) + field("NOME", 25) + "M" +
                   QByteArray::number(10 + who % 18) + "061975" + field(nascita.first, 20) +
                   field(nascita.second, 2) + QByteArray(50 + 20 + 2, ' ') + field(fiscale.first, 20) +
                   field(fiscale.second, 2) + "1" + field(QString("CONTRATTO %1").arg(i), 30) + "01012005" +
                   "0" + field(amm.first, 20) + field(amm.second, 2) + field(cat.first, 20) + "     " +
                   field(QString("VIA DEI MILLE %1").arg(i % 300), 35) + "F" + "   " + "   12" + "  345" +
                   "    " + " " + "   3" + "0" + "12" + "+" +
                   QByteArray::number(100000000 + i % 5000).right(9);
    out += record('1', d);
    // Written a megabyte at a time: the bench's own memory stays out of the figures.
    if (out.size() > (1 << 20)) {
      file.write(out);
      out.clear();
    }
  }
  out += record('9', header);
  // The rest and the trailer go out in one last write; a short write or a failed flush stops the
  // process.
  if (file.write(out) != out.size() || !file.flush()) qFatal("file di fornitura non scrivibile");
}

}  // namespace bench
