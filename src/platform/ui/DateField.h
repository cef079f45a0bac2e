#pragma once
// The date field of every window: the operator types the date as people write it
// ("15/03/1975", "15031975", "15/3/75", "15-3-1975"), leaves it empty where the date may be
// missing, and moves on with Tab or Enter. A date that does not exist (31/02/1975) or that
// cannot be read is refused at the field with a message, and the field keeps the focus.
// F4, Alt+Down or the button at the right end open a calendar on the date shown, or, when
// the field is empty, on the reference date the window gives (the declaration's year), or
// on today.
//
// Two-digit years name the latest year with those digits that is not after this year:
// in 2026 "75" is 1975 and "25" is 2025.

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;

namespace platform::ui {

class DateField : public QLineEdit {
  Q_OBJECT
 public:
  explicit DateField(QWidget* parent = nullptr);

  // The date shown; null when the field is empty.
  QDate date() const { return date_; }
  // Shows a date (null: empty) without telling dateEdited.
  void setDate(const QDate& date);

  // Whether the field may be left empty (the default).
  void setAllowEmpty(bool allow) { allowEmpty_ = allow; }
  // Where the calendar opens when the field is empty (null: today).
  void setReferenceDate(const QDate& date) { reference_ = date; }
  // "Today", for the two-digit years and the calendar (tests pin it).
  void setToday(const QDate& today) { today_ = today; }

  // Reads what is typed. True when it is a date (or empty where allowed): the field then
  // shows it as dd/mm/yyyy and dateEdited tells a change. False: the problem is shown at
  // the field and kept in problem().
  bool commit();
  // The last message of a refused entry; empty once the field holds a date again.
  QString problem() const { return problem_; }

  // The text read as a date, given today; a null date when it is none, with the reason.
  static QDate parse(const QString& text, const QDate& today, QString* why = nullptr);

  void openCalendar();
  QCalendarWidget* calendar() const { return calendar_; }

 signals:
  // The operator set a date (null: emptied it).
  void dateEdited(const QDate& date);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refuse(const QString& why);
  void setFromCalendar(const QDate& date);
  QDate today() const { return today_.isValid() ? today_ : QDate::currentDate(); }

  QDate date_;
  QDate reference_;
  QDate today_;
  bool allowEmpty_ = true;
  QString problem_;
  QPointer<QWidget> popup_;
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace platform::ui
