#include "transmission/DetailSource.h"

#include "platform/Database.h"

namespace transmission {

DetailSource::DetailSource(platform::Database& db, int idDenuncia)
    : st_(db.prepare(QStringLiteral(
          "SELECT R.ID_RICHIESTA, R.ID_RICHIEDENTE, R.ID_COMUNE_FISCALE, R.QUALIFICA_RICHIEDENTE, "
          "R.COD_UTENTE, R.COD_MERCEOLOGICO, R.DATA_ATTIVAZIONE, R.TIPOLOGIA_UTENZA, R.ID_COMUNE_AMM, "
          "R.ID_COMUNE_CAT, R.INDIRIZZO_UBI, R.TIPO_UNITA, R.SEZIONE, R.FOGLIO, R.PARTICELLA, "
          "R.SUBALTERNO, R.EST_PART, R.TIPO_PART, R.COD_ASSENZA_CAT, R.MESI_FATT, R.KW, "
          "R.CONSUMO_ANNUO, R.ESTREMI_CONTRATTO, R.TIPO_CONTRATTO, P.ID_RICHIEDENTE AS P_ID, "
          "P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, P.PERS_SESSO, P.PERS_DNASCITA, "
          "P.AZ_DENOMINAZIONE, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
          "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY R.ID_DENUNCIA, "
          "R.ID_RICHIESTA"))),
      row_((st_.bind(QStringLiteral("den"), idDenuncia), st_)) {
  for (int i = 0; i < st_.columnCount(); ++i)
    if (st_.columnName(i) == QLatin1String("TIPO_CONTRATTO")) contractColumn_ = i;
  platform::Statement c = db.prepare(QStringLiteral("SELECT CODICE, NOME, PROV, CAP, ID FROM COMUNI"));
  // Every request copies up to five municipalities into its input. The texts of the table
  // stay in comuni_ for the whole reading, and the copies only point at them: copying a
  // text with data of its own would count its references, four texts a municipality.
  auto raw = [](const QString& text) { return QString::fromRawData(text.constData(), text.size()); };
  while (c.step())
    comuni_.push_back(
        {c.columnText(0), c.columnText(1), c.columnText(2), c.columnText(3), int(c.columnInt(4))});
  for (data::Comune& m : comuni_) {
    shared_.push_back({raw(m.CODICE), raw(m.NOME), raw(m.PROV), raw(m.CAP), m.ID});
    if (m.ID > 0 && m.ID <= kDenseIds) {
      if (m.ID >= int(byId_.size())) byId_.resize(size_t(m.ID) + 1, -1);
      byId_[size_t(m.ID)] = int(shared_.size()) - 1;
    } else if (m.ID > 0) {
      sparse_.insert(m.ID, int(shared_.size()) - 1);
    }
  }
}

bool DetailSource::next(DettaglioInput& input) {
  if (!st_.step()) return false;
  row_.clearProblems();
  row_.read(input.richiesta);
  if (row_.isNull("P_ID")) {
    input.richiedente.reset();
  } else {
    if (!input.richiedente) input.richiedente.emplace();
    row_.read(*input.richiedente);
  }
  input.nonLetti.clear();
  for (const data::StatementReader::Problem& p : row_.problems())
    input.nonLetti.append({p.field, p.value, p.integer});
  return true;
}

void DetailSource::resolveComuni(DettaglioInput& input) const {
  visitComuni(input.comuni, input.richiesta, input.richiedente,
              [this](std::optional<data::Comune>& slot, int id) { setComune(slot, id); });
}

bool DetailSource::contractMissing() {
  return st_.columnType(contractColumn_) == platform::ColumnType::Text &&
         st_.columnUtf8(contractColumn_).isEmpty();
}

void DetailSource::setComune(std::optional<data::Comune>& slot, int id) const {
  int at = -1;
  if (id > 0 && id < int(byId_.size()))
    at = byId_[size_t(id)];
  else if (id >= int(byId_.size()))
    at = sparse_.value(id, -1);
  if (at < 0)
    slot.reset();
  else if (!slot || slot->ID != id)
    slot = shared_[size_t(at)];
}

}  // namespace transmission
