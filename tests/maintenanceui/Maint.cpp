/*
 * Builds a program folder with its data module for the maintenance tests, fills its tables with
 * tagged rows, and reads the results back: table rows as text, a folder's files as bytes, and zip
 * archives written or listed through libzip. The constructor writes the settings file, so start
 * must follow it, and addRows must follow start because it dereferences dm. stop releases the
 * module so table files can be copied, removed or restored on disk. rowsOf and allRows read
 * through the module's connection, while snapshot and zipEntries read straight from disk.
 */
#include "Maint.h"

#include <zip.h>

#include <QDirIterator>
#include <QFile>

#include "platform/Statement.h"

namespace testing {

Maint::Maint() {
  // Written in the constructor, so the folder already holds a settings file when start creates the
  // module.
  folder.writeFile("VELARO.INI", "[ESEG]\nPRIMAESECUZIONE=0\n");
}

Tdm& Maint::start() {
  // A later start replaces the module held by dm. The fixed date keeps every run on the same day.
  dm = std::make_unique<Tdm>(folder.path(), QDate(2015, 3, 3), op);
  return *dm;
}

void Maint::addRows(int denunce, int richiedenti, int richieste, const QString& tag) {
  Tdm& d = *dm;
  // All the inserts go in one transaction and become visible together at the commit.
  d.Database1.startTransaction();
  // Example: addRows(2, 2, 2, "ARCHIVIO") adds declarations for years 2005 and 2006 with
  // descriptions 'ARCHIVIO 0' and 'ARCHIVIO 1'.
  for (int i = 0; i < denunce; ++i)
    d.Database1.exec(
        QString("INSERT INTO DENUNCE (ANNO, TIPO, STATO, DESCRIZIONE) VALUES (%1, 'EE', 'A', '%2 %3')")
            .arg(2005 + i)
            .arg(tag)
            .arg(i));
  for (int i = 0; i < richiedenti; ++i)
    d.Database1.exec(
        QString(
            "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME) VALUES ('P', 'CF%1', '%2')")
            .arg(i)
            .arg(tag));
  // Every request points at declaration 1 and at requester number i, with the tag and i in its
  // address.
  for (int i = 0; i < richieste; ++i)
    d.Database1.exec(
        QString(
            "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, INDIRIZZO_UBI) VALUES (1, %1, '%2 via %1')")
            .arg(i)
            .arg(tag));
  d.Database1.commit();
}

QStringList rowsOf(Tdm& dm, const QString& table) {
  platform::Statement st =
      dm.Database1.prepare(QString("SELECT * FROM \"%1\".\"%1\" ORDER BY rowid").arg(table));
  QStringList rows;
  while (st.step()) {
    QStringList values;
    for (int i = 0; i < st.columnCount(); ++i) values << st.column(i).toString();
    // One string per row, with the column values joined by '|'.
    rows << values.join('|');
  }
  return rows;
}

QMap<QString, QStringList> allRows(Tdm& dm) {
  QMap<QString, QStringList> out;
  // COMUNI gets no rows from addRows but is compared all the same.
  for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE", "COMUNI"}) out[t] = rowsOf(dm, t);
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, the same as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> snapshot(const QString& folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Each key is the path with the folder's characters cut off, so snapshots of the same folder
    // taken at different times compare by relative name.
    out[path.mid(folder.size())] = readAll(path);
  }
  return out;
}

void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return;
  // The buffers must live until the archive is written.
  QList<QByteArray> keep;
  for (const auto& [name, bytes] : entries) {
    keep << bytes;
    // With the last argument 0, libzip does not free the buffer. It reads keep's copy when
    // zip_close writes the archive.
    zip_source_t* src = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
    zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
}

QList<ZipEntryInfo> zipEntries(const QString& path) {
  QList<ZipEntryInfo> out;
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!z) return out;
  // Each entry's stat gives its name, compression method and encryption method. zip_discard closes
  // the read-only archive without writing.
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(i), 0, &st);
    out << ZipEntryInfo{QString::fromUtf8(st.name), st.comp_method, st.encryption_method};
  }
  zip_discard(z);
  return out;
}

}  // namespace testing
