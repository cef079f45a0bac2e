/*
 * Builds the shared registry fixture and two helpers for driving modal windows. The constructor
 * plugs the fixture's RegistryWindows into the data module through registryDialogs. person, body
 * and request insert rows with plain SQL on dm.Database1. The first two refresh ttRICHIEDENTI and
 * return the new row id, while request creates a DENUNCE row and links it to a requester in
 * RICHIESTE. onShow polls every 5 ms until a window is the active modal widget and then runs a
 * step inside its exec; type focuses a widget and clicks the text key by key.
 */
#include "Registry.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/Statement.h"

namespace testing {

Registry::Registry() {
  dm.registryDialogs = &windows;
}

int Registry::comune(const QString& codice) {
  platform::Statement st = dm.Database1.prepare("SELECT ID FROM COMUNI WHERE CODICE = :c");
  st.bind("c", codice);
  // 0 when the code is unknown; person and body then store ID_COMUNE 0.
  return st.step() ? int(st.columnInt(0)) : 0;
}

int Registry::person(const QString& cf, const QString& cognome, const QString& nome, const QString& sesso,
                     const QDate& nato, const QString& comuneCodice) {
  platform::Statement st = dm.Database1.prepare(
      "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
      "PERS_DNASCITA, "
      "ID_COMUNE) VALUES ('P', :cf, :c, :n, :s, :d, :id)");
  st.bind("cf", cf);
  st.bind("c", cognome);
  st.bind("n", nome);
  st.bind("s", sesso);
  // The date is stored as ISO text, e.g. QDate(1980, 1, 1) becomes "1980-01-01"; an invalid QDate
  // gives an empty string.
  st.bind("d", nato.toString(Qt::ISODate));
  st.bind("id", comune(comuneCodice));
  st.exec();
  dm.ttRICHIEDENTI.refresh();
  // The id of the row this INSERT created on the same connection, which the tests pass to row(),
  // locate() and request().
  return int(sqlite3_last_insert_rowid(dm.Database1.handle()));
}

int Registry::body(const QString& cf, const QString& denominazione, const QString& comuneCodice) {
  platform::Statement st = dm.Database1.prepare(
      "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, ID_COMUNE_AZ) VALUES ('A', :cf, "
      ":d, :id)");
  st.bind("cf", cf);
  st.bind("d", denominazione);
  st.bind("id", comune(comuneCodice));
  st.exec();
  dm.ttRICHIEDENTI.refresh();
  return int(sqlite3_last_insert_rowid(dm.Database1.handle()));
}

void Registry::request(int idRichiedente, int anno) {
  // Each declaration is built from the same fixed type, progressive and state, so only the year
  // varies; elimina uses year 2006 to make a requester in use.
  platform::Statement d = dm.Database1.prepare(
      "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (:a, 'EE', 1, 'Prova', 'T')");
  d.bind("a", anno);
  d.exec();
  // Read before the RICHIESTE insert, which would replace the connection's last rowid.
  const qint64 idDenuncia = sqlite3_last_insert_rowid(dm.Database1.handle());
  platform::Statement r =
      dm.Database1.prepare("INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_DENUNCIA) VALUES (:r, :d)");
  r.bind("r", idRichiedente);
  r.bind("d", idDenuncia);
  r.exec();
}

// Every column is keyed by its name; an id with no row gives an empty map, which the tests use as
// proof of deletion.
QVariantMap Registry::row(int id) {
  platform::Statement st = dm.Database1.prepare("SELECT * FROM RICHIEDENTI WHERE ID_RICHIEDENTE = :id");
  st.bind("id", id);
  QVariantMap out;
  if (st.step())
    for (int i = 0; i < st.columnCount(); ++i) out.insert(st.columnName(i), st.column(i));
  return out;
}

int Registry::count() {
  platform::Statement st = dm.Database1.prepare("SELECT count(*) FROM RICHIEDENTI");
  // -1 only if the count query returns no row at all.
  return st.step() ? int(st.columnInt(0)) : -1;
}

// The timer and clock live on the heap and are released by the lambda itself once it stops, so
// onShow returns at once and the wait happens inside the caller's later exec().
void onShow(QWidget* window, std::function<void()> step) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(5);
  // A window that never shows is given up with the test that made it.
  QPointer<QWidget> watched(window);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, watched, step] {
    // A window counts as shown only when it is visible and is the application's active modal
    // widget, that is, when it is running its own exec().
    const bool shown = watched && watched->isVisible() && QApplication::activeModalWidget() == watched;
    // Polling continues while the window exists and less than 5000 ms have passed, about 1000
    // ticks at 5 ms; a destroyed window stops the poll at once.
    if (!shown && watched && clock->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    // After a timeout, or once the window is gone, the step is skipped without any report.
    if (!shown) return;
    step();
    // A step cut short by a failed check must not leave the test waiting on its window.
    if (watched && watched->isVisible())
      if (auto* dialog = qobject_cast<QDialog*>(watched.data())) {
        qWarning("%s left open by the test", qPrintable(dialog->objectName()));
        dialog->reject();
      }
  });
  timer->start();
}

void type(QWidget* w, const QString& text) {
  // Focus comes first so the key clicks reach w.
  w->setFocus();
  // Typing replaces what a field holds, as after selecting it all.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  QTest::keyClicks(w, text);
}

}  // namespace testing
