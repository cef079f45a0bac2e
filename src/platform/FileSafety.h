#pragma once
// File operations that keep data safe when the process is killed at any instant, and keep
// personal data readable by its owner only (mode 0600 on Unix, an access list for the current
// user alone on Windows). The system calls beneath are in SystemFiles.h.

#include <QFile>
#include <QFileDevice>
#include <QLockFile>
#include <QString>
#include <memory>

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

// The beginning of every temporary name the program gives a file or a folder: a name no
// operator would choose, so that what a killed writer left can be told from the operator's
// own files ("VELARO.INI.backup", "DENUNCE.DAT.old" stay untouched).
inline constexpr char kTemporaryPrefix[] = ".~velaro-";

// A new name in `folder` ending in a path separator: kTemporaryPrefix, `kind` and six
// random letters or digits; none of that name exists when it is made.
QString temporaryName(const QString& folder, const QString& kind = {});

// Removes what a writer killed before its rename left in the folder of `path`: the files
// and folders whose name begins with kTemporaryPrefix and that no running process holds
// (a live writer keeps a lock on its temporary). Returns how many were removed.
int removeStaleTemporaries(const QString& path);

// A temporary file or folder of the program held by this process: a lock on it tells the
// cleaning of other processes (removeStaleTemporaries) to leave it alone. Released when
// destroyed.
class TemporaryClaim {
 public:
  TemporaryClaim() = default;
  ~TemporaryClaim() { release(); }
  TemporaryClaim(const TemporaryClaim&) = delete;
  TemporaryClaim& operator=(const TemporaryClaim&) = delete;
  // Locks the open file `fd`, or a folder (through the lock file "NAME.lock" beside it, taken
  // before the folder is made and left after it is removed).
  bool claimFile(int fd);
  bool claimFolder(const QString& folder);
  void release();
  // Whether a running process (this one included) holds the folder.
  static bool folderHeld(const QString& folder);

 private:
  int fd_ = -1;
  std::unique_ptr<QLockFile> lock_;
};

// Writes a file whole or not at all, like QSaveFile, under a temporary name of the program's
// own in the target's folder: commit() syncs it to the disk and renames it over the target
// in one step; a failed write, cancelWriting() or the destruction without commit remove it.
// A file that replaces another takes its permissions.
class SaveFile : public QFile {
 public:
  explicit SaveFile(const QString& path);
  ~SaveFile() override;
  bool open(OpenMode mode) override;
  bool commit();
  void cancelWriting();
  // The file written (fileName() is the temporary's while it is open).
  QString targetName() const { return target_; }

 protected:
  qint64 writeData(const char* data, qint64 len) override;

 private:
  void discard();
  QString target_;
  bool failed_ = false;
  bool cancelled_ = false;
  TemporaryClaim claim_;
};

// The first name of the form "BASE", "BASE.2.SUFFIX"... ("RICHIESTE.DAT.bak",
// "RICHIESTE.DAT.2.bak") that does not exist yet.
QString freshName(const QString& base, const QString& suffix);

// Why a file operation failed, in Italian, from the device's error and the system's text.
QString describeFileError(const QFileDevice& file);

}  // namespace platform
