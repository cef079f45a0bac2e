// Writing the transmission file of a declaration of 100,000 requests, in the long and in
// the short layout, against writing the same bytes with one buffered write.

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSaveFile>

namespace {
bench::Result writeDeclaration(const char* name, int anno) {
  bench::SyntheticArchive a;
  a.years = {anno};
  bench::build(a, 100000, 1, 50000);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.config.ente = {"COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "00112233445", "", "", "", "", "H501"};
  dm.ttDENUNCE.first();
  QString path;
  const double seconds = bench::medianSeconds(3, [&] {
    path = dm.CreateFileTrasmissione({}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; });
  });
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  f.close();
  const QString copy = a.programFolder() + "copia.txt";
  // The same bytes, written the same durable way (a temporary file made sure on disk and
  // renamed), in one buffered write.
  const double limit = bench::medianSeconds(3, [&] {
    QSaveFile out(copy);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.commit();
  });
  if (path.isEmpty()) return {name, seconds, limit, "ERRORE: " + op.popups().join(" | ")};
  // The digest shows at a glance whether a change of the writer changed a byte of the file.
  const QByteArray sha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12);
  return {name, seconds, limit,
          QString("%1 MB, %2 record, sha1 %3")
              .arg(bytes.size() / 1e6, 0, 'f', 1)
              .arg(bytes.count('\n'))
              .arg(QString::fromLatin1(sha1))};
}

const bool registeredLong = bench::registerScenario("file-lungo", "file di 100.000 utenze, tracciato dal 2011",
                                                    [] { return writeDeclaration("file-lungo", 2012); });
const bool registeredShort = bench::registerScenario("file-corto", "file di 100.000 utenze, tracciato fino al 2010",
                                                     [] { return writeDeclaration("file-corto", 2010); });
}  // namespace
