#pragma once
// The import of a table of contracts into a declaration: every row read, its values
// checked as the request dialog checks them, its holder found in the registry or added, its
// request added (or, when the same contract is already in the declaration, skipped or
// updated) — all in one transaction that a cancellation rolls back whole.

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "tabelle/Mapping.h"
#include "tabelle/Reader.h"

class Tdm;

namespace tabelle {

enum class Duplicates { Skip, Update };

struct Finding {
  int row = 0;     // as the file numbers its rows (the header is 1 in most files)
  QString column;  // the column's header, or the field when the column has none
  QString value;
  QString reason;
  bool refused = false;  // the row was not imported because of it
  // "row;column;value;reason"
  QString line() const;
};

struct ImportSettings {
  QString servizio;  // EE, IDR, GAS
  int anno = 0;
  // The declaration that receives the requests: 0 finds the open one of that service and
  // year, or makes one, as the import of supply files does; newDenuncia makes one anyway.
  int idDenuncia = 0;
  bool newDenuncia = false;
  Duplicates duplicates = Duplicates::Skip;
  bool dryRun = false;  // check everything, write nothing
  // Warnings of the check before sending, for every row (a window that has shown them in
  // its check pass leaves them out of the import that follows).
  bool checkBeforeSending = true;
};

struct ImportEvents {
  std::function<void(int rowsDone)> progress;   // after every row
  std::function<bool()> cancelRequested;        // true: stop and leave the archive as it was
  std::function<void(const Finding&)> finding;  // as each is found
};

struct RefusedRow {
  QStringList cells;  // as the file had them
  QString motivo;
};

struct ImportOutcome {
  bool committed = false;  // the rows imported are in the archive
  bool cancelled = false;
  QString error;             // why nothing was imported (the file, the archive, the declaration)
  bool archiveBusy = false;  // the error is another program holding the archive
  int idDenuncia = 0;
  int rows = 0;
  int importate = 0;   // requests added
  int aggiornate = 0;  // requests already there, updated
  int saltate = 0;     // requests already there, left alone
  int scartate = 0;    // rows refused
  int richiedentiNuovi = 0;
  int richiedentiRiusati = 0;
  QList<Finding> findings;  // the first 10,000 (every one goes to ImportEvents::finding)
  int findingsCount = 0;
  QList<RefusedRow> refused;
};

// Reads the rows that follow the header row from `reader` and imports them.
ImportOutcome importRows(Tdm& dm, TableReader& reader, const QStringList& headers, const Mapping& mapping,
                         const ImportSettings& settings, const ImportEvents& events = {});

// The rows refused, with the same columns and a last one "Motivo", as XLSX or CSV by the
// file's extension; *error says why it could not be written.
bool writeRefused(const QString& path, const QStringList& headers, const QList<RefusedRow>& rows,
                  QString* error);

}  // namespace tabelle
