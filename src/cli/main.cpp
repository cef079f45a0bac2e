#include <QCoreApplication>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath());
}
