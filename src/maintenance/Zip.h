#pragma once
// What the backup and the restore need of libzip: Italian texts for its errors, an open
// archive that closes itself, and a source that tells when libzip starts reading a file.

#include <zip.h>

#include <QString>
#include <functional>

namespace maintenance {

// The reason of a libzip error, in Italian, for the operator.
QString zipErrorText(int zipError, int systemError = 0);
QString zipErrorText(zip_t* archive);

// Owns an archive opened with zip_open; discards it (nothing written) unless closed.
class ZipHandle {
 public:
  explicit ZipHandle(zip_t* z = nullptr) : z_(z) {}
  ~ZipHandle() {
    if (z_) zip_discard(z_);
  }
  ZipHandle(const ZipHandle&) = delete;
  ZipHandle& operator=(const ZipHandle&) = delete;
  zip_t* get() const { return z_; }
  zip_t* release() {
    zip_t* z = z_;
    z_ = nullptr;
    return z;
  }
  explicit operator bool() const { return z_ != nullptr; }

 private:
  zip_t* z_;
};

// Opens an archive; on failure the handle is empty and `error` holds the reason.
ZipHandle openZip(const QString& path, int flags, QString* error);

// A source over a file of the disk that calls onStart the first time libzip opens it,
// which is when libzip begins to write that entry.
zip_source_t* fileSource(zip_t* archive, const QString& path, std::function<void()> onStart);

}  // namespace maintenance
