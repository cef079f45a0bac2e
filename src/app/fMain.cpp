/*
 * Builds the main window and routes its commands. Actions are made disabled by makeAction, placed
 * on the three tabbed pages by commandRow, and enabled only when a wiring step connects them;
 * every connected handler runs through runGuarded, which turns exceptions into error messages.
 * Choosing a service filters ttDENUNCE, which the declaration list shows, and that list and the
 * table's current row follow each other. The first showing defers FormShow until the window has
 * painted: it holds the splash, may offer an update check, opens the configuration on a first run
 * and then destroys the splash. Closing asks for confirmation unless app::updateFlag is set.
 */
#include "app/fMain.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/MainCommands.h"
#include "app/Support.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Anni.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/TableModel.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HtmlLabel.h"
#include "platform/ui/ScreenFit.h"

namespace {
// One service: code is passed to Tdm::FilterDenunce, picture is a file name under the program
// folder, and title is shown in lbTitle.
struct Service {
  QString code;
  QString picture;
  QString title;
};
// The index here is the button id given in buildServicePanel (0, 1, 2), so this order must match
// the radio captions there; selectedService and argServizioClick index this array by the checked
// id.
const Service kServices[] = {{data::kEE, "lampadina.jpg", "Contratti Energia Elettrica"},
                             {data::kIDR, "rubinetto.jpg", "Contratti Servizi Idrici"},
                             {data::kGAS, "gas.jpg", "Contratti Fornitura GAS"}};

// A resource with no available sizes is missing from the resources, so the style's standard pixmap
// is used instead.
QIcon commandIcon(const QString& name, QStyle::StandardPixmap fallback) {
  QIcon icon(QStringLiteral(":/icons/%1.png").arg(name));
  return icon.availableSizes().isEmpty() ? QApplication::style()->standardIcon(fallback) : icon;
}

// A picture button bound to a command, with its large label beside it.
// The caption beside a command's icon: a click on it runs the command as the icon does.
class CommandLabel : public QLabel {
 public:
  CommandLabel(const QString& text, QAction* action, QWidget* parent)
      : QLabel(text, parent), action_(action) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Triggers only when the left button is released inside the label, so a press dragged off the
  // label does nothing. The action's enabled state is checked again here, as well as through the
  // label's own enabled state.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        action_->isEnabled())
      action_->trigger();
  }

 private:
  QAction* action_;
};

// The tool button takes the action as its default action, so it shares the action's icon, tooltip
// and enabled state. A slash in the caption becomes a line break, so "Configurazione/dati Ente"
// shows on two lines. Object names derive from the action's, so "actguida" gives "actguidaButton"
// and "actguidaLabel".
QWidget* commandRow(QAction* action, const QString& caption, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  auto* button = new QToolButton(row);
  button->setDefaultAction(action);
  button->setIconSize(QSize(48, 48));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  button->setObjectName(action->objectName() + QStringLiteral("Button"));
  // The caption is copied because QString::replace changes the string in place and caption is
  // const.
  auto* label = new CommandLabel(QString(caption).replace('/', QStringLiteral("<br>")), action, row);
  label->setObjectName(action->objectName() + QStringLiteral("Label"));
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  label->setFont(big);
  // Actions start disabled and are enabled later by wiring, so the label takes the current state
  // now and then follows each changed signal.
  label->setEnabled(action->isEnabled());
  QObject::connect(action, &QAction::changed, label,
                   [label, action] { label->setEnabled(action->isEnabled()); });
  layout->addWidget(button);
  layout->addWidget(label, 1);
  return row;
}

// For example, state "X" gives "stato_X", looked up as ":/icons/stato_X.png".
QString stateIconName(const QString& stato) {
  return QStringLiteral("stato_%1").arg(stato);
}
}  // namespace

// The actions are made before the pages because the page builders place them, and wireCommands
// runs after the pages exist.
TfrmMain::TfrmMain(Tdm& dm, platform::Operator& op, Options options, QWidget* parent)
    : QMainWindow(parent), dm_(dm), op_(op), options_(options) {
  setObjectName(QStringLiteral("frmMain"));
  actConfigurazione = makeAction("Configurazione dati Ente", "Principale", "configurazione");
  actGuida = makeAction("Guida all'uso", "Principale", "guida");
  actNormativa = makeAction("Normativa di riferimento", "Principale", "normativa");
  actInfo = makeAction("Informazioni sul software", "Principale", "informazioni");
  actUscita = makeAction("Termina programma", "Principale", "uscita");
  actRichiedenti = makeAction("Archivio Richiedenti", "Dati", "richiedenti");
  actRicerca = makeAction("Ricerca in anagrafica", "Dati", "ricerca");
  actSalvataggio = makeAction("Salvataggio dei dati", "utilita", "salvataggio");
  actRipristino = makeAction("Ripristino dei dati", "utilita", "ripristino");
  actRiparazione = makeAction("Riparazione archivi", "utilita", "riparazione");
  actAggiornamento = makeAction("Aggiornamenti automatici", "utilita", "aggiornamento");
  actScrivici = makeAction("Richiesta assistenza", "utilita", "assistenza");
  actStorico = makeAction("Storico versioni", "utilita", "storico");
  actImportazione = makeAction("Importazione da gestionale", "utilita", "importazione");
  actImportazioneTabella = makeAction("Importazione da foglio di calcolo", "utilita", "importazionetabella");
  actUscita->setIcon(commandIcon("uscita", QStyle::SP_DialogCloseButton));
  // The same picture as the import of supply files: both bring contracts in.
  actImportazioneTabella->setIcon(commandIcon("importazione", QStyle::SP_FileIcon));

  QToolBar* bar = addToolBar(QStringLiteral("Comandi"));
  bar->setObjectName(QStringLiteral("tbMain"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addAction(actUscita);

  pagine = new QTabWidget(this);
  pagine->setObjectName(QStringLiteral("pagine"));
  pagine->addTab(buildPrincipale(), QStringLiteral("Principale"));
  pagine->addTab(buildTrasmissione(), QStringLiteral("Trasmissione Dati"));
  pagine->addTab(buildUtilita(), QStringLiteral("Utilità"));
  // On a small screen, or at a large scaling, the pages scroll instead of pushing the
  // window past the screen's edges.
  setCentralWidget(platform::ui::scrollable(pagine, this));

  wireCommands();
  setWindowTitle(
      QStringLiteral(" Velaro %1 - Comunicazioni all'Anagrafe Tributaria dei dati relativi alle utenze di "
                     "Energia Elettrica, Risorse Idriche e Gas.")
          .arg(app::kEditionYear) +
      // Another program holds the archive: what is shown cannot be changed.
      (dm_.readOnly() ? QStringLiteral(" [archivio in sola lettura]") : QString()));
}

TfrmMain::~TfrmMain() = default;

// The object name is "act" plus the icon name, so "configurazione" gives "actconfigurazione";
// commandRow builds its child names from it.
QAction* TfrmMain::makeAction(const QString& caption, const QString& category, const QString& icon) {
  auto* a = new QAction(commandIcon(icon, QStyle::SP_FileIcon), caption, this);
  a->setObjectName(QStringLiteral("act") + icon);
  a->setProperty("category", category);
  a->setToolTip(caption);
  // Commands of later work stay disabled until wired.
  a->setEnabled(false);
  return a;
}

QWidget* TfrmMain::buildPrincipale() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pg1"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->addWidget(commandRow(actConfigurazione, "Configurazione/dati Ente", page));
  layout->addWidget(commandRow(actGuida, "Guida all'uso", page));
  layout->addWidget(commandRow(actNormativa, "Normativa", page));
  layout->addWidget(commandRow(actInfo, "Informazioni/sul software", page));
  layout->addStretch(1);
  auto* support =
      new QLabel(QStringLiteral("<b>Assistenza tecnica</b><br>Tel. 0541 000 100 - Fax 0541 000 101 - "
                                "e-mail: ") +
                     app::kSupportAddress,
                 page);
  support->setObjectName(QStringLiteral("lbAssistenza"));
  support->setAlignment(Qt::AlignCenter);
  layout->addWidget(support);
  return page;
}

// buildYearLinks and buildDeclarationList set htlbl1 and listadenunce, so they must run before the
// addWidget calls that use them.
QWidget* TfrmMain::buildTrasmissione() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pg2"));
  auto* layout = new QHBoxLayout(page);
  QWidget* left = buildServicePanel(page);

  auto* right = new QWidget(page);
  auto* rightLayout = new QVBoxLayout(right);
  lbTitle = new QLabel(right);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  QFont titleFont = lbTitle->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
  titleFont.setBold(true);
  lbTitle->setFont(titleFont);
  buildYearLinks(right);
  buildDeclarationList(right);

  rightLayout->addWidget(lbTitle);
  rightLayout->addWidget(htlbl1);
  rightLayout->addWidget(listadenunce, 1);
  layout->addWidget(left);
  layout->addWidget(right, 1);
  return page;
}

// The service's picture and choice, and the panel's picture.
QWidget* TfrmMain::buildServicePanel(QWidget* page) {
  auto* left = new QWidget(page);
  // The fixed width leaves room around the 200-pixel pictures.
  left->setFixedWidth(230);
  auto* leftLayout = new QVBoxLayout(left);
  Image6 = new QLabel(left);
  Image6->setObjectName(QStringLiteral("Image6"));
  Image6->setFixedSize(200, 200);
  Image6->setAlignment(Qt::AlignCenter);
  // Pictures are scaled by hand in argServizioClick to keep their aspect ratio, rather than
  // stretched by the label.
  Image6->setScaledContents(false);
  auto* box = new QGroupBox(QStringLiteral("Servizio...."), left);
  box->setObjectName(QStringLiteral("argServizio"));
  auto* boxLayout = new QVBoxLayout(box);
  // Button ids 0 to 2 are the indexes into kServices.
  argServizio = new QButtonGroup(box);
  const QStringList items = {"Energia Elettrica", "Servizi Idrici", "Forniture GAS"};
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], box);
    argServizio->addButton(radio, i);
    boxLayout->addWidget(radio);
  }
  // idClicked comes only from clicks, not from setChecked, which is why selectService calls
  // argServizioClick itself.
  connect(argServizio, &QButtonGroup::idClicked, this,
          [this] { runGuarded([this] { argServizioClick(); }); });
  Image1 = new QLabel(left);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  const QPixmap panel(dm_.programFolder() + QStringLiteral("pannello.jpg"));
  // Without the panel file, Image1 simply stays empty.
  if (!panel.isNull()) Image1->setPixmap(panel.scaledToWidth(200, Qt::SmoothTransformation));
  leftLayout->addWidget(Image6, 0, Qt::AlignHCenter);
  leftLayout->addWidget(box);
  leftLayout->addStretch(1);
  leftLayout->addWidget(Image1, 0, Qt::AlignHCenter);
  return left;
}

// The links to the registry and to a new declaration of each year that may be declared.
void TfrmMain::buildYearLinks(QWidget* right) {
  htlbl1 = new platform::HtmlLabel(right);
  htlbl1->setObjectName(QStringLiteral("htlbl1"));
  QStringList years;
  // One link per year from kPrimoAnno to ultimoAnno(today), each with anchor "A" plus the year,
  // such as "A2023". If the last year falls below the first, no year links are shown.
  for (int y = declarations::kPrimoAnno; y <= declarations::ultimoAnno(dm_.today()); ++y)
    years << QStringLiteral("<a href=\"A%1\">%1</a>").arg(y);
  htlbl1->setText(
      QStringLiteral(
          "Apri l'archivio dei richiedenti: <a href=\"ARICH\"><img src=\":/icons/richiedenti.png\" "
          "width=\"20\" height=\"20\"></a> / Ricerca in archivio <a href=\"ASEARCH\"><img "
          "src=\":/icons/ricerca.png\" width=\"20\" height=\"20\"></a><br><br>"
          "Crea una nuova trasmissione per l'anno: %1<br><br>"
          "Apri una trasmissione presenti in archivio tra quelle di seguito elencate:")
          .arg(years.join(' ')));
  connect(htlbl1, &platform::HtmlLabel::anchorClicked, this,
          [this](const QString& anchor) { runGuarded([this, anchor] { htlbl1AnchorClick(anchor); }); });
}

// The declarations of the chosen service, following the current row of ttDENUNCE.
void TfrmMain::buildDeclarationList(QWidget* right) {
  listadenunce = new QTableView(right);
  listadenunce->setObjectName(QStringLiteral("listadenunce"));
  using Column = platform::TableModel::Column;
  // Formats the STATO column. For the decoration role it returns the state's icon, or nothing when
  // no resource exists; for other roles it returns data::stateName of the raw value.
  auto stato = [](const QVariant& v, int role) -> QVariant {
    const QString s = v.toString();
    if (role == Qt::DecorationRole) {
      const QPixmap picture(QStringLiteral(":/icons/%1.png").arg(stateIconName(s)));
      if (picture.isNull()) return QVariant();
      // The same picture on a selected row: the tint the style gives selected icons would
      // lose it in the row's highlight colour.
      QIcon icon(picture);
      icon.addPixmap(picture, QIcon::Selected);
      return QVariant(icon);
    }
    return data::stateName(s);
  };
  // The column order ANNO, DESCRIZIONE, STATO gives the indexes 0, 1 and 2 used for the widths
  // below.
  denunceModel_ = new platform::TableModel(
      &dm_.ttDENUNCE,
      {Column{"ANNO", "Anno", {}}, Column{"DESCRIZIONE", "Descrizione", {}}, Column{"STATO", "Stato", stato}},
      this);
  listadenunce->setModel(denunceModel_);
  listadenunce->horizontalHeader()->hide();
  listadenunce->verticalHeader()->hide();
  listadenunce->setSelectionBehavior(QAbstractItemView::SelectRows);
  listadenunce->setSelectionMode(QAbstractItemView::SingleSelection);
  listadenunce->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listadenunce->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listadenunce->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The year and the state are short: the description takes the rest of the width.
  listadenunce->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  listadenunce->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  listadenunce->setColumnWidth(0, 90);
  listadenunce->setColumnWidth(2, 180);
  listadenunce->setAlternatingRowColors(true);
  listadenunce->setToolTip(
      QStringLiteral("Elenco delle trasmissioni presenti in archivio.\n\n"
                     "Fare doppio clic per aprire una trasmissione."));
  connect(listadenunce, &QTableView::doubleClicked, this,
          [this] { runGuarded([this] { listadenunceDblClick(); }); });
  // Enter on the list opens the declaration just as a double click does.
  platform::onEnter(listadenunce, [this] { runGuarded([this] { listadenunceDblClick(); }); });
  // The list follows the current row of the declarations and moves it.
  connect(listadenunce->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) {
            // An invalid index comes from a cleared selection. Comparing with recNo skips moving
            // the table when it is already on that row, for example when the row change came from
            // the table itself.
            if (index.isValid() && dm_.ttDENUNCE.active() && dm_.ttDENUNCE.recNo() != index.row())
              dm_.ttDENUNCE.moveTo(index.row());
          });
}

QWidget* TfrmMain::buildUtilita() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pg3"));
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(40, 30, 40, 20);
  const QList<QPair<QAction*, QString>> rows = {
      {actSalvataggio, "Salvataggio/di sicurezza"},
      {actRipristino, "Ripristino/dei dati"},
      {actRiparazione, "Riparazione/degli archivi"},
      {actAggiornamento, "Ricerca/aggiornamenti"},
      {actScrivici, "Richiesta/assistenza"},
      {actStorico, "Storico/delle versioni"},
      {actImportazione, "Importazione/da gestionale"},
      {actImportazioneTabella, "Importazione da/foglio di calcolo"}};
  // i % 4 is the row and i / 4 the column, which lays the eight commands in two columns of four; i
  // = 5 (Storico) lands at row 1, column 1.
  for (int i = 0; i < rows.size(); ++i)
    layout->addWidget(commandRow(rows[i].first, rows[i].second, page), i % 4, i / 4);
  // The empty fifth row takes the spare height, so the command rows stay at the top.
  layout->setRowStretch(4, 1);
  return page;
}

void TfrmMain::wireCommands() {
  // Closing goes through closeEvent, so this command also asks for confirmation.
  connect(actUscita, &QAction::triggered, this, &QWidget::close);
  actUscita->setEnabled(true);
  wireShellCommands();
  wireMaintenanceCommands();
  wireUpdateCommand();
  connectCommands({{actImportazione, &TfrmMain::actImportazioneExecute},
                   {actImportazioneTabella, &TfrmMain::actImportazioneTabellaExecute}});
  app::wireMainCommands(*this, dm_, op_);
}

// EngineError is checked first so its own message is shown; any exception of another kind is not
// caught here.
void TfrmMain::runGuarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const platform::EngineError& e) {
    op_.error(QStringLiteral("VELARO"), e.message());
  } catch (const std::exception& e) {
    op_.error(QStringLiteral("VELARO"), QString::fromLocal8Bit(e.what()));
  }
}

// Each trigger calls the member handler through runGuarded, so a failure in one command shows an
// error instead of escaping the event loop.
void TfrmMain::connectCommands(const QList<QPair<QAction*, void (TfrmMain::*)()>>& commands) {
  for (const auto& [action, handler] : commands) {
    connect(action, &QAction::triggered, this,
            [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    action->setEnabled(true);
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // shown_ limits the deferred start-up work to the first showing only.
  if (shown_) return;
  shown_ = true;
  // After the window has painted once.
  QTimer::singleShot(0, this, [this] { runGuarded([this] { FormShow(); }); });
}

void TfrmMain::FormShow() {
  // The splash stays over the main window while the first showing waits.
  if (splash_) splash_->raise();
  pagine->setCurrentIndex(0);
  // A splashSeconds of 0 or less skips the wait.
  if (options_.splashSeconds > 0) dm_.WaitSeconds(options_.splashSeconds);
  // Selects the first service, electric energy, which also filters the declarations and sets the
  // picture and title.
  selectService(0);

  const int today = Tdm::dayNumber(dm_.today());
  // PROVAUPDATE holds the day number of the last check. With last = 100, today 107 asks the
  // question and today 106 does not.
  if (today - dm_.config.PROVAUPDATE >= 7 &&
      op_.message(
          QStringLiteral("Verifica aggiornamenti"),
          QStringLiteral("Si vuole verificare se è disponiblile qualche aggiornamento del Programma ?"),
          platform::Icon::Question, platform::Yes | platform::No, platform::Yes) == platform::Yes)
    actAggiornamento->trigger();
  // The day is stored whatever the answer, and also when the question was not asked.
  dm_.config.PROVAUPDATE = today;

  // trigger does nothing if the configuration action has not been enabled.
  if (dm_.config.PRIMAESECUZIONE) actConfigurazione->trigger();
  // splash_ is a QPointer, so a splash destroyed elsewhere reads as null here.
  if (splash_) {
    splash_->close();
    splash_->deleteLater();
    splash_ = nullptr;
  }
}

void TfrmMain::selectService(int item) {
  // An item with no button leaves the check as it is, and the click handler still runs with
  // whatever id is checked.
  if (QAbstractButton* b = argServizio->button(item)) b->setChecked(true);
  argServizioClick();
}

QString TfrmMain::selectedService() const {
  const int id = argServizio->checkedId();
  // checkedId is -1 when no button is checked, which gives an empty code.
  return id >= 0 && id < 3 ? kServices[id].code : QString();
}

void TfrmMain::argServizioClick() {
  const int id = argServizio->checkedId();
  // Ids outside the three services, including -1 when none is checked, change nothing.
  if (id < 0 || id > 2) return;
  platform::BusyCursor busy(op_);
  // Processing events lets the busy cursor appear before the filtering starts.
  op_.processEvents();
  const Service& s = kServices[id];
  dm_.FilterDenunce(s.code);
  const QPixmap picture(dm_.programFolder() + s.picture);
  Image6->setPixmap(picture.isNull()
                        ? QPixmap()
                        : picture.scaled(Image6->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // Records which picture file was asked for, even when it failed to load.
  Image6->setProperty("picture", s.picture);
  lbTitle->setText(s.title);
}

void TfrmMain::htlbl1AnchorClick(const QString& anchor) {
  if (anchor == QLatin1String("ARICH")) {
    actRichiedenti->trigger();
  } else if (anchor == QLatin1String("ASEARCH")) {
    actRicerca->trigger();
  } else if (anchor.size() == 5 && anchor.startsWith('A')) {
    bool ok = false;
    const int year = anchor.mid(1).toInt(&ok);
    // The range is worked out again from today, so a link to a year outside the range is ignored.
    if (ok && year >= declarations::kPrimoAnno && year <= declarations::ultimoAnno(dm_.today()))
      NewDenunciaForYear(year);
  }
}

void TfrmMain::listadenunceDblClick() {
  platform::BusyCursor busy(op_);
  op_.processEvents();
  // A closed or empty declarations table leaves nothing to open.
  if (!dm_.ttDENUNCE.active() || dm_.ttDENUNCE.isEmpty()) return;
  // The busy cursor is released before the declaration opens, so it does not stay on while the
  // operator works.
  busy.release();
  app::openDeclaration(*this, dm_, op_);
}

void TfrmMain::NewDenunciaForYear(int year) {
  app::newDeclarationForYear(*this, dm_, op_, year);
}

bool TfrmMain::FormClose() {
  // With app::updateFlag set the program closes without asking. Otherwise No is the default
  // answer, so just pressing Enter keeps the program running.
  if (app::updateFlag) return true;
  return op_.message(QStringLiteral("Fine programma"), QStringLiteral("Si vuole terminare il programma ?"),
                     platform::Icon::Question, platform::Yes | platform::No, platform::No) == platform::Yes;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (FormClose())
    event->accept();
  else
    event->ignore();
}
