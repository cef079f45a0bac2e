// The checks of a request before it is saved, as a table of cases.

#include <QTest>

#include "TestMain.h"
#include "data/ValidaRichiesta.h"

using data::problemiRichiesta;

namespace {
// A request that passes every check of its layout.
data::Richiesta complete(int anno, const QString& tipo) {
  data::Richiesta r;
  r.ID_RICHIEDENTE = 7;
  r.ID_COMUNE_FISCALE = 1;
  r.DATA_ATTIVAZIONE = QDate(anno, 3, 1);
  r.TIPOLOGIA_UTENZA = anno > 2010 ? "1" : "0";
  r.INDIRIZZO_UBI = "VIA ROMA 1";
  r.ID_COMUNE_CAT = 2;
  if (anno > 2010) r.TIPO_CONTRATTO = "1";
  if (anno <= 2010) r.ID_COMUNE_AMM = 3;
  if (tipo == "EE") {
    r.COD_UTENTE = "IT001E0000001";
    r.COD_MERCEOLOGICO = 12;
  } else {
    r.ESTREMI_CONTRATTO = "CONTR. 44";
  }
  return r;
}
}  // namespace

class ValidaRichiestaTest : public QObject {
  Q_OBJECT
 private slots:
  void problemi_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("change");  // field=value, applied to a complete request
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("complete B") << 2012 << "EE"
                                << "" << QStringList{};
    QTest::newRow("complete A gas") << 2009 << "GAS"
                                    << "" << QStringList{};
    QTest::newRow("no holder hides the rest")
        << 2012 << "EE"
        << "ID_RICHIEDENTE=0;INDIRIZZO_UBI=;COD_UTENTE=" << QStringList{"Titolare"};
    QTest::newRow("A GAS empty contract fields")
        << 2010 << "GAS"
        << "ESTREMI_CONTRATTO=;ID_COMUNE_AMM=0;COD_UTENTE="
        << QStringList{"Estremi del contratto", "Comune amministrativo di ubicazione"};
    QTest::newRow("A EE code and merchandise")
        << 2010 << "EE"
        << "COD_UTENTE=  ;COD_MERCEOLOGICO=0" << QStringList{"Codice utenza", "Codice merceologico"};
    QTest::newRow("B EE blank code") << 2011 << "EE"
                                     << "COD_UTENTE=   " << QStringList{"Codice utenza"};
    QTest::newRow("B IDR contract and type") << 2011 << "IDR"
                                             << "ESTREMI_CONTRATTO=;TIPO_CONTRATTO="
                                             << QStringList{"Estremi del contratto", "Tipologia contratto"};
    QTest::newRow("order of every item") << 2011 << "GAS"
                                         << "ID_COMUNE_FISCALE=0;ESTREMI_CONTRATTO=;TIPO_CONTRATTO=3;DATA_"
                                            "ATTIVAZIONE=;TIPOLOGIA_UTENZA=;INDIRIZZO_UBI=;"
                                            "ID_COMUNE_CAT=0"
                                         << QStringList{"Comune del domicilio fiscale",
                                                        "Estremi del contratto",
                                                        "Data di attivazione utenza",
                                                        "Tipologia utenza",
                                                        "Indirizzo ubicazione",
                                                        "Comune catastale di ubicazione",
                                                        "Data attivazione contratto non corretta"};
    QTest::newRow("new contract on 31 December")
        << 2013 << "EE"
        << "TIPO_CONTRATTO=2;DATA_ATTIVAZIONE=2013-12-31" << QStringList{};
    QTest::newRow("new contract on 1 January")
        << 2013 << "EE"
        << "TIPO_CONTRATTO=2;DATA_ATTIVAZIONE=2013-01-01" << QStringList{};
    QTest::newRow("new contract the next year") << 2013 << "EE"
                                                << "TIPO_CONTRATTO=2;DATA_ATTIVAZIONE=2014-01-01"
                                                << QStringList{"Data attivazione contratto non corretta"};
    QTest::newRow("modified contract the year before")
        << 2013 << "EE"
        << "TIPO_CONTRATTO=3;DATA_ATTIVAZIONE=2012-12-31"
        << QStringList{"Data attivazione contratto non corretta"};
    QTest::newRow("existing contract any date")
        << 2013 << "EE"
        << "TIPO_CONTRATTO=1;DATA_ATTIVAZIONE=1990-05-05" << QStringList{};
    QTest::newRow("type 3 without date")
        << 2013 << "EE"
        << "TIPO_CONTRATTO=3;DATA_ATTIVAZIONE="
        << QStringList{"Data di attivazione utenza", "Data attivazione contratto non corretta"};
  }
  void problemi() {
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    data::Richiesta r = complete(anno, tipo);
    for (const QString& assignment : change.split(';', Qt::SkipEmptyParts)) {
      const QString field = assignment.section('=', 0, 0);
      const QString value = assignment.section('=', 1);
      if (field == "ID_RICHIEDENTE")
        r.ID_RICHIEDENTE = value.toInt();
      else if (field == "ID_COMUNE_FISCALE")
        r.ID_COMUNE_FISCALE = value.toInt();
      else if (field == "ID_COMUNE_AMM")
        r.ID_COMUNE_AMM = value.toInt();
      else if (field == "ID_COMUNE_CAT")
        r.ID_COMUNE_CAT = value.toInt();
      else if (field == "COD_MERCEOLOGICO")
        r.COD_MERCEOLOGICO = value.toInt();
      else if (field == "COD_UTENTE")
        r.COD_UTENTE = value;
      else if (field == "ESTREMI_CONTRATTO")
        r.ESTREMI_CONTRATTO = value;
      else if (field == "TIPO_CONTRATTO")
        r.TIPO_CONTRATTO = value;
      else if (field == "TIPOLOGIA_UTENZA")
        r.TIPOLOGIA_UTENZA = value;
      else if (field == "INDIRIZZO_UBI")
        r.INDIRIZZO_UBI = value;
      else if (field == "DATA_ATTIVAZIONE")
        r.DATA_ATTIVAZIONE = QDate::fromString(value, Qt::ISODate);
      else
        QFAIL(qPrintable("campo sconosciuto " + field));
    }
    data::Denuncia d;
    d.ANNO = anno;
    d.TIPO = tipo;
    data::Richiedente holder;
    holder.ID_RICHIEDENTE = r.ID_RICHIEDENTE;
    QCOMPARE(problemiRichiesta(r, d, holder), expected);
  }

  // A holder named but no longer in the registry is its own item, and hides nothing else.
  void missingHolderRecord() {
    data::Denuncia d;
    d.ANNO = 2012;
    d.TIPO = "EE";
    data::Richiesta r = complete(2012, "EE");
    r.ID_RICHIESTA = 41;
    QCOMPARE(problemiRichiesta(r, d, std::nullopt),
             QStringList{"Il richiedente della richiesta n. 41 non esiste più in archivio"});
    r.INDIRIZZO_UBI.clear();
    QCOMPARE(problemiRichiesta(r, d, std::nullopt),
             QStringList({"Il richiedente della richiesta n. 41 non esiste più in archivio",
                          "Indirizzo ubicazione"}));
    r.ID_RICHIEDENTE = 0;
    QCOMPARE(problemiRichiesta(r, d, std::nullopt), QStringList{"Titolare"});
  }
};

VELARO_TEST(ValidaRichiestaTest)
#include "ValidaRichiestaTest.moc"
