#pragma once
// A program folder with its data module, for the data module's tests, plus raw access to
// the table files (its own SQLite connection) to build fixtures and damage files.

#include <QMap>
#include <QVariantList>
#include <memory>

#include "TestFolder.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"

namespace testing {

struct Archive {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;

  Tdm& start(const QDate& today = QDate(2026, 12, 11));
  void stop() { dm.reset(); }
  QString table(const QString& name) const { return folder.dataPath() + name + ".DAT"; }
};

// Runs statements on a file with a connection of its own.
void execFile(const QString& file, const QStringList& statements);
QVariant scalarFile(const QString& file, const QString& sql);
// Pages of a table or index of the file, of one kind ("leaf", "internal"), in page order,
// read from the file's b-tree itself (not every SQLite build has the dbstat table); and the
// number of cells on each.
QList<int> pagesOf(const QString& file, const QString& object, const QString& kind);
QMap<int, int> cellsOfPages(const QString& file, const QString& object, const QString& kind);
// Overwrites a whole page with bytes that are no b-tree page.
void corruptPage(const QString& file, int pageNumber);
// Creates a table file with an older structure.
void createTableFile(const QString& file, const QStringList& createStatements, int userVersion);

}  // namespace testing
