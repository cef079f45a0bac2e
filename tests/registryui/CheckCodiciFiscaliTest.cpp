// The batch check of the stored codici fiscali of the registry.

#include <QTest>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/Anagrafe.h"

using namespace testing;

namespace {
// A self-contained fixture whose person() binds the birth date as a raw QVariant, takes a
// municipality id rather than a code, and takes the requester type. This lets a test store a null
// date, id 0 or a type "A" row. Members are built in declaration order, so the folder exists
// before dm reads its path and op exists before dm receives it.
struct Registry {
  TestFolder folder;
  platform::ScriptedOperator op;
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};

  int comune(const QString& codice) {
    platform::Statement st = dm.Database1.prepare("SELECT ID FROM COMUNI WHERE CODICE = :c");
    st.bind("c", codice);
    // Yields 0 when no municipality has the code, the same id noProblems passes for a person with
    // no known birth municipality.
    return st.step() ? int(st.columnInt(0)) : 0;
  }
  // Writes the row straight into the archive with no table handle refreshed, so only code that
  // queries RICHIEDENTI itself sees it; passing QVariant() as nato stores a NULL birth date.
  void person(const QString& cf, const QString& cognome, const QString& nome, const QString& sesso,
              const QVariant& nato, int idComune, const QString& tipo = "P") {
    platform::Statement st = dm.Database1.prepare(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
        "PERS_DNASCITA, "
        "ID_COMUNE) VALUES (:t, :cf, :c, :n, :s, :d, :id)");
    st.bind("t", tipo);
    st.bind("cf", cf);
    st.bind("c", cognome);
    st.bind("n", nome);
    st.bind("s", sesso);
    st.bind("d", nato);
    st.bind("id", idComune);
    st.exec();
  }
  // Each problem becomes "cf;cognome" and the list is sorted, so the comparison does not depend on
  // the order in which the check fills mtProblemi.
  QStringList listed() {
    QStringList out;
    for (int i = 0; i < dm.mtProblemi.rowCount(); ++i)
      out << dm.mtProblemi.value(i, "cf").toString() + ";" + dm.mtProblemi.value(i, "cognome").toString();
    out.sort();
    return out;
  }
};
// The exact text of the single notice the check must raise before it shows the list.
const QString kMessage =
    "Da controlli effettuati sui dati inseriti, sono stati rilevati alcuni problemi sui Codici Fiscali. "
    "Adesso sarà "
    "mostrato un elenco dei soggetti per i quali è stato rilevato il problema.";
}  // namespace

class CheckCodiciFiscaliTest : public QObject {
  Q_OBJECT
 private slots:
  void noProblems() {
    Registry r;
    const int roma = r.comune("H501");
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO", "M", QDate(1980, 1, 1), roma);
    r.person("RSSMRA75H55F205I", "ROSSI", "MARIA", "F", QDate(1975, 6, 15), r.comune("F205"));
    // Nobody whose birth municipality is unknown, no body, and no empty code against empty data.
    r.person("XXXXXXXXXXXXXXXX", "BIANCHI", "LUCA", "M", QDate(1970, 1, 1), 0);
    r.person("01234567890", "", "", "", QVariant(), roma, "A");
    r.person("", "B", "LUCA", "M", QDate(1970, 1, 1), roma);
    // False means nothing to report; an empty operator log then shows that no message and no
    // preview came up either.
    QVERIFY(!registry::Anagrafe(r.dm).CheckCodiciFiscali());
    QVERIFY(r.op.log().isEmpty());
    QCOMPARE(r.dm.mtProblemi.rowCount(), 0);
    QCOMPARE(r.op.busyDepth(), 0);
  }

  void problemsListed() {
    Registry r;
    r.folder.copyProgramFile("problemi.frf");
    const int roma = r.comune("H501");
    r.person("rssmra80a01h501u", "ROSSI", "MARIO", "M", QDate(1980, 1, 1), roma);  // lower case
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIA", "F", QDate(1980, 1, 1), roma);  // a woman: day 41
    r.person("VRDGPP80A01H501X", "VERDI", "GIUSEPPE", "M", QVariant(), roma);      // no birth date
    r.person("RSSMRA80A01H501U", "B", "LUCA", "M", QDate(1970, 1, 1), roma);  // empty computed, code stored
    r.person("RSSMRA80A01H501U", "ROSSI", "MARIO", "M", QDate(1980, 1, 1), roma);  // right
    // True here means at least one stored code was judged wrong; four of the five rows qualify,
    // and the last, correct ROSSI MARIO is not listed.
    QVERIFY(registry::Anagrafe(r.dm).CheckCodiciFiscali());
    // Sorting is case-sensitive by code unit, so "RSSM...;B" and "RSSM...;ROSSI" come before the
    // lower-case "rssm...;ROSSI" ('R' sorts before 'r'), and the codes appear exactly as stored.
    QCOMPARE(r.listed(), QStringList({"RSSMRA80A01H501U;B", "RSSMRA80A01H501U;ROSSI",
                                      "VRDGPP80A01H501X;VERDI", "rssmra80a01h501u;ROSSI"}));
    QCOMPARE(r.op.messages(), QStringList{kMessage});
    QCOMPARE(r.op.prompts("message").first().buttons, platform::Ok);
    QCOMPARE(r.op.busyDepth(), 0);
    // Then the list itself: the stored codes as they are, no report variables.
    QCOMPARE(r.op.log().size(), 2);
    // The log has the notice first and the preview of the list second.
    QCOMPARE(r.op.log().last().kind, QString("preview"));
    const platform::ReportDocument& report = r.op.lastReport();
    QVERIFY(report.templatePath.endsWith("/problemi.frf"));
    QVERIFY(report.variables.isEmpty());
    QCOMPARE(report.rows.size(), 4);
    const QString text = testing::reportText(r.op);
    // VERDI has a NULL birth date, so its line ends right after the sex with nothing printed for
    // the date.
    for (const char* expected :
         {"ROSSI MARIO rssmra80a01h501u M 01/01/1980", "ROSSI MARIA RSSMRA80A01H501U F 01/01/1980",
          "VERDI GIUSEPPE VRDGPP80A01H501X M\n", "Numero di soggetti: 4"})
      QVERIFY2(text.contains(expected), qPrintable(text));
    // The list is emptied at the next check.
    r.dm.Database1.exec(
        "DELETE FROM RICHIEDENTI WHERE PERS_CF <> 'RSSMRA80A01H501U' OR PERS_COGNOME <> 'ROSSI' "
        "OR PERS_NOME <> 'MARIO'");
    // Only the correct ROSSI MARIO survives the delete, so this check finds nothing and must also
    // empty the four rows left in mtProblemi by the first run.
    QVERIFY(!registry::Anagrafe(r.dm).CheckCodiciFiscali());
    QCOMPARE(r.dm.mtProblemi.rowCount(), 0);
  }
};

VELARO_TEST(CheckCodiciFiscaliTest)
#include "CheckCodiciFiscaliTest.moc"
