#pragma once
// "Riparazione tabelle ...": the operator picks tables of the data folder and has the
// engine repair each in turn, with a log line per table. The main window shows it with
// the tables closed, so that each can be taken exclusively, and reopens them afterwards.

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;
namespace platform {
class Operator;
}

class TdlgRepairBox : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgRepairBox(platform::Operator& op, QWidget* parent = nullptr);

  // Fills the list of available tables from the folder and shows the dialog modally.
  void ShowTables(const QString& dataFolder);
  // The first half of ShowTables: the folder remembered, the available tables listed.
  void LoadTables(const QString& dataFolder);

  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExcAllBtnClick();
  void btnRepairClick();
  void RepairProgress(const QString& table, int percent);

  QString DataFolder;
  QListWidget* SrcList;
  QListWidget* DstList;
  QToolButton* IncludeBtn;
  QToolButton* IncAllBtn;
  QToolButton* ExcludeBtn;
  QToolButton* ExAllBtn;
  QPlainTextEdit* Logs;
  QLabel* Label1;
  QStatusBar* asb1;
  QProgressBar* progressPanel;
  QPushButton* btnRepair;
  QPushButton* btnUscita;

 protected:
  void reject() override;

 private:
  void updateButtons();
  void setPercent(int percent);
  // Moves the selected items of `from` to the end of `to`, as the include and exclude
  // buttons do; sorted: the items fall into alphabetical order.
  void moveSelected(QListWidget* from, QListWidget* to, bool sorted);
  static void addSorted(QListWidget* list, const QString& text);

  platform::Operator& op_;
  bool working_ = false;
};
