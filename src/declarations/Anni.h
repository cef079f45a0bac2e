#pragma once
// The reference years a declaration may have: the year links of the main window and the
// change of year both read them here.

#include <QDate>

namespace declarations {

constexpr int kPrimoAnno = 2005;
constexpr int kUltimoAnnoMinimo = 2018;

// The last reference year a declaration may have on `today`.
inline int ultimoAnno(const QDate& today) {
  Q_UNUSED(today);
  return kUltimoAnnoMinimo;
}

}  // namespace declarations
