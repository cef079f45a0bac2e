#pragma once
// The name a backup archive is proposed under, and where floppy disks exist.

#include <QDate>
#include <QString>

namespace maintenance {

// "VELARO%d" filled with the edition year: VELARO2019.
QString backupBaseName(int editionYear);

// baseName, "_" and the date as "ddmmyy" when includeDate, "." and extension.
QString backupFileName(const QString& baseName, const QString& extension, bool includeDate,
                       const QDate& today);

// The path proposed in the dialog: "A:\" and the name on a floppy, else backupFolder
// (ending in a separator) and the name.
QString proposedBackupPath(const QString& backupFolder, const QString& baseName, const QString& extension,
                           bool floppy, bool includeDate, const QDate& today);

// Drive letters (and so a floppy drive A:) exist only on Windows.
constexpr bool kDriveLetters =
#ifdef Q_OS_WIN
    true;
#else
    false;
#endif

// A path on the floppy drives A: or B:, whose folder is never checked.
bool isFloppyPath(const QString& path);

}  // namespace maintenance
