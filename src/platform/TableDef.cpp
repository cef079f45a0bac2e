/*
 * Maps field definitions to the column types declared in a table file and back, and builds the SQL
 * that creates a table and its indexes from a TableDef.
 */
#include "platform/TableDef.h"

#include <QRegularExpression>

namespace platform {

// Linear scan that ignores case; the first match wins, and the result is null when there is none.
const FieldDef* TableDef::field(const QString& n) const {
  for (const FieldDef& f : fields)
    if (f.name.compare(n, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

QString declaredType(const FieldDef& f) {
  switch (f.type) {
    case FieldType::AutoInc:
      // Declared as INTEGER rather than INT, so that fieldFromDeclared reads it back as AutoInc on
      // a primary key.
      return QStringLiteral("INTEGER");
    case FieldType::Integer:
      return QStringLiteral("INT");
    case FieldType::SmallInt:
      return QStringLiteral("SMALLINT");
    case FieldType::Date:
      return QStringLiteral("DATE");
    case FieldType::Text:
      return QStringLiteral("VARCHAR(%1)").arg(f.size);
  }
  return {};
}

// Checks run in order: " varchar(16) " becomes Text of width 16, INTEGER on a primary key becomes
// AutoInc, other INT types become Integer, and BIGINT or any unknown type becomes Text of width
// 255.
FieldDef fieldFromDeclared(const QString& name, const QString& declared, bool primaryKey) {
  FieldDef f{name, FieldType::Text, 0};
  const QString t = declared.trimmed().toUpper();
  static const QRegularExpression sized(QStringLiteral("^(VAR)?CHAR\\((\\d+)\\)$"));
  if (auto m = sized.match(t); m.hasMatch()) {
    f.size = m.captured(2).toInt();
  } else if (t == "DATE") {
    f.type = FieldType::Date;
  } else if (t == "SMALLINT") {
    f.type = FieldType::SmallInt;
  } else if (t == "INTEGER" && primaryKey) {
    f.type = FieldType::AutoInc;
  } else if (t.startsWith("INT")) {
    f.type = FieldType::Integer;
  } else {
    f.size = 255;
  }
  return f;
}

QStringList TableDef::createStatements(const QString& schema, const QString& tableName) const {
  const QString table = tableName.isEmpty() ? name : tableName;
  QStringList cols;
  for (const FieldDef& f : fields) {
    QString c = QStringLiteral("\"%1\" %2").arg(f.name, declaredType(f));
    // An AutoInc field that is not the primary key becomes a plain column defaulting to 0.
    if (f.type == FieldType::AutoInc)
      c += primaryKey ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" NOT NULL DEFAULT 0");
    else if (f.type == FieldType::Text)
      c += QStringLiteral(" NOT NULL DEFAULT ''");
    cols << c;
  }
  QStringList out;
  out << QStringLiteral("CREATE TABLE \"%1\".\"%2\" (%3)").arg(schema, table, cols.join(", "));
  for (const IndexDef& ix : indexes) {
    QStringList quoted;
    for (const QString& f : ix.fields) quoted << '"' + f + '"';
    // An index expression replaces the quoted field list.
    if (!ix.expression.isEmpty()) quoted = QStringList{ix.expression};
    // The schema qualifies the index name but not the table after ON, as SQLite's syntax requires.
    out << QStringLiteral("CREATE %1INDEX \"%2\".\"%3\" ON \"%4\" (%5)")
                   .arg(ix.unique ? "UNIQUE " : "", schema, ix.name, table, quoted.join(", ")) +
               (ix.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + ix.where);
  }
  return out;
}

}  // namespace platform
