// The detail records of a declaration and the check before sending, done bare: the request
// rows read with their holder through the SQLite C API, each record composed in place from
// the column bytes at the positions of the file's layout, and the check's rules applied to
// the same bytes. Nothing here goes through the program's classes.

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Floors.h"
#include "data/Schema.h"

#ifdef _WIN32
// On Windows fsync becomes _commit, so composeRecords calls the same name on both platforms.
#define fsync _commit
#endif

namespace bench::floors {

namespace {

// Where a field lies in a record: `at` from 0, `width` 0 when the layout has no such field.
struct Slot {
  // Offset from 0 in the record.
  int at = 0;
  // Every writer in Record returns at once on width 0, so a missing field is simply skipped.
  int width = 0;
};
// Turns the layout's 1-based start into an offset: S(2, 16) covers bytes 1..16, right after the
// type byte at 0.
constexpr Slot S(int start, int width) {
  return {start - 1, width};
}

// The detail record of one layout and service, as the registry's layout places it.
struct Positions {
  // Characters before CR LF; Record puts 'A' in the last of them.
  int length;
  // Set for years after 2010; compose then writes some dates as blanks and leaves out the
  // cadastral data of unchanged contracts.
  bool longLayout;
  Slot cf, cognome, nome, sesso, dnascita, comuneNascita, provNascita, denominazione, comuneSede, provSede;
  Slot comuneFiscale, provFiscale, qualifica, contratto, merceologico, dataAttivazione, tipologia,
      tipoContratto, comuneAmm, provAmm, comuneCat, codiceCat, indirizzo, tipoUnita, sezione, foglio,
      particella, subalterno, estPart, tipoPart, assenza, mesi, kw, segno, consumo;
};

// Long layout (from 2011), the other services and electricity: after the contract's
// reference everything of electricity lies 16 positions earlier.
constexpr Positions longLayout(bool ee) {
  // For electricity every field after the contract moves 16 earlier: dataAttivazione starts at
  // 232, not 248. The contract field is 16 narrower, 14 against 30.
  const int d = ee ? 16 : 0;
  // Values follow Positions' member order. Each {} is a field this layout lacks: the fiscal and
  // administrative municipalities, merceologico, the cadastral municipality's name and the sign.
  return {1798,
          true,
          S(2, 16),
          S(18, 24),
          S(42, 20),
          S(62, 1),
          S(63, 8),
          S(71, 40),
          S(111, 2),
          S(113, 60),
          S(173, 40),
          S(213, 2),
          {},
          {},
          S(215, 1),
          S(216, ee ? 14 : 30),
          {},
          S(248 - d, 8),
          S(246 - d, 1),
          S(247 - d, 1),
          {},
          {},
          {},
          S(296 - d, 4),
          S(256 - d, 40),
          S(300 - d, 1),
          S(302 - d, 3),
          S(305 - d, 5),
          S(310 - d, 5),
          S(315 - d, 4),
          S(319 - d, 4),
          S(323 - d, 1),
          S(301 - d, 1),
          S(324 - d, 2),
          S(326 - d, 9),
          {},
          S(335 - d, 9)};
}

// Both long layouts are worked out at compile time.
constexpr Positions kLong = longLayout(false), kLongEE = longLayout(true);
// Short layout (2010 and before) of 368 characters, in the same member order. It has no
// merceologico, tipoContratto or kw; it does have the municipalities by name and the sign.
constexpr Positions kShort = {
    368,        false,      S(2, 16),   S(18, 26), S(44, 25),  S(69, 1),  S(70, 8),   S(78, 20),
    S(98, 2),   S(100, 50), S(150, 20), S(170, 2), S(172, 20), S(192, 2), S(194, 1),  S(195, 30),
    {},         S(225, 8),  S(233, 1),  {},        S(234, 20), S(254, 2), S(256, 20), S(276, 5),
    S(281, 35), S(316, 1),  S(317, 3),  S(320, 5), S(325, 5),  S(335, 4), S(330, 4),  S(334, 1),
    S(339, 1),  S(340, 2),  {},         S(342, 1), S(343, 9)};
// Like kShort, but with a 14-wide contract, merceologico, estPart and kw present, and the fields
// after the contract moved.
constexpr Positions kShortEE = {
    368,        false,      S(2, 16),   S(18, 26), S(44, 25),  S(69, 1),  S(70, 8),   S(78, 20),
    S(98, 2),   S(100, 50), S(150, 20), S(170, 2), S(172, 20), S(192, 2), S(194, 1),  S(195, 14),
    S(209, 3),  S(212, 8),  S(220, 1),  {},        S(221, 20), S(241, 2), S(243, 20), S(263, 5),
    S(268, 35), S(303, 1),  S(304, 3),  S(307, 5), S(312, 5),  S(322, 4), S(317, 4),  S(321, 1),
    S(326, 1),  S(327, 2),  S(329, 10), S(339, 1), S(340, 9)};

// The columns of the detail query, in its order.
enum Column {
  ID_RICHIESTA,
  ID_RICHIEDENTE,
  ID_COMUNE_FISCALE,
  QUALIFICA,
  COD_UTENTE,
  COD_MERCEOLOGICO,
  DATA_ATTIVAZIONE,
  TIPOLOGIA,
  ID_COMUNE_AMM,
  ID_COMUNE_CAT,
  INDIRIZZO,
  TIPO_UNITA,
  SEZIONE,
  FOGLIO,
  PARTICELLA,
  SUBALTERNO,
  EST_PART,
  TIPO_PART,
  COD_ASSENZA,
  MESI,
  KW,
  CONSUMO,
  ESTREMI,
  TIPO_CONTRATTO,
  // P.ID_RICHIEDENTE, NULL when the LEFT JOIN finds no holder; both compose and checkDeclaration
  // test it for a missing holder.
  P_ID,
  TIPO_RICHIEDENTE,
  PERS_CF,
  COGNOME,
  NOME,
  SESSO,
  DNASCITA,
  DENOMINAZIONE,
  ID_COMUNE,
  ID_COMUNE_AZ,
};

// ?1 is the declaration id; rows come in request id order, and so do the records.
const char* const kRowsSql =
    "SELECT R.ID_RICHIESTA, R.ID_RICHIEDENTE, R.ID_COMUNE_FISCALE, R.QUALIFICA_RICHIEDENTE, R.COD_UTENTE, "
    "R.COD_MERCEOLOGICO, R.DATA_ATTIVAZIONE, R.TIPOLOGIA_UTENZA, R.ID_COMUNE_AMM, R.ID_COMUNE_CAT, "
    "R.INDIRIZZO_UBI, R.TIPO_UNITA, R.SEZIONE, R.FOGLIO, R.PARTICELLA, R.SUBALTERNO, R.EST_PART, "
    "R.TIPO_PART, "
    "R.COD_ASSENZA_CAT, R.MESI_FATT, R.KW, R.CONSUMO_ANNUO, R.ESTREMI_CONTRATTO, R.TIPO_CONTRATTO, "
    "P.ID_RICHIEDENTE, P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, P.PERS_SESSO, "
    "P.PERS_DNASCITA, P.AZ_DENOMINAZIONE, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI "
    "P "
    "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = ?1 ORDER BY R.ID_DENUNCIA, R.ID_RICHIESTA";

// A text of the row: its bytes (UTF-8) and their number.
struct Text {
  // By default an empty text, which is what textOf gives for NULL.
  const char* p = "";
  int n = 0;
  bool empty() const { return n == 0; }
  bool is(const char* s) const { return int(std::strlen(s)) == n && std::memcmp(p, s, size_t(n)) == 0; }
  // True when empty or made only of spaces and the characters \t through \r.
  bool blank() const {
    for (int i = 0; i < n; ++i)
      if (!(p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) return false;
    return true;
  }
};

Text textOf(sqlite3_stmt* st, int col) {
  // The text is fetched before its byte count, so the count is that of the UTF-8 form.
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? Text{p, sqlite3_column_bytes(st, col)} : Text{};
}

struct Comune {
  std::string codice, nome, prov;
  // Marks ids COMUNI gave; the gaps between stay unfound, and comuneOf turns them down.
  bool found = false;
};

// Every municipality once, by its id.
std::vector<Comune> readComuni(const Connection& c) {
  std::vector<Comune> comuni;
  Stmt st(c, "SELECT ID, CODICE, NOME, PROV FROM COMUNI");
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int id = sqlite3_column_int(st, 0);
    // Ids outside 1..1,048,576 are skipped, which bounds the vector's size.
    if (id <= 0 || id > (1 << 20)) continue;
    // Grown to id + 1 so the vector is indexed by the id itself.
    if (id >= int(comuni.size())) comuni.resize(size_t(id) + 1);
    auto str = [&](int col) { return std::string(textOf(st, col).p, size_t(textOf(st, col).n)); };
    comuni[size_t(id)] = {str(1), str(2), str(3), true};
  }
  return comuni;
}

// Windows-1252's 0x80-0x9F, for the characters the file writes there.
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A "yyyy-mm-dd" date: its digits, or false when it is none.
bool isoDate(Text t, int* y, int* m, int* d) {
  // Needs at least 10 bytes with '-' at 4 and 7; longer text passes, and only the first 10 bytes
  // are read.
  if (t.n < 10 || t.p[4] != '-' || t.p[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t.p[i] < '0' || t.p[i] > '9') return false;
  *y = (t.p[0] - '0') * 1000 + (t.p[1] - '0') * 100 + (t.p[2] - '0') * 10 + (t.p[3] - '0');
  *m = (t.p[5] - '0') * 10 + (t.p[6] - '0');
  *d = (t.p[8] - '0') * 10 + (t.p[9] - '0');
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  // The day is checked against its month, with February 29 only in leap years: 2000 is one, 1900
  // is not.
  return *y >= 1 && *m >= 1 && *m <= 12 && *d >= 1 && *d <= days[*m - 1] + (*m == 2 && leap);
}

// One detail record composed in place; `refusals` counts the values its fields cannot hold.
class Record {
 public:
  // Blanks, type '1', 'A' in the last position, then CR LF, so out must hold length + 2 bytes.
  Record(char* out, const Positions& p) : out_(out) {
    std::memset(out_, ' ', size_t(p.length));
    out_[0] = '1';
    out_[p.length - 1] = 'A';
    out_[p.length] = '\r';
    out_[p.length + 1] = '\n';
  }
  // Incremented wherever a value can't be placed; compose returns it.
  int refusals = 0;

  // Text left-aligned, cut, a-z raised, turned into Windows-1252.
  void text(Slot s, Text t) {
    if (!s.width) return;
    char* o = out_ + s.at;
    int i = 0, chars = 0;
    // chars counts output positions while i moves by bytes. ASCII is copied with a-z raised; other
    // lead bytes carry 1 to 3 continuation bytes. For example "È", C3 88, decodes to 0xC8 and is
    // written as byte 0xC8. Text past the width is cut without a refusal.
    for (; i < t.n && chars < s.width; ++chars) {
      unsigned char c = static_cast<unsigned char>(t.p[i]);
      if (c >= 0x20 && c < 0x7F) {
        o[chars] = c >= 'a' && c <= 'z' ? char(c - 32) : char(c);
        ++i;
        continue;
      }
      unsigned cp = c;
      int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      cp = more == 3 ? c & 7u : more == 2 ? c & 15u : more == 1 ? c & 31u : c;
      for (++i; more > 0 && i < t.n; --more) cp = (cp << 6) | (static_cast<unsigned char>(t.p[i++]) & 63u);
      const int b = windows1252(cp);
      // A character with no Windows-1252 byte blanks the whole field, counts one refusal and drops
      // the rest of the text.
      if (b < 0) {
        std::memset(o, ' ', size_t(s.width));
        ++refusals;
        return;
      }
      o[chars] = char(b);
    }
  }
  void text(Slot s, const std::string& t) { text(s, Text{t.data(), int(t.size())}); }
  // Digits right-aligned, zeros (or blanks, and 0 as blanks) on the left.
  void number(Slot s, long long v, bool blanks) {
    if (!s.width) return;
    char* o = out_ + s.at;
    // A negative value is refused and the field stays blank.
    if (v < 0) return void(++refusals);
    // With blanks set, zero leaves the field blank.
    if (v == 0 && blanks) return;
    char digits[24];
    int n = 0;
    // Digits fill from the end of the buffer, and the n == 0 test writes a single '0' for zero.
    // For 42 in width 5 the field is "00042", or "   42" with blanks.
    for (unsigned long long u = static_cast<unsigned long long>(v); n == 0 || u > 0; u /= 10)
      digits[23 - n++] = char('0' + u % 10);
    // Too many digits is a refusal, and the field stays blank.
    if (n > s.width) return void(++refusals);
    std::memset(o, blanks ? ' ' : '0', size_t(s.width - n));
    std::memcpy(o + s.width - n, digits + 24 - n, size_t(n));
  }
  // An integer column: its value, a refusal when it holds something else.
  void number(Slot s, sqlite3_stmt* st, int col, bool blanks) {
    if (!s.width) return;
    const int type = sqlite3_column_type(st, col);
    // Only INTEGER or NULL is accepted; NULL reads as 0 through sqlite3_column_int64.
    if (type != SQLITE_INTEGER && type != SQLITE_NULL) return void(++refusals);
    number(s, sqlite3_column_int64(st, col), blanks);
  }
  // "ddmmyyyy"; a date not set as zeros or blanks.
  void date(Slot s, Text t, bool blanks) {
    if (!s.width) return;
    char* o = out_ + s.at;
    int y = 0, m = 0, d = 0;
    if (t.empty()) {
      // An empty date is "00000000", or stays blank when blanks is set.
      if (!blanks) std::memcpy(o, "00000000", 8);
      return;
    }
    if (!isoDate(t, &y, &m, &d)) return void(++refusals);
    // Reorders the ISO digits: "2012-03-05" becomes "05032012".
    const char text[8] = {t.p[8], t.p[9], t.p[5], t.p[6], t.p[0], t.p[1], t.p[2], t.p[3]};
    std::memcpy(o, text, 8);
  }
  void exact(Slot s, const char* t) {
    // Copies exactly width bytes, so t must have at least that many.
    if (s.width) std::memcpy(out_ + s.at, t, size_t(s.width));
  }

 private:
  static int windows1252(unsigned cp) {
    // Control characters and 0x7F..0x9F are refused; below 0x100 the code point is the byte.
    // Otherwise the byte is its index in kHigh plus 0x80, and kHigh's zero entries never match
    // because code point 0 was refused already.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
    if (cp < 0x100) return int(cp);
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == cp) return 0x80 + i;
    return -1;
  }
  char* out_;
};

bool newOrChanged(Text tipoContratto) {
  // The long layout writes the activation date and the cadastral data only for these two contract
  // types.
  return tipoContratto.is("2") || tipoContratto.is("3");
}

const Comune* comuneOf(const std::vector<Comune>& comuni, sqlite3_stmt* st, int col) {
  const long long id = sqlite3_column_int64(st, col);
  // NULL reads as id 0 and gives nullptr, and so does an id COMUNI never gave.
  return id > 0 && id < (long long)comuni.size() && comuni[size_t(id)].found ? &comuni[size_t(id)] : nullptr;
}

// Composes the row's record at `out` (its length and line end); the values refused.
int compose(const Positions& p, bool ee, const std::vector<Comune>& comuni, sqlite3_stmt* st, char* out) {
  Record r(out, p);
  const bool lng = p.longLayout;
  // The holder.
  const bool holder = sqlite3_column_type(st, P_ID) != SQLITE_NULL;
  const Text tipo = textOf(st, TIPO_RICHIEDENTE);
  // A missing holder, or a type other than "A" or "P", is one refusal, and every holder field
  // stays blank.
  if (!holder || !(tipo.is("A") || tipo.is("P"))) {
    ++r.refusals;
  } else if (tipo.is("A")) {
    r.text(p.cf, textOf(st, PERS_CF));
    // A body's birth date field is always zeros.
    r.exact(p.dnascita, "00000000");
    r.text(p.denominazione, textOf(st, DENOMINAZIONE));
    if (const Comune* sede = comuneOf(comuni, st, ID_COMUNE_AZ)) {
      r.text(p.comuneSede, sede->nome);
      r.text(p.provSede, sede->prov);
    } else {
      ++r.refusals;
    }
  } else {
    r.text(p.cf, textOf(st, PERS_CF));
    r.text(p.cognome, textOf(st, COGNOME));
    r.text(p.nome, textOf(st, NOME));
    r.text(p.sesso, textOf(st, SESSO));
    // Blank rather than zeros when empty, in the long layout.
    r.date(p.dnascita, textOf(st, DNASCITA), lng);
    if (const Comune* nascita = comuneOf(comuni, st, ID_COMUNE)) {
      r.text(p.comuneNascita, nascita->nome);
      r.text(p.provNascita, nascita->prov);
    } else {
      ++r.refusals;
    }
  }
  // The request.
  r.text(p.qualifica, textOf(st, QUALIFICA));
  // The contract's reference is COD_UTENTE for electricity and ESTREMI_CONTRATTO for the other
  // services.
  r.text(p.contratto, textOf(st, ee ? COD_UTENTE : ESTREMI));
  r.number(p.merceologico, st, COD_MERCEOLOGICO, false);
  r.text(p.tipologia, textOf(st, TIPOLOGIA));
  const Text tipoContratto = textOf(st, TIPO_CONTRATTO);
  // The short layout always writes these fields; the long one only for contract type "2" or "3".
  const bool catasto = !lng || newOrChanged(tipoContratto);
  r.text(p.tipoContratto, tipoContratto);
  if (catasto) r.date(p.dataAttivazione, textOf(st, DATA_ATTIVAZIONE), lng);
  r.text(p.indirizzo, textOf(st, INDIRIZZO));
  const Comune* cat = comuneOf(comuni, st, ID_COMUNE_CAT);
  if (cat) {
    r.text(p.codiceCat, cat->codice);
    if (!lng) r.text(p.comuneCat, cat->nome);
  } else if (lng) {
    ++r.refusals;
  }
  if (!lng) {
    const Comune* fiscale = comuneOf(comuni, st, ID_COMUNE_FISCALE);
    const Comune* amm = comuneOf(comuni, st, ID_COMUNE_AMM);
    if (fiscale) {
      r.text(p.comuneFiscale, fiscale->nome);
      r.text(p.provFiscale, fiscale->prov);
    }
    if (amm) {
      r.text(p.comuneAmm, amm->nome);
      r.text(p.provAmm, amm->prov);
    }
    // Each of the two municipalities that is missing adds one refusal.
    r.refusals += !fiscale + !amm;
  }
  r.text(p.tipoUnita, textOf(st, TIPO_UNITA));
  if (catasto) {
    const Text assenza = textOf(st, COD_ASSENZA);
    // The short layout writes "0" for an empty absence code.
    r.text(p.assenza, !lng && assenza.empty() ? Text{"0", 1} : assenza);
    r.text(p.sezione, textOf(st, SEZIONE));
    r.number(p.foglio, st, FOGLIO, true);
    r.number(p.particella, st, PARTICELLA, true);
    r.number(p.subalterno, st, SUBALTERNO, true);
    r.number(p.estPart, st, EST_PART, true);
    r.text(p.tipoPart, textOf(st, TIPO_PART));
  }
  // Zero months are blank in the short layout and "00" in the long.
  r.number(p.mesi, st, MESI, !lng);
  r.number(p.kw, st, KW, false);
  const long long consumo = sqlite3_column_int64(st, CONSUMO);
  // Only the short layout has a sign; the amount then goes in as its absolute value, so -250 gives
  // "-" and "000000250". Without a sign field, a negative amount is refused in number.
  if (p.segno.width) r.exact(p.segno, consumo < 0 ? "-" : "+");
  r.number(p.consumo, p.segno.width && consumo < 0 ? -consumo : consumo, false);
  return r.refusals;
}

const Positions& positionsFor(int anno, bool ee) {
  // Years after 2010 take the long layout, and 2010 and before the short one.
  if (anno > 2010) return ee ? kLongEE : kLong;
  return ee ? kShortEE : kShort;
}

struct Declaration {
  int anno = 0;
  bool ee = false;
};

Declaration readDeclaration(const Connection& c, int idDenuncia) {
  Stmt st(c, "SELECT ANNO, TIPO FROM DENUNCE WHERE ID_DENUNCIA = ?1");
  sqlite3_bind_int(st, 1, idDenuncia);
  if (sqlite3_step(st) != SQLITE_ROW) qFatal("pavimento: denuncia %d non trovata", idDenuncia);
  // ee only when TIPO is exactly "EE".
  return {sqlite3_column_int(st, 0), textOf(st, 1).is("EE")};
}

// --- The check's rules on the row's bytes ---------------------------------------------------

bool letter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Indexed by a digit's value or a letter's offset from 'A'; controlCharacter uses it for even
// indices.
const int kOdd[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                      20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
// Index m - 1 gives the month's letter, and membership checks position 8 of a code.
const char kMonths[] = "ABCDEHLMPRST";
// A letter's index here is the digit it stands for: 'L' gives 0, 'M' gives 1.
const char kOmocodia[] = "LMNPQRSTUV";

char controlCharacter(const char* c) {
  int sum = 0;
  // Sums over the first 15 characters: even indices through kOdd, odd indices at their own value
  // (a digit or a letter's offset). Other characters are skipped, and the sum modulo 26 picks a
  // letter.
  for (int i = 0; i < 15; ++i) {
    const char ch = c[i];
    const int v = digit(ch) ? ch - '0' : letter(ch) ? ch - 'A' : -1;
    if (v < 0) continue;
    sum += i % 2 == 0 ? (digit(ch) ? kOdd[ch - '0'] : kOdd[ch - 'A']) : v;
  }
  return char('A' + sum % 26);
}

bool partitaIva(Text t) {
  if (t.n != 11) return false;
  int sum = 0;
  // Digits at odd indices are doubled, less 9 above 9, and the first ten are summed; the eleventh
  // must equal (10 - sum % 10) % 10.
  for (int i = 0; i < 11; ++i) {
    if (!digit(t.p[i])) return false;
    if (i == 10) break;
    int d = t.p[i] - '0';
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return (10 - sum % 10) % 10 == t.p[10] - '0';
}

// A well-formed codice fiscale, upper-cased and with its omocodia digits put back in `normal`.
bool codiceFiscale(Text raw, char normal[16]) {
  while (raw.n > 0 && raw.p[raw.n - 1] == ' ') --raw.n;
  while (raw.n > 0 && raw.p[0] == ' ') ++raw.p, --raw.n;
  // Spaces are trimmed from both ends first; exactly 16 characters must remain.
  if (raw.n != 16) return false;
  char c[16];
  for (int i = 0; i < 16; ++i) c[i] = raw.p[i] >= 'a' && raw.p[i] <= 'z' ? char(raw.p[i] - 32) : raw.p[i];
  // These positions must be letters after raising a-z.
  for (int i : {0, 1, 2, 3, 4, 5, 8, 11, 15})
    if (!letter(c[i])) return false;
  std::memcpy(normal, c, 16);
  // Digit positions also accept omocodia letters, and normal gets the digit each one stands for.
  for (int i : {6, 7, 9, 10, 12, 13, 14}) {
    if (digit(c[i])) continue;
    const char* o = std::strchr(kOmocodia, c[i]);
    // strchr finds the terminator when the character is NUL, so !*o turns down a NUL byte.
    if (!o || !*o) return false;
    normal[i] = char('0' + (o - kOmocodia));
  }
  if (!std::strchr(kMonths, c[8])) return false;
  const int day = (normal[9] - '0') * 10 + (normal[10] - '0');
  // 1-31 is a man's day and 41-71 a woman's, which is the day plus 40.
  if (!((day >= 1 && day <= 31) || (day >= 41 && day <= 71))) return false;
  // The control letter is worked out from c, the code as written, not from normal.
  return controlCharacter(c) == c[15];
}

// The first letters of a surname (or name) as the codice fiscale takes them.
void letters(Text t, bool name, std::string& out) {
  char cons[32], vow[32], first[2];
  int nc = 0, nv = 0, all = 0;
  // At most 31 characters are read, so the 32-entry arrays can't overflow.
  for (int i = 0; i < t.n && i < 31; ++i) {
    char ch = t.p[i];
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    if (!letter(ch)) continue;
    if (all < 2) first[all] = ch;
    ++all;
    if (std::strchr("AEIOU", ch))
      vow[nv++] = ch;
    else
      cons[nc++] = ch;
  }
  // Exactly two letters give both letters and 'X'. A name with 4 or more consonants takes the 1st,
  // 3rd and 4th ("FRANCESCO" gives FNC); otherwise the first three consonants ("ROSSI" gives RSS),
  // then vowels to fill.
  if (all == 2) {
    out += first[0];
    out += first[1];
    out += 'X';
  } else if (name && nc >= 4) {
    out += cons[0];
    out += cons[2];
    out += cons[3];
  } else if (nc >= 3) {
    out.append(cons, 3);
  } else {
    for (int i = 0; i < 3 && i < all; ++i) out += i < nc ? cons[i] : vow[i - nc];
  }
}

// What the holder's rules find: a bad code of a person, a code that is not the data's, a
// bad code of a body.
enum HolderFinding { kCodeBad = 1, kCodeDiffers = 2, kBodyCodeBad = 4, kJudged = 8 };

// The result always includes kJudged, so a cached 0 in checkDeclaration means not judged yet.
int judgeHolder(sqlite3_stmt* st, const std::vector<Comune>& comuni) {
  const Text tipo = textOf(st, TIPO_RICHIEDENTE), cf = textOf(st, PERS_CF);
  char normal[16];
  if (tipo.is("A")) {
    // A body passes with an 11-digit partita IVA or with a well-formed codice fiscale.
    if (partitaIva(cf) || codiceFiscale(cf, normal)) return kJudged;
    return kJudged | kBodyCodeBad;
  }
  if (!tipo.is("P")) return kJudged;
  if (!codiceFiscale(cf, normal)) return kJudged | kCodeBad;
  const Text cognome = textOf(st, COGNOME), nome = textOf(st, NOME), sesso = textOf(st, SESSO);
  int y = 0, m = 0, d = 0;
  const Comune* nascita = comuneOf(comuni, st, ID_COMUNE);
  // With data missing, there is nothing to compare, and no finding.
  if (cognome.blank() || nome.blank() || sesso.empty() || !isoDate(textOf(st, DNASCITA), &y, &m, &d) ||
      !nascita)
    return kJudged;
  std::string code;
  letters(cognome, false, code);
  letters(nome, true, code);
  // The last two digits of the birth year.
  code += char('0' + y / 10 % 10);
  code += char('0' + y % 10);
  code += kMonths[m - 1];
  // Anything other than "M" adds 40 to the day.
  const int day = sesso.is("M") ? d : d + 40;
  code += char('0' + day / 10);
  code += char('0' + day % 10);
  code += nascita->codice;
  // Padded or cut to 15, so memcmp compares the first 15 characters with the normalised code.
  code.resize(15, ' ');
  return std::memcmp(code.data(), normal, 15) == 0 ? kJudged : kJudged | kCodeDiffers;
}

// The allowed codes of a coded column, as bytes.
std::vector<std::string> codes(const QList<data::Code>& list) {
  std::vector<std::string> out;
  for (const data::Code& c : list) out.push_back(c.value.toStdString());
  return out;
}

bool allowed(const std::vector<std::string>& list, Text t) {
  for (const std::string& s : list)
    if (int(s.size()) == t.n && std::memcmp(s.data(), t.p, size_t(t.n)) == 0) return true;
  return false;
}

// The findings of the check, each a line "request;ERRORE|AVVISO;column;message" given out a
// buffer at a time.
class Findings {
 public:
  CheckFigures figures;
  void add(long long id, bool error, const char* column, const char* message) {
    char head[48];
    const int n = std::snprintf(head, sizeof head, "%lld;%s;", id, error ? "ERRORE" : "AVVISO");
    lines_.append(head, size_t(n)).append(column).append(";").append(message).append("\n");
    // Counts an error or a warning, and errorHere_ remembers an error for endRequest.
    ++(error ? figures.errori : figures.avvisi);
    errorHere_ = errorHere_ || error;
    // Past 64 KiB the buffered lines are cleared, so the buffer stays bounded however many
    // findings come.
    if (lines_.size() > (1 << 16)) lines_.clear();
  }
  // Called once per request, after its findings; it counts the request and clears the error flag
  // for the next one.
  void endRequest() {
    ++figures.richieste;
    figures.richiesteConErrori += errorHere_;
    errorHere_ = false;
  }

 private:
  std::string lines_;
  bool errorHere_ = false;
};

// The finished file put in place of the old one in one step, as the program does; Windows'
// rename keeps no file that exists already.
bool replaceWith(const QString& temp, const QString& path) {
#ifdef _WIN32
  return MoveFileExW(reinterpret_cast<const wchar_t*>(temp.utf16()),
                     reinterpret_cast<const wchar_t*>(path.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // On POSIX, rename replaces an existing target in one step.
  return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
#endif
}

}  // namespace

// Returns only the seconds spent opening, writing, syncing, closing and renaming, not composing,
// and sets *records to the rows read. An empty path composes without writing.
double composeRecords(const QString& dataFolder, int idDenuncia, int recordLength, const QString& path,
                      int* records) {
  Connection c(dataFolder, {"RICHIESTE", "RICHIEDENTI", "COMUNI", "DENUNCE"}, false);
  const Declaration d = readDeclaration(c, idDenuncia);
  const Positions& p = positionsFor(d.anno, d.ee);
  // A layout length other than the one expected stops the process.
  if (p.length != recordLength)
    qFatal("pavimento: record di %d caratteri invece di %d", p.length, recordLength);
  const std::vector<Comune> comuni = readComuni(c);
  QElapsedTimer clock;
  qint64 writing = 0;
  // Each line is the record plus CR LF.
  const int line = p.length + 2;
  constexpr int kChunk = 1 << 20;
  // Room for kChunk plus one line: a record placed while used < kChunk always fits, and the buffer
  // is written once used reaches kChunk.
  std::vector<char> chunk(size_t(kChunk + line));
  const QString temp = path + ".tmp";
  int fd = -1;
  clock.start();
  if (!path.isEmpty()) {
#ifdef _WIN32
    constexpr int kBinary = O_BINARY;
#else
    constexpr int kBinary = 0;
#endif
    // Writes to path + ".tmp", which takes the place of path only at the end.
    fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | kBinary, 0600);
    if (fd < 0) qFatal("pavimento: scrittura non riuscita");
  }
  writing += clock.nsecsElapsed();
  size_t used = 0;
  int count = 0;
  bool refused = false;
  auto writeChunk = [&] {
    // After a refusal nothing more is written, but every row is still composed and counted.
    if (fd >= 0 && !refused) {
      const qint64 from = clock.nsecsElapsed();
      if (::write(fd, chunk.data(), used) != ssize_t(used)) qFatal("pavimento: scrittura non riuscita");
      writing += clock.nsecsElapsed() - from;
    }
    used = 0;
  };
  Stmt st(c, kRowsSql);
  sqlite3_bind_int(st, 1, idDenuncia);
  while (sqlite3_step(st) == SQLITE_ROW) {
    // A refused request keeps the file from being written, as the program's does.
    refused = compose(p, d.ee, comuni, st, chunk.data() + used) > 0 || refused;
    used += size_t(line);
    ++count;
    if (used >= size_t(kChunk)) writeChunk();
  }
  writeChunk();
  if (fd >= 0) {
    const qint64 from = clock.nsecsElapsed();
    // A refusal stops the process before the rename, leaving any old file in place.
    if (refused) qFatal("pavimento: un record rifiutato");
    if (::fsync(fd) != 0 || ::close(fd) != 0 || !replaceWith(temp, path))
      qFatal("pavimento: scrittura non riuscita");
    writing += clock.nsecsElapsed() - from;
  }
  if (records) *records = count;
  return writing / 1e9;
}

// Applies the check's rules to every request of the declaration and returns the counts gathered in
// Findings.
CheckFigures checkDeclaration(const QString& dataFolder, int idDenuncia) {
  Connection c(dataFolder, {"RICHIESTE", "RICHIEDENTI", "COMUNI", "DENUNCE"}, false);
  const Declaration decl = readDeclaration(c, idDenuncia);
  const Positions& p = positionsFor(decl.anno, decl.ee);
  const bool lng = decl.anno > 2010;
  const std::vector<Comune> comuni = readComuni(c);
  const std::vector<std::string> qualifica = codes(data::qualificaCodes()),
                                 tipologia = codes(data::tipologiaCodes(decl.anno)),
                                 contratto = codes(data::tipoContrattoCodes()),
                                 unita = codes(data::tipoUnitaCodes()), part = codes(data::tipoPartCodes()),
                                 assenza = codes(data::assenzaCatCodes());
  std::vector<char> record(size_t(p.length + 2));
  // 0 means not judged yet, because judgeHolder always sets kJudged.
  std::vector<unsigned char> holders;  // what each holder's rules found, by its id
  Findings f;
  Stmt st(c, kRowsSql);
  sqlite3_bind_int(st, 1, idDenuncia);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const long long id = sqlite3_column_int64(st, ID_RICHIESTA);
    const long long idHolder = sqlite3_column_int64(st, ID_RICHIEDENTE);
    const bool holder = sqlite3_column_type(st, P_ID) != SQLITE_NULL;
    auto need = [&](bool ok, const char* column) {
      if (!ok) f.add(id, true, column, "Manca un dato della richiesta: inserirlo nella richiesta.");
    };
    // The request dialog's checks.
    const Text tipoContratto = textOf(st, TIPO_CONTRATTO), data = textOf(st, DATA_ATTIVAZIONE);
    int y = 0, m = 0, d = 0;
    const bool dateValid = isoDate(data, &y, &m, &d);
    // With no holder id, only this finding is made, and the request's other field checks are
    // skipped.
    if (idHolder <= 0) {
      need(false, "ID_RICHIEDENTE");
    } else {
      need(holder, "ID_RICHIEDENTE");
      need(sqlite3_column_int64(st, ID_COMUNE_FISCALE) > 0, "ID_COMUNE_FISCALE");
      need(!textOf(st, decl.ee ? COD_UTENTE : ESTREMI).blank(), decl.ee ? "COD_UTENTE" : "ESTREMI_CONTRATTO");
      if (lng) {
        need(!tipoContratto.empty(), "TIPO_CONTRATTO");
      } else {
        if (decl.ee) need(sqlite3_column_int64(st, COD_MERCEOLOGICO) != 0, "COD_MERCEOLOGICO");
        need(sqlite3_column_int64(st, ID_COMUNE_AMM) > 0, "ID_COMUNE_AMM");
      }
      need(dateValid, "DATA_ATTIVAZIONE");
      need(!textOf(st, TIPOLOGIA).empty(), "TIPOLOGIA_UTENZA");
      need(!textOf(st, INDIRIZZO).empty(), "INDIRIZZO_UBI");
      need(sqlite3_column_int64(st, ID_COMUNE_CAT) > 0, "ID_COMUNE_CAT");
      // A new or changed contract needs an activation date in the declaration's year.
      if (newOrChanged(tipoContratto)) need(dateValid && y == decl.anno, "DATA_ATTIVAZIONE");
    }
    // The holder's rules, once for each holder.
    if (holder && idHolder > 0 && idHolder < (1 << 24)) {
      // Grows by id + 1 plus half the current size: empty and id 10 gives 11, size 100 and id 150
      // gives 201.
      if (size_t(idHolder) >= holders.size()) holders.resize(size_t(idHolder) + 1 + holders.size() / 2);
      unsigned char& h = holders[size_t(idHolder)];
      // Judged at the first request of a holder; its findings are added again for each later
      // request of the same holder.
      if (!h) h = static_cast<unsigned char>(judgeHolder(st, comuni));
      if (h & kCodeBad) f.add(id, true, "PERS_CF", "Il codice fiscale non è ben formato.");
      if (h & kCodeDiffers) f.add(id, false, "PERS_CF", "Il codice fiscale non corrisponde ai dati.");
      if (h & kBodyCodeBad) f.add(id, true, "PERS_CF", "Il codice fiscale del soggetto non è valido.");
    }
    // Codes outside their tables.
    const struct {
      int column;
      const char* name;
      const std::vector<std::string>& list;
    } coded[] = {{QUALIFICA, "QUALIFICA_RICHIEDENTE", qualifica},
                 {TIPOLOGIA, "TIPOLOGIA_UTENZA", tipologia},
                 {TIPO_CONTRATTO, "TIPO_CONTRATTO", contratto},
                 {TIPO_UNITA, "TIPO_UNITA", unita},
                 {TIPO_PART, "TIPO_PART", part},
                 {COD_ASSENZA, "COD_ASSENZA_CAT", assenza}};
    // Empty values aren't checked against the tables.
    for (const auto& k : coded) {
      const Text t = textOf(st, k.column);
      if (!t.empty() && !allowed(k.list, t)) f.add(id, true, k.name, "Il valore non è tra i codici ammessi.");
    }
    // The cadastral data, where the file carries them.
    const long long foglio = sqlite3_column_int64(st, FOGLIO),
                    particella = sqlite3_column_int64(st, PARTICELLA);
    // A foglio or particella that is no number is the record's refusal alone.
    auto integer = [&](int col) {
      const int type = sqlite3_column_type(st, col);
      return type == SQLITE_INTEGER || type == SQLITE_NULL;
    };
    // Only where compose writes cadastral data, and only when both columns are integers or NULL.
    if ((!lng || newOrChanged(tipoContratto)) && integer(FOGLIO) && integer(PARTICELLA)) {
      const bool senza = textOf(st, COD_ASSENZA).empty();
      if (foglio != 0 && particella != 0 && !senza)
        f.add(id, true, "COD_ASSENZA_CAT", "Dati catastali e codice di assenza insieme.");
      if (foglio == 0 && particella == 0 && senza) f.add(id, true, "FOGLIO", "Mancano i dati catastali.");
      if ((foglio != 0) != (particella != 0))
        f.add(id, true, foglio ? "PARTICELLA" : "FOGLIO", "Dato mancante.");
    }
    // The record as the file would hold it.
    if (const int refused = compose(p, decl.ee, comuni, st, record.data()); refused > 0)
      for (int i = 0; i < refused; ++i) f.add(id, true, "", "Record rifiutato dal tracciato.");
    // Dates, months and amounts.
    if (dateValid && y > decl.anno) f.add(id, true, "DATA_ATTIVAZIONE", "Data oltre l'anno della denuncia.");
    const long long mesi = sqlite3_column_int64(st, MESI);
    // Months outside 0..12 are an error.
    if (mesi < 0 || mesi > 12) f.add(id, true, "MESI_FATT", "Mesi fatturati fuori intervallo.");
    // Zero months with a nonzero amount is only a warning.
    if (mesi == 0 && sqlite3_column_int64(st, CONSUMO) != 0)
      f.add(id, false, "MESI_FATT", "Importo senza mesi fatturati.");
    f.endRequest();
  }
  return f.figures;
}

}  // namespace bench::floors
