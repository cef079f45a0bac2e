#pragma once
// The requests of a declaration as their detail records need them, read from the archive in
// one pass: the writer and the check before sending read them alike.

#include <QHash>
#include <vector>

#include "data/RecordsIO.h"
#include "platform/Statement.h"
#include "transmission/BuildInput.h"
#include "transmission/DirectRecord.h"

namespace platform {
class Database;
}

namespace transmission {

// Reads the request rows of a declaration with their requester, in the order of the index
// on ID_DENUNCIA, and every municipality once. Only the columns the records carry are read,
// with ID_RICHIEDENTE, whose value tells a request that has lost its holder.
class DetailSource {
 public:
  DetailSource(platform::Database& db, int idDenuncia);

  // The next request into `input`, which keeps its buffers from row to row. A stored value
  // that its member could not hold goes into input.nonLetti.
  bool next(DettaglioInput& input);

  // The same in two steps: to the next request, then (when its record needs them) its values.
  bool step() { return st_.step(); }
  void read(DettaglioInput& input);

  // The detail record of the request just stepped to, in `layout`, composed straight from
  // the row's bytes at the end of `out` (DirectRecord.h). False, `out` as it was, when the
  // request must be read and given to the builders.
  bool compose(Layout layout, bool electricity, QByteArray& out) const;

  // The values of the request just stepped to that the check judges, straight from the
  // row's bytes; false where one of them would not read as it is stored (a number in a
  // text, a date that does not exist, a text not ASCII where it is judged blank or not, a
  // long code, no holder): that request is read whole.
  bool facts(RequestFacts& f) const;
  // Of the request just stepped to, only its holder into `input` (with the request's and
  // the holder's numbers); the request's other values are left as they were.
  void readHolder(DettaglioInput& input);

  // The municipalities of a request read by next(), as lookupComuni finds them, without a
  // copy of every municipality for every row. It only reads what the constructor made, so
  // that another thread may call it while next() goes on.
  void resolveComuni(DettaglioInput& input) const;

  // Whether the request just read has an empty kind of contract (a NULL one is not empty).
  bool contractMissing();

 private:
  void setComune(std::optional<data::Comune>& slot, int id) const;
  int comuneAt(qint64 id) const;  // index in shared_, -1 for none
  bool composeLong(bool electricity, QByteArray& out) const;
  bool composeShort(bool electricity, QByteArray& out) const;

  // Municipalities are numbered from 1 by the program: their ids index a table up to here.
  static constexpr int kDenseIds = 1 << 20;
  platform::Statement st_;
  data::StatementReader row_;
  int contractColumn_ = -1;
  bool directOk_ = false;              // the statement's columns are those compose() reads
  std::vector<data::Comune> comuni_;   // the texts, never changed nor moved once read
  std::vector<data::Comune> shared_;   // the same, pointing at comuni_'s texts
  std::vector<ComuneDiretto> direct_;  // the same in the file's bytes
  std::vector<int> byId_;              // index in shared_ by id, -1 for none
  QHash<int, int> sparse_;             // ids beyond kDenseIds
};

}  // namespace transmission
