#pragma once
// A fresh program folder for one test: the layout the installation gives (dati/ with
// COMUNI.DAT) in a temporary directory that disappears with the object.

#include <QString>
#include <QTemporaryDir>

namespace testing {

class TestFolder {
 public:
  // withComuni: copy the municipalities table built for the program folder of the build.
  explicit TestFolder(bool withComuni = true);
  QString path() const;                         // with a trailing separator
  QString dataPath() const;                     // <path>dati/
  QString file(const QString& relative) const;  // <path><relative>
  void writeFile(const QString& relative, const QByteArray& bytes) const;
  QByteArray readFile(const QString& relative) const;
  // Copies a file of the build's program folder (a report template, say) into this one.
  void copyProgramFile(const QString& name) const;

 private:
  QTemporaryDir dir_;
};

}  // namespace testing
