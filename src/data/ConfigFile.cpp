#include "data/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

#include "platform/FileSafety.h"
#include "platform/Text.h"
// The text is decoded here (Windows-1252, UTF-8 or UTF-16) and handed to SimpleIni as UTF-8.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <optional>

namespace data {

namespace {
const char* const kEnte = "ENTE";
const char* const kEseg = "ESEG";
const char* const kArchivio = "ARCHIVIO";
const QString kIni = QStringLiteral("VELARO.INI");
const QString kOldIni = QStringLiteral("VELARO2007.INI");

// The Ente's keys in the order they are written.
struct Key {
  const char* name;
  QString EnteConfig::*field;
};
const Key kKeys[] = {{"DENOMINAZIONE", &EnteConfig::DENOMINAZIONE},
                     {"INDIRIZZO", &EnteConfig::INDIRIZZO},
                     {"CAP", &EnteConfig::CAP},
                     {"CITTA", &EnteConfig::CITTA},
                     {"PROVINCIA", &EnteConfig::PROVINCIA},
                     {"CODICEFISCALE", &EnteConfig::CODICEFISCALE},
                     {"TEL", &EnteConfig::TEL},
                     {"FAX", &EnteConfig::FAX},
                     {"EMAIL", &EnteConfig::EMAIL},
                     {"RESPONSABILE", &EnteConfig::RESPONSABILE},
                     {"BELFIORE", &EnteConfig::BELFIORE}};

// How the file's text is stored, as Windows reads an INI file: UTF-16 or UTF-8 when a
// byte-order mark says so, Windows-1252 otherwise.
enum class Encoding { Windows1252, Utf8, Utf16LE, Utf16BE };

struct IniText {
  Encoding encoding = Encoding::Windows1252;
  QByteArray utf8;  // the text SimpleIni parses; values are UTF-8 inside the program
};

// NUL bytes (a file saved by a program that pads, or cut by a crash) are passed over, as
// Windows does, instead of ending the text there.
IniText decodeIni(const QByteArray& bytes) {
  IniText t;
  QString text;
  if (bytes.startsWith("\xFF\xFE")) {
    t.encoding = Encoding::Utf16LE;
    text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
  } else if (bytes.startsWith("\xFE\xFF")) {
    t.encoding = Encoding::Utf16BE;
    text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    t.encoding = Encoding::Utf8;
    text = QString::fromUtf8(bytes.mid(3));
  } else {
    QByteArray plain = bytes;
    plain.removeIf([](char c) { return c == 0; });
    text = platform::fromWindows1252(plain);
  }
  text.remove(QChar(0));
  t.utf8 = text.toUtf8();
  return t;
}

// The text in the file's own encoding. A Windows-1252 file that would lose a character
// typed by the operator is written as UTF-16 with its mark instead, which Windows reads too.
QByteArray encodeIni(const QString& text, Encoding encoding) {
  if (encoding == Encoding::Windows1252) {
    // The program's own code page table: Qt knows Windows-1252 by name only where it is
    // built with ICU, which the Windows build is not.
    QString bad;
    QByteArray out = platform::toWindows1252(text, &bad);
    if (bad.isEmpty()) return out;
    encoding = Encoding::Utf16LE;
  }
  switch (encoding) {
    case Encoding::Utf8:
      return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16BE:
      return "\xFE\xFF" + QByteArray(QStringEncoder(QStringEncoder::Utf16BE)(text));
    default:
      return "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(text));
  }
}

QString decode(const char* utf8) {
  return QString::fromUtf8(utf8);
}
QByteArray encode(const QString& text) {
  return text.toUtf8();
}

// Loads the file into `ini`; its encoding, for writing it back.
Encoding load(CSimpleIniA& ini, const QString& path, bool* read = nullptr) {
  QFile f(path);
  if (read) *read = false;
  if (!f.open(QIODevice::ReadOnly)) return Encoding::Windows1252;
  const IniText t = decodeIni(f.readAll());
  const bool ok = ini.LoadData(t.utf8.constData(), size_t(t.utf8.size())) >= 0;
  if (read) *read = ok;
  return t.encoding;
}

// A whole decimal number, as the file stores them; anything else is not a number.
std::optional<int> number(const char* text) {
  bool ok = false;
  const int v = QByteArray(text).trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}
}  // namespace

QString findFile(const QString& folder, const QString& name) {
  QDir dir(folder);
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entry);
  return dir.absoluteFilePath(name);
}

QString configFilePath(const QString& programFolder) {
  const QString old = findFile(programFolder, kOldIni);
  return QFile::exists(old) ? old : findFile(programFolder, kIni);
}

Config readConfig(const QString& programFolder) {
  Config c;
  const QString path = configFilePath(programFolder);
  // What a configuration written before a kill left beside the file.
  platform::removeStaleTemporaries(findFile(programFolder, kIni));
  CSimpleIniA ini;
  ini.SetUnicode(false);
  ini.SetQuotes(true);  // a value with blanks at either end is kept between quotes
  bool read = false;
  load(ini, path, &read);
  if (!read) return c;
  for (const Key& k : kKeys) c.ente.*k.field = decode(ini.GetValue(kEnte, k.name, ""));
  if (auto v = number(ini.GetValue(kEseg, "PRIMAESECUZIONE", ""))) c.PRIMAESECUZIONE = *v != 0;
  if (auto v = number(ini.GetValue(kEseg, "PROVAUPDATE", ""))) c.PROVAUPDATE = *v;
  c.SERVERAGGIORNAMENTI = decode(ini.GetValue(kEseg, "SERVERAGGIORNAMENTI", "")).trimmed();
  c.ARCHIVIO_SERVER = decode(ini.GetValue(kArchivio, "SERVER", "")).trimmed();
  c.ARCHIVIO_UTENTE = decode(ini.GetValue(kArchivio, "UTENTE", "")).trimmed();
  return c;
}

QString serverUrlWithRole(const QString& url, const QString& role) {
  if (url.isEmpty() || role.isEmpty()) return url;
  // A query parameter after the URL's own user takes its place (libpq reads them in order).
  const QString separator = url.contains('?') ? QStringLiteral("&") : QStringLiteral("?");
  return url + separator + QStringLiteral("user=") + QString::fromLatin1(QUrl::toPercentEncoding(role));
}

QString archiveServerUrl(const Config& config) {
  return serverUrlWithRole(config.ARCHIVIO_SERVER, config.ARCHIVIO_UTENTE);
}

namespace {
// Re-reads the file, sets the keys `changed` picks and writes it back whole or not at all.
// `all` writes every key (a file not there yet, or the older name still in use).
bool writeKeys(const QString& programFolder, const Config* before, const Config& config, QString* error) {
  const QString old = findFile(programFolder, kOldIni);
  const QString path = findFile(programFolder, kIni);
  const bool all = before == nullptr || QFile::exists(old) || !QFile::exists(path);
  CSimpleIniA ini;
  ini.SetUnicode(false);
  ini.SetQuotes(true);  // a value with blanks at either end is kept between quotes
  ini.SetSpaces(false);
  platform::removeStaleTemporaries(path);
  const Encoding encoding = load(ini, path);
  bool changed = all;
  for (const Key& k : kKeys) {
    if (!all && before->ente.*k.field == config.ente.*k.field) continue;
    ini.SetValue(kEnte, k.name, encode(config.ente.*k.field).constData());
    changed = true;
  }
  if (all || before->PRIMAESECUZIONE != config.PRIMAESECUZIONE) {
    ini.SetValue(kEseg, "PRIMAESECUZIONE", config.PRIMAESECUZIONE ? "1" : "0");
    changed = true;
  }
  if (all || before->PROVAUPDATE != config.PROVAUPDATE) {
    ini.SetValue(kEseg, "PROVAUPDATE", QByteArray::number(config.PROVAUPDATE).constData());
    changed = true;
  }
  // Nothing of ours changed: the file, and what others wrote into it, stays untouched.
  if (!changed) return true;
  std::string saved;
  ini.Save(saved);
  // Lines end in CR LF, as Windows writes an INI file, whatever system the program runs on
  // (SimpleIni uses the system's own line end): the same bytes on Windows and on Linux.
  QString text = QString::fromUtf8(saved.data(), qsizetype(saved.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\n', QStringLiteral("\r\n"));
  const QByteArray out = encodeIni(text, encoding);
  // Written whole or not at all: a failure keeps the previous file.
  platform::SaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
    if (error) *error = platform::describeFileError(f);
    return false;
  }
  if (QFile::exists(old)) QFile::remove(old);
  return true;
}
}  // namespace

bool saveConfigChanges(const QString& programFolder, const Config& before, const Config& after,
                       QString* error) {
  return writeKeys(programFolder, &before, after, error);
}

}  // namespace data
