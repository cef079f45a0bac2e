#pragma once
// Table structures as the program defines them: used to create missing table files, to
// rebuild a table during an upgrade or a repair, and to know each field's type and width.
// A table file is self-describing too (the declared column types carry type and width),
// so a handle opened on an older structure still knows its fields.

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

enum class FieldType { AutoInc, Integer, SmallInt, Date, Text };

struct FieldDef {
  QString name;
  FieldType type = FieldType::Text;
  int size = 0;  // characters, for text fields
};

struct IndexDef {
  QString name;
  QStringList fields;
  bool unique = false;
  // An index on an expression of the fields (SQL text over unqualified field names)
  // instead of on `fields`: a query ordered by the same expression reads it in order.
  QString expression = {};
  // A partial index: only the rows meeting this condition (SQL text, as `expression`).
  QString where = {};
};

struct TableDef {
  QString name;  // upper case, also the file's base name
  QList<FieldDef> fields;
  QList<IndexDef> indexes;
  bool primaryKey = true;  // the AutoInc field is the primary key
  int userVersion = 0;     // major * 65536 + minor

  const FieldDef* field(const QString& name) const;
  // CREATE TABLE and CREATE INDEX statements for the table inside schema `schema`.
  QStringList createStatements(const QString& schema, const QString& tableName = {}) const;
  // The same table and indexes on a PostgreSQL server, in the connection's schema. Names
  // are in lower case; the AutoInc key is an identity column; texts and dates are text,
  // as in the files (a date 'yyyy-mm-dd', or '' where the program leaves one empty; a text
  // longer than its width is kept as the files keep it); each column's comment is its
  // declared type here, so that the server's columns declare what the files' do.
  // Last come the function and the trigger that tell every row written to the other
  // sessions (NOTIFY on the channel kNotifyChannelPrefix + the table's name in lower case,
  // payload the kind, I/U/D, and the key).
  QStringList serverStatements(const QString& tableName = {}) const;
  // The function the triggers run (made again, the same, with each table).
  static QString notifyFunction();
};

inline constexpr char kNotifyChannelPrefix[] = "velaro_";
inline constexpr char kNotifyFunction[] = "velaro_notifica";

// Declared column type that carries the field's type and width ("VARCHAR(16)", "DATE"...).
QString declaredType(const FieldDef& f);
// Reads a declared column type back.
FieldDef fieldFromDeclared(const QString& name, const QString& declared, bool primaryKey);

inline int makeVersion(int major, int minor) {
  return major * 65536 + minor;
}
inline int majorVersion(int userVersion) {
  return userVersion / 65536;
}

}  // namespace platform
