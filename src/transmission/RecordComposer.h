#pragma once
// Composes one record (or one stretch of it) from a field table, for the builders of this
// folder. The builder hands over the fields in table order by name; constants and fillers
// are put in by themselves. Every value is checked before it goes in: a number wider than
// its field or negative, a text too long for a zero-filled field, a character that the
// file cannot hold, a date beyond year 9999. Every refused value is noted with its column
// and its field is left blank, so that the fields after it are judged too; a record with a
// refusal is never given out, nor one of the wrong length.
// The record is composed in the bytes the file holds (Windows-1252), each value encoded
// as it goes in.

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "transmission/BuildInput.h"
#include "transmission/RecordLayout.h"

namespace transmission {

class RecordComposer {
 public:
  // Composes the fields of `fields` lying within positions [first, last]; `context` names
  // the record in messages ("Utenza ... / ...", "Intestazione del file"), and is asked for
  // only when there is a message to give.
  RecordComposer(const QList<FieldSpec>& fields, std::function<QString()> context, int first = 1,
                 int last = 0);
  RecordComposer(const RecordComposer&) = delete;
  RecordComposer& operator=(const RecordComposer&) = delete;

  void text(const char* name, const QString& value);   // AN or TZ field
  void number(const char* name, qint64 value);         // NZ or NB field
  void date(const char* name, const QDate& value);     // DZ or DB field
  void blank(const char* name);                        // blanks, whatever the encoding
  void exact(const char* name, const QString& value);  // a text of exactly the field's width

  // Values of the request that the archive could not give as the record's types hold them:
  // a field of one of these columns is refused when it is written.
  void judgeUnread(const QList<ValoreNonLetto>& unread) { unread_ = &unread; }

  // Refuses the record for something it needs and lacks: `message` after the record's name,
  // about `colonna` (the requester's when `richiedente`) holding `valore`.
  void refuse(const QString& colonna, bool richiedente, const QString& valore, const QString& message);

  // The composed record, or every refusal.
  BuildResult finish();

 private:
  void putFixedFields();  // the constants and fillers due before the next field
  const FieldSpec* take(const char* name);
  // Whether a field of `size` characters goes in next; an internal error if not.
  bool place(const FieldSpec& field, qsizetype size);
  // Encodes a value that is not all printable ASCII at `out`; refuses the record at a
  // character the file cannot hold.
  bool encodeOther(const FieldSpec& field, QStringView value, char* out);
  // A text, padded with `fill` on the right (or on the left when `right`).
  void append(const FieldSpec& field, QStringView value, char fill, bool right);
  // The same for digits and dates, made here and plain ASCII.
  void appendAscii(const FieldSpec& field, const char* digits, qsizetype size, char fill, bool right);
  // Notes the refusal of `field` and leaves the field blank.
  void refuse(const FieldSpec& field, const QString& problem, const QString& valore);
  const ValoreNonLetto* unread(const char* name) const;
  void internalError(const QString& what);

  const QList<FieldSpec>& fields_;
  std::function<QString()> context_;
  int first_;
  int length_ = 0;
  qsizetype next_ = 0;
  qsizetype end_ = 0;
  QByteArray record_;    // length_ bytes, written up to size_
  char* out_ = nullptr;  // record_'s bytes
  qsizetype size_ = 0;
  QString error_;  // an internal error: the composing stops
  QList<Rifiuto> rifiuti_;
  const QList<ValoreNonLetto>* unread_ = nullptr;
};

}  // namespace transmission
