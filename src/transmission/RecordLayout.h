#pragma once
// Where every field of every record lies: one table per layout and record kind (and, for
// detail records, for electricity and for the other services). The builders compose
// records from these tables and the parser splits records with them, so a position is
// written down once.

#include <QList>
#include <QString>

#include "transmission/Layout.h"

namespace transmission {

enum class Encoding {
  AN,  // text, left-aligned, blanks on the right, cut
  NZ,  // integer, zeros on the left
  TZ,  // text, zeros on the left
  NB,  // integer, blanks on the left, 0 as blanks
  DZ,  // date ddmmyyyy, not set as "00000000"
  DB,  // date ddmmyyyy, not set as blanks
  K,   // the constant of the field
  F,   // filler: blanks
};

enum class RecordKind { Header, Detail, Trailer };

struct FieldSpec {
  const char* name;  // column name where the field holds one, e.g. "FOGLIO"
  int start;         // first position, counted from 1
  int width;
  Encoding encoding;
  const char* label = "";     // how messages to the operator call the field
  const char* constant = "";  // the text of a K field
};

// The fields of a record in position order; header and trailer share one table.
const QList<FieldSpec>& recordFields(Layout layout, RecordKind kind, bool electricity);

// The archive's column a field of a record is written from: the municipality fields name
// their reference (COMUNE_NASCITA: ID_COMUNE), the sign its amount, the Ente's fields their
// key in the configuration ("ENTE.CITTA"); `richiedente` for RICHIEDENTI's columns.
struct ColonnaCampo {
  QString colonna;
  bool richiedente = false;
};
ColonnaCampo colonnaDelCampo(const char* name);

// The digits a numeric column of the request may have so that every layout that writes it
// holds it (and an int of the archive's records too): the limit of the request dialog's
// entry field. 9 for a column no layout writes as a number.
int cifreAmmesse(const char* name);

// The field named `name` in `fields`, or nullptr.
const FieldSpec* findField(const QList<FieldSpec>& fields, const char* name);

}  // namespace transmission
