/*
 * Builds a per-test program folder in a temporary directory and resolves every path from path(),
 * which ends in a separator, so the helpers only append relative names.
 */
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testing {

TestFolder::TestFolder(bool withComuni) {
  // dati/ exists even without COMUNI.DAT; a failed copy leaves the folder without the table and
  // raises nothing.
  QDir(dir_.path()).mkpath("dati");
  if (withComuni)
    QFile::copy(QStringLiteral(VELARO_PROGRAM_DIR "/dati/COMUNI.DAT"), dataPath() + "COMUNI.DAT");
}

QString TestFolder::path() const {
  return dir_.path() + '/';
}
QString TestFolder::dataPath() const {
  return path() + "dati/";
}
QString TestFolder::file(const QString& relative) const {
  return path() + relative;
}

void TestFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
  QFileInfo info(file(relative));
  QDir().mkpath(info.absolutePath());
  QFile f(info.absoluteFilePath());
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray TestFolder::readFile(const QString& relative) const {
  QFile f(file(relative));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestFolder::copyProgramFile(const QString& name) const {
  // QFile::copy does not overwrite an existing file, so the old copy is removed first.
  QFile::remove(file(name));
  QFile::copy(QStringLiteral(VELARO_PROGRAM_DIR "/") + name, file(name));
}

}  // namespace testing
