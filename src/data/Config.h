#pragma once
// The Ente's data and the two run-state values of VELARO.INI, as held in memory for the
// whole run. Only the settings dialog changes the Ente's values; the file is read at start,
// written when the settings are saved, and at the end of the run only where a value changed.

#include <QString>

namespace data {

struct EnteConfig {
  QString DENOMINAZIONE;
  QString INDIRIZZO;
  QString CAP;
  QString CITTA;
  QString PROVINCIA;
  QString CODICEFISCALE;
  QString TEL;
  QString FAX;
  QString EMAIL;
  QString RESPONSABILE;
  QString BELFIORE;
  bool operator==(const EnteConfig&) const = default;
};

struct Config {
  EnteConfig ente;
  bool PRIMAESECUZIONE = true;
  int PROVAUPDATE = 0;  // day number of the last start (days since 30/12/1899)
  // The update server ("http://host[:port]"), only when the file names one: empty means
  // the maker's. Never written by the program.
  QString SERVERAGGIORNAMENTI;
  // [ARCHIVIO]: the archive on a PostgreSQL server instead of the files of the program's
  // folder. SERVER is a libpq URL (postgresql://host:port/dbname, with ?sslmode=... when the
  // connection must use TLS); UTENTE the role the program connects as, in place of a user
  // named in the URL. The password never comes from here: libpq reads it from its password
  // file (pgpass) or service file. Both empty: the files. Never written by the program.
  QString ARCHIVIO_SERVER;
  QString ARCHIVIO_UTENTE;
};

// The address of the archive on a server the configuration names (the role of UTENTE put
// into the URL), or empty for the files of the program's folder.
QString archiveServerUrl(const Config& config);
// The same for a URL given as it is and a role (empty: the URL's own).
QString serverUrlWithRole(const QString& url, const QString& role);

}  // namespace data
