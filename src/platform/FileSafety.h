#pragma once
// File operations that keep data safe when the process is killed at any instant, and keep
// personal data readable by its owner only (mode 0600 on Unix, an access list for the current
// user alone on Windows). The system calls beneath are in SystemFiles.h.

#include <QFileDevice>
#include <QString>

namespace platform {

// Creates `path` empty, failing when it exists; readable and writable by the owner only.
bool createOwnerOnly(const QString& path);
// Makes an existing file readable and writable by the owner only.
void restrictToOwner(const QString& path);

// Renames `from` to `to`, replacing `to` in one step: at every instant `to` is either the
// old file or the new one.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);

// Puts a second name `to` on the file `from` (a hard link where the file system has them,
// a copy otherwise). Never replaces an existing `to`.
bool keepAs(const QString& from, const QString& to);

// Flushes a folder's entries (renames, new names) to the disk, where the system allows it.
void syncFolder(const QString& folder);

// Removes what a writer killed before its rename left beside `path`: the temporary files
// "NAME.XXXXXX" (six letters or digits) of the same name. Returns how many were removed.
int removeStaleTemporaries(const QString& path);

// The first name of the form "BASE", "BASE.2.SUFFIX"... ("RICHIESTE.DAT.bak",
// "RICHIESTE.DAT.2.bak") that does not exist yet.
QString freshName(const QString& base, const QString& suffix);

// Why a file operation failed, in Italian, from the device's error and the system's text.
QString describeFileError(const QFileDevice& file);

}  // namespace platform
