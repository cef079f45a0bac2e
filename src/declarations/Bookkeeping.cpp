// Numbering and creation of declarations, and the copy of one request.

#include "data/Datamodule.h"
#include "data/Schema.h"

namespace {
// Builds the description of a new declaration, e.g. progressivo 3 and anno 2019 give "Distinta n.
// 3 / 2019".
QString distinta(int progressivo, int anno) {
  return QStringLiteral("Distinta n. %1 / %2").arg(progressivo).arg(anno);
}

// Appends an open declaration to `table` unless one of that year and service is open;
// returns the key of the new row or of the open one found.
bool createOn(Tdm& dm, platform::TableHandle& table, int anno, const QString& tipo, int& idDenuncia) {
  // The number is taken before the lookup and is always the next one among the DENUNCE rows of
  // that year, whichever table `table` is; when an open declaration is found the number goes
  // unused.
  const int progressivo = dm.NextProgressivo(anno);
  // Only a row still open blocks creation, so a closed declaration of the same year and service
  // does not prevent a new one.
  if (table.locate({"ANNO", "TIPO", "STATO"}, {anno, tipo, data::kAperta})) {
    idDenuncia = table.integer("ID_DENUNCIA");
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
  // The key of the appended row comes from `lastInsertId` after `post`, so it is read only once
  // the row is stored.
  idDenuncia = int(table.lastInsertId());
  return true;
}
}  // namespace

// MAX over an empty year yields NULL, which `toInt` turns into 0, so the first declaration of a
// year gets 1; with a highest number of 4 the result is 5.
int Tdm::NextProgressivo(int anno) {
  // Q1 is closed before its SQL is replaced and again after the read, so a caller that uses Q1
  // next starts from a closed state.
  Q1.close();
  Q1.setSql(QStringLiteral("select MAX(PROGRESSIVO) from DENUNCE WHERE (ANNO = :anno)"));
  Q1.bind(QStringLiteral("anno"), anno);
  Q1.open();
  const int highest = Q1.eof() ? 0 : Q1.value(0).toInt();
  Q1.close();
  return highest + 1;
}

// The key is discarded: true only when a new row was appended, false when an open declaration of
// that year and service already existed.
bool Tdm::CreateDenuncia(int anno, const QString& tipo) {
  int id = 0;
  return createOn(*this, ttDENUNCE, anno, tipo, id);
}

bool Tdm::CreateDenunciaImport(int anno, const QString& tipo, int& idDenuncia) {
  return createOn(*this, ttIMP_Denunce, anno, tipo, idDenuncia);
}

void Tdm::CopyRichiesta(int idDenunciaDest) {
  CopyRichiesta(idDenunciaDest, ttRICHIESTE);
}

// The new row gets the destination key plus the listed fields of the current row of `from`; no
// other field is set, so T1 must already be open where the copy is to go before this is called.
void Tdm::CopyRichiesta(int idDenunciaDest, const platform::TableHandle& from) {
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
  T1.append();
  T1.setValue(QStringLiteral("ID_DENUNCIA"), idDenunciaDest);
  for (const char* field : kCopied) T1.setValue(QLatin1String(field), from.value(QLatin1String(field)));
  T1.post();
}

// Counts the requests of the row at which ttDENUNCE currently stands; the result depends on that
// position.
bool Tdm::IsDenunciaInUse() {
  Q1.close();
  Q1.setSql(QStringLiteral("select count(*) from RICHIESTE where (ID_DENUNCIA = :id)"));
  Q1.bind(QStringLiteral("id"), ttDENUNCE.integer("ID_DENUNCIA"));
  Q1.open();
  const bool inUse = Q1.value(0).toInt() > 0;
  Q1.close();
  return inUse;
}

// The checks short-circuit in order, so the request count is queried only for an open, non-empty,
// active declaration; a closed one or one with requests is left in place and false returned.
bool Tdm::DeleteDenuncia() {
  if (!ttDENUNCE.active() || ttDENUNCE.isEmpty() || ttDENUNCE.text("STATO") != data::kAperta ||
      IsDenunciaInUse())
    return false;
  ttDENUNCE.remove();
  return true;
}
