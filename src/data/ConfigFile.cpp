#include "data/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
// The bytes are Windows-1252 and converted here, so SimpleIni needs no converter of its own.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <optional>

namespace data {

namespace {
const char* const kEnte = "ENTE";
const char* const kEseg = "ESEG";
const QString kIni = QStringLiteral("VELARO.INI");
const QString kOldIni = QStringLiteral("VELARO2007.INI");

// The Ente's keys in the order they are written.
struct Key {
  const char* name;
  QString EnteConfig::*field;
};
const Key kKeys[] = {{"DENOMINAZIONE", &EnteConfig::DENOMINAZIONE}, {"INDIRIZZO", &EnteConfig::INDIRIZZO},
                     {"CAP", &EnteConfig::CAP},                     {"CITTA", &EnteConfig::CITTA},
                     {"PROVINCIA", &EnteConfig::PROVINCIA},         {"CODICEFISCALE", &EnteConfig::CODICEFISCALE},
                     {"TEL", &EnteConfig::TEL},                     {"FAX", &EnteConfig::FAX},
                     {"EMAIL", &EnteConfig::EMAIL},                 {"RESPONSABILE", &EnteConfig::RESPONSABILE},
                     {"BELFIORE", &EnteConfig::BELFIORE}};

QString decode(const char* bytes) {
  QStringDecoder dec("windows-1252");
  return dec.isValid() ? dec(QByteArray(bytes)) : QString::fromLatin1(bytes);
}

QByteArray encode(const QString& text) {
  QStringEncoder enc("windows-1252");
  return enc.isValid() ? QByteArray(enc(text)) : text.toLatin1();
}

bool load(CSimpleIniA& ini, const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  return ini.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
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

Config readConfig(const QString& programFolder) {
  Config c;
  QString path = findFile(programFolder, kOldIni);
  if (!QFile::exists(path)) path = findFile(programFolder, kIni);
  CSimpleIniA ini;
  ini.SetUnicode(false);
  ini.SetQuotes(true);  // a value with blanks at either end is kept between quotes
  if (!load(ini, path)) return c;
  for (const Key& k : kKeys) c.ente.*k.field = decode(ini.GetValue(kEnte, k.name, ""));
  if (auto v = number(ini.GetValue(kEseg, "PRIMAESECUZIONE", ""))) c.PRIMAESECUZIONE = *v != 0;
  if (auto v = number(ini.GetValue(kEseg, "PROVAUPDATE", ""))) c.PROVAUPDATE = *v;
  c.SERVERAGGIORNAMENTI = decode(ini.GetValue(kEseg, "SERVERAGGIORNAMENTI", "")).trimmed();
  return c;
}

bool writeConfig(const QString& programFolder, const Config& config, QString* error) {
  const QString old = findFile(programFolder, kOldIni);
  const QString path = findFile(programFolder, kIni);
  CSimpleIniA ini;
  ini.SetUnicode(false);
  ini.SetQuotes(true);  // a value with blanks at either end is kept between quotes
  ini.SetSpaces(false);
  load(ini, path);
  for (const Key& k : kKeys) ini.SetValue(kEnte, k.name, encode(config.ente.*k.field).constData());
  ini.SetValue(kEseg, "PRIMAESECUZIONE", "0");
  ini.SetValue(kEseg, "PROVAUPDATE", QByteArray::number(config.PROVAUPDATE).constData());
  std::string out;
  ini.Save(out);
  // Written whole or not at all: a failure keeps the previous file.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(out.data(), qint64(out.size())) != qint64(out.size()) || !f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  if (QFile::exists(old)) QFile::remove(old);
  return true;
}

}  // namespace data
