#pragma once
// Writing the transmission file of a declaration, in five stages:
//   1. gather   the declaration, the sender data, the file's name and the requests' count;
//   2. check    what keeps the file from being written, in the order the operator is told;
//   3. compose  header, one detail record per request (DetailPipeline), trailer;
//   4. write    the records to a temporary file, made sure on disk and put in place;
//   5. record   the declaration "C" with the file's name, in the transaction that read it.
// A writing that stops (a check, a record that cannot be built) or fails (a full disk, the
// archive) leaves the earlier file of that name as it was and no partial file behind.
//
// Called alike by the declarations window ("Crea File") and by velaro-cli (scrivi-file).

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data/Records.h"
#include "platform/ProgressBar.h"

class Tdm;

namespace platform {
class SaveFile;
}

namespace transmission {

// The sender data of a file from 2011 on: the "Opzioni di invio" dialog, or velaro-cli's
// options. Nothing: the operator cancelled.
using SenderData = std::function<std::optional<data::DatiInvio>()>;

struct OpzioniScrittura {
  platform::ProgressBar progress;  // the window's bar
  // Asked for a file from 2011 on; without it the writing stops with a message.
  SenderData sender;
  // Opens the file the records go to; tests put a failing device here.
  std::function<std::unique_ptr<platform::SaveFile>(const QString& path)> openFile;
};

// Writes the file of the current declaration of dm.ttDENUNCE into the program's folder
// "Trasmissioni". Returns the full path of the file written; empty when the writing
// stopped, the operator having been told why.
QString CreateFileTrasmissione(Tdm& dm, const OpzioniScrittura& opzioni);

}  // namespace transmission
