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
};

}  // namespace data
