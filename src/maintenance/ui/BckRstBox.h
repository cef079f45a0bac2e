#pragma once
// "Utilità": the backup page and the restore page of the archive. The main window sets
// the members below, shows the dialog modally with the tables closed and reopens them
// when it closes.

#include <QDate>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
namespace platform {
class Operator;
}

class TdlgBckRstBox : public QDialog {
  Q_OBJECT
 public:
  TdlgBckRstBox(platform::Operator& op, const QDate& today, QWidget* parent = nullptr);

  // Set by the caller before showing.
  int Mode = 0;  // 0 backup page, 1 restore page
  QString BaseName;
  QString Extension;
  QString BackupFolder;  // ending in a separator
  QString DataFolder;    // ending in a separator
  QString Server;        // the archive on a server (postgresql://...), in place of DataFolder
  QStringList filetypes;
  // The Ente's settings: added to a backup when the file exists; where a restore puts them.
  QString SettingsFile;
  // After a restore: the settings were put back from the archive.
  bool SettingsRestored = false;

  // Handlers.
  void FormShow();
  void bSfogliaClick();
  void bsalvaClick();
  void ceFloppyChange();
  void ceIncludiDataChange();
  void ceProteggiChange();
  void bSfoglia2Click();
  void bRipristinaClick();
  bool DoBackup();
  bool DoRestore();

  QStackedWidget* Pager1;
  QWidget* tsBackup;
  QWidget* tsRestore;
  QLineEdit* txtToFile;
  QPushButton* bSfoglia;
  QPushButton* bsalva;
  QCheckBox* ceFloppy;
  QCheckBox* ceIncludiData;
  QCheckBox* ceProteggi;
  QLineEdit* txtPassword;
  QLineEdit* txtPassword2;
  QPlainTextEdit* meEsitoBck;
  QProgressBar* pbBck;
  QLineEdit* txtFromFile;
  QPushButton* bSfoglia2;
  QPushButton* bRipristina;
  QPlainTextEdit* meEsitoRst;
  QProgressBar* pbrst;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  QWidget* buildBackupPage();
  QWidget* buildRestorePage();
  void applyNamingRule();
  void setProgress(QProgressBar* bar, int percent);

  platform::Operator& op_;
  QDate today_;
  bool working_ = false;
};
