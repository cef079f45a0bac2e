#pragma once
// What the program reads of the SQL text stored in a table file: tokens and the columns
// of a CREATE TABLE statement. The text is only taken apart here, never given to SQLite
// to run: a file may hold any text at all.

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
