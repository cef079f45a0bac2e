#pragma once
// The main window: three pages ("Principale", "Trasmissione Dati", "Utilità"), the choice
// of service, the links that create declarations and open the registry, the list of
// declarations, and every command of the program.

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTableView;
class Tdm;
class TdlgImpostazioni;
class TdlgMemo;

namespace registry::ui {
class RegistryWindows;
}
namespace platform {
class HelpViewer;
class HtmlLabel;
class Mailer;
class Operator;
class TableModel;
}  // namespace platform

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    int splashSeconds = 2;  // how long the first showing keeps the splash in view
  };
  TfrmMain(Tdm& dm, platform::Operator& op, Options options, QWidget* parent = nullptr);
  TfrmMain(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr)
      : TfrmMain(dm, op, Options{}, parent) {}
  ~TfrmMain() override;

  // The splash shown since start-up; the first showing closes and destroys it.
  void setSplash(QWidget* splash) { splash_ = splash; }

  // Handlers.
  void FormShow();
  bool FormClose();  // false when the operator keeps the program running
  void argServizioClick();
  void htlbl1AnchorClick(const QString& anchor);
  void listadenunceDblClick();
  void NewDenunciaForYear(int year);
  void actConfigurazioneExecute();
  void actGuidaExecute();
  void actNormativaExecute();
  void actInfoExecute();
  void actScriviciExecute();
  void actStoricoExecute();
  // Backup, restore and repair: the dialog runs with the tables closed, which are opened
  // again when it closes, whatever happened inside it.
  void actSalvataggioExecute();
  void actRipristinoExecute();
  void actRiparazioneExecute();
  void actAggiornamentoExecute();        // fMainUpdate.cpp
  void actImportazioneExecute();         // fMainImport.cpp
  void actImportazioneTabellaExecute();  // fMainImport.cpp
  // The service chosen (EE, IDR, GAS), empty when none.
  QString selectedService() const;
  void selectService(int item);

  // Commands.
  QAction* actConfigurazione;
  QAction* actGuida;
  QAction* actNormativa;
  QAction* actInfo;
  QAction* actUscita;
  QAction* actRichiedenti;
  QAction* actRicerca;
  QAction* actSalvataggio;
  QAction* actRipristino;
  QAction* actRiparazione;
  QAction* actAggiornamento;
  QAction* actScrivici;
  QAction* actStorico;
  QAction* actImportazione;
  QAction* actImportazioneTabella;

  // Components the tests and the other windows look at.
  QTabWidget* pagine;
  QButtonGroup* argServizio;
  QLabel* Image6;
  QLabel* Image1;
  QLabel* lbTitle;
  platform::HtmlLabel* htlbl1;
  QTableView* listadenunce;
  // Long-lived dialogs, made with the window and reused.
  TdlgImpostazioni* dlgImpostazioni = nullptr;
  TdlgMemo* dlgMemo = nullptr;
  // Desktop services of the commands; unset: the system's own. Tests put fakes here.
  platform::Mailer* mailer = nullptr;
  std::function<bool(const QUrl&)> openUrl;
  // The registry's windows, opened by actRichiedenti and actRicerca (fMainRegistry.cpp).
  void setRegistryWindows(registry::ui::RegistryWindows* windows);
  // The help viewer, once the guide has been opened.
  platform::HelpViewer* helpViewer() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildPrincipale();
  QWidget* buildTrasmissione();
  QWidget* buildServicePanel(QWidget* page);
  void buildYearLinks(QWidget* right);
  void buildDeclarationList(QWidget* right);
  QWidget* buildUtilita();
  QAction* makeAction(const QString& caption, const QString& category, const QString& icon);
  void wireCommands();
  void wireShellCommands();        // fMainShell.cpp
  void wireMaintenanceCommands();  // fMainMaintenance.cpp
  void wireUpdateCommand();        // fMainUpdate.cpp
  void runGuarded(const std::function<void()>& work);
  // Runs each handler, guarded, on its action's trigger, and enables the action.
  void connectCommands(const QList<QPair<QAction*, void (TfrmMain::*)()>>& commands);

  Tdm& dm_;
  platform::Operator& op_;
  Options options_;
  QPointer<QWidget> splash_;
  QPointer<platform::HelpViewer> help_;
  QPointer<registry::ui::RegistryWindows> registry_;
  platform::TableModel* denunceModel_ = nullptr;
  bool shown_ = false;
};
