#pragma once
// Supply files of the short layout, composed field by field at the positions the
// management software writes them, for the tests of the reader and of the import.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace supply {

// A record of 368 characters: blanks, `type` in position 1, "A" in position 368, and each
// text at its 1-based position.
QByteArray record(char type, const QList<QPair<int, QByteArray>>& fields);

// Header (or trailer, type '9') with this supply code and reference year.
QByteArray testa(char type = '0', const QByteArray& code = "NWIDR24", int anno = 2010);

// A detail record of a person or, when `cf` has 11 characters, of a body. Every field has a
// plausible value; `changes` overrides fields by position.
struct Dettaglio {
  QByteArray cf = "RSSMRA80A01H501U";
  QByteArray cognome = "Rossi";
  QByteArray nome = "Mario";
  QByteArray denominazione;
  QList<QPair<int, QByteArray>> changes;
};
QByteArray dettaglio(const Dettaglio& d = {});

// Lines joined with CR LF after each.
QByteArray file(const QList<QByteArray>& lines);
// Header, the details, trailer.
QByteArray fileOf(const QList<QByteArray>& details, const QByteArray& code = "NWIDR24", int anno = 2010);

}  // namespace supply
