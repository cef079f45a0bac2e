/*
 * The declaration window: a toolbar of commands over a grid of the ttRICHIESTE rows, kept in step
 * with that table's current record in both directions, plus a progress bar lent to the copy and to
 * the file creation. All commands but the spreadsheet export run through guarded, so an engine
 * error becomes a message and does not leave the slot. The requests' insert, update and remove
 * signals bump requestWrites_; a command on a "Creata" declaration reads it before and, through
 * reopenIfChanged, turns the declaration back to "Aperta" when it moved. exec runs FormShow first,
 * so the reused window matches the current declaration each time it opens.
 */
#include "declarations/ui/dDenunce.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/DenunciaCommands.h"
#include "declarations/ui/dFindAnag.h"
#include "declarations/ui/dRichiesta.h"
#include "declarations/ui/dSelDenuncia.h"
#include "declarations/ui/dVerifica.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/ProgressBar.h"
#include "platform/TableHandle.h"
#include "platform/TableModel.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/ProgressBar.h"
#include "reports/Stampe.h"
#include "tabelle/ui/ExportCommands.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/ui/dDatiInvio.h"
#include "verifica/VerificaDenuncia.h"

TdlgDenunce::TdlgDenunce(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("dlgDenunce"));
  setWindowTitle(QStringLiteral("Denuncia di trasmissione"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setIconSize(QSize(24, 24));
  // Makes one toolbar button with its object name, caption and standard icon. A null handler
  // leaves it unconnected: "Stampa" works through its menu and bConfronta through its default
  // action. Otherwise the click runs the handler inside guarded.
  auto button = [this, bar](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                            void (TdlgDenunce::*handler)()) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumWidth(72);
    bar->addWidget(b);
    if (handler) connect(b, &QToolButton::clicked, this, [this, handler] { guarded(handler); });
    return b;
  };
  btn1 = button("btn1", QStringLiteral("Nuova"), QStyle::SP_FileIcon, &TdlgDenunce::bNuovaRichClick);
  bEditRich = button("bEditRich", QStringLiteral("Modifica"), QStyle::SP_FileDialogDetailedView,
                     &TdlgDenunce::bEditRichClick);
  btn3 = button("btn3", QStringLiteral("Elimina"), QStyle::SP_TrashIcon, &TdlgDenunce::bElimRichClick);
  btn4 =
      button("btn4", QStringLiteral("Cerca"), QStyle::SP_FileDialogContentsView, &TdlgDenunce::bCercaClick);
  bar->addSeparator();
  bCopiaIn = button("bCopiaIn", QStringLiteral("Copia in"), QStyle::SP_DialogSaveButton,
                    &TdlgDenunce::bCopiaInClick);
  btn6 = button("btn6", QStringLiteral("Cambia anno"), QStyle::SP_BrowserReload,
                &TdlgDenunce::AdvGlowButton1Click);
  bar->addSeparator();
  btn7 = button("btn7", QStringLiteral("Stampa"), QStyle::SP_FileDialogListView, nullptr);
  advpmn1 = new QMenu(btn7);
  advpmn1->setObjectName(QStringLiteral("advpmn1"));
  Elenco2 = advpmn1->addAction(QStringLiteral("Elenco"));
  Elenco2->setObjectName(QStringLiteral("Elenco2"));
  Elencocondettaglio1 = advpmn1->addAction(QStringLiteral("Elenco con dettaglio"));
  Elencocondettaglio1->setObjectName(QStringLiteral("Elencocondettaglio1"));
  // The print menu's items go through guarded like the buttons.
  connect(Elenco2, &QAction::triggered, this, [this] { guarded(&TdlgDenunce::bStampaClick); });
  connect(Elencocondettaglio1, &QAction::triggered, this,
          [this] { guarded(&TdlgDenunce::Elencocondettagli1Click); });
  QAction* esporta = advpmn1->addAction(QStringLiteral("Esporta in un foglio di calcolo..."));
  esporta->setObjectName(QStringLiteral("actEsporta"));
  // ID_DENUNCIA is read when the item is triggered, so the export follows whichever declaration is
  // current at that moment.
  connect(esporta, &QAction::triggered, this, [this] {
    tabelle::ui::esportaDenuncia(dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")));
  });
  btn7->setMenu(advpmn1);
  // InstantPopup: a click opens the menu at once, since the button has no command of its own.
  btn7->setPopupMode(QToolButton::InstantPopup);
  btn8 = button("btn8", QStringLiteral("Crea File"), QStyle::SP_FileLinkIcon, &TdlgDenunce::bCreaFileClick);
  bVerifica = button("bVerifica", QStringLiteral("Verifica"), QStyle::SP_DialogApplyButton,
                     &TdlgDenunce::bVerificaClick);
  // A window action (addAction below), so Ctrl+Shift+P works anywhere in the dialog. The button
  // shows it through setDefaultAction, which gives the button the action's icon text, icon and
  // tooltip.
  actConfronta = new QAction(style()->standardIcon(QStyle::SP_ArrowBack),
                             QStringLiteral("Confronta con l'anno precedente"), this);
  actConfronta->setObjectName(QStringLiteral("actConfronta"));
  actConfronta->setIconText(QStringLiteral("Confronta"));
  actConfronta->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  actConfronta->setToolTip(QStringLiteral("Confronta con l'anno precedente (Ctrl+Maiusc+P)"));
  connect(actConfronta, &QAction::triggered, this, [this] { guarded(&TdlgDenunce::bConfrontaClick); });
  addAction(actConfronta);
  // No handler here: the default action already runs the command on click, and a clicked
  // connection as well would run it twice.
  bConfronta = button("bConfronta", QString(), QStyle::SP_ArrowBack, nullptr);
  bConfronta->setDefaultAction(actConfronta);
  btn9 = button("btn9", QStringLiteral("Info sul file"), QStyle::SP_MessageBoxInformation,
                &TdlgDenunce::bInfoClick);
  bar->addSeparator();
  btn10 = button("btn10", QStringLiteral("Uscita"), QStyle::SP_DialogCloseButton, &TdlgDenunce::bUscitaClick);
  layout->addWidget(bar);

  grid1 = new QTableView(this);
  grid1->setObjectName(QStringLiteral("grid1"));
  using Column = platform::TableModel::Column;
  // The grid reads four columns of ttRICHIESTE, one grid row per table record. selectedRequests
  // and the row sync below rely on that one-to-one match. The widths set below cover the first
  // three; the last stretches.
  model_ = new platform::TableModel(
      &dm_.ttRICHIESTE,
      {Column{"lkCognomeUt", "Cognome", {}}, Column{"lkNomeUt", "Nome", {}},
       Column{"lkAzDenom", "Azienda/Ditta", {}}, Column{"INDIRIZZO_UBI", "Indirizzo immobile", {}}},
      this);
  grid1->setModel(model_);
  // Every change passes through "Dettaglio richiesta" and its checks: no editing in place.
  grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid1->setAlternatingRowColors(true);
  // Rows of one height: the view then never measures rows it does not show.
  grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid1->verticalHeader()->setDefaultSectionSize(grid1->fontMetrics().height() + 8);
  grid1->verticalHeader()->hide();
  grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid1->horizontalHeader()->setStretchLastSection(true);
  grid1->setColumnWidth(0, 170);
  grid1->setColumnWidth(1, 150);
  grid1->setColumnWidth(2, 220);
  connect(grid1, &QTableView::doubleClicked, this, [this] { guarded(&TdlgDenunce::bEditRichClick); });
  // Grid to table: moving in the grid moves the current record only while the table is browsing,
  // so an append or edit in progress is never left. The move happens only when the rows differ, so
  // the echo through currentChanged stops at once.
  connect(grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid() && dm_.ttRICHIESTE.active() &&
                dm_.ttRICHIESTE.state() == platform::TableHandle::State::Browse &&
                dm_.ttRICHIESTE.recNo() != index.row())
              dm_.ttRICHIESTE.moveTo(index.row());
          });
  // Table to grid: after the rows change, or after a move of the current record while browsing
  // with the window shown, the grid follows. followCurrent blocks the selection model, so this
  // does not loop back through currentRowChanged.
  connect(&dm_.ttRICHIESTE, &platform::TableHandle::rowsChanged, this, [this] { followCurrent(); });
  connect(&dm_.ttRICHIESTE, &platform::TableHandle::currentChanged, this, [this] {
    if (isVisible() && dm_.ttRICHIESTE.state() == platform::TableHandle::State::Browse) followCurrent();
  });
  layout->addWidget(grid1, 1);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMaximumHeight(14);
  layout->addWidget(ProgressBar1);

  // Both child dialogs are made once with the window and reused for every request and every copy.
  dlgRichiesta = new TdlgRichiesta(dm_, op_, this);
  dlgSelDenuncia = new TdlgSelDenuncia(dm_, op_, this);
  assignKeys();
  // What the commands change in the requests, to tell when a "Creata" declaration's file
  // stopped matching them.
  for (auto signal : {&platform::TableHandle::rowInserted, &platform::TableHandle::rowUpdated,
                      &platform::TableHandle::rowRemoved})
    connect(&dm_.ttRICHIESTE, signal, this, [this] { ++requestWrites_; });
  resize(980, 600);
}

void TdlgDenunce::assignKeys() {
  using platform::giveShortcut;
  giveShortcut(btn1, QKeySequence(Qt::Key_Insert));
  giveShortcut(bEditRich, QKeySequence(Qt::Key_F2));
  giveShortcut(btn3, QKeySequence(Qt::Key_Delete));
  giveShortcut(btn4, QKeySequence(Qt::CTRL | Qt::Key_F));
  giveShortcut(bCopiaIn, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  giveShortcut(btn6, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  giveShortcut(btn7, QKeySequence(Qt::CTRL | Qt::Key_P));
  giveShortcut(btn8, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  giveShortcut(bVerifica, QKeySequence(Qt::Key_F5));
  giveShortcut(btn9, QKeySequence(Qt::CTRL | Qt::Key_I));
  // Esc is the window's own close; the button says so.
  btn10->setToolTip(QStringLiteral("Uscita (Esc)"));
  // Enter on a request opens it, as a double-click does.
  platform::onEnter(grid1, [this] { guarded(&TdlgDenunce::bEditRichClick); });
}

// Only a "Creata" declaration asks; other states return true, "Trasmessa" having been refused by
// the callers already. No is the default, so Enter declines; the result is true only on Yes.
bool TdlgDenunce::mayChangeRequests() {
  if (stato() != data::kCreata) return true;
  return op_.message(
             QStringLiteral("Denuncia con file creato"),
             QStringLiteral("Il file di trasmissione di questa denuncia è già stato creato: dopo la "
                            "modifica non corrisponderà più alle richieste.\rLa denuncia tornerà nello "
                            "stato Aperta e il file dovrà essere creato di nuovo.\rContinuare?"),
             platform::Icon::Warning, platform::Yes | platform::No, platform::No) == platform::Yes;
}

// Example: requestWrites_ was 5 when the command began and an edit posted, so it is 6; STATO
// becomes "Aperta" and FormShow then disables "Copia in" and refreshes the title. A cancelled edit
// leaves it at 5 and the state as it was.
void TdlgDenunce::reopenIfChanged(int writesBefore) {
  if (requestWrites_ == writesBefore || stato() != data::kCreata) return;
  platform::TableHandle& d = dm_.ttDENUNCE;
  // Edit, set and post on the current ttDENUNCE row store the new state at once.
  d.edit();
  d.setValue(QStringLiteral("STATO"), data::kAperta);
  d.post();
  FormShow();
}

// FormShow runs before the event loop. Any engine error in it is reported and the window still
// opens.
int TdlgDenunce::exec() {
  guarded(&TdlgDenunce::FormShow);
  return QDialog::exec();
}

// Only platform::EngineError is caught and shown through op_.error; any other exception passes on
// to the caller.
void TdlgDenunce::guarded(void (TdlgDenunce::*handler)()) {
  try {
    (this->*handler)();
  } catch (const platform::EngineError& e) {
    op_.error(QStringLiteral("VELARO"), e.message());
  }
}

// Read from the current ttDENUNCE row on every call, so a check made after a command sees the
// state that command left.
QString TdlgDenunce::stato() const {
  return dm_.ttDENUNCE.text(QStringLiteral("STATO"));
}

// row is -1 when the table is closed, and then nothing moves. The selection is set with the
// selection model's signals blocked, so currentRowChanged cannot call moveTo back. Blocking also
// keeps the view from hearing of the change, hence the explicit viewport repaint. The scroll runs
// even when the row already matched, so the current request stays in sight.
void TdlgDenunce::followCurrent() {
  const int row = dm_.ttRICHIESTE.active() ? dm_.ttRICHIESTE.recNo() : -1;
  if (row >= 0 && grid1->currentIndex().row() != row) {
    const QSignalBlocker block(grid1->selectionModel());
    grid1->setCurrentIndex(model_->index(row, 0));
    grid1->selectionModel()->select(model_->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid1->viewport()->update();
  }
  if (row >= 0) grid1->scrollTo(model_->index(row, 0));
}

// The title is prefixed by TIPO; any other TIPO leaves the title as it was. The selection is
// cleared and only the current row reselected, so an old multiple selection does not carry into
// "Copia in".
void TdlgDenunce::FormShow() {
  const QString tipo = dm_.ttDENUNCE.text(QStringLiteral("TIPO"));
  const QString descrizione = dm_.ttDENUNCE.text(QStringLiteral("DESCRIZIONE"));
  if (tipo == data::kEE)
    setWindowTitle(QStringLiteral("Energia Elettrica - ") + descrizione);
  else if (tipo == data::kIDR)
    setWindowTitle(QStringLiteral("Servizi Idrici - ") + descrizione);
  else if (tipo == data::kGAS)
    setWindowTitle(QStringLiteral("GAS - ") + descrizione);
  bCopiaIn->setEnabled(stato() != data::kAperta);
  grid1->clearSelection();
  followCurrent();
  op_.setBusy(false);
}

// The request dialog works on the record the caller put in append or edit state. Afterwards the
// grid goes back to the table's current record, which the dialog may have changed.
void TdlgDenunce::showRichiesta() {
  dlgRichiesta->exec();
  followCurrent();
}

// Order matters: first the "Trasmessa" refusal, then the confirmation, then the counter, then the
// append. A refusal or a No therefore writes nothing and reopens nothing.
void TdlgDenunce::bNuovaRichClick() {
  if (stato() == data::kTrasmessa) {
    op_.popup(QStringLiteral("Trasmissione nello stato <Trasmesso>: operazione non consentita"));
    return;
  }
  if (!mayChangeRequests()) return;
  // Read before the append, so whatever the dialog posts counts as a write.
  const int writes = requestWrites_;
  {
    platform::BusyCursor busy(op_);
    dm_.ttRICHIESTE.append();
  }
  showRichiesta();
  reopenIfChanged(writes);
}

// The button is off while edit() runs, so a second click cannot start another edit. It is
// re-enabled on both paths, and the exception is rethrown for guarded to report.
void TdlgDenunce::bEditRichClick() {
  if (!dm_.ttRICHIESTE.active() || dm_.ttRICHIESTE.isEmpty()) return;
  if (stato() == data::kTrasmessa) {
    op_.popup(QStringLiteral("Trasmissione nello stato <Trasmessa>: operazione non consentita"));
    return;
  }
  if (!mayChangeRequests()) return;
  const int writes = requestWrites_;
  {
    platform::BusyCursor busy(op_);
    bEditRich->setEnabled(false);
    try {
      dm_.ttRICHIESTE.edit();
    } catch (...) {
      bEditRich->setEnabled(true);
      throw;
    }
    bEditRich->setEnabled(true);
  }
  showRichiesta();
  reopenIfChanged(writes);
}

// The delete confirmation comes before mayChangeRequests, so on a "Creata" declaration the
// operator is asked twice.
void TdlgDenunce::bElimRichClick() {
  if (!dm_.ttRICHIESTE.active() || dm_.ttRICHIESTE.isEmpty()) return;
  if (stato() == data::kTrasmessa) {
    op_.popup(QStringLiteral("Trasmissione nello stato <Trasmessa>: operazione non consentita"));
    return;
  }
  if (op_.message(
          QStringLiteral("Richiesta conferma"),
          QStringLiteral("Si è scelto di eliminare l'utenza selezionata. Si vuole realmente eseguire questa "
                         "operazione?"),
          platform::Icon::Information, platform::Yes | platform::No, platform::No) == platform::No)
    return;
  if (!mayChangeRequests()) return;
  const int writes = requestWrites_;
  {
    platform::BusyCursor busy(op_);
    dm_.ttRICHIESTE.remove();
  }
  reopenIfChanged(writes);
}

// FindRichiesta returns 0 when the search is closed without a choice. A found request becomes
// current, the grid follows, and it opens as "Modifica" does, with the same state checks.
void TdlgDenunce::bCercaClick() {
  const int id = declarations::FindRichiesta(dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")),
                                             windowTitle(), this);
  if (id <= 0) return;
  bool found = false;
  {
    platform::BusyCursor busy(op_);
    op_.processEvents();
    found = dm_.ttRICHIESTE.locate({QStringLiteral("ID_RICHIESTA")}, {id});
  }
  if (!found) return;
  followCurrent();
  bEditRichClick();
}

// Keys are read from the table by grid row. selectedRows yields one index per wholly selected row.
QList<qint64> TdlgDenunce::selectedRequests() const {
  QList<qint64> keys;
  for (const QModelIndex& index : grid1->selectionModel()->selectedRows())
    keys << dm_.ttRICHIESTE.valueAt(index.row(), QStringLiteral("ID_RICHIESTA")).toLongLong();
  return keys;
}

// The destination is asked through a callback: nullopt when the selection dialog is cancelled. The
// grid selection is cleared only after a copy, so a cancelled copy keeps it for another try.
void TdlgDenunce::bCopiaInClick() {
  const bool copied = declarations::CopiaIn(
      dm_, op_, selectedRequests(),
      [this]() -> std::optional<int> {
        if (dlgSelDenuncia->exec() != QDialog::Accepted) return std::nullopt;
        return dlgSelDenuncia->IdDenunciaDest;
      },
      platform::ui::progressBarOf(ProgressBar1));
  if (copied) grid1->clearSelection();
}

// After the change of year, FormShow refreshes the title, "Copia in" and the grid position.
void TdlgDenunce::AdvGlowButton1Click() {
  declarations::CambiaAnno(dm_, op_);
  FormShow();
}

void TdlgDenunce::bStampaClick() {
  reports::Stampe(dm_).PrintDenuncia();
}

void TdlgDenunce::Elencocondettagli1Click() {
  reports::Stampe(dm_).PrintDenunciaDettaglio();
}

void TdlgDenunce::bCreaFileClick() {
  // The operator hears of what the check finds before the file is written, not after.
  if (!verifica::confermaScrittura(dm_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")), 20)) return;
  // When writing ends, the bar is reset and FormShow refreshes "Copia in" from the state the
  // creation left.
  transmission::CreateFileTrasmissione(
      dm_, {platform::ui::progressBarOf(ProgressBar1), transmission::senderDialog(op_, this), {}});
  ProgressBar1->setValue(0);
  FormShow();
}

// The check dialog gets openRichiesta as a callback, so a row of its list can open that request
// here.
void TdlgDenunce::bVerificaClick() {
  TdlgVerifica dialog(
      dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")),
      [this](int idRichiesta) { openRichiesta(idRichiesta); }, this);
  dialog.exec();
}

// Called back from another dialog: the edit runs through guarded, so an engine error is reported
// here instead of escaping into that dialog.
void TdlgDenunce::openRichiesta(int idRichiesta) {
  bool found = false;
  {
    platform::BusyCursor busy(op_);
    found = dm_.ttRICHIESTE.locate({QStringLiteral("ID_RICHIESTA")}, {idRichiesta});
  }
  if (!found) {
    op_.popup(QStringLiteral("La richiesta %1 non è più nella denuncia.").arg(idRichiesta));
    return;
  }
  followCurrent();
  guarded(&TdlgDenunce::bEditRichClick);
}

// Three cases after "Aperta": no file name, a file still present, a file gone. The path is
// HTML-escaped because the popup renders the <BR> and <B> tags around it.
void TdlgDenunce::bInfoClick() {
  if (stato() == data::kAperta) {
    op_.popup(QStringLiteral("La Trasmissione è ancora Aperta: Nessun file è stato ancora creato."));
    return;
  }
  const QString path = dm_.ttDENUNCE.text(QStringLiteral("NOME_FILE"));
  if (path.isEmpty())
    op_.popup(QStringLiteral("Nessun file associato alla Trasmissione"));
  else if (QFileInfo::exists(path))
    op_.popup(QStringLiteral("La posizione del file è:<BR><B>") + path.toHtmlEscaped() +
              QStringLiteral("</B>"));
  else
    op_.popup(QStringLiteral("File:<B>") + path.toHtmlEscaped() +
              QStringLiteral("</B> (Il file è stato Rimosso!!!)"));
}

// "Uscita" always ends with Accepted; Esc goes through QDialog's own reject.
void TdlgDenunce::bUscitaClick() {
  done(QDialog::Accepted);
}
