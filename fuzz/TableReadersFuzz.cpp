// libFuzzer targets: the readers of tables on any bytes. VELARO_FUZZ_FORMAT picks the
// reader at build time (0 CSV, 1 XLSX, 2 ODS). A reader must never crash nor read out of
// bounds, must end, and must keep its promises: rows numbered upwards, never an empty row,
// never more columns than a sheet has.

#include <QBuffer>
#include <cstddef>
#include <cstdint>

#include "tabelle/CsvReader.h"
#include "tabelle/OdsReader.h"
#include "tabelle/XlsxReader.h"

namespace {
void drain(tabelle::TableReader& reader) {
  tabelle::Row row;
  int number = 0, last = 0;
  while (reader.next(row, number)) {
    if (number <= last) __builtin_trap();
    if (row.isEmpty() || row.size() > 16384) __builtin_trap();
    last = number;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
#if VELARO_FUZZ_FORMAT == 0
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  tabelle::CsvReader reader(std::move(buffer), 0);
  drain(reader);
#elif VELARO_FUZZ_FORMAT == 1
  tabelle::XlsxReader reader(bytes, QString());
  drain(reader);
  tabelle::XlsxReader second(bytes, QStringLiteral("2"));
  drain(second);
#else
  tabelle::OdsReader reader(bytes, QString());
  drain(reader);
#endif
  return 0;
}
