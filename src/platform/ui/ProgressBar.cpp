/*
 * Makes a QProgressBar a ProgressBar: one callback sets range 0..maximum and rewinds, the other
 * sets the position; both ignore a destroyed bar.
 */
#include "platform/ui/ProgressBar.h"

#include <QPointer>
#include <QProgressBar>

namespace platform::ui {

ProgressBar progressBarOf(QProgressBar* bar) {
  QPointer<QProgressBar> p(bar);
  return {[p](int maximum) {
            if (!p) return;
            p->setRange(0, maximum);
            p->setValue(0);
          },
          [p](int position) {
            if (p) p->setValue(position);
          }};
}

}  // namespace platform::ui
