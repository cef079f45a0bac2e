#include "declarations/Denunce.h"

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "platform/Statement.h"
#include "platform/Transaction.h"

namespace {
QString distinta(int progressivo, int anno) {
  return QStringLiteral("Distinta n. %1 / %2").arg(progressivo).arg(anno);
}

// The key of an open declaration of that year and service as the archive holds it now
// (another operator may have made one that the handle does not show yet); 0: none.
int openDeclaration(Tdm& dm, int anno, const QString& tipo) {
  platform::Statement st = dm.Database1.prepare(
      QStringLiteral("SELECT ID_DENUNCIA FROM DENUNCE WHERE ANNO = :anno AND TIPO = :tipo AND STATO = :stato "
                     "ORDER BY ID_DENUNCIA LIMIT 1"));
  st.bind(QStringLiteral("anno"), anno);
  st.bind(QStringLiteral("tipo"), tipo);
  st.bind(QStringLiteral("stato"), data::kAperta);
  return st.step() ? int(st.columnInt(0)) : 0;
}

// Appends an open declaration to `table` unless one of that year and service is open;
// returns the key of the new row or of the open one found.
bool createOn(Tdm& dm, platform::TableHandle& table, int anno, const QString& tipo, int& idDenuncia) {
  // The number and the check of the open ones hold until the row is in: two operators of
  // an archive on a server creating at once take their turn.
  platform::Transaction tx(dm.Database1);
  const int progressivo = declarations::Denunce(dm).NextProgressivo(anno);
  if (table.locate({"ANNO", "TIPO", "STATO"}, {anno, tipo, data::kAperta})) {
    idDenuncia = table.integer("ID_DENUNCIA");
    tx.commit();
    return false;
  }
  if (const int open = openDeclaration(dm, anno, tipo)) {
    idDenuncia = open;
    table.refresh();
    table.locate({"ID_DENUNCIA"}, {open});
    tx.commit();
    return false;
  }
  table.append();
  table.setValue("ANNO", anno);
  table.setValue("TIPO", tipo);
  table.setValue("DESCRIZIONE", distinta(progressivo, anno));
  table.setValue("PROGRESSIVO", progressivo);
  table.setValue("DATA_CREAZIONE", dm.today());
  table.setValue("STATO", data::kAperta);
  table.post();
  idDenuncia = int(table.lastInsertId());
  tx.commit();
  return true;
}
}  // namespace

namespace declarations {

const QString Denunce::kNumbering = QStringLiteral("numerazione delle denunce");

int Denunce::NextProgressivo(int anno) {
  // Within a transaction the number stays this one's until the transaction ends: no other
  // operator of the archive reads the year's highest meanwhile.
  if (dm_.Database1.inTransaction()) dm_.Database1.lockUntilCommit(kNumbering, anno);
  platform::Query& q = dm_.Q1;
  q.close();
  q.setSql(QStringLiteral("select MAX(PROGRESSIVO) from DENUNCE WHERE (ANNO = :anno)"));
  q.bind(QStringLiteral("anno"), anno);
  q.open();
  const int highest = q.eof() ? 0 : q.value(0).toInt();
  q.close();
  return highest + 1;
}

bool Denunce::CreateDenuncia(int anno, const QString& tipo) {
  int id = 0;
  return createOn(dm_, dm_.ttDENUNCE, anno, tipo, id);
}

bool Denunce::CreateDenunciaImport(int anno, const QString& tipo, int& idDenuncia) {
  return createOn(dm_, dm_.ttIMP_Denunce, anno, tipo, idDenuncia);
}

void Denunce::CopyRichiesta(int idDenunciaDest) {
  CopyRichiesta(idDenunciaDest, dm_.ttRICHIESTE);
}

void Denunce::CopyRichiesta(int idDenunciaDest, const platform::TableHandle& from) {
  static const char* const kCopied[] = {"ID_RICHIEDENTE",
                                        "ID_COMUNE_FISCALE",
                                        "QUALIFICA_RICHIEDENTE",
                                        "COD_UTENTE",
                                        "COD_MERCEOLOGICO",
                                        "DATA_ATTIVAZIONE",
                                        "TIPOLOGIA_UTENZA",
                                        "ID_COMUNE_AMM",
                                        "ID_COMUNE_CAT",
                                        "INDIRIZZO_UBI",
                                        "TIPO_UNITA",
                                        "SEZIONE",
                                        "FOGLIO",
                                        "PARTICELLA",
                                        "SUBALTERNO",
                                        "EST_PART",
                                        "TIPO_PART",
                                        "COD_ASSENZA_CAT",
                                        "MESI_FATT",
                                        "KW",
                                        "CONSUMO_ANNUO",
                                        "ESTREMI_CONTRATTO"};
  dm_.T1.append();
  dm_.T1.setValue(QStringLiteral("ID_DENUNCIA"), idDenunciaDest);
  for (const char* field : kCopied) dm_.T1.setValue(QLatin1String(field), from.value(QLatin1String(field)));
  dm_.T1.post();
}

bool Denunce::IsDenunciaInUse() {
  platform::Query& q = dm_.Q1;
  q.close();
  q.setSql(QStringLiteral("select count(*) from RICHIESTE where (ID_DENUNCIA = :id)"));
  q.bind(QStringLiteral("id"), dm_.ttDENUNCE.integer("ID_DENUNCIA"));
  q.open();
  const bool inUse = q.value(0).toInt() > 0;
  q.close();
  return inUse;
}

bool Denunce::DeleteDenuncia() {
  platform::TableHandle& denunce = dm_.ttDENUNCE;
  if (!denunce.active() || denunce.isEmpty() || denunce.text("STATO") != data::kAperta || IsDenunciaInUse())
    return false;
  denunce.remove();
  return true;
}

}  // namespace declarations
