#include "registry/CodiceFiscale.h"

#include <array>

namespace registry {

namespace {

constexpr int kCodeLength = 16;
constexpr int kLettersLookedAt = 31;

// Value of a character in an odd position (1, 3, ... 15), for A..Z; the digits 0..9 take
// the values of A..J.
constexpr std::array<int, 26> kOddValues = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18,
                                            20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

const char kMonthLetters[] = "ABCDEHLMPRST";

QString upperAsciiOnly(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
  return out;
}

bool isVowel(QChar c) { return c == u'A' || c == u'E' || c == u'I' || c == u'O' || c == u'U'; }

struct Letters {
  QString all;
  QString consonants;
  QString vowels;
};

Letters lettersOf(const QString& text) {
  Letters l;
  for (QChar c : text.left(kLettersLookedAt)) {
    if (c < u'A' || c > u'Z') continue;
    l.all += c;
    (isVowel(c) ? l.vowels : l.consonants) += c;
  }
  return l;
}

QString fillWithVowels(const Letters& l) { return (l.consonants + l.vowels).left(3); }

QString surnamePart(const Letters& l) {
  if (l.all.size() == 2) return l.all + u'X';
  if (l.consonants.size() >= 3) return l.consonants.left(3);
  return fillWithVowels(l);
}

QString namePart(const Letters& l) {
  if (l.all.size() == 2) return l.all + u'X';
  if (l.consonants.size() >= 4) return QString(l.consonants[0]) + l.consonants[2] + l.consonants[3];
  if (l.consonants.size() == 3) return l.consonants;
  return fillWithVowels(l);
}

void append(QString& buffer, const QString& part) {
  buffer += part;
  buffer.truncate(kCodeLength);
}

int oddValue(QChar c) {
  if (c >= u'0' && c <= u'9') return kOddValues[c.unicode() - u'0'];
  if (c >= u'A' && c <= u'Z') return kOddValues[c.unicode() - u'A'];
  return 0;
}

int evenValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'A' && c <= u'Z') return c.unicode() - u'A';
  return 0;
}

QChar checkCharacter(const QString& buffer) {
  int sum = 0;
  for (int pos = 1; pos <= 15; ++pos) {
    const QChar c = pos <= buffer.size() ? buffer[pos - 1] : QChar();
    sum += (pos % 2 == 1) ? oddValue(c) : evenValue(c);
  }
  return QChar(u'A' + sum % 26);
}

}  // namespace

QString ComputeCodiceFiscale(const QString& surname, const QString& name, const QString& sex,
                             const QString& birthDateText, const QString& municipalityCode) {
  const QString upperSurname = upperAsciiOnly(surname);
  const QString upperName = upperAsciiOnly(name);
  if (upperSurname.size() < 2 || upperName.size() < 2 || sex.isEmpty() || birthDateText.isEmpty() ||
      municipalityCode.isEmpty() || birthDateText == QLatin1String("00/00/00"))
    return {};

  QString code;
  append(code, surnamePart(lettersOf(upperSurname)));
  append(code, namePart(lettersOf(upperName)));
  append(code, birthDateText.mid(6, 2));

  bool ok = false;
  const int month = birthDateText.mid(3, 2).toInt(&ok);
  if (ok && month >= 1 && month <= 12) append(code, QString(QChar::fromLatin1(kMonthLetters[month - 1])));

  const QString day = birthDateText.left(2);
  if (sex == QLatin1String("M")) {
    append(code, day);
  } else {
    const int dayNumber = day.toInt(&ok);
    if (ok) append(code, QString::number(dayNumber + 40));
  }

  append(code, municipalityCode);
  append(code, QString(checkCharacter(code)));
  return code;
}

}  // namespace registry
