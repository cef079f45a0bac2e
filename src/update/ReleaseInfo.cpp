/*
 * Reads and writes the signed release description. parseReleaseInfo checks the size, then the
 * detached Ed25519 signature on the last line over every byte before it, and only then decodes the
 * rest as UTF-8 and reads the header and the fixed key=value lines in order; composeReleaseInfo
 * writes the same lines and signs them. Both share a libsodium initialisation done once per
 * process. parseVersion and compareVersions give the version rules, and isReleaseFileName keeps
 * the setup name a bare file name.
 */
#include "update/ReleaseInfo.h"

#include <sodium.h>

#include <QRegularExpression>
#include <QStringDecoder>

namespace update {

namespace {
const QByteArray kHeader = "VELARO-RELEASE 1";
const QByteArray kSignatureKey = "firma=";
constexpr qint64 kMaxSize = qint64(1) << 40;  // larger than any setup, small enough for progress sums
// Longest note line accepted, in characters.
constexpr int kMaxNote = 1000;

bool sodiumReady() {
  // sodium_init runs once, on first use; the static keeps its result, and both reading and writing
  // refuse to work when it failed.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lowercase digits only, so each signature or hash has exactly one accepted spelling; length is
// e.g. 64 for a SHA-256.
bool isLowerHex(const QByteArray& text, int length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Printable text only: tabs, carriage returns and other control characters have no
// place in a line of the file.
bool isPrintable(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) return false;
  return true;
}

std::optional<ReleaseInfo> fail(QString* error, const QString& why) {
  if (error) *error = why;
  return std::nullopt;
}
}  // namespace

QByteArray builtInPublicKey() {
  return QByteArray::fromHex(VELARO_UPDATE_PUBLIC_KEY);
}

std::optional<QList<quint32>> parseVersion(const QString& text) {
  // One to four groups of at most nine digits, so each fits a quint32 (999999999 is below
  // 4294967295) and toUInt cannot overflow.
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  QList<quint32> numbers;
  for (const QString& part : text.split('.')) numbers << part.toUInt();
  return numbers;
}

int compareVersions(const QString& a, const QString& b) {
  // A text that does not parse becomes an empty list, so all its numbers count as 0.
  const QList<quint32> x = parseVersion(a).value_or(QList<quint32>{});
  const QList<quint32> y = parseVersion(b).value_or(QList<quint32>{});
  // E.g. "8.14" against "8.9": 8 equals 8, then 14 is above 9, giving 1; "8" against "8.0" pads
  // with 0 and gives 0.
  for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
    const quint32 u = x.value(i, 0);
    const quint32 v = y.value(i, 0);
    if (u != v) return u < v ? -1 : 1;
  }
  return 0;
}

bool isReleaseFileName(const QString& name) {
  // The first character cannot be '.', which keeps out "..", hidden names and, with no '/' or '\'
  // allowed, any path; at most 1 + 99 = 100 characters.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$"));
  return pattern.match(name).hasMatch();
}

std::optional<ReleaseInfo> parseReleaseInfo(const QByteArray& file, const QByteArray& publicKey,
                                            QString* error) {
  if (file.isEmpty()) return fail(error, QStringLiteral("il file è vuoto"));
  if (file.size() > kMaxReleaseInfoSize) return fail(error, QStringLiteral("il file è troppo grande"));
  if (!sodiumReady()) return fail(error, QStringLiteral("la libreria crittografica non è disponibile"));
  if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
    return fail(error, QStringLiteral("la chiave pubblica del programma non è valida"));

  // The signature is the last line; it signs every byte before it.
  QByteArray body = file.endsWith('\n') ? file.chopped(1) : file;
  const qsizetype lastBreak = body.lastIndexOf('\n');
  if (lastBreak < 0) return fail(error, QStringLiteral("manca la firma"));
  const QByteArray signatureLine = body.mid(lastBreak + 1);
  // The signed part keeps its trailing newline, matching composeReleaseInfo, which signs text
  // ending in a newline.
  const QByteArray signedPart = body.left(lastBreak + 1);
  if (!signatureLine.startsWith(kSignatureKey)) return fail(error, QStringLiteral("manca la firma"));
  const QByteArray signatureHex = signatureLine.mid(kSignatureKey.size());
  // 2 * crypto_sign_BYTES gives 128 hex characters for the 64-byte signature.
  if (!isLowerHex(signatureHex, 2 * crypto_sign_BYTES))
    return fail(error, QStringLiteral("la firma non è scritta correttamente"));
  const QByteArray signature = QByteArray::fromHex(signatureHex);
  // Verification comes before any parsing, so nothing of an unsigned or altered file is read.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                  reinterpret_cast<const unsigned char*>(signedPart.constData()),
                                  static_cast<unsigned long long>(signedPart.size()),
                                  reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
    return fail(error, QStringLiteral("la firma non corrisponde"));

  // Signed, so written by us: still read strictly, a mistake of the publisher must not
  // become a setup that runs.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // chopped(1) drops the newline that ends the signed part, so split yields no trailing empty
  // line.
  const QString text = utf8(signedPart.chopped(1));
  if (utf8.hasError()) return fail(error, QStringLiteral("il testo non è UTF-8"));
  const QStringList lines = text.split('\n');
  qsizetype at = 0;
  // lines.value gives an empty string past the end, so a file holding only a signature fails here.
  if (lines.value(at++) != QString::fromLatin1(kHeader))
    return fail(error, QStringLiteral("la prima riga non è \"%1\"").arg(QString::fromLatin1(kHeader)));
  // Reads the next line only when it carries the expected key and advances at; keys are therefore
  // in fixed order, and a missing, reordered or unprintable one fails.
  auto value = [&](const char* key, QString* out) -> bool {
    const QString prefix = QLatin1String(key) + '=';
    if (at >= lines.size() || !lines[at].startsWith(prefix)) return false;
    *out = lines[at++].mid(prefix.size());
    return isPrintable(*out);
  };

  ReleaseInfo r;
  QString v;
  if (!value("versione", &v) || !parseVersion(v))
    return fail(error, QStringLiteral("riga \"versione\" errata o mancante"));
  r.version = v;
  if (!value("file", &v) || !isReleaseFileName(v))
    return fail(error, QStringLiteral("riga \"file\" errata o mancante"));
  r.fileName = v;
  static const QRegularExpression decimal(QStringLiteral("^[1-9][0-9]{0,12}$"));
  // At least 1, no leading zero, and at most kMaxSize; thirteen digits are enough to reach 2^40.
  if (!value("dimensione", &v) || !decimal.match(v).hasMatch() || v.toLongLong() > kMaxSize)
    return fail(error, QStringLiteral("riga \"dimensione\" errata o mancante"));
  r.size = v.toLongLong();
  // 64 hex characters decode to the 32-byte digest.
  if (!value("sha256", &v) || !isLowerHex(v.toLatin1(), 64) || v.size() != 64)
    return fail(error, QStringLiteral("riga \"sha256\" errata o mancante"));
  r.sha256 = QByteArray::fromHex(v.toLatin1());
  // Every line after sha256 must be a note; none at all is accepted.
  while (at < lines.size()) {
    if (!value("note", &v) || v.size() > kMaxNote)
      return fail(error, QStringLiteral("riga %1 non prevista o errata").arg(at + 1));
    r.notes << v;
  }
  return r;
}

QByteArray composeReleaseInfo(const ReleaseInfo& release, const QByteArray& secretKey) {
  // Returns empty, without signing, when the key is not 64 bytes or libsodium could not start.
  if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
  QByteArray text = kHeader + '\n';
  text += "versione=" + release.version.toUtf8() + '\n';
  text += "file=" + release.fileName.toUtf8() + '\n';
  text += "dimensione=" + QByteArray::number(release.size) + '\n';
  text += "sha256=" + release.sha256.toHex() + '\n';
  for (const QString& note : release.notes) text += "note=" + note.toUtf8() + '\n';
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<unsigned long long>(text.size()),
                       reinterpret_cast<const unsigned char*>(secretKey.constData()));
  // The signature covers text including its final newline, the same bytes parseReleaseInfo
  // rebuilds as the signed part.
  return text + kSignatureKey + signature.toHex() + '\n';
}

}  // namespace update
