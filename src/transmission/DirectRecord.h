#pragma once
// Detail records composed straight from the bytes of the archive's row, without a text or a
// value of the record's types on the way: the writer and the check before sending compose
// every request this way. Only the rows with nothing unusual take this road: any value the
// builders would refuse or treat apart (a character the file cannot hold, a number too wide
// or negative, a date that does not exist, a holder or municipality not found, a value
// the record's types cannot hold) makes the composing give up, and the request is read
// and built by the builders of LongLayout.h and ShortLayout.h, which say why. Both roads
// give the same bytes for the same row.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "transmission/Layout.h"
#include "transmission/RecordLayout.h"

namespace transmission {

// A municipality's texts in the bytes the file holds, raised (a to z), kept in place so that
// a request reaches them in one read; `plain` when each of them fits here and holds only
// printable characters of the file's code page, else the composing gives up on it.
struct alignas(64) ComuneDiretto {
  bool plain = false;
  unsigned char nomeSize = 0;
  unsigned char codiceSize = 0;
  unsigned char provSize = 0;
  char prov[4];
  char codice[8];
  char nome[48];

  QByteArrayView nomeBytes() const { return {nome, nomeSize}; }
  QByteArrayView codiceBytes() const { return {codice, codiceSize}; }
  QByteArrayView provBytes() const { return {prov, provSize}; }
};

// The same texts from the archive's UTF-8.
ComuneDiretto comuneDiretto(QByteArrayView codice, QByteArrayView nome, QByteArrayView prov);

// Composes one record from a field table at the end of `out`, the fields handed over in table
// order by name as RecordComposer takes them, constants and fillers put in by themselves.
// Gives up (finish() false, `out` as it was) at anything RecordComposer would refuse or
// report.
class DirectComposer {
 public:
  DirectComposer(const QList<FieldSpec>& fields, QByteArray& out);
  DirectComposer(const DirectComposer&) = delete;
  DirectComposer& operator=(const DirectComposer&) = delete;

  void text(const char* name, QByteArrayView utf8);           // AN or TZ field, from UTF-8
  void encoded(const char* name, QByteArrayView cp1252);      // AN field, already in the file's bytes, raised
  void number(const char* name, qint64 value);                // NZ or NB field
  void date(const char* name, int year, int month, int day);  // DZ or DB field; year 0: not set
  void blank(const char* name);
  void exact(const char* name, const char* ascii);  // exactly the field's width
  void giveUp() { ok_ = false; }
  bool ok() const { return ok_; }

  // Whether the record was composed; when not, `out` is as it was. Every byte is raised (a to
  // z) as it goes in, as the builders raise detail records.
  bool finish();

 private:
  void putFixedFields();
  const FieldSpec* take(const char* name);
  char* place(const FieldSpec& f);  // the field's bytes, or nullptr once given up

  const QList<FieldSpec>& fields_;
  QByteArray& out_;
  qsizetype start_ = 0;
  qsizetype length_ = 0;
  qsizetype next_ = 0;
  qsizetype at_ = 0;  // bytes written into the record
  bool ok_ = true;
};

}  // namespace transmission
