// The warning popup: its exact text, how a list of problems is laid out and blinks, and the
// wait of ShowPopup, which only "CHIUDI" ends (also for a second notice, and inside a modal
// dialog).

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "ProcessOutput.h"
#include "TestMain.h"
#include "app/dPopup.h"
#include "platform/ui/HtmlPopup.h"

namespace {
const QString kList = QStringLiteral(
    "Sono stati riscontrati i seguenti problemi:<BR><LI>CAP - campo obbligatorio"
    "<LI>Provincia - campo obbligatorio");

// A way out for a test whose popup would otherwise wait for ever: closes it after a while
// and says so.
struct Watchdog {
  TdlgPopup& popup;
  bool fired = false;
  QTimer timer;
  explicit Watchdog(TdlgPopup& p) : popup(p) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      fired = true;
      popup.HTMLPopup1AnchorClick(QStringLiteral("close"));
    });
    timer.start(10000);
  }
};

// Through the window system, so that a window blocked by a modal one does not get it.
void clickAt(QWidget* w, const QPoint& pos) {
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
}
}  // namespace

class PopupTest : public QObject {
  Q_OBJECT
 private slots:
  void exactText() {
    QCOMPARE(
        app::popupLines(kList),
        QStringList({"<IMG src=\"INFO\" align=\"middle\">",
                     "<B><FONT color=\"#FF0000\">Messaggio di avviso dal programma VELARO</FONT></B><BR><BR>"
                     "<BLINK>Sono stati riscontrati i seguenti problemi:<BR><LI>CAP - campo obbligatorio"
                     "<LI>Provincia - campo obbligatorio</BLINK><BR><BR>"
                     "<P align=\"center\"><A href=\"close\">CHIUDI</A></P>"}));
  }

  void listBlinksAndCloseDoesNot() {
    if (testing::underWine())
      QSKIP(
          "sotto Wine il movimento simulato del puntatore non arriva al riquadro: il collegamento sotto il "
          "puntatore non si può osservare");
    TdlgPopup popup;
    platform::HtmlPopup& p = *popup.HTMLPopup1;
    p.setBlinkInterval(20);
    p.setHtml(app::popupLines(kList).join('\n'));
    const std::vector<platform::HtmlPopupPart> parts = platform::splitBlinkParts(p.html());
    QCOMPARE(int(parts.size()), 3);
    QVERIFY(!parts[0].blink && parts[1].blink && !parts[2].blink);
    QVERIFY(parts[1].html.contains("<ul"));
    QVERIFY(parts[2].html.contains("href=\"close\""));
    QStringList lines;
    for (const QString& line : p.plainText().split('\n'))
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
    QCOMPARE(lines, QStringList({QChar(QChar::ObjectReplacementCharacter) +
                                     QString(" Messaggio di avviso dal programma VELARO"),
                                 "Sono stati riscontrati i seguenti problemi:", "CAP - campo obbligatorio",
                                 "Provincia - campo obbligatorio", "CHIUDI"}));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QCOMPARE(p.size().width() > 150, true);
    QCOMPARE(p.pos(), QPoint(200, 200));
    const QRect close = p.anchorRect("close");
    QVERIFY(!close.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !p.blinkVisible(); }, 2000));
    // "CHIUDI" stays where it is and clickable while the message is off.
    QCOMPARE(p.anchorRect("close"), close);
    QCOMPARE(p.anchorAt(close.center()), QString("close"));
    QVERIFY(QTest::qWaitFor([&] { return p.blinkVisible(); }, 2000));
    // The link lights up under the pointer.
    QTest::mouseMove(&p, close.center());
    QCOMPARE(p.hoveredAnchor(), QString("close"));
    QCOMPARE(p.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&p, QPoint(2, 2));
    QCOMPARE(p.hoveredAnchor(), QString());
  }

  void onlyCloseEndsTheWait() {
    TdlgPopup popup;
    Watchdog watchdog(popup);
    platform::HtmlPopup* p = popup.HTMLPopup1.get();
    QStringList seen;
    QTimer::singleShot(0, [&] {
      QVERIFY(p->isVisible());
      clickAt(p, QPoint(3, p->height() - 3));
      clickAt(p, QPoint(p->width() / 2, 5));
      // Links of a message, whatever their names, are not "CHIUDI".
      for (const QString anchor : {"altro", "CLOSE"}) {
        QVERIFY(!p->anchorRect(anchor).isEmpty());
        clickAt(p, p->anchorRect(anchor).center());
      }
      QTimer::singleShot(20, [&] {
        seen << (popup.waiting() && p->isVisible() ? "waiting" : "closed");
        clickAt(p, p->anchorRect("close").center());
      });
    });
    popup.ShowPopup("Operazione annullata. <a href=\"altro\">Altro</a> <a href=\"CLOSE\">Chiudi</a>");
    QVERIFY(!watchdog.fired);
    QCOMPARE(seen, QStringList{"waiting"});
    QVERIFY(!popup.waiting());
    QVERIFY(!p->isVisible());
  }

  void secondNoticeReplacesTheFirst() {
    TdlgPopup popup;
    Watchdog watchdog(popup);
    platform::HtmlPopup* p = popup.HTMLPopup1.get();
    QStringList order;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        order << (p->html().contains("secondo") && !p->html().contains("primo") ? "replaced"
                                                                                : "not replaced");
        clickAt(p, p->anchorRect("close").center());
      });
      popup.ShowPopup("secondo");
      order << "second returned";
    });
    popup.ShowPopup("primo");
    order << "first returned";
    QVERIFY(!watchdog.fired);
    QCOMPARE(order, QStringList({"replaced", "second returned", "first returned"}));
  }

  void closesInsideAModalDialog() {
    TdlgPopup popup;
    Watchdog watchdog(popup);
    QDialog dialog;
    bool returned = false;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(
          20, [&] { clickAt(popup.HTMLPopup1.get(), popup.HTMLPopup1->anchorRect("close").center()); });
      popup.ShowPopup("Dati errati");
      returned = true;
      dialog.accept();
    });
    dialog.exec();
    QVERIFY(returned);
    QVERIFY(!watchdog.fired);
  }

  // From the keyboard: Enter and Esc close the popup as "CHIUDI" does, and the keyboard
  // goes back to the field the operator was in.
  void keysClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
  }
  void keysClose() {
    QFETCH(int, key);
    TdlgPopup popup;
    Watchdog watchdog(popup);
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    dialog.resize(600, 400);
    bool returned = false;
    bool focused = false;
    QTimer::singleShot(0, [&] {
      field->setFocus();
      QTimer::singleShot(20, [&] {
        focused = QApplication::focusWidget() == popup.HTMLPopup1.get();
        QTest::keyClick(popup.HTMLPopup1.get(), Qt::Key(key));
      });
      popup.ShowPopup("Dati errati");
      returned = true;
      dialog.accept();
    });
    dialog.exec();
    QVERIFY(!watchdog.fired);
    QVERIFY(returned);
    QVERIFY(focused);
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(field));
  }

  // Over a dialog, the popup stands in its bottom right corner, clear of its first fields.
  void standsClearOfTheFirstFields() {
    TdlgPopup popup;
    Watchdog watchdog(popup);
    QDialog dialog;
    dialog.setGeometry(100, 100, 700, 500);
    QRect popupRect, dialogRect;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(20, [&] {
        popupRect = popup.HTMLPopup1->frameGeometry();
        dialogRect = dialog.frameGeometry();
        clickAt(popup.HTMLPopup1.get(), popup.HTMLPopup1->anchorRect("close").center());
      });
      popup.ShowPopup("Il Codice Fiscale del Richiedente inserito non è valido");
      dialog.accept();
    });
    dialog.exec();
    QVERIFY(!watchdog.fired);
    const QRect firstFields(dialogRect.topLeft(), QSize(dialogRect.width() / 2, dialogRect.height() / 3));
    QVERIFY2(!popupRect.intersects(firstFields),
             qPrintable(QString("%1,%2").arg(popupRect.x()).arg(popupRect.y())));
    QVERIFY(dialogRect.contains(popupRect.center()));
  }
};

VELARO_TEST(PopupTest)
#include "PopupTest.moc"
