// Writing the transmission file of a declaration.
//
// The file is written through a temporary file that replaces an earlier file of the same
// name only once the whole file is written: a writing that stops (a check, a record that
// cannot be built) or fails (a full disk) leaves the earlier file as it was and no partial
// file behind.

#include "transmission/FileTrasmissione.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <optional>
#include <vector>

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "data/Schema.h"
#include "platform/BatchWorker.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/LongOperation.h"
#include "platform/Operator.h"
#include "platform/Phases.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/Transaction.h"
#include "transmission/DetailSource.h"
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

// The records of the file with their line ends, handed to the device in chunks of about a
// megabyte rather than two writes a record. Every write is checked: a failure stops the
// writing as before, and before any other stop the pending records are written, so that a
// failing disk is reported first whenever it failed on an earlier record.
class RecordWriter {
 public:
  explicit RecordWriter(QIODevice& out) : out_(out) { pending_.reserve(kChunk + 4096); }

  // False when a write failed.
  bool write(const QByteArray& record) { return append(record) && append("\r\n"); }
  // Records that carry their line ends already.
  bool append(QByteArrayView records) {
    pending_.append(records);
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

// The detail records are composed on a thread of their own, a batch of requests at a time,
// while this thread reads the next batch from the archive: reading and composing take
// about as long each. A request that cannot be written does not stop the composing: every
// refused request is told at the end, with every refusal of each, and no record is kept
// after the first. A request without its kind of contract stops it where it is met.
class DetailComposer {
 public:
  static constexpr int kBatch = 512;

  struct Batch {
    // Filled by the reading thread.
    std::vector<transmission::DettaglioInput> inputs;
    std::vector<char> noContract;  // the row's kind of contract is empty
    int size = 0;
    // Filled by the composer.
    QByteArray records;  // the records composed, each with its line end
    int composed = 0;
    bool contractMissing = false;  // stopped at a request without its kind of contract
    QStringList refusals;          // the messages of the requests refused, in their order
    bool refused = false;          // a request of this batch or of an earlier one was refused
  };

  DetailComposer(const transmission::DetailSource& source, transmission::Layout layout,
                 const QString& serviceCode)
      : source_(source), layout_(layout) {
    for (Batch& b : batches_) {
      b.inputs.resize(kBatch);
      for (transmission::DettaglioInput& input : b.inputs) input.serviceCode = serviceCode;
      b.noContract.resize(kBatch);
    }
  }

  Batch& batch(int i) { return batches_[i]; }

  // Composes `b` on the composer's thread; `b` is the composer's until wait() returns.
  void start(Batch& b) { worker_.start(b); }
  void wait() { worker_.wait(); }

 private:
  void compose(Batch& b) const {
    b.records.resize(0);
    b.composed = 0;
    b.contractMissing = false;
    b.refusals.clear();
    for (int i = 0; i < b.size; ++i) {
      if (b.noContract[size_t(i)]) {
        b.contractMissing = true;
        return;
      }
      source_.resolveComuni(b.inputs[size_t(i)]);
      const transmission::BuildResult detail = transmission::buildDettaglio(layout_, b.inputs[size_t(i)]);
      ++b.composed;
      if (!detail.ok()) {
        b.refusals << detail.error;
        b.refused = true;
      } else if (!b.refused) {
        // The builders give detail records upper-cased (a to z only).
        b.records.append(detail.bytes).append("\r\n", 2);
      }
    }
  }

  const transmission::DetailSource& source_;
  const transmission::Layout layout_;
  Batch batches_[2];
  // Last: it starts once the rest is made, and is joined before it goes.
  platform::BatchWorker<Batch> worker_{[this](Batch& b) { compose(b); }};
};
}  // namespace

bool Tdm::CheckTipoContratto(int idDenuncia) {
  platform::Statement& missing = Database1.cached(QStringLiteral(
      "SELECT EXISTS(SELECT 1 FROM RICHIESTE WHERE ID_DENUNCIA = :den AND TIPO_CONTRATTO = '')"));
  missing.bind(QStringLiteral("den"), idDenuncia);
  const bool none = missing.step() && missing.columnInt(0) == 0;
  missing.reset();
  return none;
}

QString Tdm::datiEnteProblems() const {
  const QStringList items = transmission::checkDatiEnte(config.ente);
  if (items.isEmpty()) return {};
  return QStringLiteral("Sono stati rilevati i seguenti problemi:<BR>") + items.join(QString());
}

bool Tdm::CheckDatiEnte() {
  const QString problems = datiEnteProblems();
  if (!problems.isEmpty()) op().popup(problems);
  return problems.isEmpty();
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
  }
  // 4. Every request needs its kind of contract. A file with detail records looks for it in
  // the pass that writes them, and any stop before the end looks first: the warning comes
  // before every other stop, as when the requests were read for it alone beforehand.
  const bool contracts = denuncia.ANNO >= 2011;
  auto contractMissing = [&] { return contracts && !CheckTipoContratto(denuncia.ID_DENUNCIA); };
  auto warnContract = [&] {
    op.message(QStringLiteral("VELARO"),
               QStringLiteral(
                   "Attenzione! vi sono delle richieste per le quali non è indicato il tipo di contratto."),
               platform::Icon::Warning, platform::Ok, platform::Ok);
    return QString();
  };
  if (transmission::withoutDetails(datiInvio.TipoComunicazione) && contractMissing()) return warnContract();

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
  std::unique_ptr<platform::SaveFile> file =
      openTransmissionFile ? openTransmissionFile(QDir::fromNativeSeparators(path))
                           : std::make_unique<platform::SaveFile>(QDir::fromNativeSeparators(path));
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
    if (details && contractMissing()) {
      cancel();
      return warnContract();
    }
    if (!records.flush()) return diskFailed();
    cancel();
    if (!popup.isEmpty()) op.popup(popup);
    return QString();
  };

  // 8. The Ente's data.
  if (const QString problems = datiEnteProblems(); !problems.isEmpty()) return stop(problems);

  // 9. Header.
  platform::phase("composizione");
  const transmission::Fornitura fornitura{denuncia, config.ente, datiInvio, today()};
  const transmission::BuildResult header =
      transmission::buildTesta(layout, transmission::RecordType::Header, fornitura);
  if (!header.ok()) return stop(QString(header.error).replace(u'\n', QStringLiteral("<BR>")));
  if (!records.write(header.bytes)) return diskFailed();

  // 10. One detail record per request: the next batch is read while one is composed.
  if (details) {
    busy.setMaximum(requests);
    transmission::DetailSource source(Database1, denuncia.ID_DENUNCIA);
    DetailComposer composer(source, layout, denuncia.TIPO);
    auto read = [&](DetailComposer::Batch& b) {
      for (b.size = 0; b.size < DetailComposer::kBatch; ++b.size) {
        transmission::DettaglioInput& input = b.inputs[size_t(b.size)];
        if (!source.next(input)) break;
        b.noContract[size_t(b.size)] = contracts && source.contractMissing();
      }
      return b.size;
    };
    DetailComposer::Batch* now = &composer.batch(0);
    DetailComposer::Batch* next = &composer.batch(1);
    int written = 0;
    QStringList refusals;
    if (read(*now) > 0) composer.start(*now);
    while (now->size > 0) {
      next->size = 0;
      if (now->size == DetailComposer::kBatch) read(*next);
      composer.wait();
      if (!records.append(now->records)) return diskFailed();
      written += now->composed;
      busy.step(written);
      if (now->contractMissing) {
        cancel();
        return warnContract();
      }
      refusals << now->refusals;
      next->refused = now->refused;
      if (next->size > 0) composer.start(*next);
      std::swap(now, next);
    }
    // Every request refused, each with every refusal of its record.
    if (!refusals.isEmpty()) return stop(refusals.join(u'\n').replace(u'\n', QStringLiteral("<BR>")));
  }

  // 11. Trailer.
  const transmission::BuildResult trailer =
      transmission::buildTesta(layout, transmission::RecordType::Trailer, fornitura);
  if (!trailer.ok()) return stop(QString(trailer.error).replace(u'\n', QStringLiteral("<BR>")));
  if (!records.write(trailer.bytes) || !records.flush()) return diskFailed();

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
    earlier = platform::temporaryName(QFileInfo(target).absolutePath() + '/');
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
