#include "Archive.h"

#include <QDate>

#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/CodiceFiscale.h"

namespace bench {

void build(SyntheticArchive& a, int requests, int declarations, int requesters) {
  a.requests = requests;
  a.requesters = requesters;
  a.declarations = declarations;
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  platform::Database& db = dm.Database1;
  platform::Statement romaId = db.prepare("SELECT ID FROM COMUNI WHERE CODICE = 'H501'");
  const int roma = romaId.step() ? int(romaId.columnInt(0)) : 0;
  db.startTransaction();
  const char* services[] = {"EE", "IDR", "GAS"};
  {
    platform::Statement st = db.prepare(
        "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) VALUES "
        "(?,?,?,?,?, 'A')");
    for (int d = 0; d < declarations; ++d) {
      const int anno = a.years.isEmpty() ? 2011 + d % 8 : a.years[d % a.years.size()];
      st.reset();
      st.bind(1, anno);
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
      const bool person = r % 10 != 0;
      st.reset();
      st.bind(1, person ? "P" : "A");
      // Persons carry the code their data give, so that the check finds nothing.
      const QString cognome = QStringLiteral("COGNOME%1").arg(QChar('A' + r % 26)) + QString::number(r);
      const QString nome = QStringLiteral("NOME%1").arg(QChar('A' + r % 23));
      const QString sesso = r % 2 ? "M" : "F";
      const QDate nato(1940 + r % 60, 1 + r % 12, 1 + r % 28);
      const QString cf =
          registry::ComputeCodiceFiscale(cognome, nome, sesso, nato.toString("dd/MM/yy"), "H501");
      st.bind(2, person ? cf : QString("%1").arg(r, 11, 10, QChar('0')));
      st.bind(3, person ? cognome : QString());
      st.bind(4, person ? nome : QString());
      st.bind(5, person ? sesso : "");
      st.bind(6, person ? QVariant(nato) : QVariant());
      st.bind(7, person ? QString() : QString("DITTA NUMERO %1 SRL").arg(r));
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
      st.bind(1, 1 + q % requesters);
      st.bind(2, 1 + q % 8000);
      st.bind(3, QString::number(1 + q % 4));
      st.bind(4, QString("IT%1").arg(q, 12, 10, QChar('0')));
      st.bind(5, QDate(2000 + q % 20, 1 + q % 12, 1 + q % 28));
      st.bind(6, QString::number(1 + q % 3));
      st.bind(7, 1 + (q * 7) % 8000);
      st.bind(8, QString("VIA DEI MILLE %1").arg(q % 300));
      st.bind(9, "F");
      st.bind(10, "");
      st.bind(11, 1 + q % 999);
      st.bind(12, 1 + q % 9999);
      st.bind(13, q % 50);
      st.bind(14, 12);
      st.bind(15, 1000 + q % 5000);
      st.bind(16, 100 + q % 3000);
      st.bind(17, QString("CONTRATTO %1").arg(q));
      st.bind(18, 1 + q % declarations);
      st.bind(19, QDate(2026, 1, 1));
      st.bind(20, QString::number(1 + q % 3));
      st.bind(21, 1 + (q * 7) % 8000);
      st.exec();
    }
  }
  db.commit();
}

}  // namespace bench
