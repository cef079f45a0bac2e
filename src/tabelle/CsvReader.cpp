/*
 * Reads delimited text one row at a time. The constructor reads the first chunk, detects the
 * encoding and separator from it and sets up libcsv; next() then has fill() feed further chunks
 * until libcsv's callbacks have queued a row. UTF-16 input is converted to UTF-8 before parsing,
 * so libcsv always sees separators and quotes as single ASCII bytes. Row numbers count every
 * record, the dropped blank ones included.
 */
#include "tabelle/CsvReader.h"

#include <csv.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

#include "platform/Text.h"

namespace tabelle {

namespace {
// Bytes read per fill(); the first chunk is also the detection sample.
constexpr qint64 kChunk = 64 * 1024;
// Candidate separators, in the order that wins when agreement and count are both equal.
constexpr std::array<char, 4> kSeparators = {';', '\t', ',', '|'};

// True when the bytes are UTF-8; a character cut by the end of an incomplete sample counts.
bool isUtf8(QByteArrayView bytes, bool complete) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = p[i];
    int follow = 0;
    if (c < 0x80)
      follow = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      follow = 1;
    else if ((c & 0xF0) == 0xE0)
      follow = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      follow = 3;
    else
      return false;
    // The last bytes of a character lie past the end. That is a fault in a complete sample, but in
    // a cut sample the next chunk may hold the rest, so it is accepted.
    if (i + follow >= n && follow > 0) return !complete;
    for (int k = 1; k <= follow; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += follow + 1;
  }
  return true;
}

// The separator that splits the first lines into the same number of fields most often,
// quotes respected; a tie goes to the one that makes more fields.
char detectSeparator(const QString& sample, bool complete) {
  // The separator counts of each of the first 30 lines, in kSeparators order. Inside quotes,
  // separators and line breaks are ignored.
  QList<std::array<int, 4>> perLine;
  std::array<int, 4> counts{};
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < sample.size() && perLine.size() < 30; ++i) {
    const QChar c = sample[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && (c == u'\n' || c == u'\r')) {
      if (any) perLine.append(counts);
      counts = {};
      any = false;
      // CRLF is one break. Empty lines are never recorded.
      if (c == u'\r' && i + 1 < sample.size() && sample[i + 1] == u'\n') ++i;
    } else {
      any = true;
      if (!quoted)
        for (size_t k = 0; k < kSeparators.size(); ++k)
          if (c == QLatin1Char(kSeparators[k])) ++counts[k];
    }
  }
  // A last line with no break is counted only when the sample is the whole file or holds no other
  // line, since in a cut sample it may be truncated.
  if (any && (complete || perLine.isEmpty())) perLine.append(counts);
  char best = ';';
  int bestAgree = 0, bestFields = 0;
  for (size_t k = 0; k < kSeparators.size(); ++k) {
    // A candidate absent from the first line is skipped, so with none present the result stays
    // ';'. Example: "a;b,c\n1;2,3\n" gives ';' and ',' an agreement of 2 with count 1 each, and
    // ';' keeps the lead because only a strictly better candidate replaces it.
    if (perLine.isEmpty() || perLine.first()[k] == 0) continue;
    const int fields = perLine.first()[k];
    int agree = 0;
    for (const auto& line : perLine) agree += line[k] == fields;
    if (agree > bestAgree || (agree == bestAgree && fields > bestFields)) {
      best = kSeparators[k];
      bestAgree = agree;
      bestFields = fields;
    }
  }
  return best;
}

// Tells libcsv that only the blank is a space, so a tab is never treated as one.
int onlyBlank(unsigned char c) {
  return c == ' ';
}

// A null pointer from libcsv becomes a zero-length cell.
void onField(void* data, size_t size, void* self) {
  static_cast<CsvReader*>(self)->field(static_cast<const char*>(data), data ? size : 0);
}
void onRow(int, void* self) {
  static_cast<CsvReader*>(self)->endRow();
}
}  // namespace

CsvDialect detectDialect(const QByteArray& head, bool complete) {
  CsvDialect d;
  QString sample;
  // Byte order marks are checked first. UTF-16 without a mark falls through to the UTF-8 test and
  // then to Windows-1252.
  if (head.startsWith("\xEF\xBB\xBF")) {
    d.encoding = TextEncoding::Utf8Bom;
    sample = QString::fromUtf8(head.mid(3));
  } else if (head.startsWith("\xFF\xFE")) {
    d.encoding = TextEncoding::Utf16LE;
    sample = QStringDecoder(QStringDecoder::Utf16LE).decode(head.mid(2));
  } else if (head.startsWith("\xFE\xFF")) {
    d.encoding = TextEncoding::Utf16BE;
    sample = QStringDecoder(QStringDecoder::Utf16BE).decode(head.mid(2));
  } else if (isUtf8(head, complete)) {
    d.encoding = TextEncoding::Utf8;
    sample = QString::fromUtf8(head);
  } else {
    d.encoding = TextEncoding::Windows1252;
    sample = platform::fromWindows1252(head);
  }
  d.separator = detectSeparator(sample, complete);
  return d;
}

struct CsvReader::Decoder {
  QStringDecoder utf16;
};

CsvReader::CsvReader(std::unique_ptr<QIODevice> device, char separator)
    : device_(std::move(device)), parser_(std::make_unique<csv_parser>()) {
  // The sample stays in pending_ so the first fill() parses it rather than reading again.
  pending_ = device_->read(kChunk);
  const bool complete = device_->atEnd();
  dialect_ = detectDialect(pending_, complete);
  // A nonzero separator from the caller replaces the detected one; the encoding is always
  // detected.
  if (separator) dialect_.separator = separator;
  switch (dialect_.encoding) {
    case TextEncoding::Utf8Bom:
      pending_.remove(0, 3);
      break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      pending_.remove(0, 2);
      decoder_ = std::make_unique<Decoder>(Decoder{QStringDecoder(
          dialect_.encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE)});
      break;
    default:
      break;
  }
  csv_init(parser_.get(), 0);
  csv_set_delim(parser_.get(), static_cast<unsigned char>(dialect_.separator));
  csv_set_space_func(parser_.get(), onlyBlank);
}

CsvReader::~CsvReader() {
  csv_free(parser_.get());
}

QString CsvReader::decode(const char* data, size_t size) const {
  // Every byte is one character, from the program's own table: Qt converts Windows-1252
  // only where it is built with ICU, which the Windows build is not.
  if (dialect_.encoding == TextEncoding::Windows1252)
    return platform::fromWindows1252(QByteArrayView(data, qsizetype(size)));
  return QString::fromUtf8(data, qsizetype(size));
}

void CsvReader::field(const char* data, size_t size) {
  current_.append(Cell::ofText(decode(data, size)));
}

void CsvReader::endRow() {
  // The count goes up before the empty check, so the numbers next() gives follow the file's
  // records even when blank rows are skipped.
  ++rowNumber_;
  bool empty = true;
  for (const Cell& c : current_) empty = empty && c.isEmpty();
  if (!empty) ready_.emplace_back(rowNumber_, std::move(current_));
  current_ = Row();
}

bool CsvReader::fill() {
  if (finished_) return false;
  // The detection sample is used first, on the first call only.
  QByteArray chunk = pending_.isEmpty() ? device_->read(kChunk) : std::exchange(pending_, {});
  if (chunk.isEmpty()) {
    {
      // At end of input, csv_fini delivers a last field and row that no line break ended.
      if (decoder_) {
        // A last odd byte of UTF-16 is not a character.
        const QByteArray rest = QString(decoder_->utf16.decode(QByteArrayView())).toUtf8();
        if (!rest.isEmpty())
          csv_parse(parser_.get(), rest.constData(), size_t(rest.size()), onField, onRow, this);
      }
      csv_fini(parser_.get(), onField, onRow, this);
      finished_ = true;
      return false;
    }
  }
  if (decoder_) chunk = QString(decoder_->utf16.decode(chunk)).toUtf8();
  const size_t parsed =
      csv_parse(parser_.get(), chunk.constData(), size_t(chunk.size()), onField, onRow, this);
  // If libcsv takes less than the whole chunk, the reader stops with error_ set and next() reports
  // no more rows.
  if (parsed != size_t(chunk.size())) {
    error_ = QStringLiteral("Il file non si può leggere: %1")
                 .arg(QString::fromLatin1(csv_strerror(csv_error(parser_.get()))));
    finished_ = true;
    return false;
  }
  return true;
}

bool CsvReader::next(Row& row, int& number) {
  // One chunk may yield no row, as in the middle of a long quoted field, or many.
  while (ready_.empty())
    if (!fill() && ready_.empty()) return false;
  number = ready_.front().first;
  row = std::move(ready_.front().second);
  ready_.pop_front();
  return true;
}

}  // namespace tabelle
