#include "declarations/ui/dDenunce.h"

#include <QFileInfo>
#include <QHeaderView>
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
#include "platform/TableModel.h"
#include "tabelle/ui/ExportCommands.h"
#include "transmission/ui/dDatiInvio.h"

TdlgDenunce::TdlgDenunce(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("dlgDenunce"));
  setWindowTitle(QStringLiteral("Denuncia di trasmissione"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setIconSize(QSize(24, 24));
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
  connect(Elenco2, &QAction::triggered, this, [this] { guarded(&TdlgDenunce::bStampaClick); });
  connect(Elencocondettaglio1, &QAction::triggered, this,
          [this] { guarded(&TdlgDenunce::Elencocondettagli1Click); });
  QAction* esporta = advpmn1->addAction(QStringLiteral("Esporta in un foglio di calcolo..."));
  esporta->setObjectName(QStringLiteral("actEsporta"));
  connect(esporta, &QAction::triggered, this, [this] {
    tabelle::ui::esportaDenuncia(dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")));
  });
  btn7->setMenu(advpmn1);
  btn7->setPopupMode(QToolButton::InstantPopup);
  btn8 = button("btn8", QStringLiteral("Crea File"), QStyle::SP_FileLinkIcon, &TdlgDenunce::bCreaFileClick);
  bVerifica = button("bVerifica", QStringLiteral("Verifica"), QStyle::SP_DialogApplyButton,
                     &TdlgDenunce::bVerificaClick);
  btn9 = button("btn9", QStringLiteral("Info sul file"), QStyle::SP_MessageBoxInformation,
                &TdlgDenunce::bInfoClick);
  bar->addSeparator();
  btn10 = button("btn10", QStringLiteral("Uscita"), QStyle::SP_DialogCloseButton, &TdlgDenunce::bUscitaClick);
  layout->addWidget(bar);

  grid1 = new QTableView(this);
  grid1->setObjectName(QStringLiteral("grid1"));
  using Column = platform::TableModel::Column;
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
  connect(grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) {
            if (index.isValid() && dm_.ttRICHIESTE.active() &&
                dm_.ttRICHIESTE.state() == platform::TableHandle::State::Browse &&
                dm_.ttRICHIESTE.recNo() != index.row())
              dm_.ttRICHIESTE.moveTo(index.row());
          });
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

  dlgRichiesta = new TdlgRichiesta(dm_, op_, this);
  dlgSelDenuncia = new TdlgSelDenuncia(dm_, op_, this);
  resize(980, 600);
}

int TdlgDenunce::exec() {
  guarded(&TdlgDenunce::FormShow);
  return QDialog::exec();
}

void TdlgDenunce::guarded(void (TdlgDenunce::*handler)()) {
  try {
    (this->*handler)();
  } catch (const platform::EngineError& e) {
    op_.error(QStringLiteral("VELARO"), e.message());
  }
}

QString TdlgDenunce::stato() const {
  return dm_.ttDENUNCE.text(QStringLiteral("STATO"));
}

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

void TdlgDenunce::showRichiesta() {
  dlgRichiesta->exec();
  followCurrent();
}

void TdlgDenunce::bNuovaRichClick() {
  if (stato() == data::kTrasmessa) {
    op_.popup(QStringLiteral("Trasmissione nello stato <Trasmesso>: operazione non consentita"));
    return;
  }
  {
    platform::BusyCursor busy(op_);
    dm_.ttRICHIESTE.append();
  }
  showRichiesta();
}

void TdlgDenunce::bEditRichClick() {
  if (!dm_.ttRICHIESTE.active() || dm_.ttRICHIESTE.isEmpty()) return;
  if (stato() == data::kTrasmessa) {
    op_.popup(QStringLiteral("Trasmissione nello stato <Trasmessa>: operazione non consentita"));
    return;
  }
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
}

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
  platform::BusyCursor busy(op_);
  dm_.ttRICHIESTE.remove();
}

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

QList<qint64> TdlgDenunce::selectedRequests() const {
  QList<qint64> keys;
  for (const QModelIndex& index : grid1->selectionModel()->selectedRows())
    keys << dm_.ttRICHIESTE.valueAt(index.row(), QStringLiteral("ID_RICHIESTA")).toLongLong();
  return keys;
}

void TdlgDenunce::bCopiaInClick() {
  const bool copied = declarations::CopiaIn(
      dm_, op_, selectedRequests(),
      [this]() -> std::optional<int> {
        if (dlgSelDenuncia->exec() != QDialog::Accepted) return std::nullopt;
        return dlgSelDenuncia->IdDenunciaDest;
      },
      platform::ProgressBar::of(ProgressBar1));
  if (copied) grid1->clearSelection();
}

void TdlgDenunce::AdvGlowButton1Click() {
  declarations::CambiaAnno(dm_, op_);
  FormShow();
}

void TdlgDenunce::bStampaClick() {
  dm_.PrintDenuncia();
}

void TdlgDenunce::Elencocondettagli1Click() {
  dm_.PrintDenunciaDettaglio();
}

void TdlgDenunce::bCreaFileClick() {
  Tdm::SenderData sender = [this]() -> std::optional<data::DatiInvio> {
    TdlgDatiInvio dialog(op_, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.datiInvio();
  };
  const QString written = dm_.CreateFileTrasmissione(platform::ProgressBar::of(ProgressBar1), sender);
  ProgressBar1->setValue(0);
  FormShow();
  Q_UNUSED(written);
}

void TdlgDenunce::bVerificaClick() {
  TdlgVerifica dialog(
      dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")),
      [this](int idRichiesta) {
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
      },
      this);
  dialog.exec();
}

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

void TdlgDenunce::bUscitaClick() {
  done(QDialog::Accepted);
}
