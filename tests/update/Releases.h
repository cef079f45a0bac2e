#pragma once
// Releases for the tests: a key pair of the test's own, setup files, signed release.inf.

#include <sodium.h>

#include <QCryptographicHash>

#include "update/ReleaseInfo.h"

namespace testing {

struct TestKey {
  QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
  QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
  TestKey() {
    if (sodium_init() < 0) qFatal("libsodium non disponibile");
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
  }
};

// A setup of n bytes that differ from one another, so that a lost or moved slice shows.
inline QByteArray setupBytes(int n) {
  QByteArray bytes(n, '\0');
  for (int i = 0; i < n; ++i) bytes[i] = char((i * 131 + i / 251) & 0xff);
  return bytes;
}

inline update::ReleaseInfo releaseOf(const QString& version, const QByteArray& setup,
                                     const QString& fileName = QStringLiteral("velaro-setup.exe")) {
  update::ReleaseInfo r;
  r.version = version;
  r.fileName = fileName;
  r.size = setup.size();
  r.sha256 = QCryptographicHash::hash(setup, QCryptographicHash::Sha256);
  r.notes =
      QStringList{QStringLiteral("Tracciati dell'anno 2019."), QStringLiteral("Correzioni alla stampa.")};
  return r;
}

}  // namespace testing
