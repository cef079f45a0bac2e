/*
 * A modal dialog that compares a declaration with the same service's declaration of an earlier
 * year and lists the differences. The constructor builds the widgets and reads both declarations;
 * when both exist, aggiorna runs confrontaDenunce with the thresholds stored in the archive and
 * swaps the result into esito_ inside a model reset. Modello keeps a reference to
 * esito_.differenze and a sort/filter proxy sits on top of it, so every row the buttons, print and
 * export use is mapped from the proxy back to that list. The combo filters the proxy on the kind
 * column by its exact name, and the handlers wired to buttons report an EngineError to the
 * operator instead of letting it leave the slot.
 */
#include "declarations/ui/dConfronto.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/ProgressBar.h"
#include "platform/ReportEngine.h"
#include "platform/Statement.h"
#include "platform/ui/ProgressBar.h"
#include "tabelle/ui/ExportCommands.h"

using declarations::Differenza;
using declarations::TipoDifferenza;

namespace {
const QString kTitolo = QStringLiteral("Confronto con l'anno precedente");

// Zero or a negative id means the row has no request on that side; it shows as an empty cell.
QString numeroRichiesta(qint64 id) {
  return id > 0 ? QString::number(id) : QString();
}
}  // namespace

// The differences as rows; the sort role gives numbers for the request columns and the
// kind's order for the kind.
class TdlgConfronto::Modello : public QAbstractTableModel {
 public:
  // righe_ is a reference: the model shows whatever the list passed here holds, so the list must
  // outlive the model and change only through ricarica.
  Modello(const QList<Differenza>& righe, QObject* parent) : QAbstractTableModel(parent), righe_(righe) {}

  // Runs `change`, which replaces the rows, inside a reset of the model.
  template <typename Change>
  void ricarica(Change change) {
    // The reset brackets the change so the views drop every index into the old rows before the
    // list they point into is replaced.
    beginResetModel();
    change();
    endResetModel();
  }
  // A valid parent gets no rows: the model is a flat table.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(righe_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColonne; }
  const Differenza& riga(int row) const { return righe_[row]; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= righe_.size()) return {};
    const Differenza& d = righe_[index.row()];
    // The sort role gives the kind as its enum number and the request ids as numbers, so kinds
    // sort in their declared order and ids numerically (9 before 10, not after as text); other
    // columns fall through to their text.
    if (role == Qt::UserRole) {
      switch (index.column()) {
        case kTipo:
          return int(d.tipo);
        case kPrecedente:
          return d.idPrecedente;
        case kCorrente:
          return d.idCorrente;
        default:
          break;
      }
    }
    // Besides display, the sort role of the text columns and the detail's tooltip come from here,
    // the tooltip showing the whole detail.
    if (role == Qt::DisplayRole || role == Qt::UserRole ||
        (role == Qt::ToolTipRole && index.column() == kDettaglio)) {
      switch (index.column()) {
        case kTipo:
          // This text is what the proxy's filter matches, since the filter column is kTipo and the
          // filter uses the display role.
          return declarations::nomeTipo(d.tipo);
        case kPrecedente:
          return numeroRichiesta(d.idPrecedente);
        case kCorrente:
          return numeroRichiesta(d.idCorrente);
        case kTitolare:
          return d.titolare;
        case kContratto:
          return d.contratto;
        case kDettaglio:
          return d.dettaglio;
        default:
          break;
      }
    }
    // The kind's tooltip explains it instead of repeating its name.
    if (role == Qt::ToolTipRole && index.column() == kTipo) return declarations::descrizioneTipo(d.tipo);
    if (role == Qt::TextAlignmentRole && (index.column() == kPrecedente || index.column() == kCorrente))
      return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kIntestazioni[] = {"Tipo",     "Richiesta prec.", "Richiesta",
                                                "Titolare", "Contratto",       "Dettaglio"};
    // A section outside the six columns has no header.
    return section >= 0 && section < kColonne ? QString::fromUtf8(kIntestazioni[section]) : QVariant();
  }

 private:
  const QList<Differenza>& righe_;
};

TdlgConfronto::TdlgConfronto(Tdm& dm, platform::Operator& op, int idDenuncia,
                             std::function<void(int)> apriRichiesta, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op), apriRichiesta_(std::move(apriRichiesta)) {
  setObjectName(QStringLiteral("dlgConfronto"));
  setWindowTitle(kTitolo);
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  intestazione = new QLabel(this);
  intestazione->setObjectName(QStringLiteral("intestazione"));
  intestazione->setTextFormat(Qt::PlainText);
  intestazione->setWordWrap(true);
  layout->addWidget(intestazione);

  auto* comandi = new QHBoxLayout;
  auto* etichettaFiltro = new QLabel(QStringLiteral("&Mostra:"), this);
  filtro = new QComboBox(this);
  filtro->setObjectName(QStringLiteral("filtro"));
  etichettaFiltro->setBuddy(filtro);
  comandi->addWidget(etichettaFiltro);
  comandi->addWidget(filtro);
  comandi->addSpacing(24);
  auto* etichettaFattore = new QLabel(QStringLiteral("&Fattore per importi e consumi:"), this);
  fattore = new QDoubleSpinBox(this);
  fattore->setObjectName(QStringLiteral("fattore"));
  // The Italian locale makes the box read and show a decimal comma; one decimal is kept.
  fattore->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
  fattore->setDecimals(1);
  fattore->setRange(declarations::kFattoreMinimo, declarations::kFattoreMassimo);
  fattore->setSuffix(QStringLiteral(" volte"));
  fattore->setToolTip(
      QStringLiteral("Un importo o un consumo è segnalato quando cambia di più di tante volte, o cambia di "
                     "segno. Il valore è conservato nell'archivio."));
  etichettaFattore->setBuddy(fattore);
  bApplica = new QPushButton(QStringLiteral("A&pplica"), this);
  bApplica->setObjectName(QStringLiteral("bApplica"));
  comandi->addWidget(etichettaFattore);
  comandi->addWidget(fattore);
  comandi->addWidget(bApplica);
  comandi->addStretch(1);
  layout->addLayout(comandi);

  // The model is built on esito_.differenze before any comparison, so it starts empty and stays
  // empty when the constructor returns early.
  modello_ = new Modello(esito_.differenze, this);
  vista_ = new QSortFilterProxyModel(this);
  vista_->setSourceModel(modello_);
  // Sorting uses the model's UserRole values rather than the displayed text.
  vista_->setSortRole(Qt::UserRole);
  vista_->setFilterKeyColumn(kTipo);
  lista = new QTableView(this);
  lista->setObjectName(QStringLiteral("lista"));
  lista->setModel(vista_);
  lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lista->setAlternatingRowColors(true);
  lista->setSortingEnabled(true);
  lista->setWordWrap(false);
  lista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lista->verticalHeader()->setDefaultSectionSize(lista->fontMetrics().height() + 8);
  lista->verticalHeader()->hide();
  lista->horizontalHeader()->setStretchLastSection(true);
  lista->setColumnWidth(kTipo, 90);
  lista->setColumnWidth(kPrecedente, 105);
  lista->setColumnWidth(kCorrente, 80);
  lista->setColumnWidth(kTitolare, 150);
  lista->setColumnWidth(kContratto, 150);
  // The list opens sorted by kind.
  lista->sortByColumn(kTipo, Qt::AscendingOrder);
  layout->addWidget(lista, 1);

  abbinamento = new QLabel(this);
  abbinamento->setObjectName(QStringLiteral("abbinamento"));
  abbinamento->setTextFormat(Qt::PlainText);
  abbinamento->setWordWrap(true);
  layout->addWidget(abbinamento);
  riepilogo = new QLabel(this);
  riepilogo->setObjectName(QStringLiteral("riepilogo"));
  riepilogo->setTextFormat(Qt::PlainText);
  riepilogo->setWordWrap(true);
  layout->addWidget(riepilogo);

  progresso = new QProgressBar(this);
  progresso->setObjectName(QStringLiteral("progresso"));
  progresso->setRange(0, 100);
  progresso->setValue(0);
  progresso->setTextVisible(false);
  progresso->setMaximumHeight(14);
  layout->addWidget(progresso);

  auto* pulsanti = new QHBoxLayout;
  auto pulsante = [this, pulsanti](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, Return in the list is left to the list's own action instead of
    // pressing a focused button.
    b->setAutoDefault(false);
    pulsanti->addWidget(b);
    return b;
  };
  bApri = pulsante("bApri", QStringLiteral("&Apri richiesta"));
  bApriPrecedente = pulsante("bApriPrecedente", QStringLiteral("Apri richiesta p&recedente"));
  bCopia = pulsante("bCopia", QStringLiteral("&Copia in questa denuncia"));
  bCopia->setToolTip(QStringLiteral(
      "Copia in questa denuncia i contratti delle righe MANCANTE selezionate, come \"Copia in\""));
  pulsanti->addStretch(1);
  bStampa = pulsante("bStampa", QStringLiteral("&Stampa"));
  bStampa->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  bEsporta = pulsante("bEsporta", QStringLiteral("&Esporta..."));
  bEsporta->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  bChiudi = pulsante("bChiudi", QStringLiteral("C&hiudi"));
  layout->addLayout(pulsanti);

  // Wraps a member handler so an EngineError it throws is shown as an error titled VELARO and the
  // dialog stays usable.
  auto guarded = [this](void (TdlgConfronto::*handler)()) {
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const platform::EngineError& e) {
        op_.error(QStringLiteral("VELARO"), e.message());
      }
    };
  };
  connect(bApri, &QPushButton::clicked, this, guarded(&TdlgConfronto::bApriClick));
  connect(bApriPrecedente, &QPushButton::clicked, this, guarded(&TdlgConfronto::bApriPrecedenteClick));
  connect(bCopia, &QPushButton::clicked, this, guarded(&TdlgConfronto::bCopiaClick));
  connect(bStampa, &QPushButton::clicked, this, guarded(&TdlgConfronto::bStampaClick));
  connect(bEsporta, &QPushButton::clicked, this, guarded(&TdlgConfronto::bEsportaClick));
  connect(bApplica, &QPushButton::clicked, this, guarded(&TdlgConfronto::bApplicaClick));
  connect(bChiudi, &QPushButton::clicked, this, &QDialog::accept);
  connect(lista, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    try {
      apriRiga(index);
    } catch (const platform::EngineError& e) {
      op_.error(QStringLiteral("VELARO"), e.message());
    }
  });
  // Enter on a row does what a double-click does.
  auto* invio = new QAction(lista);
  invio->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // The shortcut works only while the list has focus, so Return elsewhere in the dialog is
  // unaffected.
  invio->setShortcutContext(Qt::WidgetShortcut);
  lista->addAction(invio);
  connect(invio, &QAction::triggered, this, [this] {
    try {
      apriRiga(lista->currentIndex());
    } catch (const platform::EngineError& e) {
      op_.error(QStringLiteral("VELARO"), e.message());
    }
  });
  // Changing the kind shown only refilters the rows already compared; it does not compare again.
  connect(filtro, &QComboBox::currentIndexChanged, this, [this] { aggiornaFiltro(); });
  // Both selection and current row are watched: the open buttons follow the current row, the copy
  // button the selection.
  connect(lista->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { aggiornaPulsanti(); });
  connect(lista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { aggiornaPulsanti(); });

  resize(1040, 580);

  // Without the declaration or an earlier one the dialog shows a message and stays empty;
  // aggiorna, print and export all check both before working.
  corrente_ = declarations::leggiDenuncia(dm_.Database1, idDenuncia);
  if (corrente_) precedente_ = declarations::denunciaPrecedente(dm_.Database1, *corrente_);
  if (!precedente_) {
    op_.popup(corrente_ ? QStringLiteral("Non c'è una denuncia di %1 di un anno precedente al %2 con cui "
                                         "confrontare questa denuncia.")
                              .arg(data::serviceName(corrente_->TIPO).toHtmlEscaped())
                              .arg(corrente_->ANNO)
                        : QStringLiteral("La denuncia non è più nell'archivio."));
    return;
  }
  // The box starts at the factor stored in the archive.
  fattore->setValue(declarations::leggiSoglie(dm_.Database1).fattore);
  aggiorna();
}

void TdlgConfronto::aggiorna() {
  if (!corrente_ || !precedente_) return;
  // The thresholds are reread on each comparison, so a factor written by Applica takes effect
  // here.
  declarations::SoglieConfronto soglie = declarations::leggiSoglie(dm_.Database1);
  {
    platform::BusyCursor busy(op_);
    declarations::EsitoConfronto esito =
        declarations::confrontaDenunce(dm_.Database1, *corrente_, *precedente_, soglie);
    // The result is moved into esito_ inside the reset, the moment when the model's referenced
    // list may change.
    modello_->ricarica([&] { esito_ = std::move(esito); });
  }
  // The box goes back to the stored value, dropping any edit not applied.
  fattore->setValue(soglie.fattore);
  intestazione->setText(QStringLiteral("%1 - %2 (%3 richieste), confrontata con %4 (%5 richieste)")
                            .arg(data::serviceName(corrente_->TIPO), corrente_->DESCRIZIONE)
                            .arg(esito_.richieste)
                            .arg(precedente_->DESCRIZIONE)
                            .arg(esito_.richiestePrecedenti));
  abbinamento->setText(esito_.comeAbbinate());
  riepilogo->setText(testoRiepilogo());

  // The kinds with their counts; the choice stays across a new comparison.
  const QVariant scelto = filtro->currentData();
  {
    // Blocking the combo's signals keeps clear and addItem from refiltering on each step; the
    // filter is applied once below.
    const QSignalBlocker block(filtro);
    filtro->clear();
    // Empty data marks "all": aggiornaFiltro then sets no filter.
    filtro->addItem(QStringLiteral("Tutte le differenze (%1)").arg(esito_.differenze.size()), QString());
    for (int t = 0; t < declarations::kTipiDifferenza; ++t) {
      const auto tipo = TipoDifferenza(t);
      filtro->addItem(QStringLiteral("%1 (%2)").arg(declarations::nomeTipo(tipo)).arg(esito_.conta(tipo)),
                      declarations::nomeTipo(tipo));
      // Item 0 is "all", so the kind t is item t + 1.
      filtro->setItemData(t + 1, declarations::descrizioneTipo(tipo), Qt::ToolTipRole);
    }
    // A choice no longer found, or the null data of the empty combo on the first comparison, gives
    // -1 from findData and falls back to 0, "all".
    filtro->setCurrentIndex(std::max(0, filtro->findData(scelto)));
  }
  aggiornaFiltro();
}

QString TdlgConfronto::testoRiepilogo() const {
  // With no differences only the count of paired contracts is given.
  if (esito_.differenze.isEmpty())
    return QStringLiteral("Nessuna differenza: %1 contratti abbinati.").arg(esito_.coppie);
  QStringList parti;
  // Every kind is listed, including those that count 0.
  for (int t = 0; t < declarations::kTipiDifferenza; ++t)
    parti << QStringLiteral("%1 %2")
                 .arg(declarations::nomeTipo(TipoDifferenza(t)))
                 .arg(esito_.conta(TipoDifferenza(t)));
  return QStringLiteral("Differenze: %1 (%2); %3 contratti abbinati.")
      .arg(esito_.differenze.size())
      .arg(parti.join(QStringLiteral(", ")))
      .arg(esito_.coppie);
}

void TdlgConfronto::aggiornaFiltro() {
  const QString tipo = filtro->currentData().toString();
  vista_->setFilterRegularExpression(
      tipo.isEmpty() ? QRegularExpression() : QRegularExpression(QLatin1Char('^') + tipo + QLatin1Char('$')));
  // After filtering, the first row becomes current when none is, so the open buttons have a row to
  // work on.
  if (vista_->rowCount() > 0 && !lista->currentIndex().isValid()) lista->setCurrentIndex(vista_->index(0, 0));
  aggiornaPulsanti();
}

void TdlgConfronto::aggiornaPulsanti() {
  const QModelIndex current = lista->currentIndex();
  // The current index is in proxy coordinates and is mapped to the model's row before reading it.
  const Differenza* d = current.isValid() ? &modello_->riga(vista_->mapToSource(current).row()) : nullptr;
  bApri->setEnabled(d && d->idCorrente > 0);
  bApriPrecedente->setEnabled(d && d->idPrecedente > 0);
  bool mancanti = false;
  // Copy is enabled when at least one selected row is MANCANTE.
  for (const Differenza& s : selezionate()) mancanti = mancanti || s.tipo == TipoDifferenza::Mancante;
  bCopia->setEnabled(mancanti);
  bStampa->setEnabled(vista_->rowCount() > 0);
  bEsporta->setEnabled(vista_->rowCount() > 0);
}

QList<Differenza> TdlgConfronto::selezionate() const {
  QList<QModelIndex> rows = lista->selectionModel()->selectedRows();
  // selectedRows comes in selection order; sorting by proxy row gives the rows in the order the
  // list shows them.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QList<Differenza> out;
  for (const QModelIndex& index : rows) out << modello_->riga(vista_->mapToSource(index).row());
  return out;
}

// A double-click or Return on the current request's column opens this year's request; on last
// year's column, or on a row with only last year's request, it opens that one.
void TdlgConfronto::apriRiga(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The row is copied, since opening a request may run aggiorna and replace the list it came from.
  const Differenza d = modello_->riga(vista_->mapToSource(index).row());
  // The column of last year's request, or a row that has only that one, opens last year's.
  if (d.idCorrente > 0 && index.column() != kPrecedente)
    apriCorrente(d.idCorrente);
  else if (d.idPrecedente > 0)
    apriPrecedente(d.idPrecedente);
}

void TdlgConfronto::bApriClick() {
  const QModelIndex index = lista->currentIndex();
  if (!index.isValid()) return;
  // The button is already disabled without a request; the check also covers a click that arrives
  // anyway.
  const qint64 id = modello_->riga(vista_->mapToSource(index).row()).idCorrente;
  if (id > 0) apriCorrente(id);
}

void TdlgConfronto::bApriPrecedenteClick() {
  const QModelIndex index = lista->currentIndex();
  if (!index.isValid()) return;
  const qint64 id = modello_->riga(vista_->mapToSource(index).row()).idPrecedente;
  if (id > 0) apriPrecedente(id);
}

void TdlgConfronto::apriCorrente(qint64 id) {
  // Without a callback nothing opens; after it the comparison is run again, since the request may
  // have been changed.
  if (!apriRichiesta_) return;
  apriRichiesta_(int(id));
  aggiorna();
}

// Last year's request as it went out: shown, not edited (its declaration has been sent).
void TdlgConfronto::apriPrecedente(qint64 id) {
  // The left joins still return a request whose holder or cadastral municipality is missing; those
  // columns come back empty.
  platform::Statement st = dm_.Database1.prepare(QStringLiteral(
      "SELECT P.PERS_CF, CASE WHEN P.TIPO_RICHIEDENTE = 'P' THEN P.PERS_COGNOME || ' ' || P.PERS_NOME ELSE "
      "P.AZ_DENOMINAZIONE END, R.COD_UTENTE, R.ESTREMI_CONTRATTO, R.INDIRIZZO_UBI, C.CODICE, C.NOME, "
      "R.TIPO_UNITA, R.SEZIONE, R.FOGLIO, R.PARTICELLA, R.SUBALTERNO, R.MESI_FATT, R.KW, R.CONSUMO_ANNUO "
      "FROM RICHIESTE R LEFT JOIN RICHIEDENTI P ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE "
      "LEFT JOIN COMUNI C ON C.ID = R.ID_COMUNE_CAT WHERE R.ID_RICHIESTA = :id"));
  st.bind(QStringLiteral("id"), id);
  // The request may have been deleted since the comparison.
  if (!st.step()) {
    op_.popup(QStringLiteral("La richiesta %1 non è più nell'archivio.").arg(id));
    return;
  }
  // Each value is trimmed and escaped because the popup text is built as HTML with <B> and <BR>.
  auto v = [&st](int i) { return st.columnText(i).trimmed().toHtmlEscaped(); };
  // For the kEE service the contract is COD_UTENTE when filled, otherwise ESTREMI_CONTRATTO; when
  // that is empty too, the line below falls back to COD_UTENTE.
  const QString contratto = corrente_ && corrente_->TIPO == data::kEE && !v(2).isEmpty() ? v(2) : v(3);
  QStringList righe{
      QStringLiteral("<B>Richiesta %1 di %2</B>")
          .arg(id)
          .arg(precedente_ ? precedente_->DESCRIZIONE.toHtmlEscaped() : QString()),
      QStringLiteral("Titolare: %1 %2").arg(v(0), v(1)),
      QStringLiteral("Contratto: %1").arg(contratto.isEmpty() ? v(2) : contratto),
      QStringLiteral("Indirizzo: %1").arg(v(4)),
      QStringLiteral("Comune catastale: %1 %2").arg(v(5), v(6)),
      QStringLiteral("Tipo unità: %1 - Sezione: %2 - Foglio: %3 - Particella: %4 - Subalterno: %5")
          .arg(v(7), v(8), v(9), v(10), v(11)),
      QStringLiteral("Mesi fatturati: %1 - Consumo: %2 - Importo: %3").arg(v(12), v(13), v(14))};
  op_.popup(righe.join(QStringLiteral("<BR>")));
}

void TdlgConfronto::bCopiaClick() {
  if (!corrente_) return;
  QList<qint64> ids;
  for (const Differenza& d : selezionate())
    if (d.tipo == TipoDifferenza::Mancante && d.idPrecedente > 0) ids << d.idPrecedente;
  if (ids.isEmpty()) {
    op_.popup(QStringLiteral(
        "Non vi sono righe MANCANTE selezionate. Per selezionarne più di una cliccare sulle righe tenendo "
        "premuto il tasto CTRL"));
    return;
  }
  if (!op_.ask(
          QStringLiteral("Richiesta conferma"),
          QStringLiteral("Si vogliono copiare in questa denuncia i %1 contratti selezionati della denuncia "
                         "precedente?")
              .arg(ids.size()),
          platform::Yes))
    return;
  // The requests go into this declaration with the dialog's own progress bar; afterwards the bar
  // is reset and the comparison rerun so the list reflects the copies.
  declarations::copiaRichieste(dm_, op_, ids, corrente_->ID_DENUNCIA, platform::ui::progressBarOf(progresso));
  progresso->setValue(0);
  aggiorna();
}

void TdlgConfronto::bApplicaClick() {
  // interpretText takes in text typed but not yet accepted by the box before its value is read.
  fattore->interpretText();
  // The factor is written to the archive; aggiorna then reads it back for the new comparison.
  declarations::scriviSoglie(dm_.Database1, {fattore->value()});
  aggiorna();
}

void TdlgConfronto::bEsportaClick() {
  if (!corrente_ || !precedente_) return;
  using tabelle::Column;
  tabelle::ui::esportaElenco(
      op_, QStringLiteral("Confronto_%1_%2").arg(corrente_->ID_DENUNCIA).arg(precedente_->ID_DENUNCIA),
      {{QStringLiteral("Tipo")},
       {QStringLiteral("Richiesta precedente"), Column::Type::Number},
       {QStringLiteral("Richiesta"), Column::Type::Number},
       {QStringLiteral("Codice titolare")},
       {QStringLiteral("Contratto")},
       {QStringLiteral("Dettaglio")}},
      [this](tabelle::SheetWriter& writer) {
        // The rows as the list shows them: the kind chosen, in the list's order.
        auto numero = [](qint64 id) { return id > 0 ? QVariant(id) : QVariant(); };
        // Iterating the proxy exports only the kind chosen, in the list's current sort order; a
        // missing request becomes an empty cell, an existing one a number.
        for (int row = 0; row < vista_->rowCount(); ++row) {
          const Differenza& d = modello_->riga(vista_->mapToSource(vista_->index(row, 0)).row());
          writer.addRow({declarations::nomeTipo(d.tipo), numero(d.idPrecedente), numero(d.idCorrente),
                         d.titolare, d.contratto, d.dettaglio});
        }
      });
}

void TdlgConfronto::bStampaClick() {
  if (!corrente_ || !precedente_) return;
  platform::ReportDataSet data;
  data.fields = {QStringLiteral("TIPO"),         QStringLiteral("ID_RICHIESTA_PRECEDENTE"),
                 QStringLiteral("ID_RICHIESTA"), QStringLiteral("CODICE_TITOLARE"),
                 QStringLiteral("CONTRATTO"),    QStringLiteral("DETTAGLIO")};
  // The rows as the list shows them: the kind chosen, in the list's order.
  for (int row = 0; row < vista_->rowCount(); ++row) {
    const Differenza& d = modello_->riga(vista_->mapToSource(vista_->index(row, 0)).row());
    // Request ids go in as text, empty when the row has no request on that side.
    data.rows << QStringList{declarations::nomeTipo(d.tipo),
                             numeroRichiesta(d.idPrecedente),
                             numeroRichiesta(d.idCorrente),
                             d.titolare,
                             d.contratto,
                             d.dettaglio};
  }
  platform::ReportEngine& fr = dm_.fr1;
  // fr1 is shared through dm_, so whatever an earlier report left in it is cleared first.
  fr.clear();
  fr.setDataSet(std::move(data));
  fr.setVariable(QStringLiteral("ENTE"), dm_.config.ente.DENOMINAZIONE);
  fr.setVariable(QStringLiteral("NOME_DENUNCIA"),
                 data::serviceName(corrente_->TIPO) + QStringLiteral(" - ") + corrente_->DESCRIZIONE);
  fr.setVariable(QStringLiteral("NOME_PRECEDENTE"), precedente_->DESCRIZIONE);
  fr.setVariable(QStringLiteral("RIEPILOGO"), testoRiepilogo());
  fr.setVariable(QStringLiteral("ABBINAMENTO"), esito_.comeAbbinate());
  // FILTRO is set only when a kind is chosen; with "all" (item 0) the variable stays unset.
  if (filtro->currentIndex() > 0) fr.setVariable(QStringLiteral("FILTRO"), filtro->currentData().toString());
  std::optional<platform::ReportDocument> report;
  {
    platform::BusyCursor busy(op_);
    // The report is prepared only when the layout file loads; otherwise it stays empty and the
    // engine's error is shown below.
    if (fr.loadFromFile(dm_.programFolder() + QStringLiteral("confronto.frf"))) report = fr.prepare(kTitolo);
  }
  if (!report) {
    op_.warn(QStringLiteral("Stampa"), fr.error());
    return;
  }
  op_.preview(*report);
}
