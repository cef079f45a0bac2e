/*
 * Reads parts of a zip archive through libzip in three ways. ZipArchive opens the archive from a
 * path or from bytes it holds, and returns a part whole, up to a size limit. ZipXmlStream feeds a
 * part to a QXmlStreamReader one 64 KiB chunk at a time, and only when the reader runs out of
 * data. SheetScanner tokenizes a part itself over a sliding byte buffer and tracks open element
 * names to check nesting. Both streams open their part through the archive's handle, so the
 * ZipArchive must outlive them. SheetScanner keeps its first error, and every later call returns
 * Invalid.
 */
#include "tabelle/ZipPart.h"

#include <zip.h>

#include <QFile>

namespace tabelle {

ZipArchive::ZipArchive(const QString& path) {
  int error = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
}

// The buffer source reads bytes_ in place, and freep 0 means libzip never frees it. The bytes must
// therefore live as long as the archive, which holding them in a member ensures.
ZipArchive::ZipArchive(const QByteArray& bytes) : bytes_(bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On success the archive owns the source. On failure it does not, so the source is freed here.
    if (!archive_) zip_source_free(source);
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

bool ZipArchive::has(const QString& name) const {
  return archive_ && zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

// Reads in 64 KiB chunks and checks the limit before each append, so out never grows past it. With
// the default 64 MiB limit and 63.99 MiB already read, one more full chunk empties the result and
// stops the loop.
QByteArray ZipArchive::read(const QString& name, qint64 limit) const {
  if (!archive_) return {};
  zip_file_t* f = zip_fopen(archive_, name.toUtf8().constData(), 0);
  if (!f) return {};
  QByteArray out;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
    if (n < 0) {
      out.clear();
      break;
    }
    if (n == 0) break;
    if (out.size() + n > limit) {
      out.clear();
      break;
    }
    out.append(buffer, qsizetype(n));
  }
  zip_fclose(f);
  // Whatever the loop leaves empty comes back as an empty, non-null array. Only the two early
  // returns give a null one.
  if (out.isNull()) out = QByteArray("");
  return out;
}

ZipXmlStream::ZipXmlStream(const ZipArchive& archive, const QString& name, bool namespaces) {
  xml_.setNamespaceProcessing(namespaces);
  if (archive.handle()) file_ = zip_fopen(archive.handle(), name.toUtf8().constData(), 0);
}

ZipXmlStream::~ZipXmlStream() {
  if (file_) zip_fclose(file_);
}

// Data is fed lazily. A token is returned unless the reader stopped for lack of input and more can
// still be read. In that case the next chunk is added and the token is read again. A null file_
// counts as a read error.
QXmlStreamReader::TokenType ZipXmlStream::next() {
  for (;;) {
    const QXmlStreamReader::TokenType t = xml_.readNext();
    if (t != QXmlStreamReader::Invalid || xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError ||
        eof_)
      return t;
    char buffer[64 * 1024];
    const zip_int64_t n = file_ ? zip_fread(file_, buffer, sizeof buffer) : -1;
    if (n <= 0) {
      eof_ = true;
      if (n < 0) xml_.raiseError(QStringLiteral("Parte del file illeggibile"));
      return QXmlStreamReader::Invalid;
    }
    xml_.addData(QByteArray(buffer, qsizetype(n)));
  }
}

// Assumes the current token is a StartElement, hence depth 1. Nested elements raise and lower the
// depth and their text is joined in, so the loop ends on the matching EndElement. On Invalid or
// EndDocument it returns the text so far.
QString ZipXmlStream::readText() {
  QString text;
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::Characters:
        text += xml_.text();
        break;
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::EndDocument:
        return text;
      default:
        break;
    }
  }
  return text;
}

}  // namespace tabelle

namespace tabelle {

namespace {
// No tag or text of a sheet comes near this; a part that has one is not a sheet.
constexpr qsizetype kMaxToken = 32 * 1024 * 1024;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Matches the bare local name or a prefixed one. "x:row" matches "row", but "arrow" does not,
// because the byte before "row" is 'r' and not ':'.
bool localNameIs(QByteArrayView name, QByteArrayView local) {
  if (name.size() == local.size()) return name == local;
  return name.size() > local.size() && name.endsWith(local) && name[name.size() - local.size() - 1] == ':';
}
}  // namespace

SheetScanner::SheetScanner(const ZipArchive& archive, const QString& name) {
  if (archive.handle()) file_ = zip_fopen(archive.handle(), name.toUtf8().constData(), 0);
}

SheetScanner::~SheetScanner() {
  if (file_) zip_fclose(file_);
}

// Consumed bytes before pos_ are dropped first, so offsets taken earlier stop pointing at the same
// bytes. Once the unread tail passes kMaxToken, reading stops, and callers see it as the end of
// the data.
bool SheetScanner::fill() {
  if (eof_ || !file_) return false;
  if (pos_ > 0) {
    buffer_.remove(0, pos_);
    pos_ = 0;
  }
  if (buffer_.size() > kMaxToken) return false;
  char chunk[64 * 1024];
  const zip_int64_t n = zip_fread(file_, chunk, sizeof chunk);
  if (n <= 0) {
    eof_ = true;
    if (n < 0) error_ = QStringLiteral("parte del file illeggibile");
    return false;
  }
  buffer_.append(chunk, qsizetype(n));
  return true;
}

// Both from and the result are offsets from pos_. They stay right when fill() drops consumed bytes
// and resets pos_ to 0.
qsizetype SheetScanner::find(QByteArrayView what, qsizetype from) {
  for (;;) {
    const qsizetype at = QByteArrayView(buffer_).indexOf(what, pos_ + from);
    if (at >= 0) return at - pos_;
    // Not here yet: search again from where a partial match may begin.
    from = qMax<qsizetype>(from, buffer_.size() - pos_ - what.size() + 1);
    if (!fill()) return -1;
  }
}

// Offsets are relative to pos_ for the same reason as in find(). A '>' inside a quoted value does
// not end the tag, and an unquoted '<' means the tag is broken.
qsizetype SheetScanner::tagEnd() {
  char quote = 0;
  for (qsizetype i = 1;; ++i) {
    while (pos_ + i >= buffer_.size())
      if (!fill()) return -1;
    const char c = buffer_[pos_ + i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    } else if (c == '<') {
      return -1;
    }
  }
}

SheetScanner::Token SheetScanner::fail(const QString& why) {
  if (error_.isEmpty()) error_ = why;
  eof_ = true;
  return Token::Invalid;
}

// Returns one token per call. Comments, processing instructions and blank text outside the root
// are consumed silently. Every ending tag must match the last open start, and the data must end
// with a root element read and closed.
SheetScanner::Token SheetScanner::next() {
  if (!error_.isEmpty()) return Token::Invalid;
  if (pendingEnd_) {
    pendingEnd_ = false;
    return Token::End;
  }
  for (;;) {
    // When the data runs out: a read error stays Invalid, ending with elements open or before any
    // element is an error, and anything else is a complete document.
    if (pos_ >= buffer_.size() && !fill()) {
      if (!error_.isEmpty()) return Token::Invalid;
      if (depth_ != 0 || !started_) return fail(QStringLiteral("il foglio finisce prima del tempo"));
      return Token::EndDocument;
    }
    if (!started_ && buffer_.size() - pos_ < 3 && fill()) continue;
    if (!started_ && QByteArrayView(buffer_).sliced(pos_).startsWith("\xEF\xBB\xBF")) pos_ += 3;
    if (pos_ >= buffer_.size()) continue;
    if (buffer_[pos_] != '<') {
      const qsizetype lt = find("<", 0);
      const qsizetype end = lt < 0 ? buffer_.size() - pos_ : lt;
      textBegin_ = pos_;
      textEnd_ = pos_ + end;
      cdata_ = false;
      pos_ = textEnd_;
      if (depth_ == 0) {
        // Outside the root only blanks may stand.
        for (qsizetype i = textBegin_; i < textEnd_; ++i)
          if (!isSpace(buffer_[i])) return fail(QStringLiteral("testo fuori dagli elementi"));
        continue;
      }
      return Token::Text;
    }
    // Markup: enough bytes to tell which.
    while (buffer_.size() - pos_ < 9 && fill()) {
    }
    // Nine bytes is the length of the longest prefix tested below, the CDATA opener. Near the end
    // of the data fewer bytes may remain, and the longer tests then simply fail.
    const QByteArrayView here = QByteArrayView(buffer_).sliced(pos_);
    if (here.startsWith("<!--")) {
      // The search starts past "<!--", so "<!-->" is not taken as a closed comment.
      const qsizetype end = find("-->", 4);
      if (end < 0) return fail(QStringLiteral("commento non chiuso"));
      pos_ += end + 3;
      continue;
    }
    if (here.startsWith("<![CDATA[")) {
      const qsizetype end = find("]]>", 9);
      if (end < 0) return fail(QStringLiteral("sezione CDATA non chiusa"));
      if (depth_ == 0) return fail(QStringLiteral("testo fuori dagli elementi"));
      textBegin_ = pos_ + 9;
      textEnd_ = pos_ + end;
      cdata_ = true;
      pos_ += end + 3;
      return Token::Text;
    }
    if (here.startsWith("<?")) {
      const qsizetype end = find("?>", 2);
      if (end < 0) return fail(QStringLiteral("istruzione non chiusa"));
      pos_ += end + 2;
      continue;
    }
    if (here.startsWith("<!")) {
      // A document type declaration: a sheet has none, and its entities are not read.
      return fail(QStringLiteral("dichiarazione di tipo non ammessa"));
    }
    const qsizetype end = tagEnd();
    if (end < 0) return fail(QStringLiteral("elemento non chiuso"));
    const bool closing = buffer_[pos_ + 1] == '/';
    qsizetype i = pos_ + (closing ? 2 : 1);
    const qsizetype tagLast = pos_ + end;  // the '>'
    nameBegin_ = i;
    while (i < tagLast && !isSpace(buffer_[i]) && buffer_[i] != '/') ++i;
    nameEnd_ = i;
    if (nameEnd_ == nameBegin_) return fail(QStringLiteral("elemento senza nome"));
    pos_ = tagLast + 1;
    started_ = true;
    const QByteArrayView name = QByteArrayView(buffer_).sliced(nameBegin_, nameEnd_ - nameBegin_);
    if (closing) {
      // The open elements' names, each followed by a NUL: the end closes the last one.
      const qsizetype last = open_.size() - name.size() - 1;  // where the last name begins
      // Suppose open_ holds "sheetData\0row\0" (14 bytes) and the tag is "</row>". Then last = 14
      // - 3 - 1 = 10, the bytes there are "row", and byte 9 is NUL, so the end matches and open_
      // is cut back to 10. For "</w>", last is 12, byte 11 is 'o', and the end is refused.
      // Prefixes must match as written.
      if (--depth_ < 0 || last < 0 || QByteArrayView(open_).sliced(last, name.size()) != name ||
          (last > 0 && open_[last - 1] != '\0'))
        return fail(QStringLiteral("chiusura di un elemento non aperto"));
      open_.truncate(last);
      return Token::End;
    }
    // A '/' just before '>' makes the element self-closing. The '/' is cut from the attribute
    // range, and the element is never pushed; its End comes from pendingEnd_ on the next call.
    const bool selfClosing = buffer_[tagLast - 1] == '/' && tagLast - 1 >= nameEnd_;
    attrBegin_ = nameEnd_;
    attrEnd_ = selfClosing ? tagLast - 1 : tagLast;
    if (selfClosing) {
      pendingEnd_ = true;
    } else {
      ++depth_;
      open_.append(name).append('\0');
    }
    return Token::Start;
  }
}

bool SheetScanner::is(QByteArrayView localName) const {
  return localNameIs(QByteArrayView(buffer_).sliced(nameBegin_, nameEnd_ - nameBegin_), localName);
}

// Walks the name="value" pairs of the current Start, and the first malformed pair ends the search
// with a null view. A present but empty value comes back as a non-null empty view, so it can be
// told apart from a missing attribute.
QByteArrayView SheetScanner::rawAttribute(QByteArrayView localName) const {
  const QByteArrayView a = QByteArrayView(buffer_).sliced(attrBegin_, attrEnd_ - attrBegin_);
  qsizetype i = 0;
  for (;;) {
    while (i < a.size() && isSpace(a[i])) ++i;
    if (i >= a.size()) return {};
    const qsizetype nameStart = i;
    while (i < a.size() && a[i] != '=' && !isSpace(a[i])) ++i;
    const QByteArrayView name = a.sliced(nameStart, i - nameStart);
    while (i < a.size() && isSpace(a[i])) ++i;
    if (i >= a.size() || a[i] != '=') return {};
    ++i;
    while (i < a.size() && isSpace(a[i])) ++i;
    if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return {};
    const char quote = a[i++];
    const qsizetype valueStart = i;
    while (i < a.size() && a[i] != quote) ++i;
    if (i >= a.size()) return {};
    const QByteArrayView value = a.sliced(valueStart, i - valueStart);
    ++i;
    if (localNameIs(name, localName)) return value.isNull() ? QByteArrayView("") : value;
  }
}

// Turns every CR or CRLF into LF and, when references is true, resolves the five predefined
// entities and numeric references. Pieces are split only at '&' and CR, which are ASCII, so no
// UTF-8 sequence is cut.
QString SheetScanner::decode(QByteArrayView bytes, bool references) const {
  if (!bytes.contains('&') && !bytes.contains('\r')) return QString::fromUtf8(bytes);
  QString out;
  out.reserve(bytes.size());
  qsizetype i = 0;
  while (i < bytes.size()) {
    qsizetype next = i;
    while (next < bytes.size() && !(references && bytes[next] == '&') && bytes[next] != '\r') ++next;
    out += QString::fromUtf8(bytes.sliced(i, next - i));
    if (next >= bytes.size()) break;
    if (bytes[next] == '\r') {
      // A line end is one LF, whichever the file wrote.
      out += u'\n';
      i = next + 1;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
      continue;
    }
    const qsizetype semi = bytes.indexOf(';', next);
    // A reference with no ';', or more than 12 bytes from '&' to ';', sets badReference_ and
    // returns the text so far. badReference_ is mutable so that this const method can set it.
    if (semi < 0 || semi - next > 12) {
      badReference_ = true;
      return out;
    }
    const QByteArrayView ref = bytes.sliced(next + 1, semi - next - 1);
    if (ref == "lt") {
      out += u'<';
    } else if (ref == "gt") {
      out += u'>';
    } else if (ref == "amp") {
      out += u'&';
    } else if (ref == "quot") {
      out += u'"';
    } else if (ref == "apos") {
      out += u'\'';
    } else if (ref.startsWith("#")) {
      bool ok = false;
      const uint code = ref.startsWith("#x") ? ref.sliced(2).toByteArray().toUInt(&ok, 16)
                                             : ref.sliced(1).toByteArray().toUInt(&ok, 10);
      if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        badReference_ = true;
        return out;
      }
      const char32_t c = char32_t(code);
      out += QString::fromUcs4(&c, 1);
    } else {
      badReference_ = true;
      return out;
    }
    i = semi + 1;
  }
  return out;
}

// Assumes a Start was just returned; after a self-closing one, the pending End gives empty text at
// once. Each piece is decoded immediately, because the next call of next() may shift buffer_.
QString SheetScanner::readText() {
  QString text;
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case Token::Start:
        ++depth;
        break;
      case Token::End:
        --depth;
        break;
      case Token::Text:
        text += decode(QByteArrayView(buffer_).sliced(textBegin_, textEnd_ - textBegin_), !cdata_);
        if (badReference_) {
          fail(QStringLiteral("riferimento a un carattere non valido"));
          return text;
        }
        break;
      case Token::EndDocument:
      case Token::Invalid:
        return text;
    }
  }
  return text;
}

}  // namespace tabelle
