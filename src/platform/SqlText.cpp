/*
 * Reads SQLite text two ways. sqlTokens reduces it to a list of normalised tokens, used to compare
 * statements (sameStatement) and to find the columns and integer key of a CREATE TABLE. pieces
 * keeps every character, so that serverDialect can rewrite only parameters, quoted names,
 * self-qualified table names, rowid, IS and LIKE for a PostgreSQL server, and copy the rest as
 * written. The two scanners differ on unfinished text: sqlTokens gives nothing, while pieces lets
 * the literal, name or comment run to the end.
 */
#include "platform/SqlText.h"

#include <QHash>

namespace platform {

namespace {
// A character of a name or number: `$` counts, so `$1` reads as one word, and so does anything
// beyond ASCII.
bool nameChar(QChar c) {
  return c.isLetterOrNumber() || c == '_' || c == '$' || c.unicode() > 127;
}

// The column definitions of a CREATE TABLE: the tokens between its outer parentheses,
// split at the commas of the top level.
std::optional<QList<QStringList>> columnDefinitions(const QStringList& t) {
  // CREATE [TEMP|TEMPORARY] TABLE [IF NOT EXISTS] [schema .] name ( ... ) [options]
  qsizetype i = 0;
  auto is = [&](const char* word) { return i < t.size() && t[i] == QLatin1String(word); };
  if (!is("CREATE")) return std::nullopt;
  ++i;
  if (is("TEMP") || is("TEMPORARY")) ++i;
  if (!is("TABLE")) return std::nullopt;
  ++i;
  if (is("IF")) {
    // IF must be followed by NOT EXISTS; the check on i + 2 keeps both look-aheads inside the
    // list.
    if (i + 2 >= t.size() || t[i + 1] != QLatin1String("NOT") || t[i + 2] != QLatin1String("EXISTS"))
      return std::nullopt;
    i += 3;
  }
  // A dot after the next token means a schema prefix: schema and dot are skipped, leaving i on the
  // table name.
  if (i + 2 < t.size() && t[i + 1] == QLatin1String(".")) i += 2;
  ++i;  // the name
  if (!is("(")) return std::nullopt;
  ++i;
  // defs starts with one empty definition so the first token has somewhere to go; each top-level
  // comma opens the next.
  QList<QStringList> defs{{}};
  int depth = 0;
  // Nested parentheses, as in VARCHAR(16) or CHECK (a IN (1, 2)), raise depth so their commas stay
  // inside one definition; only the ) at depth 0 ends the list.
  for (; i < t.size(); ++i) {
    if (t[i] == QLatin1String("(")) ++depth;
    if (t[i] == QLatin1String(")")) {
      if (depth == 0) break;
      --depth;
    }
    if (t[i] == QLatin1String(",") && depth == 0) {
      defs.append(QStringList());
      continue;
    }
    defs.last() << t[i];
  }
  // The loop ran out of tokens without a closing parenthesis at depth 0.
  if (i >= t.size()) return std::nullopt;
  // After the list only the table's options may follow; a second statement may not.
  for (++i; i < t.size(); ++i)
    if (t[i] != QLatin1String("WITHOUT") && t[i] != QLatin1String("ROWID") &&
        t[i] != QLatin1String("STRICT") && t[i] != QLatin1String(","))
      return std::nullopt;
  // An empty definition, from `()` or `a,,b`, makes the whole text unusable.
  for (const QStringList& d : defs)
    if (d.isEmpty()) return std::nullopt;
  return defs;
}
}  // namespace

std::optional<QStringList> sqlTokens(const QString& sql) {
  QStringList out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      // An unfinished block comment makes the text unusable, while a -- comment may run to the
      // end.
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) return std::nullopt;
      i = end + 2;
    } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
      const QChar close = c == '[' ? QChar(']') : c;
      QString text;
      qsizetype j = i + 1;
      for (;; ++j) {
        if (j >= n) return std::nullopt;
        // A doubled closing character stands for one, so 'it''s' reads it's; ] is never doubled
        // and always closes.
        if (sql[j] == close) {
          if (close != ']' && j + 1 < n && sql[j + 1] == close) {
            text += close;
            ++j;
            continue;
          }
          break;
        }
        text += sql[j];
      }
      // A literal keeps its quotes, so 'NOME' and "NOME" stay different tokens; its inner text
      // keeps its case, while a quoted name is upper-cased like a bare one.
      out << (c == '\'' ? '\'' + text + '\'' : text.toUpper());
      i = j + 1;
    } else if (nameChar(c)) {
      qsizetype j = i;
      while (j < n && nameChar(sql[j])) ++j;
      // Numbers are scanned here as well, so 3.5 gives the tokens 3, . and 5.
      out << sql.mid(i, j - i).toUpper();
      i = j;
    } else {
      static const QStringList pairs = {"||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};
      const QString two = sql.mid(i, 2);
      if (pairs.contains(two)) {
        out << two;
        i += 2;
      } else {
        out << QString(c);
        ++i;
      }
    }
  }
  return out;
}

bool sameStatement(const QString& a, const QString& b) {
  const auto ta = sqlTokens(a);
  const auto tb = sqlTokens(b);
  // Text that cannot be tokenised, such as an unfinished literal, equals nothing, not even itself.
  return ta && tb && *ta == *tb;
}

std::optional<QStringList> createTableColumns(const QString& sql, int* integerKey) {
  // Set first, so the caller sees -1 on every path that returns nothing.
  if (integerKey) *integerKey = -1;
  const auto tokens = sqlTokens(sql);
  if (!tokens) return std::nullopt;
  const auto defs = columnDefinitions(*tokens);
  if (!defs) return std::nullopt;
  static const QStringList tableConstraints = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
  QStringList columns;
  for (const QStringList& d : *defs) {
    // Once a table constraint starts, the remaining definitions are constraints too; if the first
    // definition is one, no columns remain and the result is nothing.
    if (tableConstraints.contains(d.first())) break;  // they come after every column
    const qsizetype key = d.indexOf(QStringLiteral("PRIMARY"));
    // INTEGER must be the token right after the name, and PRIMARY KEY may follow other clauses:
    // `ID INTEGER NOT NULL PRIMARY KEY` has PRIMARY at 3 and KEY at 4. A later such column
    // overwrites an earlier one.
    if (integerKey && d.size() > 1 && d[1] == QLatin1String("INTEGER") && key > 1 && key + 1 < d.size() &&
        d[key + 1] == QLatin1String("KEY"))
      *integerKey = int(columns.size());
    // The column comes from the token, so its name is upper-cased and without quotes.
    columns << d.first();
  }
  if (columns.isEmpty()) return std::nullopt;
  return columns;
}

}  // namespace platform

namespace platform {

namespace {
// One stretch of the text: Blank is whitespace or a comment, Literal a string with its quotes,
// Parameter :name, @name, ? or ?N as written.
struct Piece {
  enum Kind { Blank, Word, Quoted, Literal, Parameter, Other } kind;
  QString text;  // a quoted name without its quotes
};

// Takes the text apart into pieces that keep everything as written.
QList<Piece> pieces(const QString& sql) {
  QList<Piece> out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  // Index of the closing character from `from` on, or n when the text ends first; callers clamp
  // with qMin so an unfinished literal or name runs to the end.
  auto until = [&](qsizetype from, QChar close) {
    qsizetype j = from;
    while (j < n) {
      if (sql[j] == close) {
        // A doubled closing character stands for itself.
        if (j + 1 < n && sql[j + 1] == close && close != ']') {
          j += 2;
          continue;
        }
        return j;
      }
      ++j;
    }
    return n;
  };
  while (i < n) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      qsizetype j = i;
      while (j < n && sql[j].isSpace()) ++j;
      out.append({Piece::Blank, sql.mid(i, j - i)});
      i = j;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      qsizetype j = sql.indexOf('\n', i);
      if (j < 0) j = n;
      out.append({Piece::Blank, sql.mid(i, j - i)});
      i = j;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      out.append({Piece::Blank, sql.mid(i, j - i)});
      i = j;
    } else if (c == '\'') {
      const qsizetype j = qMin(until(i + 1, '\'') + 1, n);
      out.append({Piece::Literal, sql.mid(i, j - i)});
      i = j;
    } else if (c == '"' || c == '`' || c == '[') {
      const QChar close = c == '[' ? QChar(']') : c;
      const qsizetype j = until(i + 1, close);
      QString name = sql.mid(i + 1, j - i - 1);
      // Turns the doubled close inside a quoted name into one, so "a""b" gives a"b.
      name.replace(QString(2, close), QString(close));
      out.append({Piece::Quoted, name});
      i = qMin(j + 1, n);
    } else if ((c == ':' || c == '@') && i + 1 < n && nameChar(sql[i + 1]) && !(i > 0 && sql[i - 1] == ':')) {
      qsizetype j = i + 1;
      while (j < n && nameChar(sql[j])) ++j;
      out.append({Piece::Parameter, sql.mid(i, j - i)});
      i = j;
    } else if (c == '?') {
      qsizetype j = i + 1;
      while (j < n && sql[j].isDigit()) ++j;
      out.append({Piece::Parameter, sql.mid(i, j - i)});
      i = j;
    } else if (nameChar(c)) {
      qsizetype j = i;
      while (j < n && nameChar(sql[j])) ++j;
      out.append({Piece::Word, sql.mid(i, j - i)});
      i = j;
    } else {
      out.append({Piece::Other, QString(c)});
      ++i;
    }
  }
  return out;
}

// Whether a name can go without quotes on the server: ASCII letters, digits and underscore, not
// starting with a digit; `data nascita` keeps its quotes.
bool plainName(const QString& name) {
  if (name.isEmpty() || name[0].isDigit()) return false;
  for (QChar c : name)
    if (!(c.isLetterOrNumber() || c == '_') || c.unicode() > 127) return false;
  return true;
}

// A word or quoted name upper-cased, so names compare regardless of case and quotes; empty for any
// other piece.
QString nameOf(const Piece& p) {
  return p.kind == Piece::Word || p.kind == Piece::Quoted ? p.text.toUpper() : QString();
}
}  // namespace

QString serverDialect(const QString& sql, QStringList* parameters,
                      const QHash<QString, QString>& rowidColumns) {
  const QList<Piece> in = pieces(sql);
  QString rowidOfText;
  // The fallback for an unqualified rowid is the key of whichever table of rowidColumns the text
  // names first, read from the start.
  if (!rowidColumns.isEmpty())
    for (const Piece& p : in)
      if (const QString name = nameOf(p); rowidColumns.contains(name)) {
        rowidOfText = rowidColumns.value(name).toLower();
        break;
      }
  // The next piece that is not blank, from `i` on.
  auto next = [&](qsizetype i) {
    while (i < in.size() && in[i].kind == Piece::Blank) ++i;
    return i;
  };
  QStringList names;  // names[n - 1] is the parameter $n
  QHash<QString, int> numberOf;
  QString out;
  out.reserve(sql.size() + 16);
  qsizetype escapeAfter = -1;  // the piece after which a LIKE's pattern ends
  for (qsizetype i = 0; i < in.size(); ++i) {
    const Piece& p = in[i];
    switch (p.kind) {
      case Piece::Parameter: {
        int number = 0;
        // Numbering as SQLite does it: ?N takes N, a name seen before takes its earlier number,
        // anything else takes one past the highest so far. `:a ?5 :a ?` gives $1 $5 $1 $6, and
        // parameters holds :a, three empty names, ?5 and ?6.
        if (p.text.startsWith('?') && p.text.size() > 1) {
          number = p.text.mid(1).toInt();
        } else if (p.text != QLatin1String("?") && numberOf.contains(p.text)) {
          number = numberOf.value(p.text);
        } else {
          number = int(names.size()) + 1;
        }
        while (names.size() < number) names.append(QString());
        const QString name = p.text == QLatin1String("?") ? QStringLiteral("?%1").arg(number) : p.text;
        names[number - 1] = name;
        numberOf.insert(name, number);
        // `like:cogn` is two tokens to SQLite; `like$1` would be one name to the server.
        if (!out.isEmpty() && nameChar(out.back())) out += QLatin1Char(' ');
        out += QLatin1Char('$') + QString::number(number);
        break;
      }
      case Piece::Word:
      case Piece::Quoted: {
        // TABLE.TABLE: the schema of the table's own file names nothing on the server.
        const qsizetype dot = next(i + 1);
        if (dot < in.size() && in[dot].kind == Piece::Other && in[dot].text == QLatin1String(".")) {
          const qsizetype after = next(dot + 1);
          if (after < in.size() && !nameOf(p).isEmpty() && nameOf(in[after]) == nameOf(p)) {
            i = dot;  // the name after the dot follows
            break;
          }
        }
        if (p.kind == Piece::Quoted) {
          const QString lower = p.text.toLower();
          // `[Data Nascita]` becomes "data nascita" and `"NOME"` becomes nome; a double quote
          // inside the name is doubled.
          out += plainName(lower) ? lower : QLatin1Char('"') + QString(lower).replace('"', "\"\"") + '"';
          break;
        }
        // Only an unquoted rowid is mapped, and only when some table of rowidColumns appears in
        // the text.
        if (p.text.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0 && !rowidOfText.isEmpty()) {
          // Qualified with a table of its own (RICHIESTE.rowid): that table's key.
          QString column = rowidOfText;
          qsizetype back = i - 1;
          while (back >= 0 && in[back].kind == Piece::Blank) --back;
          // back >= 1 leaves room for a table name before the dot; a qualifier not in rowidColumns
          // keeps the fallback column.
          if (back >= 1 && in[back].text == QLatin1String(".")) {
            qsizetype table = back - 1;
            while (table >= 0 && in[table].kind == Piece::Blank) --table;
            if (table >= 0 && rowidColumns.contains(nameOf(in[table])))
              column = rowidColumns.value(nameOf(in[table])).toLower();
          }
          out += column;
          break;
        }
        if (p.text.compare(QLatin1String("IS"), Qt::CaseInsensitive) == 0) {
          qsizetype j = next(i + 1);
          bool negated = false;
          if (j < in.size() && nameOf(in[j]) == QLatin1String("NOT")) {
            negated = true;
            j = next(j + 1);
          }
          const QString operand = j < in.size() ? nameOf(in[j]) : QString();
          // Any operand but NULL, TRUE, FALSE or DISTINCT, a parameter included, is rewritten: `a
          // IS :b` gives `a IS NOT DISTINCT FROM $1`, `a IS NOT b` gives `a IS DISTINCT FROM b`. i
          // moves to just before the operand, so IS, NOT and the blanks between them are replaced.
          if (operand != QLatin1String("NULL") && operand != QLatin1String("TRUE") &&
              operand != QLatin1String("FALSE") && operand != QLatin1String("DISTINCT")) {
            out += negated ? QStringLiteral("IS DISTINCT FROM ") : QStringLiteral("IS NOT DISTINCT FROM ");
            i = j - 1;
            break;
          }
        }
        if (p.text.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
          // The server takes a backslash in a pattern as an escape; SQLite has none unless
          // one is named.
          const qsizetype pattern = next(i + 1);
          // Only a literal or parameter pattern with no ESCAPE of its own is marked: `nome LIKE
          // :p` becomes `nome LIKE $1 ESCAPE ''`, and the empty escape makes a backslash an
          // ordinary character on the server.
          if (pattern < in.size() &&
              (in[pattern].kind == Piece::Parameter || in[pattern].kind == Piece::Literal)) {
            const qsizetype after = next(pattern + 1);
            if (after >= in.size() || nameOf(in[after]) != QLatin1String("ESCAPE")) escapeAfter = pattern;
          }
        }
        // Other words, keywords included, keep their case as written; the server folds unquoted
        // names itself.
        out += p.text;
        break;
      }
      default:
        out += p.text;
    }
    // Added once the pattern piece is written, before any blank that follows it.
    if (i == escapeAfter) out += QStringLiteral(" ESCAPE ''");
  }
  if (parameters) *parameters = names;
  return out;
}

}  // namespace platform
