/*
 * Wraps the operating system's file calls in one set of functions, with a Windows body and a Unix
 * body chosen at compile time. Each function takes a Qt path or a C runtime descriptor and returns
 * a success flag, or a FileStamp that stays all zero on failure. On Windows, paths become absolute
 * wide strings, OwnerOnlyAcl builds the access list used to create or restrict a file, and claims
 * lock one byte placed far past any data. A claim from lockOpenFile lasts only while its
 * descriptor stays open.
 */
#include "platform/SystemFiles.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <accctrl.h>
#include <aclapi.h>
#include <io.h>

#include <vector>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace platform::system {

#ifdef Q_OS_WIN

namespace {
// Win32 wide calls get the absolute path, resolved by QFileInfo against the current folder, with
// Qt's forward slashes turned into backslashes.
std::wstring wide(const QString& path) {
  return QFileInfo(path).absoluteFilePath().replace('/', '\\').toStdWString();
}

// Reads GetLastError, so it must run right after the failing call. Common codes get a fixed text,
// any other code the system's own message, or "errore" and the code when there is none.
QString lastErrorText() {
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return QStringLiteral("il file è in uso da un altro programma");
    case ERROR_ACCESS_DENIED:
      return QStringLiteral("accesso negato (file in sola lettura, in uso o senza permesso)");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return QStringLiteral("il disco è pieno");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return QStringLiteral("file o cartella inesistente");
    case ERROR_NOT_SAME_DEVICE:
      return QStringLiteral("i due file sono su dischi diversi");
    default:
      break;
  }
  wchar_t* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
  // through the cast pointer. LocalFree below releases it.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString out = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("errore %1").arg(code);
  LocalFree(text);
  return out;
}

// The access list that lets the current user alone read and write: one entry, not inherited
// from the folder (protected), so a folder shared with others does not widen it.
class OwnerOnlyAcl {
 public:
  // If any step fails, acl_ stays null or attributes_ gets no descriptor, and acl() and
  // attributes() then report the failure to callers.
  OwnerOnlyAcl() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    // The first call, with no buffer, only reports the size TokenUser needs. The second call fills
    // user_.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!known) return;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid);
    if (SetEntriesInAclW(1, &access, nullptr, &acl_) != ERROR_SUCCESS) acl_ = nullptr;
    if (acl_ && InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_, FALSE) &&
        SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      attributes_.nLength = sizeof attributes_;
      attributes_.lpSecurityDescriptor = &descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  ~OwnerOnlyAcl() {
    if (acl_) LocalFree(acl_);
  }
  // Not copyable: the destructor frees acl_, and attributes_ points into this object's own
  // descriptor_, so a copy would free the list twice.
  OwnerOnlyAcl(const OwnerOnlyAcl&) = delete;
  OwnerOnlyAcl& operator=(const OwnerOnlyAcl&) = delete;

  PACL acl() const { return acl_; }
  SECURITY_ATTRIBUTES* attributes() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }

 private:
  std::vector<char> user_;
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

qint64 nanosecondsSinceEpoch(LARGE_INTEGER fileTime) {
  // FILETIME counts 100 ns from 1601-01-01.
  constexpr qint64 kEpochOffset = 116444736000000000LL;
  // Subtracting the offset moves the count to the Unix epoch, and multiplying by 100 gives
  // nanoseconds. A zero time stays zero instead of becoming a large negative number.
  return fileTime.QuadPart == 0 ? 0 : (fileTime.QuadPart - kEpochOffset) * 100;
}
}  // namespace

// Windows' locks are mandatory over the bytes they cover: the claim takes one byte far past
// any data a file of the program holds, so that reading and writing the file, through this
// handle or another one (a library writing the same file), stay free.
OVERLAPPED claimedByte() {
  OVERLAPPED at{};
  // Only the upper half of the 64-bit offset is set. The lower half and the event stay zero from
  // the value-initialisation.
  at.OffsetHigh = 0x40000000;
  return at;
}

bool lockOpenFile(int handle) {
  // Converts the C runtime descriptor to the system handle; the result is -1 when the descriptor
  // is not open.
  const intptr_t os = _get_osfhandle(handle);
  if (os == -1) return false;
  OVERLAPPED at = claimedByte();
  return LockFileEx(reinterpret_cast<HANDLE>(os), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                    0, &at) != 0;
}

bool lockedElsewhere(const QString& path) {
  // Full sharing, so that opening the file to test it does not block the program holding it.
  const HANDLE h =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file the system will not even open for reading is in another program's hands.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  OVERLAPPED at = claimedByte();
  const bool free = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  // A lock taken only to test is released at once.
  if (free) UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  return !free;
}

bool flushFile(int handle) {
  const intptr_t os = _get_osfhandle(handle);
  return os != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(os));
}

bool flushFolder(const QString& folder) {
  // A folder opens only with backup semantics; flushing it needs write access to it.
  HANDLE h = CreateFileW(wide(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

bool replace(const QString& from, const QString& to, QString* error) {
  const std::wstring source = wide(from), target = wide(to);
  // A virus scanner or the search indexer opens a file just written for a moment, and the
  // rename is refused meanwhile: it is tried again for up to a second before giving up. A
  // program that keeps the file open (an editor, a spreadsheet) still makes it fail.
  for (int attempt = 0;; ++attempt) {
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD code = GetLastError();
    const bool transient =
        code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    // attempt runs from 0 to 20, giving 21 tries with 20 waits of 50 ms, about one second. Access
    // denied also counts as passing, so a read-only target fails only after the full second.
    if (!transient || attempt == 20) break;
    Sleep(50);
  }
  // Nothing runs between the last failed move and this line, so GetLastError still holds that
  // move's code.
  if (error) *error = lastErrorText();
  return false;
}

bool createOwnerOnly(const QString& path) {
  OwnerOnlyAcl owner;
  if (!owner.attributes()) return false;
  // CREATE_NEW fails when the path exists. The access list is applied at creation, so the file
  // never exists with wider access.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, owner.attributes(), CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool restrictToOwner(const QString& path) {
  OwnerOnlyAcl owner;
  if (!owner.acl()) return false;
  std::wstring name = wide(path);
  // Replaces the file's access list and drops entries inherited from the folder, leaving owner and
  // group unchanged.
  return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                               nullptr, owner.acl(), nullptr) == ERROR_SUCCESS;
}

bool hardLink(const QString& from, const QString& to) {
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of link(2).
  return CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr);
}

FileStamp stamp(const QString& path) {
  FileStamp s;
  HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return s;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  // Both queries must succeed; otherwise every field stays zero.
  if (GetFileInformationByHandle(h, &info) &&
      GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    // The halves are joined unsigned: high 1 and low 0 give 4294967296.
    s.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    s.identity = qint64((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    s.modified = nanosecondsSinceEpoch(basic.LastWriteTime);
    s.changed = nanosecondsSinceEpoch(basic.ChangeTime);
  }
  CloseHandle(h);
  return s;
}

#else

bool lockOpenFile(int handle) {
  // The lock belongs to the open file description and ends when every descriptor sharing it is
  // closed.
  return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
}

bool lockedElsewhere(const QString& path) {
  // Opening a new description makes flock conflict with a lock held through any other description,
  // including this process's own.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means held. A missing file or any other error counts as free, and a lock
  // taken here ends with the close.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool flushFile(int handle) {
  return ::fsync(handle) == 0;
}

bool flushFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool replace(const QString& from, const QString& to, QString* error) {
  // rename(2) replaces the target in one step on the same file system, with no retry here.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool createOwnerOnly(const QString& path) {
  // O_EXCL fails when the path exists, and the umask can only narrow mode 0600.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool restrictToOwner(const QString& path) {
  return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool hardLink(const QString& from, const QString& to) {
  return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

FileStamp stamp(const QString& path) {
  FileStamp s;
  struct stat st {};
  // stat follows symbolic links, so a link is stamped as its target.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.size = qint64(st.st_size);
  s.identity = qint64(st.st_ino);
  // Joins seconds and nanoseconds: 5 s and 7 ns give 5000000007.
  s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

#endif

}  // namespace platform::system
