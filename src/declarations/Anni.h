#pragma once
// The reference years a declaration may have: the year links of the main window and the
// change of year both read them here. The first declarable year is fixed; the last is the
// year before today's (contracts are declared the year after), never earlier than 2018,
// the last year of the first releases.

#include <QDate>

namespace declarations {

constexpr int kPrimoAnno = 2005;
constexpr int kUltimoAnnoMinimo = 2018;

inline int ultimoAnno(const QDate& today) {
  return qMax(kUltimoAnnoMinimo, today.year() - 1);
}

}  // namespace declarations
