// velaro-normativa FILE.pdf: writes the regulations document of the program folder, a short
// summary of the acts that rule the communication, until the full texts are added.

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

namespace {
// The text laid out into the PDF, as HTML that QTextDocument renders; a raw string, so the quotes
// and apostrophes of the Italian text need no escaping, read as UTF-8 before layout.
const char* const kHtml = R"(
<h2 style="color:#1F3C5C">Comunicazione all'Anagrafe Tributaria dei dati dei contratti di fornitura
di energia elettrica, servizi idrici e gas</h2>
<p><b>Sintesi dei riferimenti normativi</b> &mdash; documento di consultazione rapida allegato al
programma VELARO. <i>Da completare.</i></p>

<h3>Oggetto</h3>
<p>Le aziende, gli istituti, gli enti e le società che somministrano energia elettrica, servizi
idrici e gas comunicano all'Anagrafe Tributaria, per ogni anno di riferimento, i dati dei
contratti di fornitura: i dati identificativi dell'intestatario (codice fiscale e dati
anagrafici) e i dati catastali identificativi dell'immobile presso il quale è attivata l'utenza.
La comunicazione si invia per via telematica con un file a tracciato fisso.</p>

<h3>Riferimenti</h3>
<ul>
<li><b>Decreto del Presidente della Repubblica 29 settembre 1973, n. 605</b>, articolo 7
(comunicazioni all'Anagrafe Tributaria): elenca gli atti e i contratti i cui dati vanno comunicati,
tra cui i contratti di somministrazione di energia elettrica, servizi idrici e gas.</li>
<li><b>Legge 30 dicembre 2004, n. 311</b> (legge finanziaria 2005), articolo 1, comma 332: ha esteso la
comunicazione ai dati catastali identificativi dell'immobile presso cui è attivata l'utenza.</li>
<li><b>Provvedimento del Direttore dell'Agenzia delle Entrate del 2 ottobre 2006</b>: stabilisce
contenuto, modalità e termini della comunicazione e le specifiche tecniche del tracciato.</li>
<li><b>Successivi provvedimenti di modifica</b> delle specifiche tecniche, tra cui quelli che, per le
comunicazioni relative agli anni dal 2011, hanno introdotto il tracciato esteso (tipo di
comunicazione, protocollo da sostituire o annullare, dati dell'intermediario).</li>
</ul>

<h3>Da completare</h3>
<ul>
<li>Testo integrale del provvedimento del 2 ottobre 2006 e dei provvedimenti successivi, con le
relative specifiche tecniche.</li>
<li>Termini di invio in vigore per ciascun anno di riferimento.</li>
</ul>
<p style="color:#555555"><i>Questa sintesi non sostituisce i testi ufficiali, consultabili sul sito
dell'Agenzia delle Entrate e sulla Gazzetta Ufficiale.</i></p>
)";
}  // namespace

// Exits with 2 on wrong usage, 1 when the PDF was not written, 0 otherwise.
int main(int argc, char** argv) {
  // Text layout needs a GUI application, though nothing is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QT_QPA_PLATFORM is read when the application is constructed, so it must be set before this
  // line; a platform the caller already chose is left as it is.
  QGuiApplication app(argc, argv);
  // QGuiApplication takes argc by reference and removes the Qt options it recognises, so this
  // counts only what remains: exactly one argument, the output path.
  if (argc != 2) {
    std::fprintf(stderr, "uso: velaro-normativa FILE.pdf\n");
    return 2;
  }
  // The path arrives in the system's local encoding.
  const QString path = QString::fromLocal8Bit(argv[1]);
  QPdfWriter writer(path);
  writer.setTitle(QStringLiteral(
      "Comunicazione dei dati dei contratti di fornitura - sintesi dei riferimenti normativi"));
  writer.setCreator(QStringLiteral("VELARO"));
  writer.setPageSize(QPageSize(QPageSize::A4));
  // The document adds its own margins of 2 cm when it is printed.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  writer.setResolution(300);
  QTextDocument doc;
  // The style hint lets Qt pick another sans-serif font where DejaVu Sans is not installed.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(10);
  doc.setDefaultFont(font);
  doc.setHtml(QString::fromUtf8(kHtml));
  // Paginates the document onto A4 pages of the writer; print returns no result, so success is
  // judged below from the file itself.
  doc.print(&writer);
  // A missing path, one that is not a regular file, or an empty file counts as a failed write.
  if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
    std::fprintf(stderr, "velaro-normativa: impossibile scrivere %s\n", argv[1]);
    return 1;
  }
  return 0;
}
