// Builds dati/COMUNI.DAT of a program folder from the list compiled into the program.
// Usage: velaro-comuni DATA_FOLDER

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "data/Comuni.h"
#include "platform/EngineError.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (app.arguments().size() != 2) {
    std::fprintf(stderr, "uso: velaro-comuni CARTELLA_DATI\n");
    return 2;
  }
  const QString folder = app.arguments().at(1);
  QDir().mkpath(folder);
  try {
    const int rows = data::buildComuniFile(folder);
    // The program folder ships only the table file; the connection's anchor file is made
    // again at the first start.
    QFile::remove(QDir(folder).absoluteFilePath("VELARO.DB"));
    std::printf("COMUNI.DAT: %d righe\n", rows);
  } catch (const platform::EngineError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  return 0;
}
