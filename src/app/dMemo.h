#pragma once
// "Storico delle versioni": the history of the program's releases.

#include <QDialog>

class QTextBrowser;

class TdlgMemo : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgMemo(QWidget* parent = nullptr);

  QTextBrowser* HTMLStaticText1;
};
