// Enter in the entry dialogs: the next field from a line edit, a click on a focused button.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "TestMain.h"
#include "platform/ui/EntryKeys.h"

class EntryKeysTest : public QObject {
  Q_OBJECT
 private slots:
  // EnterAsTab must turn Return in a line edit into a move to the next field. On a focused button,
  // Return and keypad Enter must click that button and leave the dialog's default alone.
  void enter() {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    auto* tool = new QToolButton(&dialog);
    auto* push = new QPushButton(QStringLiteral("Annulla"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("Ok"), &dialog);
    tool->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second),
                       static_cast<QWidget*>(tool), static_cast<QWidget*>(push), static_cast<QWidget*>(ok)})
      layout->addWidget(w);
    // ok is the default button, so a key that slipped past the focused button would click it; oks
    // staying 0 shows that neither key reached it.
    ok->setDefault(true);
    int tools = 0, pushes = 0, oks = 0;
    connect(tool, &QToolButton::clicked, [&] { ++tools; });
    connect(push, &QPushButton::clicked, [&] { ++pushes; });
    connect(ok, &QPushButton::clicked, [&] { ++oks; });
    platform::EnterAsTab::install(&dialog);
    dialog.show();
    dialog.activateWindow();
    // Key clicks and focus only take effect in the active window; without this wait, the focus
    // checks below could see no focus widget.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));
    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Return);
    push->setFocus();
    // Keypad Enter arrives as Key_Enter with KeypadModifier, a different key from the Return used
    // on the tool button, so both forms are checked.
    QTest::keyClick(push, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(tools, 1);
    QCOMPARE(pushes, 1);
    QCOMPARE(oks, 0);
  }
};

VELARO_TEST(EntryKeysTest)
#include "EntryKeysTest.moc"
