#pragma once
// The floors: the work of a job done the plainest way, with the SQLite C API and the
// system's calls, on connections of their own. A floor never goes through the program's
// classes, its connection or the hooks and authorizer that connection carries, so that
// what the program adds on top of the work shows in the ratio.

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <vector>

namespace bench::floors {

// A connection of a floor's own on table files of a data folder: the first table is the
// main database, the others are attached under their names. A writable one keeps the
// program's durability (journal in DELETE mode, synchronous FULL). Any failure stops the
// bench: a floor that did less than its work would flatter the program.
class Connection {
 public:
  Connection(const QString& dataFolder, const QStringList& tables, bool writable);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  void exec(const char* sql) const;
  sqlite3_stmt* prepare(const char* sql) const;

 private:
  sqlite3* db_ = nullptr;
};

// A statement that finalizes itself.
class Stmt {
 public:
  Stmt(const Connection& c, const char* sql) : st_(c.prepare(sql)) {}
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  operator sqlite3_stmt*() const { return st_; }

 private:
  sqlite3_stmt* st_;
};

// --- Import of a supply file -------------------------------------------------------------

struct ImportFigures {
  bool ok = false;
  int importate = 0;
  int nuoviRichiedenti = 0;
};

// Reads the supply file a block at a time with read(2), checks its structure as it goes
// (header, detail records, trailer, record length), makes the declaration of the header's
// year and, for every detail record: its texts trimmed, upper-cased and turned into UTF-8,
// its numbers and dates read, five municipalities looked up on keys of the line's bytes
// (each looked up in COMUNI once), the requester looked up by its code and inserted when
// missing, the request inserted. One transaction, committed at the end.
ImportFigures importSupply(const QString& dataFolder, const QString& supplyPath);

// A digest of the rows the import adds (requesters from `fromRequester`, requests from
// `fromRequest` on), to tell that a floor stored what the program stores.
QString importedRowsDigest(const QString& dataFolder, qint64 fromRequester, qint64 fromRequest);

// --- Registry search ----------------------------------------------------------------------

// Gives the floor's own copy of the requesters' file the indexes a prefix search needs: on
// the shown name and on the code, each followed by the columns the search shows (covering),
// and on the requesters that carry the other kind's name as well, when it lacks them.
void prepareSearchCopy(const QString& copyFolder);
// The requesters whose surname or body name (byName) or whose code (otherwise) starts with
// `prefix` as typed, ordered by the name the search shows, the same name by key: index
// ranges, each column read and kept, on a connection to the copy opened beforehand (as the
// program's is). The keys, in order.
std::vector<qint64> searchPrefix(const Connection& copy, const QByteArray& prefix, bool byName);

// --- Records of a declaration ----------------------------------------------------------------

// The writer's checks read bare: the persons' data the codice fiscale check reads, a request
// without its kind of contract, the count of requests.
void writerChecks(const QString& dataFolder, int idDenuncia);
// Reads the declaration's rows with their requesters, as the writer reads them, and composes
// each into its detail record of the declaration's layout (`recordLength` bytes, checked)
// and its line end, a megabyte at a time: the fields at their positions, texts cut, raised
// and turned into Windows-1252, numbers and dates padded, every value the record cannot
// hold counted as refused (DetailFloor.cpp). With a `path`, every chunk is written to a
// temporary file that is made sure on disk and renamed over it. Returns the seconds spent
// writing; *records gets the records composed.
double composeRecords(const QString& dataFolder, int idDenuncia, int recordLength, const QString& path,
                      int* records = nullptr);

// What the check before sending found, counted as the program counts it.
struct CheckFigures {
  int richieste = 0;
  int richiesteConErrori = 0;
  int errori = 0;
  int avvisi = 0;
};
// The check before sending over the same rows, bare: for each request the request dialog's
// checks, the codes against their tables, the cadastral data, the holder's code (read and
// computed once per holder), the record composed as composeRecords does with its refusals,
// the date, months and amount; each finding made a line of text.
CheckFigures checkDeclaration(const QString& dataFolder, int idDenuncia);
// The declaration remembers its file: one row updated in its own durable transaction.
void rememberFile(const QString& dataFolder, int idDenuncia, const QString& path);

}  // namespace bench::floors
