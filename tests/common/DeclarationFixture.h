/*
 * Gives the declaration tests a Tdm data module on a new test folder, with the registry dialogs
 * answered by FakeRegistry, plus helpers that append rows through the module's tables and read
 * counts back with SQL. The members are built in their declared order. The folder and the
 * ServerArchive come before dm, and on the server pass the ServerArchive sets the variable the
 * data module reads. The registry keeps a reference to dm, so it comes after it. Each add helper
 * appends, posts and returns the new row's id from lastInsertId.
 */
#pragma once
// An archive with declarations, requesters and requests for the tests of the declaration
// window and the request dialog, with the registry's dialogs replaced by a fake that fills
// the requester and saves (or cancels).

#include <QVariant>
#include <functional>

#include "ServerArchive.h"
#include "TestFolder.h"
#include "data/Datamodule.h"
#include "data/RegistryDialogs.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

namespace testing {

// Answers each requester dialog without a window and records it in shown. With save false it
// returns false and leaves the row untouched. Otherwise fill writes the values when it is set; if
// not, a company gets a name and a person a full identity.
struct FakeRegistry : data::RegistryDialogs {
  explicit FakeRegistry(Tdm& dm) : dm(dm) {}
  Tdm& dm;
  QStringList shown;  // "kind:code" of each requester dialog shown
  bool save = true;
  int selId = 0;
  int picks = 0;
  std::function<void(platform::TableHandle&)> fill;  // instead of the values below
  bool editRichiedente() override {
    platform::TableHandle& t = dm.ttRICHIEDENTI;
    shown << t.text("TIPO_RICHIEDENTE") + ':' + t.text("PERS_CF");
    if (!save) return false;
    if (fill)
      fill(t);
    else if (t.text("TIPO_RICHIEDENTE") == "A") {
      t.setValue("AZ_DENOMINAZIONE", "ACQUE CHIARE SRL");
    } else {
      t.setValue("PERS_COGNOME", "VERDI");
      t.setValue("PERS_NOME", "ANNA");
      t.setValue("PERS_SESSO", "F");
      t.setValue("PERS_DNASCITA", QDate(1971, 4, 12));
    }
    return true;
  }
  // Takes the place of the pick dialog: it counts each call and hands dm.SelId the preset selId,
  // which is 0 unless a test sets it.
  void seleziona() override {
    ++picks;
    dm.SelId = selId;
  }
};

struct DeclarationFixture {
  explicit DeclarationFixture(const QDate& today = QDate(2026, 12, 12)) : dm(folder.path(), today, op) {
    dm.registryDialogs = &registry;
  }
  TestFolder folder;
  ServerArchive server;
  platform::ScriptedOperator op;
  Tdm dm;
  FakeRegistry registry{dm};

  // A declaration, left as the current row of ttDENUNCE.
  int addDenuncia(int anno, const QString& tipo, const QString& stato = "A", int progressivo = 1,
                  const QString& nomeFile = {}) {
    platform::TableHandle& t = dm.ttDENUNCE;
    t.append();
    t.setValue("ANNO", anno);
    t.setValue("TIPO", tipo);
    t.setValue("PROGRESSIVO", progressivo);
    t.setValue("DESCRIZIONE", QString("Distinta n. %1 / %2").arg(progressivo).arg(anno));
    // The creation date falls in the year after anno, so anno 2024 gives a 2025 date.
    t.setValue("DATA_CREAZIONE", QDate(anno + 1, 2, 1));
    t.setValue("STATO", stato);
    t.setValue("NOME_FILE", nomeFile);
    t.post();
    const int id = int(t.lastInsertId());
    // The new row is found again by its id so that it is the current declaration when the call
    // returns; addRichiesta sets no declaration itself and counts on that.
    t.locate({"ID_DENUNCIA"}, {id});
    return id;
  }
  bool showDenuncia(int id) { return dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {id}); }

  int addPersona(const QString& cf, const QString& cognome, const QString& nome) {
    platform::TableHandle& t = dm.ttRICHIEDENTI;
    t.append();
    t.setValue("TIPO_RICHIEDENTE", "P");
    t.setValue("PERS_CF", cf);
    t.setValue("PERS_COGNOME", cognome);
    t.setValue("PERS_NOME", nome);
    t.post();
    return int(t.lastInsertId());
  }
  int addAzienda(const QString& piva, const QString& denominazione) {
    platform::TableHandle& t = dm.ttRICHIEDENTI;
    t.append();
    t.setValue("TIPO_RICHIEDENTE", "A");
    t.setValue("PERS_CF", piva);
    t.setValue("AZ_DENOMINAZIONE", denominazione);
    t.post();
    return int(t.lastInsertId());
  }
  // A request of the current declaration.
  int addRichiesta(int idRichiedente, const QString& indirizzo) {
    platform::TableHandle& t = dm.ttRICHIESTE;
    t.append();
    t.setValue("ID_RICHIEDENTE", idRichiedente);
    t.setValue("INDIRIZZO_UBI", indirizzo);
    t.post();
    return int(t.lastInsertId());
  }
  int comune(const QString& nome) {
    // Returns 0 when no municipality has that name; a match also leaves ttCOMUNI on that row.
    return dm.ttCOMUNI.locate({"NOME"}, {nome}) ? dm.ttCOMUNI.integer("ID") : 0;
  }
  // Binds each entry of binds by its key as a named parameter and returns column 0 of the first
  // row, or a null QVariant when there is none; requestsOf relies on count(*) always giving a row.
  QVariant scalar(const QString& sql, const QVariantMap& binds = {}) {
    platform::Statement st = dm.Database1.prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) st.bind(it.key(), it.value());
    return st.step() ? st.column(0) : QVariant();
  }
  int requestsOf(int idDenuncia) {
    return scalar("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = :d", {{"d", idDenuncia}}).toInt();
  }
};

}  // namespace testing
