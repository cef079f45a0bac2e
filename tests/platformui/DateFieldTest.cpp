// The date field: dates written as people write them, refused when they do not exist, Tab
// and Enter moving on only with a date, and the calendar opening where it makes sense.

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "TestMain.h"
#include "platform/ui/DateField.h"
#include "platform/ui/EntryKeys.h"

using platform::ui::DateField;

namespace {
const QDate kToday(2026, 12, 11);

// A window with a field before and after the date, as the dialogs have them.
struct Form {
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  DateField* date = new DateField(&window);
  QLineEdit* after = new QLineEdit(&window);
  QList<QDate> edited;
  explicit Form(bool enterAsTab = false) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(date);
    layout->addWidget(after);
    date->setToday(kToday);
    if (enterAsTab) platform::EnterAsTab::install(&window);
    QObject::connect(date, &DateField::dateEdited, [this](const QDate& d) { edited << d; });
    window.show();
    QApplication::setActiveWindow(&window);
    date->setFocus();
  }
};
}  // namespace

class DateFieldTest : public QObject {
  Q_OBJECT
 private slots:
  void reading_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");  // null: refused
    QTest::addColumn<QString>("why");
    QTest::newRow("with slashes") << "15/03/1975" << QDate(1975, 3, 15) << "";
    QTest::newRow("digits only") << "15031975" << QDate(1975, 3, 15) << "";
    QTest::newRow("short day and month, two-digit year") << "15/3/75" << QDate(1975, 3, 15) << "";
    QTest::newRow("six digits") << "150375" << QDate(1975, 3, 15) << "";
    QTest::newRow("dashes and dots") << "1-3-2012" << QDate(2012, 3, 1) << "";
    QTest::newRow("two-digit year of this century") << "01.02.26" << QDate(2026, 2, 1) << "";
    QTest::newRow("two-digit year after this one") << "01/02/27" << QDate(1927, 2, 1) << "";
    QTest::newRow("29 February of a leap year") << "29/02/2000" << QDate(2000, 2, 29) << "";
    QTest::newRow("29 February of another year")
        << "29/02/1975" << QDate() << "La data 29/02/1975 non esiste.";
    QTest::newRow("31 April") << "31/4/1980" << QDate() << "La data 31/04/1980 non esiste.";
    QTest::newRow("month 13") << "15/13/1975" << QDate() << "La data 15/13/1975 non esiste.";
    QTest::newRow("too early") << "01/01/1700" << QDate()
                               << "La data 01/01/1700 è fuori dall'intervallo ammesso (dal 01/01/1800 al "
                                  "31/12/2099).";
    QTest::newRow("not a date")
        << "1503" << QDate() << "\"1503\" non è una data: scriverla come gg/mm/aaaa, per esempio 15/03/1975.";
    QTest::newRow("three-digit year")
        << "15/03/197" << QDate()
        << "\"15/03/197\" non è una data: scriverla come gg/mm/aaaa, per esempio "
           "15/03/1975.";
  }
  void reading() {
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(QString, why);
    QString reason;
    QCOMPARE(DateField::parse(typed, kToday, &reason), date);
    QCOMPARE(reason, why);
  }

  // Typed into an empty field and left with Tab, Enter (the field's own or the dialog's
  // Enter-as-Tab), or a click elsewhere.
  void typingAndMovingOn_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave");  // Qt::Key_Tab, Qt::Key_Return, or 0 for a click
    QTest::addColumn<bool>("enterAsTab");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("movedOn");
    QTest::newRow("Tab") << "15/03/1975" << int(Qt::Key_Tab) << false << "15/03/1975" << true;
    QTest::newRow("Enter") << "15031975" << int(Qt::Key_Return) << false << "15/03/1975" << true;
    QTest::newRow("Enter as Tab") << "15/3/75" << int(Qt::Key_Return) << true << "15/03/1975" << true;
    QTest::newRow("impossible, Tab") << "31/02/1975" << int(Qt::Key_Tab) << false << "31/02/1975" << false;
    QTest::newRow("impossible, Enter as Tab")
        << "31/02/1975" << int(Qt::Key_Return) << true << "31/02/1975" << false;
    QTest::newRow("impossible, click elsewhere") << "31/02/1975" << 0 << false << "" << true;
    QTest::newRow("emptied, Tab") << "" << int(Qt::Key_Tab) << false << "" << true;
  }
  void typingAndMovingOn() {
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(bool, enterAsTab);
    QFETCH(QString, shown);
    QFETCH(bool, movedOn);
    Form f(enterAsTab);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QCOMPARE(QApplication::focusWidget(), f.date);
    QTest::keyClicks(f.date, typed);
    if (leave)
      QTest::keyClick(f.date, Qt::Key(leave));
    else
      QTest::mouseClick(f.after, Qt::LeftButton);
    if (leave == 0) f.after->setFocus(Qt::MouseFocusReason);
    QCOMPARE(f.date->text(), shown);
    const QDate read = DateField::parse(typed, kToday);
    QCOMPARE(f.date->date(), read);
    QCOMPARE(f.edited, read.isValid() ? QList<QDate>{read} : QList<QDate>());
    QCOMPARE(QApplication::focusWidget() == f.after, movedOn);
    // A refused date is told at the field.
    QCOMPARE(f.date->problem().isEmpty(), typed.isEmpty() || read.isValid());
  }

  // A date already there is replaced by what is typed over it, year digits included.
  void typingOverADate() {
    Form f;
    f.date->setDate(QDate(1975, 3, 15));
    f.date->selectAll();
    QTest::keyClicks(f.date, "16/04/1982");
    QTest::keyClick(f.date, Qt::Key_Tab);
    QCOMPARE(f.date->date(), QDate(1982, 4, 16));
    f.date->setFocus();
    f.date->setCursorPosition(10);
    QTest::keyClick(f.date, Qt::Key_Backspace);
    QTest::keyClick(f.date, '3');
    QTest::keyClick(f.date, Qt::Key_Return);
    QCOMPARE(f.date->date(), QDate(1983, 4, 16));
  }

  void mayBeRequired() {
    Form f;
    f.date->setAllowEmpty(false);
    QTest::keyClick(f.date, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.date);
    QVERIFY(f.date->problem().startsWith("La data è obbligatoria"));
  }

  void calendarOpensWhereItMakesSense_data() {
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<QDate>("page");
    QTest::newRow("the date shown") << QDate(1975, 3, 15) << QDate(2012, 1, 1) << QDate(1975, 3, 15);
    QTest::newRow("empty: the declaration's year") << QDate() << QDate(2012, 6, 1) << QDate(2012, 6, 1);
    QTest::newRow("empty, no reference: today") << QDate() << QDate() << kToday;
  }
  void calendarOpensWhereItMakesSense() {
    QFETCH(QDate, shown);
    QFETCH(QDate, reference);
    QFETCH(QDate, page);
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.date->setDate(shown);
    f.date->setReferenceDate(reference);
    QTest::keyClick(f.date, Qt::Key_F4);
    QCalendarWidget* calendar = f.date->calendar();
    QVERIFY(calendar);
    QCOMPARE(calendar->yearShown(), page.year());
    QCOMPARE(calendar->monthShown(), page.month());
    // A day picked with the keyboard fills the field.
    calendar->setSelectedDate(QDate(page.year(), page.month(), 20));
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!f.date->calendar(), 5000);
    QCOMPARE(f.date->date(), QDate(page.year(), page.month(), 20));
    QCOMPARE(f.edited, QList<QDate>{QDate(page.year(), page.month(), 20)});
  }
};

VELARO_TEST(DateFieldTest)
#include "DateFieldTest.moc"
