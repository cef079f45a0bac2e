#pragma once
// "Aggiornamento via Internet": starts the update check and shows its outcome. The
// web-update component does the work in the background; its events arrive here on the
// user-interface thread and move the progress bar, restore the cursor and show the
// program's notices.

#include <QDialog>

#include "update/WebUpdate.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {
class Operator;
}

class TdlgUpdateBox : public QDialog {
  Q_OBJECT
 public:
  // updateFlag is the program's: set once a file of a release starts downloading.
  // server: the update server of the configuration (empty: the maker's).
  TdlgUpdateBox(platform::Operator& op, bool& updateFlag, const QString& version, const QString& server,
                QWidget* parent = nullptr);
  ~TdlgUpdateBox() override;

  // Handlers.
  void bVerificaClick();
  void aup1Progress(int percent);
  void aup1NoUpdateAvailable();
  void aup1NoInfoFile();
  void aup1HostUnreachable();
  void aup1Aborted(update::AbortReason reason);
  void aup1BeginUpgrade();
  void aup1FileStart();

  QLabel* Label1;
  QPushButton* bVerifica;
  QPushButton* buscita;
  QProgressBar* ProgressBar1;
  update::WebUpdate* aup1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void normalCursor();

  platform::Operator& op_;
  bool& updateFlag_;
  QString version_;
  QString server_;
  bool busy_ = false;
};
