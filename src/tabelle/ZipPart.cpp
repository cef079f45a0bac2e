#include "tabelle/ZipPart.h"

#include <zip.h>

#include <QFile>

namespace tabelle {

ZipArchive::ZipArchive(const QString& path) {
  int error = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
}

ZipArchive::ZipArchive(const QByteArray& bytes) : bytes_(bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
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
