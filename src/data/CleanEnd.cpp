#include "data/CleanEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "platform/FileSafety.h"
#include "platform/SystemFiles.h"

namespace data {

const QString CleanEnd::kFileName = QStringLiteral("VELARO.CHIUSO");

QString CleanEnd::Stamp::text() const {
  return QStringLiteral("%1 %2 %3 %4").arg(size).arg(inode).arg(modified).arg(changed);
}

CleanEnd::Stamp CleanEnd::Stamp::parse(const QString& text) {
  const QStringList parts = text.split(' ');
  Stamp s;
  if (parts.size() != 4) return s;
  s.size = parts[0].toLongLong();
  s.inode = parts[1].toLongLong();
  s.modified = parts[2].toLongLong();
  s.changed = parts[3].toLongLong();
  return s;
}

CleanEnd::Stamp CleanEnd::stampOf(const QString& path) {
  const platform::system::FileStamp f = platform::system::stamp(path);
  Stamp s;
  s.size = f.size;
  s.inode = f.identity;
  s.modified = f.modified;
  s.changed = f.changed;
  return s;
}

CleanEnd CleanEnd::take(const QString& dataFolder, const QDate& today) {
  CleanEnd mark;
  const QString path = QDir(dataFolder).filePath(kFileName);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return mark;
  const Stamp written = stampOf(path);
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QString key = line.left(eq), value = line.mid(eq + 1);
    if (key == QLatin1String("controllo-completo"))
      mark.lastFullCheck_ = QDate::fromString(value, Qt::ISODate);
    else
      mark.files_.insert(key.toUpper(), Stamp::parse(value));
  }
  f.close();
  QFile::remove(path);
  // The removal is durable before the run writes anything: after a power cut the mark
  // must not come back.
  platform::syncFolder(dataFolder);
  mark.markWritten_ = written.modified;
  mark.honoured_ = mark.lastFullCheck_.isValid() && !mark.files_.isEmpty() && mark.lastFullCheck_ <= today &&
                   mark.lastFullCheck_.daysTo(today) < kFullCheckDays;
  return mark;
}

bool CleanEnd::leave(const QString& dataFolder, const QStringList& files, const QDate& lastFullCheck) {
  platform::SaveFile out(QDir(dataFolder).filePath(kFileName));
  if (!out.open(QIODevice::WriteOnly)) return false;
  QByteArray text = "controllo-completo=" + lastFullCheck.toString(Qt::ISODate).toLatin1() + '\n';
  for (const QString& file : files) {
    const Stamp s = stampOf(file);
    if (s.size < 0) return false;
    text += QFileInfo(file).fileName().toUpper().toUtf8() + '=' + s.text().toLatin1() + '\n';
  }
  out.write(text);
  return out.commit();
}

void CleanEnd::forget(const QString& dataFolder) {
  QFile::remove(QDir(dataFolder).filePath(kFileName));
  // The removal is durable before the run writes anything: after a power cut the mark
  // must not come back.
  platform::syncFolder(dataFolder);
}

bool CleanEnd::trusts(const QString& path) const {
  if (!honoured_) return false;
  const auto it = files_.constFind(QFileInfo(path).fileName().toUpper());
  if (it == files_.constEnd()) return false;
  const Stamp now = stampOf(path);
  // A change in the same tick of the clock as the mark would keep the file's times: only
  // a file last touched strictly before the mark was written counts as unchanged.
  return now == *it && now.modified < markWritten_ && now.changed < markWritten_;
}

}  // namespace data
