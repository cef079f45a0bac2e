#pragma once
// Where every field of every record lies: one table per layout and record kind (and, for
// detail records, for electricity and for the other services). The builders compose
// records from these tables and the parser splits records with them, so a position is
// written down once.

#include <QList>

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

// The field named `name` in `fields`, or nullptr.
const FieldSpec* findField(const QList<FieldSpec>& fields, const char* name);

}  // namespace transmission
