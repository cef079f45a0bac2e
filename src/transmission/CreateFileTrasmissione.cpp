#include "transmission/CreateFileTrasmissione.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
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
#include "platform/Transaction.h"
#include "registry/Anagrafe.h"
#include "transmission/DetailPipeline.h"
#include "transmission/DetailSource.h"
#include "transmission/FileTrasmissione.h"
#include "transmission/RecordBuilders.h"
#include "transmission/RecordLayout.h"

namespace transmission {
namespace {

const QString kVelaro = QStringLiteral("VELARO");

// Stage 4's side of the device: the records with their line ends, handed over in chunks of
// about a megabyte rather than two writes a record. Every write is checked; before any
// other stop the pending records are written, so that a disk failing on an earlier record
// is told first.
class RecordWriter {
 public:
  explicit RecordWriter(QIODevice& out) : out_(out) { pending_.reserve(kChunk + 4096); }

  // False when a write failed.
  bool write(const QByteArray& record) { return append(record) && append("\r\n"); }
  // Records that carry their line ends already.
  bool append(QByteArrayView records) {
    // A batch of records goes to the device as it is, after what was pending.
    if (records.size() >= kChunk / 2)
      return flush() && out_.write(records.data(), records.size()) == records.size();
    pending_.append(records);
    return pending_.size() < kChunk || flush();
  }
  bool flush() {
    if (pending_.isEmpty()) return true;
    const bool written = out_.write(pending_) == pending_.size();
    pending_.resize(0);
    return written;
  }

 private:
  static constexpr qsizetype kChunk = 1 << 20;
  QIODevice& out_;
  QByteArray pending_;
};

// Stage 3 for the detail records, on the pipeline's thread: one record per request. Most
// records come composed straight from their rows (DetailPipeline::compose); the builders
// make the others. A request that cannot be written does not stop the composing: every
// refused request is told at the end with every refusal of each, and no record is kept after
// the first refusal. A request without its kind of contract stops it where it is met.
class DetailComposer {
 public:
  struct Out {
    QByteArray records;  // the records composed, each with its line end
    int composed = 0;
    bool contractMissing = false;
    QStringList refusals;  // the messages of the requests refused, in their order
  };

  DetailComposer(Layout layout, bool contracts, bool electricity)
      : layout_(layout),
        contracts_(contracts),
        recordSize_(recordFields(layout, RecordKind::Detail, electricity).last().start +
                    recordFields(layout, RecordKind::Detail, electricity).last().width - 1 + 2) {}

  void compose(DetailPipeline::Batch& b) {
    Out& out = out_[b.index];
    out.records.resize(0);
    out.composed = 0;
    out.contractMissing = false;
    out.refusals.clear();
    const bool stops = contracts_ && std::find(b.noContract.begin(), b.noContract.begin() + b.size, 1) !=
                                         b.noContract.begin() + b.size;
    if (!refused_ && !stops && b.composedCount == b.size) {
      // The usual batch: every record composed already, handed on as it is.
      std::swap(out.records, b.records);
      out.composed = b.size;
      return;
    }
    const char* direct = b.records.constData();
    for (int i = 0; i < b.size; ++i) {
      if (contracts_ && b.noContract[size_t(i)]) {
        out.contractMissing = true;
        return;
      }
      ++out.composed;
      if (b.composed[size_t(i)]) {
        if (!refused_) out.records.append(direct, recordSize_);
        direct += recordSize_;
        continue;
      }
      const BuildResult detail = buildDettaglio(layout_, b.inputs[size_t(i)]);
      if (!detail.ok()) {
        out.refusals << detail.error;
        refused_ = true;
      } else if (!refused_) {
        // The builders give detail records upper-cased (a to z only).
        out.records.append(detail.bytes).append("\r\n", 2);
      }
    }
  }
  // What compose() made of the batch; this thread's once the pipeline delivers it.
  Out& out(const DetailPipeline::Batch& b) { return out_[b.index]; }

 private:
  const Layout layout_;
  const bool contracts_;
  const qsizetype recordSize_;  // a detail record with its line end
  bool refused_ = false;        // a request was refused: no record is kept any more
  Out out_[2];
};

class Scrittura {
 public:
  Scrittura(Tdm& dm, const OpzioniScrittura& opzioni)
      : dm_(dm), op_(dm.op()), db_(dm.Database1), opzioni_(opzioni) {}
  QString run();

 private:
  // 1. Gather.
  bool readDeclaration();
  bool askSender();
  int countRequests();
  // 2. Check (and what the operator is told when the writing stops).
  bool confirmCodiciFiscali();
  bool contractMissing();
  QString warnContract();
  QString stop(const QString& popup);
  QString diskFailed();
  QString archiveFailed(const platform::EngineError& e);
  // Whether another operator wrote the declaration since it was read (its state or file
  // differ now), and what this one is told then.
  bool writtenMeanwhile();
  QString warnWrittenMeanwhile();
  void cancel();
  // 3. and 4. Compose and write.
  bool openFile();
  std::optional<QString> composeAndWrite();
  // 4. and 5. Put the file in place and record the declaration's state.
  QString commit();

  Tdm& dm_;
  platform::Operator& op_;
  platform::Database& db_;
  const OpzioniScrittura& opzioni_;
  // Gathered.
  data::Denuncia denuncia_;
  Layout layout_ = Layout::Short;
  data::DatiInvio datiInvio_;
  bool details_ = true;     // the communication carries detail records
  bool contracts_ = false;  // every request needs its kind of contract (from 2011)
  int requests_ = 0;
  QString path_;  // as the operator reads it
  // While it writes.
  std::optional<platform::Transaction> tx_;
  std::optional<platform::LongOperation> busy_;
  std::unique_ptr<platform::SaveFile> file_;
  std::optional<RecordWriter> records_;
};

QString Scrittura::run() {
  // The order in which the operator hears why no file is written is the order of the
  // checks below. A request without its kind of contract is looked for while the records
  // are composed, and before any later stop too (stop()): it comes before every reason
  // found after the count of the requests, except the folder and the file that cannot be
  // made and a disk that fails.
  platform::phase("controlli");
  if (!confirmCodiciFiscali()) return {};
  if (!readDeclaration()) return {};
  if (!askSender()) return {};
  if (!details_ && contractMissing()) return warnContract();

  // The declaration's rows are read in one transaction, which also marks it at the end:
  // what the file holds is what the archive held at one moment. On a server that moment
  // is a snapshot: another operator who writes the declaration meanwhile makes the mark
  // fail, and one file is written, not two.
  tx_.emplace(db_, platform::Transaction::Reading::Snapshot);
  if (writtenMeanwhile()) return warnWrittenMeanwhile();
  requests_ = countRequests();
  if (requests_ == 0 && details_) {
    op_.popup(QStringLiteral("Non vi sono richieste da trasmettere nella denuncia corrente"));
    return {};
  }
  if (!openFile()) return {};
  if (const QString problems = problemiDatiEnte(dm_.config.ente); !problems.isEmpty()) return stop(problems);

  platform::phase("composizione");
  if (const std::optional<QString> stopped = composeAndWrite()) return *stopped;
  return commit();
}

// 1. Gather.

bool Scrittura::readDeclaration() {
  // By its key, as the archive holds it: the year and number must fit, or the file would
  // be named and headed for another declaration.
  platform::Statement st = db_.prepare(QStringLiteral("SELECT * FROM DENUNCE WHERE ID_DENUNCIA = :id"));
  st.bind(QStringLiteral("id"), dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")));
  if (!st.step()) {
    op_.popup(QStringLiteral("La denuncia corrente non è più nell'archivio."));
    return false;
  }
  data::StatementReader row(st);
  denuncia_ = data::readDenuncia(row);
  for (int i = 0; i < st.columnCount(); ++i) {
    int value = 0;
    if (st.columnName(i) == QLatin1String("ANNO") || st.columnName(i) == QLatin1String("PROGRESSIVO"))
      row.assign(value, i);
  }
  if (!row.problems().isEmpty()) {
    op_.popup(QStringLiteral("%1: %2.").arg(denuncia_.DESCRIZIONE, row.problems().first().text));
    return false;
  }
  layout_ = layoutForYear(denuncia_.ANNO);
  contracts_ = denuncia_.ANNO >= 2011;
  path_ = QDir::toNativeSeparators(dm_.programFolder() + QStringLiteral("Trasmissioni/") +
                                   fileName(denuncia_.TIPO, denuncia_.ANNO, denuncia_.PROGRESSIVO));
  return true;
}

bool Scrittura::askSender() {
  if (denuncia_.ANNO < 2011) {
    datiInvio_.TipoComunicazione = QStringLiteral("0");
    return true;
  }
  if (!opzioni_.sender) {
    op_.message(kVelaro,
                QStringLiteral(
                    "Le opzioni di invio non sono disponibili: il file di trasmissione non è stato creato."),
                platform::Icon::Warning, platform::Ok, platform::Ok);
    return false;
  }
  const std::optional<data::DatiInvio> chosen = opzioni_.sender();
  if (!chosen) return false;
  datiInvio_ = *chosen;
  details_ = !withoutDetails(datiInvio_.TipoComunicazione);
  return true;
}

int Scrittura::countRequests() {
  platform::Statement count =
      db_.prepare(QStringLiteral("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = :den"));
  count.bind(QStringLiteral("den"), denuncia_.ID_DENUNCIA);
  return count.step() ? int(count.columnInt(0)) : 0;
}

// 2. Check.

bool Scrittura::confirmCodiciFiscali() {
  // Codici fiscali that differ from the holders' data only warn.
  return !registry::Anagrafe(dm_).CheckCodiciFiscali() ||
         op_.message(QStringLiteral("Problemi rilevati"), QStringLiteral("Si vuole continuare lo stesso ?"),
                     platform::Icon::Question, platform::Yes | platform::No, platform::No) == platform::Yes;
}

bool Scrittura::contractMissing() {
  if (!contracts_) return false;
  platform::Statement& missing = db_.cached(QStringLiteral(
      "SELECT EXISTS(SELECT 1 FROM RICHIESTE WHERE ID_DENUNCIA = :den AND TIPO_CONTRATTO = '')"));
  missing.bind(QStringLiteral("den"), denuncia_.ID_DENUNCIA);
  const bool found = missing.step() && missing.columnInt(0) != 0;
  missing.reset();
  return found;
}

QString Scrittura::warnContract() {
  cancel();
  op_.message(
      kVelaro,
      QStringLiteral("Attenzione! vi sono delle richieste per le quali non è indicato il tipo di contratto."),
      platform::Icon::Warning, platform::Ok, platform::Ok);
  return {};
}

// A stop once the file is open: the records composed so far go to the device first, so
// that a disk failing on them is told rather than the stop.
QString Scrittura::stop(const QString& popup) {
  if (details_ && contractMissing()) return warnContract();
  if (!records_->flush()) return diskFailed();
  cancel();
  if (!popup.isEmpty()) op_.popup(popup);
  return {};
}

QString Scrittura::diskFailed() {
  const QString why = platform::describeFileError(*file_);
  cancel();
  op_.error(kVelaro, QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, why));
  return {};
}

QString Scrittura::archiveFailed(const platform::EngineError& e) {
  try {
    tx_->rollback();
  } catch (const platform::EngineError&) {
  }
  bool meanwhile = false;
  try {
    meanwhile = writtenMeanwhile();
  } catch (const platform::EngineError&) {
  }
  if (meanwhile) return warnWrittenMeanwhile();
  if (busy_) busy_->releaseCursor();
  op_.error(
      kVelaro,
      QStringLiteral("Impossibile registrare il file nella denuncia: %1.\rIl file %2 non è stato scritto.")
          .arg(e.message(), path_));
  return {};
}

bool Scrittura::writtenMeanwhile() {
  platform::Statement st =
      db_.prepare(QStringLiteral("SELECT STATO, NOME_FILE FROM DENUNCE WHERE ID_DENUNCIA = :id"));
  st.bind(QStringLiteral("id"), denuncia_.ID_DENUNCIA);
  if (!st.step()) return false;
  return st.columnText(0) != denuncia_.STATO || st.columnText(1) != denuncia_.NOME_FILE;
}

QString Scrittura::warnWrittenMeanwhile() {
  if (tx_) {
    try {
      tx_->rollback();
    } catch (const platform::EngineError&) {
    }
  }
  cancel();
  op_.message(
      kVelaro,
      QStringLiteral("La denuncia \"%1\" è stata scritta nel frattempo da un altro utente: il file %2 "
                     "non è stato scritto.")
          .arg(denuncia_.DESCRIZIONE, path_),
      platform::Icon::Warning, platform::Ok, platform::Ok);
  return {};
}

// Drops the temporary file, and gives the cursor back for the message that follows.
void Scrittura::cancel() {
  if (file_) {
    file_->cancelWriting();
    file_.reset();
  }
  if (busy_) busy_->releaseCursor();
}

// 3. and 4. Compose and write.

bool Scrittura::openFile() {
  const QString folder = dm_.programFolder() + QStringLiteral("Trasmissioni");
  if (!QDir().mkpath(folder)) {
    op_.popup(QStringLiteral("Impossibile creare la cartella di destinazione"));
    return false;
  }
  const QString target = QDir::fromNativeSeparators(path_);
  file_ = opzioni_.openFile ? opzioni_.openFile(target) : std::make_unique<platform::SaveFile>(target);
  // A long operation until the writing ends: no other command, nor a click on another
  // declaration, while it runs.
  busy_.emplace(op_);
  busy_->setBar(opzioni_.progress);
  // What an earlier writing killed before its rename left beside the file (a whole copy,
  // names and codici fiscali included) goes now.
  platform::removeStaleTemporaries(target);
  if (!file_->open(QIODevice::WriteOnly)) {
    const QString why = platform::describeFileError(*file_);
    file_.reset();
    busy_->releaseCursor();
    op_.error(kVelaro, QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, why));
    return false;
  }
  // Names and codici fiscali: readable by the owner only.
  file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  records_.emplace(*file_);
  return true;
}

// Header, details, trailer; nothing when every record went to the device, else what the
// writing gives back when it stopped.
std::optional<QString> Scrittura::composeAndWrite() {
  const Fornitura fornitura{denuncia_, dm_.config.ente, datiInvio_, dm_.today()};
  const BuildResult header = buildTesta(layout_, RecordType::Header, fornitura);
  if (!header.ok()) return stop(QString(header.error).replace(u'\n', QStringLiteral("<BR>")));
  if (!records_->write(header.bytes)) return diskFailed();

  if (details_) {
    busy_->setMaximum(requests_);
    DetailSource source(db_, denuncia_.ID_DENUNCIA);
    DetailPipeline pipeline(source, denuncia_.TIPO);
    pipeline.compose(layout_, false);
    DetailComposer composer(layout_, contracts_, isElectricity(denuncia_.TIPO));
    QStringList refusals;
    std::optional<QString> stopped;
    pipeline.run([&](DetailPipeline::Batch& b) { composer.compose(b); },
                 [&](DetailPipeline::Batch& b) {
                   DetailComposer::Out& out = composer.out(b);
                   if (!records_->append(out.records)) {
                     stopped = diskFailed();
                   } else if (out.contractMissing) {
                     stopped = warnContract();
                   } else {
                     refusals << out.refusals;
                   }
                   return !stopped;
                 },
                 &*busy_);
    if (stopped) return stopped;
    // Every request refused, each with every refusal of its record.
    if (!refusals.isEmpty()) return stop(refusals.join(u'\n').replace(u'\n', QStringLiteral("<BR>")));
  }

  const BuildResult trailer = buildTesta(layout_, RecordType::Trailer, fornitura);
  if (!trailer.ok()) return stop(QString(trailer.error).replace(u'\n', QStringLiteral("<BR>")));
  if (!records_->write(trailer.bytes) || !records_->flush()) return diskFailed();
  return std::nullopt;
}

// 4. and 5. The declaration written is "C" with the file's name exactly when the file is in
// place. Its row is changed by its key (the current row of ttDENUNCE may be another one by
// now) inside the transaction that read its rows, which is committed only once the file has
// taken its place; an earlier file of that name keeps a second name until then, so that it
// can be put back when the archive refuses the change.
QString Scrittura::commit() {
  platform::phase("denuncia");
  try {
    platform::Statement& mark = db_.cached(
        QStringLiteral("UPDATE DENUNCE SET NOME_FILE = :file, STATO = :stato WHERE ID_DENUNCIA = :id"));
    mark.bind(QStringLiteral("file"), path_);
    mark.bind(QStringLiteral("stato"), data::kCreata);
    mark.bind(QStringLiteral("id"), denuncia_.ID_DENUNCIA);
    mark.exec();
  } catch (const platform::EngineError& e) {
    file_->cancelWriting();
    file_.reset();
    return archiveFailed(e);
  }
  const QString target = QDir::fromNativeSeparators(path_);
  QString earlier;
  if (QFileInfo::exists(target)) {
    earlier = platform::temporaryName(QFileInfo(target).absolutePath() + '/');
    if (!platform::keepAs(target, earlier)) earlier.clear();
  }
  platform::phase("scrittura");
  if (!file_->commit()) {
    const QString why = platform::describeFileError(*file_);
    file_.reset();
    if (!earlier.isEmpty()) QFile::remove(earlier);
    try {
      tx_->rollback();
    } catch (const platform::EngineError&) {
    }
    busy_->releaseCursor();
    op_.error(kVelaro, QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, why));
    return {};
  }
  file_.reset();
  platform::phase("denuncia");
  try {
    tx_->commit();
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
  busy_->releaseCursor();
  op_.popup(QStringLiteral("Il file è stato creato correttamente nella posizione: \r") + path_);
  return path_;
}

}  // namespace

QString CreateFileTrasmissione(Tdm& dm, const OpzioniScrittura& opzioni) {
  Scrittura scrittura(dm, opzioni);
  return scrittura.run();
}

}  // namespace transmission
