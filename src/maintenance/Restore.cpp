#include "maintenance/Restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "data/ConfigFile.h"
#include "data/PendingRestore.h"
#include "data/Schema.h"
#include "maintenance/Zip.h"
#include "platform/ArchiveLock.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/Operator.h"

namespace maintenance {

namespace {
using platform::Icon;

struct Entry {
  zip_uint64_t index;
  QString name;       // as stored
  QString tableFile;  // the table's own file name
  qint64 size;
  qint64 compressed;
  bool encrypted;
};

// What an entry of a backup may hold: a table file of the program is never larger, nor
// compressed more than this once it is of some size (deflate gives at most about 1000:1,
// reached only by runs of one byte); the disk keeps some room after the extraction.
constexpr qint64 kMaxTableSize = qint64(16) * 1024 * 1024 * 1024;
constexpr qint64 kRatioFrom = qint64(16) * 1024 * 1024;
constexpr qint64 kMaxRatio = 200;
constexpr qint64 kSpareSpace = qint64(16) * 1024 * 1024;

// A name that would place a file anywhere but straight in the data folder.
bool carriesPath(const QString& name) {
  return name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(':') ||
         name == QLatin1String("..") || name == QLatin1String(".");
}
}  // namespace

bool confirmRestore(platform::Operator& op) {
  return op.message(QStringLiteral("Ripristino archivio di Backup"),
                    QStringLiteral(
                        "Attenzione tutti i dati dell'archivio\rcorrente saranno sostituiti con i dati di "
                        "backup.\rContinuare con l'operazione di ripristino?"),
                    Icon::Warning, platform::Yes | platform::No, platform::No) == platform::Yes;
}

QStringList tableFileNames() {
  QStringList out;
  for (const platform::TableDef& def : data::currentSchema()) out << def.name + QStringLiteral(".DAT");
  return out;
}

RestoreResult runRestore(const RestoreJob& job, platform::Operator& op, const WorkEvents& events) {
  RestoreResult result;
  const QString path = job.path.trimmed();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    op.message(QStringLiteral("Attenzione"),
               QStringLiteral("Attenzione il file ") + path + QStringLiteral(" non esiste."), Icon::Critical,
               platform::Ok, platform::Ok);
    return result;
  }
  auto step = [&](const QString& s) {
    if (job.step) job.step(s);
  };
  bool committed = false;
  platform::TemporaryClaim owner;  // the work folder is this process's while it works
  bool owned = false;
  auto fail = [&](const QString& why) {
    if (!committed && owned) QDir(data::restoreWorkFolder(job.dataFolder)).removeRecursively();
    op.message(
        QStringLiteral("Errore"),
        QStringLiteral("Ripristino non eseguito: ") + why +
            (committed ? QString()
                       : QStringLiteral(".\rI dati dell'archivio corrente non sono stati modificati.")),
        Icon::Critical, platform::Ok, platform::Ok);
    return result;
  };

  QString error;
  ZipHandle z = openZip(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z) return fail(QStringLiteral("il file %1 non può essere letto (%2)").arg(path, error));

  const QStringList ours = tableFileNames();
  QList<Entry> entries;
  std::optional<Entry> settingsEntry;
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0) return fail(zipErrorText(z.get()));
    const QString name = QString::fromUtf8(st.name);
    if (carriesPath(name))
      return fail(QStringLiteral("l'archivio contiene il file \"%1\", con un percorso: non è un archivio di "
                                 "salvataggio del programma")
                      .arg(name));
    const qsizetype which = [&] {
      for (qsizetype k = 0; k < ours.size(); ++k)
        if (ours[k].compare(name, Qt::CaseInsensitive) == 0) return k;
      return qsizetype(-1);
    }();
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (name.compare(kSettingsEntry, Qt::CaseInsensitive) == 0 && !job.settingsFile.isEmpty()) {
      if (settingsEntry) return fail(QStringLiteral("l'archivio contiene due volte il file %1").arg(name));
      settingsEntry =
          Entry{zip_uint64_t(i), name, kSettingsEntry, qint64(st.size), qint64(st.comp_size), encrypted};
      continue;
    }
    if (which < 0) continue;
    for (const Entry& e : entries)
      if (e.tableFile == ours[which])
        return fail(QStringLiteral("l'archivio contiene due volte la tabella %1").arg(ours[which]));
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      return fail(QStringLiteral("l'archivio non dichiara la dimensione del file %1").arg(name));
    entries.append({zip_uint64_t(i), name, ours[which], qint64(st.size), qint64(st.comp_size), encrypted});
  }
  if (entries.isEmpty())
    return fail(QStringLiteral("l'archivio %1 non contiene nessuna tabella dei dati (%2)")
                    .arg(path, ours.join(", ")));

  QString password;
  if (std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.encrypted; }) ||
      (settingsEntry && settingsEntry->encrypted)) {
    const std::optional<QString> given = job.password ? job.password() : std::nullopt;
    if (!given || given->isEmpty()) return fail(QStringLiteral("l'archivio è protetto da password"));
    password = *given;
  }

  // Only the archive's one writer replaces its tables, and it keeps the archive until the
  // last table is in place.
  platform::ArchiveLock lock(job.dataFolder);
  if (!lock.tryLock()) {
    QString why =
        lock.errorString().isEmpty() ? platform::ArchiveLock::inUseText(lock.holder()) : lock.errorString();
    if (why.endsWith('.')) why.chop(1);
    return fail(why);
  }
  // What an earlier restore left behind is dealt with before this one uses the folder.
  data::finishPendingRestore(job.dataFolder);
  if (data::restorePending(job.dataFolder)) {
    committed = true;
    return fail(
        QStringLiteral("un ripristino precedente non è ancora stato completato perché alcuni file della "
                       "cartella dei dati sono in uso; riavviare il programma"));
  }
  // What the entries would take once extracted, checked against what they declare before
  // anything is written: a small archive may declare (or hold) far more than any archive of
  // the program does, and the disk must take it all.
  qint64 total = 0;
  for (const Entry& e : entries) {
    if (e.size > kMaxTableSize ||
        (e.size > kRatioFrom && e.size / std::max<qint64>(e.compressed, 1) > kMaxRatio))
      return fail(QStringLiteral("il file %1 dell'archivio dichiara %2 MB di dati in %3 KB compressi: non è "
                                 "un file di salvataggio del programma")
                      .arg(e.name)
                      .arg(e.size / (1024 * 1024))
                      .arg(e.compressed / 1024));
    total += e.size;
  }
  const QStorageInfo disk(job.dataFolder);
  if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < total + kSpareSpace)
    return fail(
        QStringLiteral("spazio libero insufficiente sul disco della cartella dei dati: servono %1 MB, "
                       "disponibili %2 MB")
            .arg((total + kSpareSpace) / (1024 * 1024))
            .arg(disk.bytesAvailable() / (1024 * 1024)));

  if (!owner.claimFolder(data::restoreWorkFolder(job.dataFolder)))
    return fail(QStringLiteral("un altro ripristino dell'archivio è in corso"));
  owned = true;
  const QString incoming = data::restoreIncomingFolder(job.dataFolder);
  if (!QDir().mkpath(incoming))
    return fail(QStringLiteral("impossibile creare la cartella %1").arg(incoming));

  qint64 done = 0;
  int lastPercent = -1;
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (const Entry& e : entries) {
    if (events.log) events.log(e.name);
    zip_file_t* f = password.isEmpty()
                        ? zip_fopen_index(z.get(), e.index, 0)
                        : zip_fopen_index_encrypted(z.get(), e.index, 0, password.toUtf8().constData());
    if (!f) {
      const int code = zip_error_code_zip(zip_get_error(z.get()));
      if (code == ZIP_ER_WRONGPASSWD) return fail(QStringLiteral("la password non è corretta"));
      return fail(QStringLiteral("%1: %2").arg(e.name, zipErrorText(z.get())));
    }
    // Written out to the disk before the journal can name it.
    platform::SaveFile out(incoming + e.tableFile);
    auto writeFailed = [&] {
      zip_fclose(f);
      return fail(QStringLiteral("impossibile scrivere %1: %2")
                      .arg(QDir::toNativeSeparators(out.targetName()), platform::describeFileError(out)));
    };
    if (!out.open(QIODevice::WriteOnly)) return writeFailed();
    // The tables hold the personal data of every holder.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    zip_int64_t n;
    qint64 written = 0;
    while ((n = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
      // Never more than the entry declared.
      if (written + n > e.size) {
        zip_fclose(f);
        return fail(QStringLiteral("%1: il file contiene più dati di quanti ne dichiara").arg(e.name));
      }
      if (out.write(buffer.constData(), n) != n) return writeFailed();
      written += n;
      done += n;
      const int percent = total > 0 ? int(done * 100 / total) : 100;
      if (percent != lastPercent && events.progress) events.progress(lastPercent = percent);
    }
    const zip_error_t* readError = zip_file_get_error(f);
    const QString why = n < 0 ? (readError->zip_err == ZIP_ER_WRONGPASSWD
                                     ? QStringLiteral("la password non è corretta")
                                     : QStringLiteral("%1: %2").arg(
                                           e.name, zipErrorText(readError->zip_err, readError->sys_err)))
                              : QString();
    if (!why.isEmpty()) {
      zip_fclose(f);
      return fail(why);
    }
    if (written != e.size) {
      zip_fclose(f);
      return fail(QStringLiteral("%1: il file estratto è incompleto").arg(e.name));
    }
    if (!out.commit()) return writeFailed();
    zip_fclose(f);
    step(QStringLiteral("estratto ") + e.tableFile);
  }

  // The settings are read whole now, so that a damaged entry stops the restore before any
  // file is touched; they are written once the tables are in place.
  QByteArray settings;
  if (settingsEntry) {
    constexpr qint64 kMostSettings = 1 << 20;
    if (settingsEntry->size > kMostSettings)
      return fail(
          QStringLiteral("il file %1 dell'archivio non è un file di impostazioni").arg(settingsEntry->name));
    zip_file_t* f = password.isEmpty() ? zip_fopen_index(z.get(), settingsEntry->index, 0)
                                       : zip_fopen_index_encrypted(z.get(), settingsEntry->index, 0,
                                                                   password.toUtf8().constData());
    if (!f) return fail(QStringLiteral("%1: %2").arg(settingsEntry->name, zipErrorText(z.get())));
    settings.resize(settingsEntry->size);
    const zip_int64_t n =
        settings.isEmpty() ? 0 : zip_fread(f, settings.data(), zip_uint64_t(settings.size()));
    const zip_error_t* readError = zip_file_get_error(f);
    const QString why = n != settingsEntry->size
                            ? QStringLiteral("%1: %2").arg(
                                  settingsEntry->name, zipErrorText(readError->zip_err, readError->sys_err))
                            : QString();
    zip_fclose(f);
    if (!why.isEmpty()) return fail(why);
  }

  // Each table must open as the program opens it and pass the engine's check before any
  // file of the data folder is touched. The check's connection is closed before a refusal
  // removes the work folder: Windows deletes no file that is still open.
  QString unusable;
  {
    platform::Database check;
    check.setDirectory(incoming);
    check.setSchema(data::currentSchema(), data::olderSchema());
    try {
      check.connect();
      for (const Entry& e : entries) {
        try {
          check.openTable(e.tableFile);
        } catch (const platform::EngineError& err) {
          unusable = QStringLiteral("la tabella %1 dell'archivio non è utilizzabile (%2)")
                         .arg(e.tableFile, err.message());
          break;
        }
      }
    } catch (const platform::EngineError& err) {
      unusable = err.message();
    }
  }
  if (!unusable.isEmpty()) return fail(unusable);
  // The check leaves its connection's anchor there; only the tables are moved.
  QStringList tables;
  for (const Entry& e : entries) tables << e.tableFile;
  if (!data::commitRestore(job.dataFolder, tables, &error, job.step)) {
    committed = data::restorePending(job.dataFolder);
    return fail(error);
  }

  result.done = true;
  result.files = int(entries.size());
  if (settingsEntry) {
    // The older name would be read instead of the file put back.
    const QFileInfo target(job.settingsFile);
    platform::SaveFile out(job.settingsFile);
    if (out.open(QIODevice::WriteOnly) && out.write(settings) == settings.size() && out.commit()) {
      const QString older = data::findFile(target.absolutePath(), QStringLiteral("VELARO2007.INI"));
      if (QFile::exists(older)) QFile::remove(older);
      if (events.log) events.log(settingsEntry->name);
      result.settings = true;
      ++result.files;
    } else {
      op.message(QStringLiteral("Errore"),
                 QStringLiteral("Le tabelle sono state ripristinate, ma non i dati dell'Ente: impossibile "
                                "scrivere il file %1 (%2).")
                     .arg(QDir::toNativeSeparators(job.settingsFile), out.errorString()),
                 Icon::Critical, platform::Ok, platform::Ok);
    }
  }
  if (events.progress) events.progress(100);
  op.message(QStringLiteral("Ripristino Archivio"),
             QStringLiteral("Riristino archivio eseguito con successo.\rTotale files ripristinati: ") +
                 QString::number(result.files),
             Icon::Information, platform::Ok, platform::Ok);
  if (events.log) {
    events.log(QStringLiteral("Archivio ripristinato :") + path);
    events.log(QStringLiteral("Ripristino avvenuto con successo."));
  }
  return result;
}

}  // namespace maintenance
