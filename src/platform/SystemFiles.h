#pragma once
// The operating system's own calls for files, one function per need, with a body for Unix and
// one for Windows: what FileSafety, the writers and velaro-bench build their guarantees on.
//
//   need                 Unix                          Windows
//   flush a file         fsync(2)                      FlushFileBuffers
//   flush a folder       fsync(2) of the folder        FlushFileBuffers of the folder handle
//                                                      (NTFS logs its metadata; a rename made
//                                                      by replaceFile is already written through)
//   replace in one step  rename(2)                     MoveFileExW(MOVEFILE_REPLACE_EXISTING |
//                                                      MOVEFILE_WRITE_THROUGH)
//   owner-only access    mode 0600                     a protected access list granting the
//                                                      current user alone full control
//   second name          link(2)                       CreateHardLinkW
//   file identity        device, inode, ctime          volume serial, file index, ChangeTime
//   claim an open file   flock(2) LOCK_EX, no wait     LockFileEx, exclusive, no wait

#include <QString>
#include <QtGlobal>

namespace platform::system {

// Writes what the system still holds of the open file `handle` (QFileDevice::handle()) to the
// disk. False when the system refuses.
bool flushFile(int handle);

// Writes the entries of `folder` (new names, renames) to the disk where the system lets a
// folder be flushed. False when it could not be opened or flushed.
bool flushFolder(const QString& folder);

// Renames `from` to `to`, replacing `to` in one step, written through to the disk on Windows.
// On failure `error` (when given) gets the system's reason.
bool replace(const QString& from, const QString& to, QString* error = nullptr);

// Creates `path` empty, readable and writable by its owner alone; false when it exists or
// cannot be made.
bool createOwnerOnly(const QString& path);

// Lets only the owner (the current user on Windows) read and write `path`. False on failure.
bool restrictToOwner(const QString& path);

// Gives the file `from` the second name `to` (a hard link). False where the file system has
// none or `to` exists.
bool hardLink(const QString& from, const QString& to);

// Claims the open file `handle` (QFileDevice::handle()) for this process until it is closed:
// another process's lockedElsewhere() then says so. False when another process has it.
bool lockOpenFile(int handle);

// Whether another running process holds its claim (lockOpenFile) on `path`.
bool lockedElsewhere(const QString& path);

// What tells one file from another and one version of a file from the next: size, identity
// (inode, or the file index on its volume), last write and last change (metadata too), in
// nanoseconds since the epoch. All zero when the file cannot be read.
struct FileStamp {
  qint64 size = 0;
  qint64 identity = 0;
  qint64 modified = 0;
  qint64 changed = 0;
};
FileStamp stamp(const QString& path);

}  // namespace platform::system
