/*
 * Builds the name and path a backup archive is proposed under. The name is the base name, an
 * optional underscore and ddMMyy date, and the extension. It is placed in the backup folder or on
 * the A: floppy drive.
 */
#include "maintenance/BackupName.h"

namespace maintenance {

QString backupBaseName(int editionYear) {
  return QStringLiteral("VELARO%1").arg(editionYear);
}

QString backupFileName(const QString& baseName, const QString& extension, bool includeDate,
                       const QDate& today) {
  QString name = baseName;
  if (includeDate) name += '_' + today.toString(QStringLiteral("ddMMyy"));
  return name + '.' + extension;
}

QString proposedBackupPath(const QString& backupFolder, const QString& baseName, const QString& extension,
                           bool floppy, bool includeDate, const QDate& today) {
  const QString folder = floppy ? QStringLiteral("A:\\") : backupFolder;
  return folder + backupFileName(baseName, extension, includeDate, today);
}

bool isFloppyPath(const QString& path) {
  // The second character must be a colon, so a relative name like a.zip is not taken for drive A:.
  // The letter matches in either case.
  return path.size() >= 2 && path[1] == ':' && (path[0].toUpper() == 'A' || path[0].toUpper() == 'B');
}

}  // namespace maintenance
