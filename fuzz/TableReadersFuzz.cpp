// libFuzzer targets: the readers of tables on any bytes. VELARO_FUZZ_FORMAT picks the
// reader at build time (0 CSV, 1 XLSX, 2 ODS, 3 the worksheet part of an XLSX: the bytes
// become the sheet of a workbook made around them, so that they reach the sheet's scanner
// rather than the zip's checks). A reader must never crash nor read out of
// bounds, must end, and must keep its promises: rows numbered upwards, never an empty row,
// never more columns than a sheet has.

#include <zip.h>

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

#if VELARO_FUZZ_FORMAT == 3
namespace {
QByteArray workbookAround(const QByteArray& sheet) {
  static const QByteArray workbook =
      "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>";
  static const QByteArray rels =
      "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  const QByteArray* parts[] = {&workbook, &rels, &sheet, &sheet};
  const char* names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                         "xl/sharedStrings.xml"};
  for (int i = 0; i < 4; ++i) {
    const zip_int64_t index = zip_file_add(
        z, names[i], zip_source_buffer(z, parts[i]->constData(), zip_uint64_t(parts[i]->size()), 0), 0);
    zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  zip_close(z);
  QByteArray result;
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  result.resize(qsizetype(zip_source_tell(out)));
  zip_source_seek(out, 0, SEEK_SET);
  zip_source_read(out, result.data(), zip_uint64_t(result.size()));
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&error);
  return result;
}
}  // namespace
#endif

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
#elif VELARO_FUZZ_FORMAT == 2
  tabelle::OdsReader reader(bytes, QString());
  drain(reader);
#else
  tabelle::XlsxReader reader(workbookAround(bytes), QString());
  drain(reader);
#endif
  return 0;
}
