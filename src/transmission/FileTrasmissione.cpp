// Writing the transmission file of a declaration.
//
// The file is written through a temporary file that replaces an earlier file of the same
// name only once the whole file is written: a writing that stops (a check, a record that
// cannot be built) or fails (a full disk) leaves the earlier file as it was and no partial
// file behind.

#include "transmission/FileTrasmissione.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <deque>
#include <optional>

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "data/Schema.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/LongOperation.h"
#include "platform/Operator.h"
#include "platform/Phases.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/Transaction.h"
#include "transmission/RecordBuilders.h"

namespace transmission {

QString fileName(const QString& tipo, int anno, int progressivo) {
  return QStringLiteral("VLR_%1_%2_%3.txt").arg(tipo).arg(anno).arg(progressivo);
}

QStringList checkDatiEnte(const data::EnteConfig& ente) {
  QStringList items;
  if (ente.CODICEFISCALE.size() != 11) items << QStringLiteral("<LI>Codice Fiscale Ente non valido");
  if (ente.DENOMINAZIONE.trimmed().isEmpty()) items << QStringLiteral("<LI>Denominazione Ente non valida");
  if (ente.CITTA.trimmed().isEmpty())
    items << QStringLiteral("<LI>Comune del domicilio fiscale dell'Ente non valido");
  if (ente.PROVINCIA.trimmed().isEmpty())
    items << QStringLiteral("<LI>Provincia del domicilio fiscale dell'Ente non valido");
  return items;
}

bool withoutDetails(const QString& tipoComunicazione) {
  return tipoComunicazione == QLatin1String("2") || tipoComunicazione == QLatin1String("3");
}

}  // namespace transmission

namespace {
// Reads the request rows of a declaration with their requester, in the order of the index
// on ID_DENUNCIA, and every municipality once.
class DetailSource {
 public:
  DetailSource(platform::Database& db, int idDenuncia)
      : st_(db.prepare(QStringLiteral(
            "SELECT R.*, P.ID_RICHIEDENTE AS P_ID, P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, "
            "P.PERS_NOME, "
            "P.PERS_SESSO, P.PERS_DNASCITA, P.PERS_CNASCITA, P.PERS_PNASCITA, P.AZ_DENOMINAZIONE, "
            "P.AZ_COMUNE, "
            "P.AZ_PROVINCIA, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
            "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY R.ID_DENUNCIA, "
            "R.ID_RICHIESTA"))),
        row_((st_.bind(QStringLiteral("den"), idDenuncia), st_)) {
    platform::Statement c = db.prepare(QStringLiteral("SELECT CODICE, NOME, PROV, CAP, ID FROM COMUNI"));
    // Every request copies up to five municipalities into its input. The texts of the table
    // stay in texts_ for the whole writing, and the copies only point at them: copying a
    // text with data of its own would count its references, four texts a municipality.
    auto raw = [this](QString text) {
      texts_.push_back(std::move(text));
      return QString::fromRawData(texts_.back().constData(), texts_.back().size());
    };
    while (c.step())
      comuni_.insert(int(c.columnInt(4)), {raw(c.columnText(0)), raw(c.columnText(1)), raw(c.columnText(2)),
                                           raw(c.columnText(3)), int(c.columnInt(4))});
  }

  // The next request into `input`, which keeps its buffers from row to row.
  bool next(transmission::DettaglioInput& input) {
    if (!st_.step()) return false;
    row_.clearProblems();
    row_.read(input.richiesta);
    if (row_.isNull("P_ID")) {
      input.richiedente.reset();
    } else {
      if (!input.richiedente) input.richiedente.emplace();
      row_.read(*input.richiedente);
    }
    // As transmission::lookupComuni, without a copy of every municipality for every row.
    transmission::visitComuni(input.comuni, input.richiesta, input.richiedente,
                              [this](std::optional<data::Comune>& slot, int id) { setComune(slot, id); });
    return true;
  }

  // What keeps the row just read out of the file: a value its record could not hold, in
  // a field the file carries. Empty when there is none.
  QString problem(const transmission::DettaglioInput& input) const {
    for (const data::StatementReader::Problem& p : row_.problems())
      if (p.field.compare(QLatin1String("OP"), Qt::CaseInsensitive) != 0 &&
          p.field.compare(QLatin1String("DATA_CREAZIONE"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1: %2.").arg(transmission::descriviUtenza(input), p.text);
    return {};
  }

 private:
  void setComune(std::optional<data::Comune>& slot, int id) const {
    const auto it = id > 0 ? comuni_.constFind(id) : comuni_.constEnd();
    if (it == comuni_.constEnd())
      slot.reset();
    else if (!slot || slot->ID != id)
      slot = *it;
  }

  platform::Statement st_;
  data::StatementReader row_;
  std::deque<QString> texts_;  // never changed nor moved while comuni_ points at them
  QHash<int, data::Comune> comuni_;
};

// The records of the file, in Windows-1252 with their line ends, handed to the device in
// chunks of about a megabyte rather than two writes a record. Every write is checked: a
// failure stops the writing as before, and before any other stop the pending records are
// written, so that a failing disk is reported first whenever it failed on an earlier record.
class RecordWriter {
 public:
  explicit RecordWriter(QIODevice& out) : out_(out) { pending_.reserve(kChunk + 4096); }

  // False when the record has a character without a byte (in *badChar) or a write failed.
  bool write(const QString& record, QString* badChar) {
    if (!platform::appendWindows1252(pending_, record, badChar)) return false;
    pending_.append("\r\n", 2);
    return pending_.size() < kChunk || flush();
  }

  bool flush() {
    if (pending_.isEmpty()) return true;
    platform::phase("scrittura");
    const bool written = out_.write(pending_) == pending_.size();
    pending_.resize(0);
    platform::phase("composizione");
    return written;
  }

 private:
  static constexpr qsizetype kChunk = 1 << 20;
  QIODevice& out_;
  QByteArray pending_;
};
}  // namespace

bool Tdm::CheckTipoContratto(int idDenuncia) {
  Q1.close();
  Q1.setKeepRows(false);
  Q1.setSql(QStringLiteral("select * from RICHIESTE where (ID_DENUNCIA = :den) and (TIPO_CONTRATTO = '')"));
  Q1.bind(QStringLiteral("den"), idDenuncia);
  Q1.open();
  const bool none = Q1.eof();
  Q1.close();
  return none;
}

bool Tdm::CheckDatiEnte() {
  const QStringList items = transmission::checkDatiEnte(config.ente);
  if (items.isEmpty()) return true;
  op().popup(QStringLiteral("Sono stati rilevati i seguenti problemi:<BR>") + items.join(QString()));
  return false;
}

QString Tdm::CreateFileTrasmissione(const platform::ProgressBar& progress, const SenderData& sender) {
  platform::Operator& op = this->op();
  platform::phase("controlli");
  // 1. The codice fiscale check only warns.
  if (CheckCodiciFiscali() &&
      op.message(QStringLiteral("Problemi rilevati"), QStringLiteral("Si vuole continuare lo stesso ?"),
                 platform::Icon::Question, platform::Yes | platform::No, platform::No) != platform::Yes)
    return {};

  const data::Denuncia denuncia = [this] {
    data::VariantReader row([this](const char* f) { return ttDENUNCE.value(QLatin1String(f)); });
    return data::readDenuncia(row);
  }();
  {
    // The handle gives numbers as the record holds them; the stored values themselves must
    // fit, or the year and number of the file would be other ones.
    platform::Statement stored =
        Database1.prepare(QStringLiteral("SELECT ANNO, PROGRESSIVO FROM DENUNCE WHERE ID_DENUNCIA = :id"));
    stored.bind(QStringLiteral("id"), denuncia.ID_DENUNCIA);
    if (stored.step()) {
      data::StatementReader row(stored);
      int value = 0;
      row.assign(value, 0);
      row.assign(value, 1);
      if (!row.problems().isEmpty()) {
        op.popup(QStringLiteral("%1: %2.").arg(denuncia.DESCRIZIONE, row.problems().first().text));
        return {};
      }
    }
  }
  const transmission::Layout layout = transmission::layoutForYear(denuncia.ANNO);
  data::DatiInvio datiInvio;
  if (denuncia.ANNO < 2011) {
    datiInvio.TipoComunicazione = QStringLiteral("0");
  } else {
    // 3. The sender data. The data module shows no window of its own: the dialog is the
    // program's, and velaro-cli passes its options instead.
    const SenderData& ask = sender ? sender : senderDialog;
    if (!ask) {
      op.message(QStringLiteral("VELARO"),
                 QStringLiteral(
                     "Le opzioni di invio non sono disponibili: il file di trasmissione non è stato creato."),
                 platform::Icon::Warning, platform::Ok, platform::Ok);
      return {};
    }
    const std::optional<data::DatiInvio> chosen = ask();
    if (!chosen) return {};
    datiInvio = *chosen;
    // 4. Every request needs its kind of contract.
    if (!CheckTipoContratto(denuncia.ID_DENUNCIA)) {
      op.message(QStringLiteral("VELARO"),
                 QStringLiteral(
                     "Attenzione! vi sono delle richieste per le quali non è indicato il tipo di contratto."),
                 platform::Icon::Warning, platform::Ok, platform::Ok);
      return {};
    }
  }

  // The declaration's rows are read in one transaction, which also marks it at the end:
  // what the file holds is what the archive held at one moment.
  platform::Transaction tx(Database1);

  // 5. Something to transmit.
  platform::Statement count =
      Database1.prepare(QStringLiteral("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = :den"));
  count.bind(QStringLiteral("den"), denuncia.ID_DENUNCIA);
  const int requests = count.step() ? int(count.columnInt(0)) : 0;
  const bool details = !transmission::withoutDetails(datiInvio.TipoComunicazione);
  if (requests == 0 && details) {
    op.popup(QStringLiteral("Non vi sono richieste da trasmettere nella denuncia corrente"));
    return {};
  }

  // 6. The folder.
  const QString folder = programFolder() + QStringLiteral("Trasmissioni");
  const QString path = QDir::toNativeSeparators(
      folder + '/' + transmission::fileName(denuncia.TIPO, denuncia.ANNO, denuncia.PROGRESSIVO));
  if (!QDir().mkpath(folder)) {
    op.popup(QStringLiteral("Impossibile creare la cartella di destinazione"));
    return {};
  }

  // 7. The file, in a long operation until the writing ends: no other command, nor a click
  // on another declaration, while it runs.
  std::unique_ptr<QSaveFile> file = openTransmissionFile
                                        ? openTransmissionFile(QDir::fromNativeSeparators(path))
                                        : std::make_unique<QSaveFile>(QDir::fromNativeSeparators(path));
  platform::LongOperation busy(op);
  busy.setBar(progress);
  // What an earlier writing killed before its rename left beside the file (a whole copy,
  // names and codici fiscali included) goes now.
  platform::removeStaleTemporaries(QDir::fromNativeSeparators(path));
  if (!file->open(QIODevice::WriteOnly)) {
    busy.releaseCursor();
    op.error(
        QStringLiteral("VELARO"),
        QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, platform::describeFileError(*file)));
    return {};
  }
  // Names and codici fiscali: readable by the owner only.
  file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  RecordWriter records(*file);
  auto cancel = [&] {
    file->cancelWriting();
    file.reset();
    busy.releaseCursor();
  };
  auto diskFailed = [&] {
    const QString why = platform::describeFileError(*file);
    cancel();
    op.error(QStringLiteral("VELARO"), QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, why));
    return QString();
  };
  // The records composed so far go to the device first: a disk that fails on them is
  // reported rather than the stop, as when every record was written at once.
  auto stop = [&](const QString& popup) {
    if (!records.flush()) return diskFailed();
    cancel();
    if (!popup.isEmpty()) op.popup(popup);
    return QString();
  };
  QString badChar;
  auto writeFailed = [&] {
    if (!badChar.isEmpty())
      return stop(QStringLiteral("Impossibile scrivere il carattere \"%1\" nel file.").arg(badChar));
    return diskFailed();
  };

  // 8. The Ente's data.
  if (!CheckDatiEnte()) return stop({});

  // 9. Header.
  platform::phase("composizione");
  const transmission::Fornitura fornitura{denuncia, config.ente, datiInvio, today()};
  const transmission::BuildResult header =
      transmission::buildTesta(layout, transmission::RecordType::Header, fornitura);
  if (!header.ok()) return stop(header.error);
  if (!records.write(header.record, &badChar)) return writeFailed();

  // 10. One detail record per request.
  if (details) {
    busy.setMaximum(requests);
    DetailSource source(Database1, denuncia.ID_DENUNCIA);
    transmission::DettaglioInput input;
    input.serviceCode = denuncia.TIPO;
    int written = 0;
    while (source.next(input)) {
      if (const QString problem = source.problem(input); !problem.isEmpty()) return stop(problem);
      const transmission::BuildResult detail = transmission::buildDettaglio(layout, input);
      if (!detail.ok()) return stop(detail.error);
      // The builders give detail records upper-cased (a to z only).
      if (!records.write(detail.record, &badChar)) return writeFailed();
      busy.step(++written);
    }
  }

  // 11. Trailer.
  const transmission::BuildResult trailer =
      transmission::buildTesta(layout, transmission::RecordType::Trailer, fornitura);
  if (!trailer.ok()) return stop(trailer.error);
  if (!records.write(trailer.record, &badChar) || !records.flush()) return writeFailed();

  // 13. The declaration written is "C" with the file's name exactly when the file is in
  // place. Its row is changed by its key (the current row of ttDENUNCE may be another one by
  // now) inside the transaction that read its rows, which is committed only once the file has
  // taken its place; an earlier file of that name keeps a second name until then, so that it
  // can be put back when the archive refuses the change.
  platform::phase("denuncia");
  auto archiveFailed = [&](const platform::EngineError& e) {
    try {
      tx.rollback();
    } catch (const platform::EngineError&) {
    }
    busy.releaseCursor();
    op.error(
        QStringLiteral("VELARO"),
        QStringLiteral("Impossibile registrare il file nella denuncia: %1.\rIl file %2 non è stato scritto.")
            .arg(e.message(), path));
    return QString();
  };
  try {
    platform::Statement& mark = Database1.cached(
        QStringLiteral("UPDATE DENUNCE SET NOME_FILE = :file, STATO = :stato WHERE ID_DENUNCIA = :id"));
    mark.bind(QStringLiteral("file"), path);
    mark.bind(QStringLiteral("stato"), data::kCreata);
    mark.bind(QStringLiteral("id"), denuncia.ID_DENUNCIA);
    mark.exec();
  } catch (const platform::EngineError& e) {
    file->cancelWriting();
    file.reset();
    return archiveFailed(e);
  }
  const QString target = QDir::fromNativeSeparators(path);
  QString earlier;
  if (QFileInfo::exists(target)) {
    earlier = target + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    if (!platform::keepAs(target, earlier)) earlier.clear();
  }
  platform::phase("scrittura");
  if (!file->commit()) {
    const QString why = platform::describeFileError(*file);
    file.reset();
    if (!earlier.isEmpty()) QFile::remove(earlier);
    try {
      tx.rollback();
    } catch (const platform::EngineError&) {
    }
    busy.releaseCursor();
    op.error(QStringLiteral("VELARO"), QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, why));
    return {};
  }
  file.reset();
  platform::phase("denuncia");
  try {
    tx.commit();
  } catch (const platform::EngineError& e) {
    // The archive kept the declaration as it was: so must the folder.
    if (!earlier.isEmpty())
      platform::replaceFile(earlier, target);
    else
      QFile::remove(target);
    return archiveFailed(e);
  }
  if (!earlier.isEmpty()) QFile::remove(earlier);
  platform::phase(nullptr);
  busy.releaseCursor();
  op.popup(QStringLiteral("Il file è stato creato correttamente nella posizione: \r") + path);
  return path;
}
