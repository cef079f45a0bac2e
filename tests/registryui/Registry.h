#pragma once
// A program folder with the registry's windows plugged into its data module, helpers that
// write requesters and requests straight into the archive and read them back, and the
// way a test acts inside a modal window.

#include <QDate>
#include <QVariantMap>
#include <functional>

#include "TestFolder.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "registry/ui/RegistryWindows.h"

namespace testing {

struct Registry {
  TestFolder folder;
  platform::ScriptedOperator op;
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};
  registry::ui::RegistryWindows windows{dm, op};

  Registry();
  int comune(const QString& codice);
  int person(const QString& cf, const QString& cognome, const QString& nome, const QString& sesso = "M",
             const QDate& nato = QDate(1980, 1, 1), const QString& comuneCodice = "H501");
  int body(const QString& cf, const QString& denominazione, const QString& comuneCodice = "H501");
  // A request of `idRichiedente` in a declaration of `anno`.
  void request(int idRichiedente, int anno);
  // The archive's row of a requester (empty when there is none) and the number of rows.
  QVariantMap row(int id);
  int count();
};

// Runs `step` once `window` is on screen inside its exec(); gives up after 5 seconds.
void onShow(QWidget* window, std::function<void()> step);
// Key by key into the focused entry widget `w`.
void type(QWidget* w, const QString& text);

}  // namespace testing
