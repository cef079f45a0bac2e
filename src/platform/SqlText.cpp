#include "platform/SqlText.h"

namespace platform {

namespace {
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
    if (i + 2 >= t.size() || t[i + 1] != QLatin1String("NOT") || t[i + 2] != QLatin1String("EXISTS"))
      return std::nullopt;
    i += 3;
  }
  if (i + 2 < t.size() && t[i + 1] == QLatin1String(".")) i += 2;
  ++i;  // the name
  if (!is("(")) return std::nullopt;
  ++i;
  QList<QStringList> defs{{}};
  int depth = 0;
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
  if (i >= t.size()) return std::nullopt;
  // After the list only the table's options may follow; a second statement may not.
  for (++i; i < t.size(); ++i)
    if (t[i] != QLatin1String("WITHOUT") && t[i] != QLatin1String("ROWID") &&
        t[i] != QLatin1String("STRICT") && t[i] != QLatin1String(","))
      return std::nullopt;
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
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) return std::nullopt;
      i = end + 2;
    } else if (c == '"' || c == '`' || c == '[' || c == '\'') {
      const QChar close = c == '[' ? QChar(']') : c;
      QString text;
      qsizetype j = i + 1;
      for (;; ++j) {
        if (j >= n) return std::nullopt;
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
      out << (c == '\'' ? '\'' + text + '\'' : text.toUpper());
      i = j + 1;
    } else if (nameChar(c)) {
      qsizetype j = i;
      while (j < n && nameChar(sql[j])) ++j;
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
  return ta && tb && *ta == *tb;
}

std::optional<QStringList> createTableColumns(const QString& sql, int* integerKey) {
  if (integerKey) *integerKey = -1;
  const auto tokens = sqlTokens(sql);
  if (!tokens) return std::nullopt;
  const auto defs = columnDefinitions(*tokens);
  if (!defs) return std::nullopt;
  static const QStringList tableConstraints = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
  QStringList columns;
  for (const QStringList& d : *defs) {
    if (tableConstraints.contains(d.first())) break;  // they come after every column
    const qsizetype key = d.indexOf(QStringLiteral("PRIMARY"));
    if (integerKey && d.size() > 1 && d[1] == QLatin1String("INTEGER") && key > 1 && key + 1 < d.size() &&
        d[key + 1] == QLatin1String("KEY"))
      *integerKey = int(columns.size());
    columns << d.first();
  }
  if (columns.isEmpty()) return std::nullopt;
  return columns;
}

}  // namespace platform
