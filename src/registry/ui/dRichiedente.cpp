/*
 * Base dialog for both requester kinds. The constructor builds the toolbar and an empty form page;
 * a subclass then adds its bound fields with textField and must call finish. The fields write into
 * the current row of ttRICHIEDENTI, so the dialog keeps no copy of the data. "Salva" checks the
 * row through the subclass's problems and closes with accept, while reject asks before discarding
 * once typed_ has been set by a field change made while the dialog was visible.
 */
#include "registry/ui/dRichiedente.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/TableHandle.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/FieldBinder.h"
#include "registry/LetturaCodice.h"
#include "registry/Richiedenti.h"
#include "registry/ui/RegistryUi.h"

namespace registry::ui {

RichiedenteDialog::RichiedenteDialog(Tdm& dm, platform::Operator& op, const QString& caption,
                                     const QString& page, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setWindowTitle(caption);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  toolBar_ = makeToolBar(this, QStringLiteral("tbRichiedente"));
  btnSalva =
      addTool(toolBar_, QStringLiteral("btnSalva"), QStringLiteral("Salva"), {}, QStyle::SP_DialogSaveButton);
  btnAnnulla = addTool(toolBar_, QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), {},
                       QStyle::SP_DialogCancelButton);
  layout->addWidget(toolBar_);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcRichiedente"));
  page_ = new QWidget(pages_);
  form_ = new QFormLayout(page_);
  form_->setContentsMargins(16, 16, 16, 16);
  form_->setVerticalSpacing(8);
  form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  pages_->addTab(page_, page);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  body->addWidget(pages_);
  layout->addLayout(body);
  connect(btnSalva, &QAction::triggered, this, &RichiedenteDialog::btnSalvaClick);
  connect(btnAnnulla, &QAction::triggered, this, &RichiedenteDialog::btnAnnullaClick);
  // Ctrl+S saves as "Salva" does; Esc is the dialog's own (reject, which asks).
  btnSalva->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  // The shortcut is limited to the dialog and its children; addAction puts the action on the
  // dialog so that it fires from any field.
  btnSalva->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  btnSalva->setToolTip(QStringLiteral("Salva (Ctrl+S)"));
  btnAnnulla->setToolTip(QStringLiteral("Annulla (Esc)"));
  addAction(btnSalva);
  // Only named-field changes made while the dialog is shown count as typing, so values written to
  // the row before showing do not trigger the discard question.
  connect(&dm.ttRICHIEDENTI, &platform::TableHandle::fieldChanged, this, [this](const QString& field) {
    if (isVisible() && !field.isEmpty()) typed_ = true;
  });
}

platform::TableHandle& RichiedenteDialog::table() const {
  return dm_.ttRICHIEDENTI;
}

QLineEdit* RichiedenteDialog::textField(const char* name, const QString& field, int maxLength) {
  auto* e = new QLineEdit(page_);
  e->setObjectName(QLatin1String(name));
  platform::makeUpperCaseField(e, maxLength);
  // The width is three quarters of maxLength 'M's, capped at 30 characters. For example, 16 gives
  // the width of 16 Ms times 3/4, about 12 Ms, and 50 is treated as 30.
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(qMin(maxLength, 30), QLatin1Char('M'))) * 3 /
                     4);
  platform::FieldBinder::bind(e, table(), field);
  return e;
}

void RichiedenteDialog::finish(QWidget* first) {
  first_ = first;
  auto* enter = platform::EnterAsTab::install(this);
  // Only children that exist now are watched, so a field added after finish would not move on with
  // Enter; line edits are not given to the filter here.
  for (QWidget* w : page_->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLineEdit*>(w)) enter->watch(w);
  adjustSize();
  // The size after adjustSize becomes the floor, so the window can grow but never shrink below its
  // fields.
  setMinimumSize(sizeHint());
}

void RichiedenteDialog::showEvent(QShowEvent* event) {
  // Reset before showing so that each opening starts as untouched.
  typed_ = false;
  QDialog::showEvent(event);
  // Each opening returns to the first tab and the first field.
  pages_->setCurrentIndex(0);
  if (first_) first_->setFocus();
}

void RichiedenteDialog::commitTyping() {
  // The fields write each change as it is made; leaving the focused field makes sure that
  // a value still being composed (a date section) is taken as well.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
    // Taking the focus away and giving it back makes the widget finish its edit and write it,
    // while the focus ends where it was.
    focused->clearFocus();
    focused->setFocus();
  }
}

void RichiedenteDialog::btnSalvaClick() {
  commitTyping();
  const QStringList items = problems();
  if (!items.isEmpty()) {
    // The items are "<LI>..." strings, so they are joined with no separator after the heading.
    op_.popup(registry::kProblemiHeading + items.join(QString()));
    return;
  }
  // A wrong check character is told, not refused: some codes the registry issued are irregular.
  const QString controllo = registry::problemaCarattereControllo(table().text(QStringLiteral("PERS_CF")));
  if (!controllo.isEmpty() &&
      op_.message(QStringLiteral("Avviso"),
                  QStringLiteral("Attenzione: %1.\rSi vogliono salvare comunque i dati?").arg(controllo),
                  platform::Icon::Warning, platform::Yes | platform::No, platform::No) != platform::Yes)
    return;
  accept();
}

void RichiedenteDialog::btnAnnullaClick() {
  // This calls QDialog::reject directly, so "Annulla" closes without the discard question that Esc
  // and the close button go through.
  QDialog::reject();
}

void RichiedenteDialog::reject() {
  // With nothing typed since showing, the dialog closes at once; otherwise it closes only if
  // confirmDiscard returns true.
  if (typed_ && !platform::confirmDiscard(op_)) return;
  QDialog::reject();
}

}  // namespace registry::ui
