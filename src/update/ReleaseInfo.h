#pragma once
// The release information file "release.inf" that the update server publishes beside each
// release: version, setup file, its size and SHA-256, notes, and an Ed25519 signature over
// all of it. The format is in docs/UPDATE.md; reading it is strict, and nothing of a file
// whose signature does not verify is used.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace update {

struct ReleaseInfo {
  QString version;    // "8.15"
  QString fileName;   // the setup, in the same folder of the server as release.inf
  qint64 size = 0;    // bytes
  QByteArray sha256;  // 32 bytes
  QStringList notes;  // one line each, possibly none
};

// Biggest release.inf read: anything longer is not one.
constexpr qint64 kMaxReleaseInfoSize = 64 * 1024;

// The built-in public key (32 bytes) that release.inf must be signed with.
QByteArray builtInPublicKey();

// The release of the file when its signature verifies with the public key and every line
// is as the format says; otherwise nothing, and *error tells why (Italian, for logs and
// velaro-cli).
std::optional<ReleaseInfo> parseReleaseInfo(const QByteArray& file, const QByteArray& publicKey,
                                            QString* error);

// The text of release.inf for a release, signed with a 64-byte Ed25519 secret key (the
// publishing tool and the tests use it). Empty when the key is not one.
QByteArray composeReleaseInfo(const ReleaseInfo& release, const QByteArray& secretKey);

// A version number: one to four whole numbers separated by dots ("8", "8.14", "8.14.2").
std::optional<QList<quint32>> parseVersion(const QString& text);

// Compares two version numbers number by number, a missing number counting as 0:
// negative when a is older, 0 when equal, positive when newer ("8.14" is newer than
// "8.9"). Both must be valid (parseVersion).
int compareVersions(const QString& a, const QString& b);

// A file name the release may name: letters, digits, '.', '-', '_', at most 100
// characters, not starting with a dot. Never a path.
bool isReleaseFileName(const QString& name);

}  // namespace update
