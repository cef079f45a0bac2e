/*
 * Finds the test PostgreSQL server and makes a database of its own on it for each ServerDatabase
 * object, dropped again when the object ends.
 */
#include "ServerDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include "platform/EngineError.h"
#include "platform/ServerConnection.h"

namespace testing {

// Looks first at VELARO_PG_URL, then at the url file in the VELARO_PG_STATE folder, then at its
// skip file; an empty url comes with the reason the tests skip.
TestServer testServer() {
  if (const QString url = qEnvironmentVariable("VELARO_PG_URL"); !url.isEmpty()) return {url, {}};
  const QString state = qEnvironmentVariable("VELARO_PG_STATE");
  if (state.isEmpty())
    return {{},
            QStringLiteral("nessun server PostgreSQL di prova: VELARO_PG_STATE e VELARO_PG_URL non impostati "
                           "(si avvia con ctest, fixture \"pg\")")};
  QFile url(state + QStringLiteral("/url"));
  if (url.open(QIODevice::ReadOnly)) return {QString::fromUtf8(url.readAll()).trimmed(), {}};
  QFile skip(state + QStringLiteral("/skip"));
  if (skip.open(QIODevice::ReadOnly))
    return {
        {},
        QStringLiteral("nessun server PostgreSQL di prova: ") + QString::fromUtf8(skip.readAll()).trimmed()};
  return {{},
          QStringLiteral("nessun server PostgreSQL di prova: il fixture non ha lasciato nulla in ") + state};
}

ServerDatabase::ServerDatabase(const QString& serverUrl, const QString& icuLocale, const QString& from)
    : admin_(new platform::ServerConnection(serverUrl)) {
  static QAtomicInt counter;
  // The counter keeps the name unique within the process and the pid across processes: the third
  // database of process 4321 is velaro_t4321_2.
  name_ = QStringLiteral("velaro_t%1_%2")
              .arg(QCoreApplication::applicationPid())
              .arg(counter.fetchAndAddRelaxed(1));
  // A database left by a killed run of the same process number goes first.
  admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
  // Copies from when it is given, else template0; an ICU locale adds its own locale clause.
  admin_->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 ENCODING 'UTF8'")
                   .arg(name_, from.isEmpty() ? QStringLiteral("template0") : from) +
               (icuLocale.isEmpty()
                    ? QString()
                    : QStringLiteral(" LOCALE_PROVIDER icu ICU_LOCALE '%1' LOCALE 'C'").arg(icuLocale)));
  QUrl url(serverUrl);
  url.setPath('/' + name_);
  url_ = url.toString();
}

ServerDatabase::~ServerDatabase() {
  // Errors here only raise a warning, since an exception leaving a destructor ends the program.
  try {
    admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
  } catch (const platform::EngineError& e) {
    qWarning("Database di prova %s non eliminato: %s", qPrintable(name_), e.what());
  }
}

}  // namespace testing
