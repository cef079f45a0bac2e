/*
 * Shows the findings of verifica::verificaDenuncia for one declaration in a sortable list, with
 * counts and a summary below it. aggiorna runs the check, keeps its result in esito_ and rebuilds
 * the rows, the summary and the enabled state of "Stampa"; the constructor calls it once, so the
 * list is full before the dialog is shown. Activating a row opens its request through
 * apriRichiesta_ and then calls aggiorna again. "Esporta..." and "Stampa" both use esito_ as the
 * last aggiorna left it.
 */
#include "declarations/ui/dVerifica.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/ReportEngine.h"
#include "tabelle/ui/ExportCommands.h"
#include "verifica/VerificaDenuncia.h"

namespace {

// Column indices, in the same order as the header labels.
enum Colonna { kGravita, kRichiesta, kTitolare, kCampo, kMessaggio };

// Request numbers sort as numbers, the Ente's 0 first.
class Riga : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Sorting by Richiesta or Gravità compares the integers kept under Qt::UserRole, not the shown
  // text. Request ids 2 and 10 give 2 before 10, where text would put "10" first, and the Ente's 0
  // comes before both. Gravità stores 0 for errors and 1 for warnings, so errors come first. Ties
  // fall back to the request id, then to the field's place in the check.
  bool operator<(const QTreeWidgetItem& other) const override {
    // An item not yet inside a tree has no sort column; column 0, Gravità, is used then.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == kRichiesta || column == kGravita) {
      const QVariant a = data(column, Qt::UserRole), b = other.data(column, Qt::UserRole);
      if (a != b) return a.toInt() < b.toInt();
      const int r = data(kRichiesta, Qt::UserRole).toInt(), o = other.data(kRichiesta, Qt::UserRole).toInt();
      if (r != o) return r < o;
      // Within a request, the fields in the order of the check.
      return data(kCampo, Qt::UserRole).toInt() < other.data(kCampo, Qt::UserRole).toInt();
    }
    // Titolare, Campo and Messaggio sort by their text.
    return QTreeWidgetItem::operator<(other);
  }
};

// Also the title given to the printed report.
const QString kTitolo = QStringLiteral("Verifica prima dell'invio");

}  // namespace

TdlgVerifica::TdlgVerifica(Tdm& dm, platform::Operator& op, int idDenuncia,
                           std::function<void(int)> apriRichiesta, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op), idDenuncia_(idDenuncia), apriRichiesta_(std::move(apriRichiesta)) {
  setObjectName(QStringLiteral("dlgVerifica"));
  setWindowTitle(kTitolo);
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  lista = new QTreeWidget(this);
  lista->setObjectName(QStringLiteral("lista"));
  lista->setRootIsDecorated(false);
  lista->setAlternatingRowColors(true);
  lista->setUniformRowHeights(true);
  lista->setWordWrap(false);
  lista->setHeaderLabels({QStringLiteral("Gravità"), QStringLiteral("Richiesta"), QStringLiteral("Titolare"),
                          QStringLiteral("Campo"), QStringLiteral("Messaggio")});
  lista->setSortingEnabled(true);
  // The list starts sorted by request number.
  lista->sortByColumn(kRichiesta, Qt::AscendingOrder);
  lista->header()->setStretchLastSection(true);
  lista->setColumnWidth(kGravita, 100);
  lista->setColumnWidth(kRichiesta, 80);
  lista->setColumnWidth(kTitolare, 170);
  lista->setColumnWidth(kCampo, 160);
  connect(lista, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // The request id comes from UserRole, where it stays a number; the shown text is "Ente" for 0.
    if (item) apri(item->data(kRichiesta, Qt::UserRole).toInt());
  });
  layout->addWidget(lista, 1);

  riepilogo = new QLabel(this);
  riepilogo->setObjectName(QStringLiteral("riepilogo"));
  riepilogo->setWordWrap(true);
  riepilogo->setTextFormat(Qt::PlainText);
  layout->addWidget(riepilogo);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  bStampa =
      new QPushButton(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Stampa"), this);
  bStampa->setObjectName(QStringLiteral("bStampa"));
  bChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  bChiudi->setObjectName(QStringLiteral("bChiudi"));
  // With no auto-default button, Enter in the list activates the row instead of pressing a button.
  bStampa->setAutoDefault(false);
  bChiudi->setAutoDefault(false);
  auto* bEsporta =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Esporta..."), this);
  bEsporta->setObjectName(QStringLiteral("bEsporta"));
  bEsporta->setAutoDefault(false);
  connect(bEsporta, &QPushButton::clicked, this, [this] { tabelle::ui::esportaVerifica(op_, esito_); });
  buttons->addWidget(bEsporta);
  buttons->addWidget(bStampa);
  buttons->addWidget(bChiudi);
  layout->addLayout(buttons);
  connect(bStampa, &QPushButton::clicked, this, &TdlgVerifica::bStampaClick);
  connect(bChiudi, &QPushButton::clicked, this, &QDialog::accept);

  resize(980, 520);
  aggiorna();
}

void TdlgVerifica::aggiorna() {
  {
    platform::BusyCursor busy(op_);
    // A check that returns no result is taken as an empty one: no rows, and the summary says no
    // problem was found.
    esito_ = verifica::verificaDenuncia(dm_, idDenuncia_).value_or(verifica::EsitoVerifica{});
  }
  const QIcon errore = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon avviso = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // Sorting is off while the rows are replaced and turned back on after the insert, which sorts
  // the new rows once by the current column.
  lista->setSortingEnabled(false);
  lista->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(esito_.constatazioni.size());
  for (const verifica::Constatazione& c : esito_.constatazioni) {
    auto* item = new Riga;
    const bool e = c.gravita == verifica::Gravita::Errore;
    item->setIcon(kGravita, e ? errore : avviso);
    item->setText(kGravita, verifica::testoGravita(c.gravita));
    // 0 for errors and 1 for warnings, so an ascending sort lists the errors first.
    item->setData(kGravita, Qt::UserRole, e ? 0 : 1);
    item->setText(kRichiesta, c.ID_RICHIESTA == 0 ? QStringLiteral("Ente") : QString::number(c.ID_RICHIESTA));
    item->setData(kRichiesta, Qt::UserRole, c.ID_RICHIESTA);
    item->setText(kTitolare, c.titolare);
    item->setText(kCampo, verifica::etichettaCampo(c.campo, esito_.anno, esito_.tipo));
    item->setToolTip(kCampo, c.campo);
    // ordineCampo gives the field's place in the check, used to break ties within a request.
    item->setData(kCampo, Qt::UserRole, verifica::ordineCampo(c.campo));
    item->setText(kMessaggio, c.messaggio);
    item->setToolTip(kMessaggio, c.messaggio);
    items << item;
  }
  lista->addTopLevelItems(items);
  lista->setSortingEnabled(true);
  QStringList lines;
  if (esito_.constatazioni.isEmpty())
    lines << QStringLiteral("Nessun problema rilevato.");
  else
    lines << QStringLiteral("Errori: %1, avvisi: %2.").arg(esito_.errori()).arg(esito_.avvisi());
  lines << esito_.riepilogo();
  riepilogo->setText(lines.join(u'\n'));
  // An empty result leaves nothing to print.
  bStampa->setEnabled(!esito_.constatazioni.isEmpty());
  if (lista->topLevelItemCount() > 0) lista->setCurrentItem(lista->topLevelItem(0));
}

void TdlgVerifica::apri(int idRichiesta) {
  // Id 0 is the Ente's own data, which this dialog cannot open; it only shows where to correct it.
  if (idRichiesta <= 0) {
    op_.popup(QStringLiteral("I dati dell'Ente si correggono nelle impostazioni dell'Ente."));
    return;
  }
  if (!apriRichiesta_) return;
  apriRichiesta_(idRichiesta);
  // The edit may have removed or added findings, so the check runs again.
  aggiorna();
}

// Fills the shared report engine dm_.fr1 from esito_ in the check's order, not in the list's
// current sort order. It loads the template verifica.frf from the program folder, and any failure
// to load or prepare it is shown with the engine's error.
void TdlgVerifica::bStampaClick() {
  platform::ReportDataSet data;
  data.fields = {QStringLiteral("GRAVITA"), QStringLiteral("ID_RICHIESTA"), QStringLiteral("TITOLARE"),
                 QStringLiteral("CAMPO"), QStringLiteral("MESSAGGIO")};
  for (const verifica::Constatazione& c : esito_.constatazioni)
    data.rows << QStringList{verifica::testoGravita(c.gravita),
                             c.ID_RICHIESTA == 0 ? QStringLiteral("Ente") : QString::number(c.ID_RICHIESTA),
                             c.titolare, verifica::etichettaCampo(c.campo, esito_.anno, esito_.tipo),
                             c.messaggio};
  platform::ReportEngine& fr = dm_.fr1;
  fr.clear();
  fr.setDataSet(std::move(data));
  fr.setVariable(QStringLiteral("ENTE"), dm_.config.ente.DENOMINAZIONE);
  // The declaration's name is set only when the current row of ttDENUNCE is this declaration.
  if (dm_.ttDENUNCE.active() && dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")) == idDenuncia_)
    fr.setVariable(QStringLiteral("NOME_DENUNCIA"), dm_.ttDENUNCE.text(QStringLiteral("DESCRIZIONE")));
  fr.setVariable(QStringLiteral("ERRORI"), esito_.errori());
  fr.setVariable(QStringLiteral("AVVISI"), esito_.avvisi());
  // Only the first line of the summary goes to the report.
  fr.setVariable(QStringLiteral("RIEPILOGO"), esito_.riepilogo().first());
  // The warning text is set only when the result is at risk of rejection.
  if (esito_.rischioScarto()) fr.setVariable(QStringLiteral("AVVISO_SCARTO"), verifica::kAvvisoScarto);
  std::optional<platform::ReportDocument> report;
  {
    platform::BusyCursor busy(op_);
    if (fr.loadFromFile(dm_.programFolder() + QStringLiteral("verifica.frf"))) report = fr.prepare(kTitolo);
  }
  if (!report) {
    op_.warn(QStringLiteral("Stampa"), fr.error());
    return;
  }
  op_.preview(*report);
}
