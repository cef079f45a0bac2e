#include "registry/CodiceFiscale.h"

#include <QDate>
#include <array>
#include <optional>

namespace registry {

namespace {

constexpr int kCodeLength = 16;
constexpr int kLettersLookedAt = 31;

// Value of a character in an odd position (1, 3, ... 15), for A..Z; the digits 0..9 take
// the values of A..J.
constexpr std::array<int, 26> kOddValues = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                            20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

const char kMonthLetters[] = "ABCDEHLMPRST";

bool isVowel(char16_t c) {
  return c == u'A' || c == u'E' || c == u'I' || c == u'O' || c == u'U';
}

// The code is assembled in place, in fixed buffers: the batch check computes it for every
// person of the registry.

// At most kCodeLength characters: whatever would go beyond is cut.
struct Code {
  char16_t text[kCodeLength];
  int size = 0;
  void add(char16_t c) {
    if (size < kCodeLength) text[size++] = c;
  }
  void add(QStringView part) {
    for (QChar c : part) add(c.unicode());
  }
};

// The letters A-Z (a-z raised) among the first kLettersLookedAt characters.
struct Letters {
  char16_t consonants[kLettersLookedAt];
  char16_t vowels[kLettersLookedAt];
  int consonantCount = 0;
  int vowelCount = 0;
  char16_t firstTwo[2];  // the first two letters in written order
  int all() const { return consonantCount + vowelCount; }

  explicit Letters(QStringView text) {
    for (QChar ch : text.left(kLettersLookedAt)) {
      char16_t c = ch.unicode();
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
      if (c < u'A' || c > u'Z') continue;
      if (all() < 2) firstTwo[all()] = c;
      if (isVowel(c))
        vowels[vowelCount++] = c;
      else
        consonants[consonantCount++] = c;
    }
  }

  // Consonants, then vowels, up to three.
  void fillWithVowels(Code& code) const {
    for (int i = 0; i < 3 && i < all(); ++i)
      code.add(i < consonantCount ? consonants[i] : vowels[i - consonantCount]);
  }
  bool twoLetters(Code& code) const {
    if (all() != 2) return false;
    code.add(firstTwo[0]);
    code.add(firstTwo[1]);
    code.add(u'X');
    return true;
  }
};

void addSurname(Code& code, const Letters& l) {
  if (l.twoLetters(code)) return;
  if (l.consonantCount >= 3) {
    for (int i = 0; i < 3; ++i) code.add(l.consonants[i]);
    return;
  }
  l.fillWithVowels(code);
}

void addName(Code& code, const Letters& l) {
  if (l.twoLetters(code)) return;
  if (l.consonantCount >= 4) {
    for (int i : {0, 2, 3}) code.add(l.consonants[i]);
    return;
  }
  if (l.consonantCount == 3) {
    for (int i = 0; i < 3; ++i) code.add(l.consonants[i]);
    return;
  }
  l.fillWithVowels(code);
}

int oddValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return kOddValues[c - u'0'];
  if (c >= u'A' && c <= u'Z') return kOddValues[c - u'A'];
  return 0;
}

int evenValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return c - u'A';
  return 0;
}

// Over positions 1 to 15; a position the code does not reach is worth 0.
char16_t checkCharacter(const Code& code) {
  int sum = 0;
  for (int pos = 1; pos <= 15; ++pos) {
    const char16_t c = pos <= code.size ? code.text[pos - 1] : 0;
    sum += (pos % 2 == 1) ? oddValue(c) : evenValue(c);
  }
  return char16_t(u'A' + sum % 26);
}

// The date as the text form gives it: the year's two characters, the month when it is a
// number, the day's two characters and its number (for the day plus 40) when it is one.
struct BirthDate {
  QStringView year;
  std::optional<int> month;
  QStringView day;
  std::optional<int> dayNumber;
};

QString compute(const QString& surname, const QString& name, const QString& sex, const BirthDate& born,
                const QString& municipalityCode) {
  Code code;
  addSurname(code, Letters(surname));
  addName(code, Letters(name));
  code.add(born.year);
  if (born.month && *born.month >= 1 && *born.month <= 12) code.add(char16_t(kMonthLetters[*born.month - 1]));
  if (sex == QLatin1String("M")) {
    code.add(born.day);
  } else if (born.dayNumber) {
    char16_t digits[12];
    int n = 0;
    const int value = *born.dayNumber + 40;
    for (unsigned v = value < 0 ? 0u - unsigned(value) : unsigned(value); n == 0 || v > 0; v /= 10)
      digits[11 - n++] = char16_t(u'0' + v % 10);
    if (value < 0) digits[11 - n++] = u'-';
    code.add(QStringView(digits + 12 - n, n));
  }
  code.add(municipalityCode);
  code.add(checkCharacter(code));
  return QString(reinterpret_cast<const QChar*>(code.text), code.size);
}

// Surname, name (as typed), sex, municipality and date present.
bool enoughData(const QString& surname, const QString& name, const QString& sex,
                const QString& municipalityCode) {
  return surname.size() >= 2 && name.size() >= 2 && !sex.isEmpty() && !municipalityCode.isEmpty();
}

std::optional<int> number(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString ComputeCodiceFiscale(const QString& surname, const QString& name, const QString& sex,
                             const QString& birthDateText, const QString& municipalityCode) {
  if (!enoughData(surname, name, sex, municipalityCode) || birthDateText.isEmpty() ||
      birthDateText == QLatin1String("00/00/00"))
    return {};
  // QString::mid and left, unlike the views, take a text shorter than "dd/mm/yy".
  const QString year = birthDateText.mid(6, 2), day = birthDateText.left(2);
  return compute(surname, name, sex, {year, number(birthDateText.mid(3, 2)), day, number(day)},
                 municipalityCode);
}

QString ComputeCodiceFiscale(const QString& surname, const QString& name, const QString& sex,
                             const QDate& birthDate, const QString& municipalityCode) {
  if (!enoughData(surname, name, sex, municipalityCode) || !birthDate.isValid()) return {};
  // "dd/MM/yy" without the text: the year's last two digits, the month, the day.
  const int y = birthDate.year() % 100, d = birthDate.day();
  const char16_t year[2] = {char16_t(u'0' + y / 10), char16_t(u'0' + y % 10)};
  const char16_t day[2] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10)};
  return compute(surname, name, sex, {QStringView(year, 2), birthDate.month(), QStringView(day, 2), d},
                 municipalityCode);
}

}  // namespace registry
