// Developer's tool for publishing a release: makes the key pair that signs release.inf
// and writes the signed release.inf of a setup. The private key stays with whoever
// publishes; its public half goes into the build (VELARO_UPDATE_PUBLIC_KEY).
// Usage:
//   velaro-release chiavi FILE_CHIAVE
//   velaro-release firma FILE_CHIAVE SETUP VERSIONE [NOTA...]

#include <sodium.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "update/ReleaseInfo.h"

namespace {
// Returns 2, which main passes on as the exit code for a wrong command line.
int usage() {
  std::fprintf(stderr,
               "uso: velaro-release chiavi FILE_CHIAVE\n"
               "     velaro-release firma FILE_CHIAVE SETUP VERSIONE [NOTA...]\n");
  return 2;
}

// Creates a new signing key pair. Only the secret key bytes are written to the file, and the
// public key is printed as hex on stdout. An existing file is refused, so a key is never
// overwritten.
int makeKeys(const QString& keyFile) {
  if (QFileInfo::exists(keyFile)) {
    std::fprintf(stderr, "%s esiste già: non viene sovrascritto\n", qPrintable(keyFile));
    return 1;
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  QFile f(keyFile);
  // NewOnly makes the open fail if the file has appeared since the exists check above.
  if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char*>(sk), sizeof sk) != qint64(sizeof sk)) {
    std::fprintf(stderr, "impossibile scrivere %s\n", qPrintable(keyFile));
    return 1;
  }
  // Only the owner may read or write the key file. The secret buffer is then wiped before the
  // function returns.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  sodium_memzero(sk, sizeof sk);
  std::printf("%s\n", QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex().constData());
  return 0;
}

// args holds the key file, the setup, the version and any notes. The function builds the release
// data from the setup's file name, size and SHA-256, then checks the version and the file name. It
// composes the signed text, derives the public key from the secret and parses the text back with
// it. release.inf is written next to the setup only if that parse succeeds.
int sign(const QStringList& args) {
  QFile key(args[0]);
  QFile setup(args[1]);
  if (!key.open(QIODevice::ReadOnly) || !setup.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "impossibile leggere la chiave o il setup\n");
    return 1;
  }
  update::ReleaseInfo r;
  r.version = args[2];
  r.fileName = QFileInfo(setup).fileName();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData reads the open setup file to its end, so the hash covers the whole file.
  hash.addData(&setup);
  r.size = setup.size();
  r.sha256 = hash.result();
  r.notes = args.mid(3);
  if (!update::parseVersion(r.version) || !update::isReleaseFileName(r.fileName)) {
    std::fprintf(stderr, "versione o nome del setup non validi\n");
    return 1;
  }
  const QByteArray secret = key.readAll();
  const QByteArray text = update::composeReleaseInfo(r, secret);
  QString error;
  QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
  // The round trip checks the text exactly as the program will check it: an empty text, a failed
  // key derivation or a failed parse all stop here.
  if (text.isEmpty() ||
      crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                   reinterpret_cast<const unsigned char*>(secret.constData())) != 0 ||
      !update::parseReleaseInfo(text, publicKey, &error)) {
    std::fprintf(stderr, "release.inf non valido: %s\n", qPrintable(error));
    return 1;
  }
  const QString out = QFileInfo(setup).absolutePath() + QStringLiteral("/release.inf");
  // QSaveFile replaces release.inf only when commit succeeds, so a failed write leaves any earlier
  // file in place.
  QSaveFile f(out);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
    std::fprintf(stderr, "impossibile scrivere %s\n", qPrintable(out));
    return 1;
  }
  std::printf("%s\n", qPrintable(out));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // libsodium must be initialised before any of its calls. If it cannot be, the tool exits with 1.
  if (sodium_init() < 0) return 1;
  const QStringList args = app.arguments().mid(1);
  // "chiavi" needs exactly one argument and "firma" needs at least three. Anything else shows the
  // usage and exits with 2.
  if (args.size() == 2 && args[0] == QLatin1String("chiavi")) return makeKeys(args[1]);
  if (args.size() >= 4 && args[0] == QLatin1String("firma")) return sign(args.mid(1));
  return usage();
}
