#pragma once
// A synthetic archive: declarations, requesters and requests written straight into the
// table files of a temporary program folder.

#include <QList>
#include <QTemporaryDir>

namespace bench {

struct SyntheticArchive {
  QTemporaryDir dir;
  int requests = 0;
  int requesters = 0;
  int declarations = 0;
  QList<int> years;  // the years of the declarations in turn (default 2011 to 2018)
  QString programFolder() const { return dir.path() + '/'; }
};

// Builds requests in `declarations` declarations (years from 2011, services in turn),
// with `requesters` requesters (persons and bodies), through the program's own data module
// so that every file has the program's structure.
void build(SyntheticArchive& a, int requests, int declarations, int requesters);

// Writes a supply file of the water service for the year 2010 with `lines` detail records: even
// lines repeat `repeated` persons, odd lines are persons met once; the municipalities by
// their names and provinces as COMUNI of the archive's data folder has them.
void writeSupplyFile(const QString& dataFolder, const QString& path, int lines, int repeated);

}  // namespace bench
