/*
 * Export commands that ask the operator for a target file, write a list to it and report the
 * outcome in a message. The file is proposed in the Documents folder with an .xlsx name, though
 * .csv can be chosen. esportaDenuncia and esportaRichiedenti pass the whole job to an export
 * function under a busy cursor. esportaElenco creates a SheetWriter for the given columns and lets
 * the caller's callback add the rows; esportaVerifica uses it to list a check's findings.
 */
#include "tabelle/ui/ExportCommands.h"

#include <QDir>
#include <QStandardPaths>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "tabelle/Export.h"
#include "verifica/VerificaInvio.h"

namespace tabelle::ui {

namespace {
// An empty result means the operator cancelled, and every caller stops there.
QString askFile(platform::Operator& op, const QString& name) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return op.saveFileName(QStringLiteral("Esporta in un foglio di calcolo"),
                         QDir(folder).filePath(name + ".xlsx"),
                         QStringLiteral("Excel (*.xlsx);;CSV con separatore ; (*.csv)"));
}

void tell(platform::Operator& op, bool ok, const QString& path, const QString& error) {
  op.showMessage(ok ? QStringLiteral("Elenco esportato in %1").arg(QDir::toNativeSeparators(path))
                    : QStringLiteral("Esportazione non riuscita: %1").arg(error));
}
}  // namespace

void esportaDenuncia(Tdm& dm, platform::Operator& op, int idDenuncia) {
  const QString path = askFile(op, QStringLiteral("Denuncia_%1").arg(idDenuncia));
  if (path.isEmpty()) return;
  // The busy cursor is released before the message, so it is not shown while the operator reads
  // it.
  platform::BusyCursor busy(op);
  QString error;
  const bool ok = exportDenuncia(dm, idDenuncia, path, &error);
  busy.release();
  tell(op, ok, path, error);
}

void esportaRichiedenti(Tdm& dm, platform::Operator& op) {
  const QString path = askFile(op, QStringLiteral("Richiedenti"));
  if (path.isEmpty()) return;
  platform::BusyCursor busy(op);
  QString error;
  const bool ok = exportRichiedenti(dm, path, &error);
  busy.release();
  tell(op, ok, path, error);
}

void esportaElenco(platform::Operator& op, const QString& name, const QList<Column>& columns,
                   const std::function<void(SheetWriter&)>& rows) {
  const QString path = askFile(op, name);
  if (path.isEmpty()) return;
  QString error;
  auto writer = SheetWriter::create(path, columns, &error);
  // rows runs only when a writer was created. finish() runs only then too, because && stops at a
  // null writer, so error holds whichever step failed.
  if (writer) rows(*writer);
  tell(op, writer && writer->finish(&error), path, error);
}

void esportaVerifica(platform::Operator& op, const verifica::EsitoVerifica& esito) {
  esportaElenco(op, QStringLiteral("Verifica"),
                {{QStringLiteral("Gravità")},
                 {QStringLiteral("Richiesta"), Column::Type::Number},
                 {QStringLiteral("Titolare")},
                 {QStringLiteral("Campo")},
                 {QStringLiteral("Messaggio")},
                 {QStringLiteral("Regola")}},
                [&esito](SheetWriter& writer) {
                  // A finding with no request, an id of 0 or less, gets a null QVariant in the
                  // Richiesta column instead of the id.
                  for (const verifica::Constatazione& c : esito.constatazioni)
                    writer.addRow({verifica::testoGravita(c.gravita),
                                   c.ID_RICHIESTA > 0 ? QVariant(c.ID_RICHIESTA) : QVariant(), c.titolare,
                                   c.campo, c.messaggio, c.regola});
                });
}

}  // namespace tabelle::ui
