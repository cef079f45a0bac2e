/*
 * Opens SQLite data files, one file per table, and runs the program's own steps against them. It
 * imports a fixed-width supply file, builds covering indexes for prefix searches, runs those
 * searches, and reads and updates records. Each entry point opens its own Connection: the first
 * table is the main schema and the others are attached under their table names. The connection
 * closes when the function returns. The import runs as a single transaction that commits only when
 * the file ends on its trailer line. importedRowsDigest hashes rows from given ids onward, so the
 * rows an import adds can be compared by id range.
 */
#include "Floors.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/Schema.h"

#ifdef _WIN32
// The same calls on Windows: files opened as bytes, and _commit for fsync.
#define fsync _commit
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif

namespace bench::floors {

namespace {
// Ends the process. db may be null when opening failed before a handle existed; otherwise the
// message carries SQLite's own reason.
[[noreturn]] void fatal(sqlite3* db, const char* what) {
  qFatal("pavimento: %s: %s", what, db ? sqlite3_errmsg(db) : "connessione non aperta");
}

// Each table lives in "<folder>/<TABLE>.DAT", encoded in the file system's encoding for the
// C-level open calls.
QByteArray fileOf(const QString& dataFolder, const QString& table) {
  return QFile::encodeName(QDir(dataFolder).filePath(table + ".DAT"));
}
}  // namespace

// The first table is opened as "main" and each further one is attached under its own name, so SQL
// can name them as "RICHIEDENTI.x", "COMUNI.x" and so on.
Connection::Connection(const QString& dataFolder, const QStringList& tables, bool writable) {
  // Unlocked, as the program opens its own.
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  // tables.value(0) yields an empty name on an empty list rather than failing, so the list must
  // name at least one table.
  if (sqlite3_open_v2(fileOf(dataFolder, tables.value(0)).constData(), &db_, flags, nullptr) != SQLITE_OK)
    fatal(db_, "apertura");
  for (qsizetype i = 1; i < tables.size(); ++i) {
    // The file path and the schema name are both bound as parameters, since ATTACH accepts
    // expressions for both.
    Stmt attach(*this, "ATTACH DATABASE ?1 AS ?2");
    const QByteArray file = fileOf(dataFolder, tables[i]), name = tables[i].toUtf8();
    sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE) fatal(db_, "collegamento");
  }
  // Read-only connections keep each file's own journal and sync settings.
  if (!writable) return;
  for (const QString& t : tables) {
    const QByteArray schema = t == tables.first() ? QByteArray("main") : t.toUtf8();
    // A rollback journal that is deleted on commit, with a full sync at each commit, so a
    // committed import is on disk when COMMIT returns.
    exec("PRAGMA " + schema + ".journal_mode = DELETE");
    exec("PRAGMA " + schema + ".synchronous = FULL");
  }
}

// close_v2 defers the real close until any statements still open are finalized, and it accepts a
// null handle.
Connection::~Connection() {
  sqlite3_close_v2(db_);
}

// Every failure is fatal, with the SQL text as context; no result rows are read.
void Connection::exec(const char* sql) const {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fatal(db_, sql);
}

// Only the first statement in sql is compiled; the caller owns the returned statement.
sqlite3_stmt* Connection::prepare(const char* sql) const {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fatal(db_, sql);
  return st;
}

// --- Import --------------------------------------------------------------------------------

namespace {
// Every header, record and trailer line is exactly this many bytes once its line end is removed.
constexpr int kRecord = 368;

// Windows-1252's 0x80-0x9F; the bytes it leaves undefined stand for themselves.
const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Space plus tab, line feed, vertical tab, form feed and carriage return.
bool blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A text field: blanks around it dropped, a-z upper-cased, Windows-1252 turned into UTF-8.
void text(const char* p, int width, std::string& out) {
  // A multi-byte result is at most three bytes, because every table value is below 0x10000. For
  // example, 0xE9 gives 0xC3 0xA9, and 0x80 maps through the table to U+20AC, which gives 0xE2
  // 0x82 0xAC.
  out.clear();
  int from = 0, to = width;
  while (from < to && blank(p[from])) ++from;
  while (to > from && blank(p[to - 1])) --to;
  for (int i = from; i < to; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      out += c >= 'a' && c <= 'z' ? char(c - 32) : char(c);
      continue;
    }
    // Bytes 0xA0-0xFF are the same code points in Windows-1252, so only 0x80-0x9F need the table.
    const unsigned u = c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
    }
    out += char(0x80 | (u & 0x3F));
  }
}

// An integer field; 0 when blank, not a number or beyond 32 bits.
int number(const char* p, int width) {
  // Blanks are trimmed as in text(). A sign with no digits after it, or any non-digit inside the
  // field, makes the result 0.
  int from = 0, to = width;
  while (from < to && blank(p[from])) ++from;
  while (to > from && blank(p[to - 1])) --to;
  if (from == to) return 0;
  bool negative = false;
  if (p[from] == '+' || p[from] == '-') negative = p[from++] == '-';
  if (from == to) return 0;
  long long v = 0;
  for (int i = from; i < to; ++i) {
    if (p[i] < '0' || p[i] > '9') return 0;
    v = v * 10 + (p[i] - '0');
    // Capping at 2^31 rather than 2^31-1 lets "-2147483648" through, and the final check still
    // rejects "+2147483648". It also stops v from growing over long digit runs.
    if (v > 2147483648LL) return 0;
  }
  v = negative ? -v : v;
  return v > 2147483647LL || v < -2147483648LL ? 0 : int(v);
}

// A "ddmmyyyy" date bound as yyyy-mm-dd, or NULL when it is no date.
void bindDate(sqlite3_stmt* st, int index, const char* p) {
  // Any non-digit in the eight bytes gives NULL; "  012024" is no date.
  for (int i = 0; i < 8; ++i)
    if (p[i] < '0' || p[i] > '9') return void(sqlite3_bind_null(st, index));
  const int d = (p[0] - '0') * 10 + p[1] - '0', m = (p[2] - '0') * 10 + p[3] - '0';
  const int y = (p[4] - '0') * 1000 + (p[5] - '0') * 100 + (p[6] - '0') * 10 + p[7] - '0';
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked first, so days[m - 1] is never read out of range. The bool adds one day
  // only for a leap February: "29022024" gives "2024-02-29", and "29022023" gives NULL.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap))
    return void(sqlite3_bind_null(st, index));
  // The text is exactly 10 bytes with no terminator, and its length is passed explicitly.
  const char iso[10] = {p[4], p[5], p[6], p[7], '-', p[2], p[3], '-', p[0], p[1]};
  sqlite3_bind_text(st, index, iso, 10, SQLITE_TRANSIENT);
}

// TRANSIENT makes SQLite copy the bytes, so the reused strings can change before the step.
void bindText(sqlite3_stmt* st, int index, const std::string& s) {
  sqlite3_bind_text(st, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// A NULL column has 0 bytes and so equals an empty string; memcmp is skipped then because the text
// pointer may be null.
bool sameText(sqlite3_stmt* st, int column, const std::string& s) {
  const int n = sqlite3_column_bytes(st, column);
  return size_t(n) == s.size() && (n == 0 || std::memcmp(sqlite3_column_text(st, column), s.data(), n) == 0);
}

// The lines of a file, read a block at a time. Trailing line ends and a final Ctrl-Z are
// no line.
class Lines {
 public:
  // The file is opened in binary mode, so CR and LF reach next() unchanged on every platform.
  explicit Lines(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | kBinary);
    if (fd_ < 0) qFatal("pavimento: file di fornitura non leggibile");
    // Room for one block plus a few records left over from the previous read.
    buffer_.resize(kBlock + 4 * kRecord);
  }
  ~Lines() { ::close(fd_); }
  // False at the end of the file.
  bool next(const char** line, int* size) {
    for (;;) {
      char* data = buffer_.data();
      const char* end = data + filled_;
      const char* p = data + from_;
      // The line ends at whichever of CR and LF comes first, so CRLF, lone CR and lone LF endings
      // are all accepted.
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      const char* stop = cr && lf ? std::min(cr, lf) : cr ? cr : lf;
      // A line end in the buffer's last byte waits for more input unless the file has ended; a CR
      // there might be followed by an LF in the next block.
      if (stop && (stop + 1 < end || eof_)) {
        *line = p;
        *size = int(stop - p);
        // A CR directly followed by an LF is skipped as one line end; "AB\r\nC" gives "AB", and
        // the next call starts at C.
        from_ = size_t(stop - data) + 1 + (*stop == '\r' && stop + 1 < end && stop[1] == '\n');
        return true;
      }
      if (eof_) {
        // The last line, unless what is left is the Ctrl-Z that ends the file.
        if (p == end || (end - p == 1 && *p == '\x1a')) return false;
        *line = p;
        *size = int(end - p);
        from_ = filled_;
        return true;
      }
      // The unread tail is moved to the front, so pointers handed out by earlier calls no longer
      // point at their line.
      std::memmove(data, p, size_t(end - p));
      filled_ = size_t(end - p);
      from_ = 0;
      // A tail longer than the spare room grows the buffer, so a line of any length can be
      // completed.
      if (buffer_.size() < filled_ + kBlock) buffer_.resize(filled_ + kBlock);
      const ssize_t got = ::read(fd_, buffer_.data() + filled_, kBlock);
      if (got < 0) qFatal("pavimento: lettura non riuscita");
      // A zero-byte read marks the end; the loop then reports any unterminated tail as the last
      // line.
      if (got == 0) eof_ = true;
      filled_ += size_t(got);
    }
  }

 private:
  static constexpr size_t kBlock = 256 * 1024;
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t filled_ = 0, from_ = 0;
  bool eof_ = false;
};

// The municipalities of the lines, each looked up once on the bytes of its name and province.
class Comuni {
 public:
  // Both statements are prepared once and reused for every lookup.
  explicit Comuni(const Connection& c)
      : byNome_(c, "SELECT ID FROM COMUNI WHERE NOME = ?1 LIMIT 1"),
        byNomeProv_(c, "SELECT ID FROM COMUNI WHERE NOME = ?1 AND PROV = ?2 LIMIT 1") {}
  // The cache key is the raw field bytes, so two spellings that differ only in blanks or case are
  // looked up separately but resolve alike.
  int find(const char* p, int width) {
    key_.assign(p, size_t(width));
    auto it = found_.find(key_);
    if (it != found_.end()) return it->second;
    // The first 20 bytes are the name; any bytes after them are the province, two in the 22-wide
    // fields.
    text(p, 20, nome_);
    if (width > 20) text(p + 20, width - 20, prov_);
    int id = 0;
    if (!nome_.empty()) {
      // An empty or absent province falls back to a lookup by name alone, which takes whichever
      // matching row SQLite returns first.
      const bool withProv = width > 20 && !prov_.empty();
      sqlite3_stmt* st = withProv ? byNomeProv_ : byNome_;
      bindText(st, 1, nome_);
      if (withProv) bindText(st, 2, prov_);
      if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    // Misses are cached as 0 too, so an unknown municipality is queried only once per import.
    found_.emplace(key_, id);
    return id;
  }

 private:
  Stmt byNome_, byNomeProv_;
  std::unordered_map<std::string, int> found_;
  std::string key_, nome_, prov_;
};
}  // namespace

// Reads the header, finds or creates the year's open declaration, then inserts one request per
// record line and creates requesters where needed. Everything is rolled back unless the file ends
// with a trailer line and every line up to it has the record length.
ImportFigures importSupply(const QString& dataFolder, const QString& supplyPath) {
  ImportFigures figures;
  Connection c(dataFolder, {"RICHIESTE", "RICHIEDENTI", "COMUNI", "DENUNCE"}, true);
  Lines lines(supplyPath);
  const char* line = nullptr;
  int size = 0;
  // The header, and the trailer kept one line behind: the last line is the trailer.
  if (!lines.next(&line, &size) || size != kRecord || line[0] != '0' ||
      std::memcmp(line + 1, "NWIDR24", 7) != 0)
    return figures;
  // The header's year sits at offsets 218-221; a year outside 1990-2100 returns before any
  // transaction starts.
  const int anno = number(line + 218, 4);
  if (anno < 1990 || anno > 2100) return figures;
  // One transaction covers the declaration, requesters and requests, so a rollback removes a newly
  // created declaration as well.
  c.exec("BEGIN");
  int idDenuncia = 0;
  {
    // Any open declaration of this type for the year is reused, so repeated imports for a year add
    // to the same one.
    Stmt open(c, "SELECT ID_DENUNCIA FROM DENUNCE WHERE ANNO = ?1 AND TIPO = 'IDR' AND STATO = 'A'");
    sqlite3_bind_int(open, 1, anno);
    if (sqlite3_step(open) == SQLITE_ROW) idDenuncia = sqlite3_column_int(open, 0);
  }
  if (idDenuncia == 0) {
    // The new progressive is one past the year's highest. With progressives 1 and 2 already in
    // 2024, this inserts 3 with description "Distinta n. 3 / 2024".
    Stmt insert(c,
                "INSERT INTO DENUNCE (ANNO, TIPO, DESCRIZIONE, PROGRESSIVO, DATA_CREAZIONE, STATO) "
                "SELECT ?1, 'IDR', 'Distinta n. ' || p || ' / ' || ?1, p, date('now'), 'A' FROM "
                "(SELECT coalesce(max(PROGRESSIVO), 0) + 1 AS p FROM DENUNCE WHERE ANNO = ?1)");
    sqlite3_bind_int(insert, 1, anno);
    if (sqlite3_step(insert) != SQLITE_DONE) fatal(c.db(), "denuncia");
    idDenuncia = int(sqlite3_last_insert_rowid(c.db()));
  }
  Comuni comuni(c);
  Stmt byCf(
      c,
      "SELECT ID_RICHIEDENTE, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE FROM RICHIEDENTI WHERE PERS_CF = ?1");
  Stmt insRichiedente(
      c,
      "INSERT INTO RICHIEDENTI (PERS_CF, TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
      "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
      "AZ_PROVINCIA, ID_COMUNE_AZ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  Stmt insRichiesta(
      c,
      "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, "
      "ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, "
      "TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, "
      "FOGLIO, PARTICELLA, EST_PART, TIPO_PART, SUBALTERNO, COD_ASSENZA_CAT, MESI_FATT, SEGNO, "
      "CONSUMO_ANNUO) VALUES (?1, ?2, '', 0, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  std::string cf, cognome, nome, denominazione, t, kept;
  bool ok = false;
  // Each pass handles the previous line only after the next has been read, so the loop knows
  // whether the line in hand is the last.
  bool more = lines.next(&line, &size);
  while (more) {
    const char* current = line;
    const int currentSize = size;
    // The line is used before the next is read: the reader may move its buffer.
    if (currentSize != kRecord) break;
    // The copy stays valid after next() moves the reader's buffer.
    kept.assign(current, size_t(currentSize));
    const char* l = kept.data();
    more = lines.next(&line, &size);
    // The final line must be a trailer; any other last line leaves ok false and the import is
    // rolled back.
    if (!more) {
      ok = l[0] == '9';
      break;
    }
    // A trailer that is not the last line stops the import without committing.
    if (l[0] == '9') break;
    // Lines of any other type are skipped but still count toward finding the last line.
    if (l[0] != '1') continue;
    // A record containing any control byte or DEL is skipped whole.
    if (std::any_of(l, l + kRecord,
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
      continue;
    text(l + 1, 16, cf);
    text(l + 17, 26, cognome);
    text(l + 43, 25, nome);
    text(l + 99, 50, denominazione);
    // Birth, company, tax, administrative and cadastral municipalities. The cadastral field is 20
    // wide, so it is looked up by name only.
    const int idComune = comuni.find(l + 77, 22), idComuneAz = comuni.find(l + 149, 22),
              idFiscale = comuni.find(l + 171, 22), idAmm = comuni.find(l + 233, 22),
              idCat = comuni.find(l + 255, 20);
    qint64 byName = 0, byDenominazione = 0;
    bindText(byCf, 1, cf);
    // Scans every requester with this code, keeping the lowest id whose surname and first name
    // match and the lowest id whose company name matches.
    while (sqlite3_step(byCf) == SQLITE_ROW) {
      const qint64 id = sqlite3_column_int64(byCf, 0);
      if (sameText(byCf, 1, cognome) && sameText(byCf, 2, nome) && (byName == 0 || id < byName)) byName = id;
      if (sameText(byCf, 3, denominazione) && (byDenominazione == 0 || id < byDenominazione))
        byDenominazione = id;
    }
    sqlite3_reset(byCf);
    // A requester is reused only when some row matches the personal name. The id taken is then the
    // company-name match, and 0 when none matched, which makes a new row.
    qint64 idRichiedente = byName > 0 ? byDenominazione : 0;
    if (idRichiedente == 0) {
      sqlite3_stmt* st = insRichiedente;
      bindText(st, 1, cf);
      // Codes of up to 11 characters get type "A" and longer ones get "P".
      sqlite3_bind_text(st, 2, cf.size() <= 11 ? "A" : "P", 1, SQLITE_STATIC);
      bindText(st, 3, cognome);
      bindText(st, 4, nome);
      // Sex, birth date, and the birth municipality's name and province, read from the same bytes
      // that Comuni used.
      text(l + 68, 1, t);
      bindText(st, 5, t);
      bindDate(st, 6, l + 69);
      text(l + 77, 20, t);
      bindText(st, 7, t);
      text(l + 97, 2, t);
      bindText(st, 8, t);
      sqlite3_bind_int(st, 9, idComune);
      bindText(st, 10, denominazione);
      text(l + 149, 20, t);
      bindText(st, 11, t);
      text(l + 169, 2, t);
      bindText(st, 12, t);
      sqlite3_bind_int(st, 13, idComuneAz);
      if (sqlite3_step(st) != SQLITE_DONE) fatal(c.db(), "richiedente");
      sqlite3_reset(st);
      idRichiedente = sqlite3_last_insert_rowid(c.db());
      ++figures.nuoviRichiedenti;
    }
    sqlite3_stmt* st = insRichiesta;
    // COD_UTENTE and COD_MERCEOLOGICO are fixed in the SQL, so binding starts at the declaration.
    sqlite3_bind_int(st, 1, idDenuncia);
    sqlite3_bind_int64(st, 2, idRichiedente);
    sqlite3_bind_int(st, 3, idFiscale);
    text(l + 193, 1, t);
    bindText(st, 4, t);
    text(l + 194, 30, t);
    bindText(st, 5, t);
    bindDate(st, 6, l + 224);
    text(l + 232, 1, t);
    bindText(st, 7, t);
    sqlite3_bind_int(st, 8, idAmm);
    sqlite3_bind_int(st, 9, idCat);
    text(l + 280, 35, t);
    bindText(st, 10, t);
    text(l + 315, 1, t);
    bindText(st, 11, t);
    text(l + 316, 3, t);
    bindText(st, 12, t);
    // Numeric fields that are blank or malformed are stored as 0, not NULL.
    sqlite3_bind_int(st, 13, number(l + 319, 5));
    sqlite3_bind_int(st, 14, number(l + 324, 5));
    sqlite3_bind_int(st, 15, number(l + 329, 4));
    text(l + 333, 1, t);
    bindText(st, 16, t);
    sqlite3_bind_int(st, 17, number(l + 334, 4));
    text(l + 338, 1, t);
    // A "0" code for a missing cadastral entry is stored as an empty text.
    if (t == "0") t.clear();
    bindText(st, 18, t);
    sqlite3_bind_int(st, 19, number(l + 339, 2));
    text(l + 341, 1, t);
    bindText(st, 20, t);
    // Annual consumption spans offsets 342-366, the last field of the record.
    sqlite3_bind_int(st, 21, number(l + 342, 25));
    if (sqlite3_step(st) != SQLITE_DONE) fatal(c.db(), "richiesta");
    sqlite3_reset(st);
    ++figures.importate;
  }
  // A fatal error inside the loop ends the process before this point, leaving the transaction
  // uncommitted.
  c.exec(ok ? "COMMIT" : "ROLLBACK");
  figures.ok = ok;
  return figures;
}

// Hashes every column of requesters with id >= fromRequester and requests with id >= fromRequest,
// each in id order. Equal digests mean the two sets of rows are the same in value and storage
// type.
QString importedRowsDigest(const QString& dataFolder, qint64 fromRequester, qint64 fromRequest) {
  Connection c(dataFolder, {"RICHIESTE", "RICHIEDENTI"}, false);
  QCryptographicHash h(QCryptographicHash::Sha1);
  auto add = [&](const char* sql, qint64 from) {
    Stmt st(c, sql);
    sqlite3_bind_int64(st, 1, from);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // The type is read before the text, because reading a value as text can convert it and
        // change what sqlite3_column_type reports. Hashing the type keeps 5 apart from '5' and
        // NULL apart from ''.
        const int type = sqlite3_column_type(st, i);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(&type), sizeof type));
        h.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i)));
        // The separator keeps adjacent values from merging, so "AB"+"C" and "A"+"BC" hash
        // differently.
        h.addData(QByteArrayView("|"));
      }
  };
  add("SELECT PERS_CF, TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA, PERS_CNASCITA, "
      "PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA, ID_COMUNE_AZ FROM RICHIEDENTI "
      "WHERE ID_RICHIEDENTE >= ?1 ORDER BY ID_RICHIEDENTE",
      fromRequester);
  add("SELECT ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ID_COMUNE_FISCALE, "
      "QUALIFICA_RICHIEDENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, "
      "ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, TIPO_PART, "
      "SUBALTERNO, "
      "COD_ASSENZA_CAT, MESI_FATT, SEGNO, CONSUMO_ANNUO FROM RICHIESTE WHERE ID_RICHIESTA >= ?1 ORDER BY "
      "ID_RICHIESTA",
      fromRequest);
  // Only the first 12 hex digits (48 bits) of the SHA-1 are returned.
  return QString::fromLatin1(h.result().toHex().left(12));
}

// --- Search ----------------------------------------------------------------------------------

void prepareSearchCopy(const QString& copyFolder) {
  // Adds three covering indexes to a search copy of the requesters; IF NOT EXISTS makes a second
  // run add nothing.
  Connection c(copyFolder, {"RICHIEDENTI"}, true);
  // Each index holds every column the search shows after its key, so that a range of it
  // answers without reading the table's rows: the shown name then the key (the list's own
  // order), the code; and the few requesters that also carry the other kind's name.
  const QByteArray nome = QByteArray(data::kNominativo);
  const QByteArray shown = "TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE, PERS_CF";
  for (const QByteArray& sql :
       {"CREATE INDEX IF NOT EXISTS floor_nome ON RICHIEDENTI (" + nome + ", ID_RICHIEDENTE, " + shown + ")",
        "CREATE INDEX IF NOT EXISTS floor_cf ON RICHIEDENTI (PERS_CF, " + shown + ")",
        "CREATE INDEX IF NOT EXISTS floor_altro ON RICHIEDENTI (" + nome + ", ID_RICHIEDENTE, " + shown +
            ") WHERE " + QByteArray(data::kAltroNome)})
    c.exec(sql.constData());
  // ANALYZE records statistics for the new indexes, which the query planner uses to choose among
  // them.
  c.exec("ANALYZE");
}

// Expects a non-empty prefix, because its last byte is raised to form the exclusive upper bound.
std::vector<qint64> searchPrefix(const Connection& c, const QByteArray& prefix, bool byName) {
  // Everything from the prefix up to the prefix with its last character one higher: the
  // texts that start with it, as typed.
  QByteArray past = prefix;
  // For "ROS" the bound is "ROT", so the range [ROS, ROT) holds every text that begins with "ROS".
  past[past.size() - 1] = char(past.back() + 1);
  const QByteArray nome = QByteArray(data::kNominativo);
  const QByteArray columns =
      "SELECT ID_RICHIEDENTE, 'R', PERS_CF, " + nome + " AS NOME FROM RICHIEDENTI WHERE ";
  const QByteArray either =
      "(PERS_COGNOME >= ?1 AND PERS_COGNOME < ?2 OR AZ_DENOMINAZIONE >= ?1 AND AZ_DENOMINAZIONE < ?2)";
  // The by-name query uses this twice: as a filter in the first half and negated in the second. A
  // row therefore appears in at most one half, and UNION ALL yields no duplicates.
  const QByteArray inRange = "(" + nome + " >= ?1 AND " + nome + " < ?2)";
  // By name: the range of the shown name, already in the list's order, and the few found
  // under their other name; by code: the range of the code, sorted by name.
  const QByteArray sql = byName ? columns + inRange + " AND " + either + " UNION ALL " + columns + "(" +
                                      QByteArray(data::kAltroNome) + ") AND NOT " + inRange + " AND " +
                                      either + " ORDER BY 4, 1"
                                : columns + "PERS_CF >= ?1 AND PERS_CF < ?2 ORDER BY 4, 1";
  Stmt st(c, sql.constData());
  sqlite3_bind_text(st, 1, prefix.constData(), int(prefix.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, past.constData(), int(past.size()), SQLITE_TRANSIENT);
  // Every value of the rows kept, as a list keeps what it shows: the key as a number, the
  // texts' bytes copied into one buffer.
  std::vector<qint64> keys;
  std::string texts;
  // Ordered by shown name and then id, so rows with equal names keep a stable order.
  while (sqlite3_step(st) == SQLITE_ROW) {
    keys.push_back(sqlite3_column_int64(st, 0));
    for (int col = 1; col < 4; ++col) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      if (text) texts.append(text, size_t(sqlite3_column_bytes(st, col)));
    }
  }
  return keys;
}

// --- Records ---------------------------------------------------------------------------------

void writerChecks(const QString& dataFolder, int idDenuncia) {
  // Reads every person with their birth municipality's code. The inner join leaves out persons
  // whose ID_COMUNE has no COMUNI row.
  Connection c(dataFolder, {"RICHIESTE", "RICHIEDENTI", "COMUNI"}, false);
  Stmt persons(c,
               "SELECT R.PERS_CF, R.PERS_COGNOME, R.PERS_NOME, R.PERS_SESSO, R.PERS_DNASCITA, C.CODICE FROM "
               "RICHIEDENTI R JOIN COMUNI C ON R.ID_COMUNE = C.ID WHERE R.TIPO_RICHIEDENTE = 'P'");
  qint64 bytes = 0;
  while (sqlite3_step(persons) == SQLITE_ROW)
    for (int col = 0; col < 6; ++col) bytes += sqlite3_column_bytes(persons, col);
  // Each query is stepped once, for the existence check and the count on the declaration's
  // requests.
  for (const char* sql :
       {"SELECT EXISTS(SELECT 1 FROM RICHIESTE WHERE ID_DENUNCIA = ?1 AND TIPO_CONTRATTO = '')",
        "SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = ?1"}) {
    Stmt st(c, sql);
    sqlite3_bind_int(st, 1, idDenuncia);
    sqlite3_step(st);
  }
  if (bytes < 0) qFatal("impossibile");
}

void rememberFile(const QString& dataFolder, int idDenuncia, const QString& path) {
  // Stores the path of the file written for a declaration.
  Connection c(dataFolder, {"DENUNCE"}, true);
  Stmt st(c, "UPDATE DENUNCE SET NOME_FILE = ?1, STATO = STATO WHERE ID_DENUNCIA = ?2");
  const QByteArray p = path.toUtf8();
  sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, idDenuncia);
  // Exactly one changed row is required, so an id that does not exist is fatal.
  if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(c.db()) != 1)
    fatal(c.db(), "aggiornamento della denuncia");
}

}  // namespace bench::floors
