#pragma once
// The import of a supply file into the archive: the check, then one transaction that adds
// the declaration, the requesters and the requests of the file, committed only when the
// whole file went through. The import window and velaro-cli drive it alike through
// Importazione.

#include <QSignalBlocker>
#include <memory>
#include <optional>

#include "data/Datamodule.h"
#include "transmission/SupplyFile.h"

namespace transmission {

// What one import needs and what it reports, from the check to the final message.
struct ImportSession {
  ImportSession();
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  CheckResult check;  // of the file about to be imported
  ImportLog log;
  std::function<void(int percent)> gauge;
  // Asked after every line; lets the window process its events. True: stop (cancelled).
  std::function<bool()> cancelRequested;

  int importate = 0;
  int nonImportate = 0;
  int nonLette = 0;  // of the imported ones, those with a number or date that could not be read
  int lineNumber = 0;
  bool cancelled = false;  // stopped by the operator
  int idDenuncia = 0;      // the declaration that receives the requests

  void say(const QString& line) const {
    if (log) log(line);
  }
};

// Looks municipalities up by name (and province) through prepared statements on the
// index of names, remembering what it found: the table does not change during an import.
class ComuneFinder {
 public:
  explicit ComuneFinder(platform::Database& db);
  ~ComuneFinder();
  // The ID of the first municipality of that name (and province, when given), or 0;
  // its CODICE into *codice.
  int find(const QString& nome, const QString& prov, QString* codice = nullptr);
  // The same look-up on the bytes of a supply file's line: `field` holds the name
  // (`nameWidth` bytes, Windows-1252, as written) and then the province, if any. The bytes
  // are the key: a line costs no text conversion for a municipality met before.
  int find(QByteArrayView field, qsizetype nameWidth);

 private:
  struct Statements;
  std::unique_ptr<Statements> st_;
  QHash<QString, QPair<int, QString>> found_;
  QHash<QByteArray, int> foundBytes_;
  QString key_;  // the name and province looked for, upper-cased; its buffer kept from call to call
};

// Reads the file and checks it (CheckFile) on the day `today`, which sets the last year a
// declaration may have. A file that cannot be read is refused with a log line that says why.
CheckResult checkSupplyFile(const QString& path, const QDate& today, const ImportLog& log,
                            const LineProgress& progress = {});

class ImportStatements;

// The import's operations on an archive, reaching the operator through the archive's
// Operator.
class Importazione {
 public:
  explicit Importazione(Tdm& dm);
  ~Importazione();
  Importazione(const Importazione&) = delete;
  Importazione& operator=(const Importazione&) = delete;

  // The command "Importa" without its window: one transaction around ImportFile, committed
  // with the closing log lines and "Importazione terminata con successo.", or rolled back
  // (also on an error of the archive) with "Importazione annullata" and
  // "Importazione Annullata.". True when the import went through.
  bool Importa(const QString& path, ImportSession& session);
  // The file's lines into the archive, inside the caller's transaction: true when the whole
  // file went through.
  bool ImportFile(const QString& path, ImportSession& session);
  // The ID of the municipality of that name (and province, when not empty), or 0, and its
  // CODICE.
  int FindComune(const QString& nome, const QString& prov, QString* codice = nullptr);

 private:
  // Stores one detail record; false when the request was not stored.
  bool ImportRichiesta(QByteArrayView line, ImportSession& session);

  Tdm& dm_;
  platform::Operator& op_;
  // The import's prepared statements, alive while ImportFile runs.
  std::unique_ptr<ImportStatements> statements_;
};

// The frame of the import: the normal tables closed, the import's handles open, and
// everything as before at the end, also after a failure.
class ImportTables {
 public:
  explicit ImportTables(Tdm& dm);
  ~ImportTables();
  ImportTables(const ImportTables&) = delete;
  ImportTables& operator=(const ImportTables&) = delete;

 private:
  Tdm& dm_;
  Tdm::TablesClosed closed_;
  std::optional<QSignalBlocker> quiet_;
};

// The three-way question when an open declaration of the year exists.
QString denunciaPresenteText();

}  // namespace transmission
