#pragma once
// What the program reads of the SQL text stored in a table file: tokens and the columns
// of a CREATE TABLE statement. The text is only taken apart here, never given to SQLite
// to run: a file may hold any text at all.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The tokens of `sql`: names upper-cased and without their quotes ("nome", [nome], `nome`
// and NOME are one token NOME), string literals as written, numbers, operators; blanks and
// comments left out. Nothing when the text ends inside a literal, a quoted name or a
// comment.
std::optional<QStringList> sqlTokens(const QString& sql);

// Whether two statements are the same once taken apart (blanks, comments, quotes around
// names and the case of names aside).
bool sameStatement(const QString& a, const QString& b);

// The columns of a single CREATE TABLE statement, in order, as written; `integerKey`
// receives the index of the column declared INTEGER PRIMARY KEY (-1 when none). Nothing
// when the text is not one such statement.
std::optional<QStringList> createTableColumns(const QString& sql, int* integerKey = nullptr);

}  // namespace platform

namespace platform {

// The same statement for the archive on a PostgreSQL server. Parameters (:name, ?, ?N)
// become $n with the number SQLite would give them: `parameters` receives, for each n, the
// parameter's name as written (":anno", "?3"; empty for a number no parameter has). Names
// in quotes ("NOME", [NOME], `NOME`) lose them and are written in lower case, as the server
// folds names without quotes; a table named with its own schema (RICHIESTE.RICHIESTE)
// loses the schema; `a IS b` and `a IS NOT b` compare as the server's IS [NOT] DISTINCT
// FROM. SQLite's rowid is the integer key on the server: `rowidColumns` gives each table's
// (upper-case table name -> key column); rowid names the key of the table it is qualified
// with, else of the first table of `rowidColumns` the text names. Literals and comments stay
// as written.
QString serverDialect(const QString& sql, QStringList* parameters = nullptr,
                      const QHash<QString, QString>& rowidColumns = {});

}  // namespace platform
