#pragma once
// The fields a table may fill (every column of RICHIESTE and RICHIEDENTI that the request
// dialog or the registry sets) and the mapping of the table's columns onto them: guessed
// from the header row, read from a JSON file, written back to one.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "data/Schema.h"
#include "tabelle/Reader.h"

namespace tabelle {

struct Target {
  enum class Kind { Text, Code, Integer, Amount, Date, Comune };
  QString field;   // column name
  bool requester;  // of RICHIEDENTI (else RICHIESTE)
  Kind kind;
  int width;           // characters, for texts and codes
  bool upper;          // upper-cased as the entry fields do
  QString header;      // the column's title in an exported list
  QStringList labels;  // other names the operator may have given the column
  // The allowed values of a coded field for a declaration of `anno` (empty: any).
  QList<data::Code> codes(int anno) const;
};

// Every target, requester fields first, in the order an export writes them.
const QList<Target>& targets();
const Target* findTarget(const QString& field);

// The fields without which a request of that service and year cannot be saved, as the
// request dialog checks them.
QStringList requiredFields(const QString& servizio, int anno);

// field -> column index of the table (0 = first).
using Mapping = QHash<QString, int>;

// The mapping guessed from the header row: a column whose title is a field's name, its
// export header or its label in the dialogs, compared without case, accents, blanks and
// punctuation. A column is given to one field only.
Mapping guessMapping(const QStringList& headers);

// {"FIELD": "column header or letter", ...}; *error says what is wrong (an unknown field, a
// column that is not there) and the mapping is then empty.
Mapping mappingFromJson(const QByteArray& json, const QStringList& headers, QString* error);
QByteArray mappingToJson(const Mapping& mapping, const QStringList& headers);

// The header row as texts.
QStringList headerTexts(const Row& row);

}  // namespace tabelle
