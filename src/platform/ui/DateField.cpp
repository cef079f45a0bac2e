/*
 * Keeps a checked QDate in date_ beside the text the operator types, and turns text into a date
 * only in commit, which relies on parse for the reading. Tab and Enter call commit and keep the
 * focus when it fails; losing the focus by other means calls it too and falls back to the last
 * good date. The calendar popup writes its choice as text and commits it the same way. A refused
 * entry leaves its message in problem_ and a tooltip at the field, while a successful commit
 * rewrites the text as dd/MM/yyyy and emits dateEdited only when the date changed.
 */
#include "platform/ui/DateField.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QVBoxLayout>

namespace platform::ui {

namespace {
// The only dates parse accepts and the calendar offers.
const QDate kFirst(1800, 1, 1);
const QDate kLast(2099, 12, 31);
const QString kFormat = QStringLiteral("dd/MM/yyyy");

// A small calendar page, drawn so that it needs no picture file.
QIcon calendarIcon(const QPalette& palette) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(palette.color(QPalette::Text));
  p.drawRect(1, 2, 13, 12);
  p.fillRect(2, 3, 12, 3, palette.color(QPalette::Highlight));
  // Two rows of four dots stand for the days.
  for (int y = 8; y <= 12; y += 3)
    for (int x = 3; x <= 12; x += 3) p.drawPoint(x, y);
  return QIcon(pm);
}
}  // namespace

DateField::DateField(QWidget* parent) : QLineEdit(parent) {
  // Digits and the separators people use; the reading happens when the field is left.
  setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/.\\- ]{0,10}")), this));
  setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
  QAction* open = addAction(calendarIcon(palette()), QLineEdit::TrailingPosition);
  open->setObjectName(QStringLiteral("apriCalendario"));
  open->setToolTip(QStringLiteral("Calendario (F4)"));
  connect(open, &QAction::triggered, this, &DateField::openCalendar);
  setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 48);
}

void DateField::setDate(const QDate& date) {
  // An invalid date is stored as the null date, so it shows as an empty field.
  date_ = date.isValid() ? date : QDate();
  problem_.clear();
  setText(date_.isValid() ? date_.toString(kFormat) : QString());
}

QDate DateField::parse(const QString& text, const QDate& today, QString* why) {
  auto fail = [&](const QString& reason) {
    if (why) *why = reason;
    return QDate();
  };
  const QString t = text.trimmed();
  const QString notADate =
      QStringLiteral("\"%1\" non è una data: scriverla come gg/mm/aaaa, per esempio 15/03/1975.").arg(t);
  QString day, month, year;
  // Separators may be mixed ("15.3-75" reads), day and month take one or two digits, and the year
  // two or four.
  static const QRegularExpression separated(
      QStringLiteral("^(\\d{1,2})[/.\\- ](\\d{1,2})[/.\\- ](\\d{2}|\\d{4})$"));
  // Without separators the day and month need two digits each: "150375" and "15031975" read, the
  // seven digits "1503751" do not.
  static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
  if (auto m = separated.match(t); m.hasMatch()) {
    day = m.captured(1), month = m.captured(2), year = m.captured(3);
  } else if (auto m2 = digits.match(t); m2.hasMatch()) {
    day = m2.captured(1), month = m2.captured(2), year = m2.captured(3);
  } else {
    return fail(notADate);
  }
  int y = year.toInt();
  if (year.size() == 2) {
    // The latest year with these two digits that is not after this one.
    const int thisYear = today.isValid() ? today.year() : QDate::currentDate().year();
    // In 2026, "75" gives 75 + 2000 = 2075, which is after 2026, so it becomes 1975; "26" gives
    // 2026 and stays.
    y += thisYear / 100 * 100;
    if (y > thisYear) y -= 100;
  }
  // An impossible day or month, such as 31/02, makes the QDate invalid, which the next check
  // reports as a date that does not exist.
  const QDate d(y, month.toInt(), day.toInt());
  const QString shown =
      QStringLiteral("%1/%2/%3").arg(day, 2, QLatin1Char('0')).arg(month, 2, QLatin1Char('0')).arg(y);
  if (!d.isValid()) return fail(QStringLiteral("La data %1 non esiste.").arg(shown));
  // A four-digit year such as 1750 is refused here.
  if (d < kFirst || d > kLast)
    return fail(QStringLiteral("La data %1 è fuori dall'intervallo ammesso (dal %2 al %3).")
                    .arg(shown, kFirst.toString(kFormat), kLast.toString(kFormat)));
  return d;
}

bool DateField::commit() {
  QDate d;
  // An empty field, where allowed, leaves d null, so the commit clears the date.
  if (text().trimmed().isEmpty()) {
    if (!allowEmpty_) {
      refuse(QStringLiteral("La data è obbligatoria: scriverla come gg/mm/aaaa, per esempio 15/03/1975."));
      return false;
    }
  } else {
    QString why;
    d = parse(text(), today(), &why);
    if (!d.isValid()) {
      refuse(why);
      return false;
    }
  }
  problem_.clear();
  QToolTip::hideText();
  // Compared before date_ is overwritten; the signal follows the rewrite of the text, so listeners
  // read the new date().
  const bool changed = d != date_;
  date_ = d;
  setText(d.isValid() ? d.toString(kFormat) : QString());
  if (changed) emit dateEdited(d);
  return true;
}

void DateField::refuse(const QString& why) {
  problem_ = why;
  QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this);
  // Selecting the text lets the operator type straight over the refused entry.
  selectAll();
}

bool DateField::event(QEvent* event) {
  // Tab (and the Tab the Enter key turns into) leave the field only with a date in it.
  if (event->type() == QEvent::KeyPress && !isReadOnly()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab is caught in event() because QWidget::event moves the focus on Tab before keyPressEvent
    // would see it; returning true swallows the key and the focus stays here, while Ctrl and Alt
    // combinations pass through.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !commit())
      return true;
  }
  return QLineEdit::event(event);
}

void DateField::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  // F4 and Alt+Down reach openCalendar even when read-only; it then does nothing.
  if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)) {
    openCalendar();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
    // Enter moves on as Tab does, once the date is read.
    if (commit()) focusNextChild();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DateField::focusOutEvent(QFocusEvent* event) {
  // Left by a click elsewhere or a command: a date that cannot be read is not kept (the
  // field shows the date it had) and the operator is told why.
  if (!isReadOnly() && !popup_ && event->reason() != Qt::PopupFocusReason && !commit()) {
    const QString why = problem_;
    // setDate clears problem_, so the message is kept around it and problem() still tells why the
    // entry was dropped.
    setDate(date_);
    problem_ = why;
  }
  QLineEdit::focusOutEvent(event);
}

void DateField::openCalendar() {
  if (isReadOnly() || !isEnabled()) return;
  QString ignored;
  QDate shown = parse(text(), today(), &ignored);
  // Text that does not parse, or falls outside the range, gives way to the stored date, then the
  // reference date, then today.
  if (!shown.isValid()) shown = date_.isValid() ? date_ : (reference_.isValid() ? reference_ : today());
  auto* popup = new QWidget(this, Qt::Popup);
  // The popup deletes itself when closed; popup_ is a QPointer, and the destroyed connection
  // clears calendar_.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setObjectName(QStringLiteral("calendario"));
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(1, 1, 1, 1);
  calendar_ = new QCalendarWidget(popup);
  calendar_->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setGridVisible(true);
  calendar_->setDateRange(kFirst, kLast);
  calendar_->setSelectedDate(shown);
  calendar_->setCurrentPage(shown.year(), shown.month());
  layout->addWidget(calendar_);
  // activated covers Enter and double-click, clicked a single click; both end in setFromCalendar.
  connect(calendar_, &QCalendarWidget::activated, this, &DateField::setFromCalendar);
  connect(calendar_, &QCalendarWidget::clicked, this, &DateField::setFromCalendar);
  connect(popup, &QObject::destroyed, this, [this] { calendar_ = nullptr; });
  popup_ = popup;
  popup->adjustSize();
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  calendar_->setFocus();
}

void DateField::setFromCalendar(const QDate& date) {
  if (popup_) popup_->close();
  // The chosen date goes through the text and commit like a typed one, so dateEdited is emitted
  // only on a change, and setFocus brings the focus back from the closed popup.
  setText(date.toString(kFormat));
  setFocus(Qt::OtherFocusReason);
  commit();
}

}  // namespace platform::ui
