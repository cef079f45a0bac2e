// libFuzzer target: the reader of supply files on any bytes. It must never crash, read out
// of bounds or break its own promises (an accepted file has a header, a trailer and no
// more detail records than lines between them).

#include <cstddef>
#include <cstdint>

#include "transmission/SupplyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  int logged = 0;
  const transmission::ImportLog log = [&](const QString& line) { logged += int(line.size() > 0); };
  qint64 lastDone = 0;
  const transmission::CheckResult r = transmission::CheckFile(bytes, log, [&](qint64 done, qint64 total) {
    if (done <= lastDone || done > total || total > qint64(size)) __builtin_trap();
    lastDone = done;
  });
  if (r.accepted && (r.lines < 2 || r.richieste > r.lines - 2)) __builtin_trap();
  if (logged == 0) __builtin_trap();  // every outcome says something

  // Every line read as a detail record, whatever its length or type.
  int number = 0;
  for (QByteArrayView line : transmission::supplyLines(bytes)) {
    transmission::FieldReader reader(line, ++number, log);
    reader.skip(1);
    const transmission::DettaglioImport d = transmission::readDettaglio(reader);
    if (reader.offset() != 367) __builtin_trap();
    if (d.richiedente.PERS_CF.size() > 16 || d.richiesta.INDIRIZZO_UBI.size() > 35) __builtin_trap();
  }
  return 0;
}
