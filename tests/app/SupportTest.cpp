// The support request e-mail: its composition from the Ente's data, and the mailto: link
// that carries it where there is no Simple MAPI.

#include <QTest>

#include "TestMain.h"
#include "app/Support.h"

class SupportTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives the Ente's name and responsabile and the subject and body lines expected back;
  // a null subject with an empty body marks a name that must produce no message at all. When the
  // responsabile is empty, its line is dropped instead of left blank, so the body has five lines
  // rather than six. The name is used exactly as stored: " COMUNE DI FORLÌ  " keeps its leading
  // and trailing blanks in both the subject and the "Cliente" line.
  void message_data() {
    QTest::addColumn<QString>("denominazione");
    QTest::addColumn<QString>("responsabile");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("body");
    const QString prompt = QStringLiteral("Inserire qui i Vostri commenti .......");
    QTest::newRow("with responsabile") << "COMUNE DI RIMINI"
                                       << "MARIO ROSSI"
                                       << "Messaggio da :COMUNE DI RIMINI"
                                       << QStringList{"Prodotto: VELARO2019",
                                                      "Versione: 8.14",
                                                      "Cliente: COMUNE DI RIMINI",
                                                      "Responsabile: MARIO ROSSI",
                                                      "",
                                                      prompt};
    QTest::newRow("without responsabile: five lines")
        << "COMUNE DI RIMINI"
        << ""
        << "Messaggio da :COMUNE DI RIMINI"
        << QStringList{"Prodotto: VELARO2019", "Versione: 8.14", "Cliente: COMUNE DI RIMINI", "", prompt};
    QTest::newRow("name as stored, blanks included")
        << " COMUNE DI FORLÌ  "
        << ""
        << "Messaggio da : COMUNE DI FORLÌ  "
        << QStringList{"Prodotto: VELARO2019", "Versione: 8.14", "Cliente:  COMUNE DI FORLÌ  ", "", prompt};
    // An empty name and a name made only of blanks are both refused, even when a responsabile is
    // given.
    QTest::newRow("empty name refused") << ""
                                        << "MARIO ROSSI" << QString() << QStringList();
    QTest::newRow("name of blanks refused") << "    "
                                            << "" << QString() << QStringList();
  }
  void message() {
    QFETCH(QString, denominazione);
    QFETCH(QString, responsabile);
    QFETCH(QString, subject);
    QFETCH(QStringList, body);
    data::EnteConfig ente;
    ente.DENOMINAZIONE = denominazione;
    ente.RESPONSABILE = responsabile;
    const std::optional<platform::MailMessage> m = app::supportMessage(ente);
    // A message is expected exactly when the row's subject is not null, so the refusal rows pass
    // only if supportMessage returns an empty optional.
    QCOMPARE(m.has_value(), !subject.isNull());
    if (!m) return;
    QCOMPARE(m->subject, subject);
    // The recipient is the same fixed name and address for every Ente, whatever its data.
    QCOMPARE(m->to, (QList<platform::MailRecipient>{{"Assistenza Quorvi", "assistenza@quorvi.it"}}));
    QCOMPARE(m->body, body);
  }

  // Characters that would otherwise split or end the query (":", "&", "+", "=", "?", "%") are
  // percent-encoded inside the values. Spaces become %20 rather than "+", "À" becomes its UTF-8
  // bytes %C3%80, and the body lines are joined with CR LF, so the empty middle line shows up as
  // two %0D%0A in a row.
  void mailtoLink() {
    platform::MailMessage m;
    m.subject = "Messaggio da :COMUNE DI A&B+C=D";
    m.to = {{"Assistenza Quorvi", "assistenza@quorvi.it"}};
    m.body = {"Cliente: CITTÀ 50%", "", "Fine?"};
    const QUrl url = platform::mailtoUrl(m);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), QByteArray("mailto:assistenza@quorvi.it"
                                         "?subject=Messaggio%20da%20%3ACOMUNE%20DI%20A%26B%2BC%3DD"
                                         "&body=Cliente%3A%20CITT%C3%80%2050%25%0D%0A%0D%0AFine%3F"));
  }
};

VELARO_TEST(SupportTest)
#include "SupportTest.moc"
