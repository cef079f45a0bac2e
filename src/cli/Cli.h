#pragma once
// velaro-cli: the program's operations without windows, for scripts and IT staff.
//   velaro-cli [--cartella DIR] [--archivio URL] COMMAND [ARGS...]
// Each command opens the archive of the program folder exactly as the program does and
// closes it as the program does (the configuration file is written at the end).

#include <QMap>
#include <QStringList>

#include "data/Datamodule.h"

namespace platform {
class ConsoleOperator;
}
class Tdm;

namespace cli {

struct Context {
  QString programFolder;
  QStringList args;  // the command's own arguments
  platform::ConsoleOperator& op;
  bool writes = false;  // the command holds the archive (CommandInfo::writes)
  // The archive on a server (--archivio, else VELARO.INI's [ARCHIVIO]); empty: the files
  // of the program folder.
  QString server;
};

// Exit status: 0 done, 1 refused or failed (also an archive that cannot be opened, such as a
// server that cannot be reached), 2 wrong arguments, 3 the archive is in use by another
// process (a command that writes, while another writer holds the archive's files).
int run(const QStringList& arguments, const QString& defaultFolder);

using Command = int (*)(Context&);
struct CommandInfo {
  const char* name;
  const char* usage;
  Command run;
  // A command that writes to the archive needs it for itself (ArchiveLock); the others
  // work beside a writer, read-only.
  bool writes = false;
};
// Takes the options "--name value" (`withValue`) and the flags out of `args`, leaving the
// other arguments in order; false when an option is unknown, lacks its value or is given
// twice.
bool takeOptions(QStringList& args, const QStringList& withValue, const QStringList& flags,
                 QMap<QString, QString>& out);
// Prints the usage to standard error and gives back `status`.
int usage(int status);
// How a command opens the archive: a writing command for itself, the others read-only while
// another process holds it.
Tdm::Access archiveAccess(const Context& ctx);
// A field as CSV writes it: between double quotes, doubled inside, when it holds the
// separator, a quote, a line end or blanks at its ends (which a reader would trim).
QString csvField(const QString& value);
// Every command, in the order the help lists them.
const QList<CommandInfo>& commands();
// The commands of tables and spreadsheets (Tabelle.cpp).
const QList<CommandInfo>& tableCommands();

}  // namespace cli
