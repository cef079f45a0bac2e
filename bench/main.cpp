/*
 * Runs each registered benchmark scenario in a child process of its own and prints the results, as
 * a table or as one JSON line per scenario. Without --figlio, main starts this same program again
 * for each chosen scenario through runChild, passing on the repeat count and --grande. The child
 * runs the scenario, whose timing goes through medianSeconds and timed, and writes its Result as
 * the last line of stdout. The parent rebuilds that Result with fromJson. The options set
 * grandeRun and runCount before any scenario runs, and every later call reads them.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <algorithm>

#include "Bench.h"

namespace bench {

namespace {
// Set only by main from --grande and read by requests() and grande(); a child gets the same value
// because the parent passes --grande on to it.
bool grandeRun = false;
// Starts at 3, and main can raise it with --ripetizioni but never lowers it below 3, so
// medianSeconds always times at least three runs.
int runCount = 3;
}  // namespace

// The list sits in a function-local static, so it exists at the first call whenever that call
// happens, even from another file's static initializer.
QList<Scenario>& scenarios() {
  static QList<Scenario> all;
  return all;
}

// Returns true so that a call can be the initializer of a namespace-scope variable.
bool registerScenario(const char* name, const char* description, std::function<Result()> run) {
  scenarios().append({name, description, std::move(run)});
  return true;
}

int requests() {
  return grandeRun ? 1000000 : 100000;
}
bool grande() {
  return grandeRun;
}
int runs() {
  return runCount;
}

// Takes the list by value, so sorting leaves the caller's copy untouched. For {3,1,2} it sorts to
// 1,2,3 and returns the middle value, 2. For {4,1,3,2} it sorts to 1,2,3,4 and returns (2+3)/2 =
// 2.5. An empty list gives 0.
double median(QList<double> values) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// With a non-null peak, the kernel's high-water mark is reset before work runs, and *peak becomes
// the larger of its old value and the new peak. Across calls it therefore keeps the highest peak,
// so the caller must set it to a starting value first.
double timed(const std::function<void()>& work, double* peak) {
  if (peak) resetPeakMemory();
  QElapsedTimer t;
  t.start();
  work();
  const double seconds = t.nsecsElapsed() / 1e9;
  if (peak) *peak = std::max(*peak, peakMegabytes());
  return seconds;
}

// prepare runs before each timing but outside the timed interval, so its setup cost never enters
// the median of the runCount times.
double medianSeconds(const std::function<void()>& work, const std::function<void()>& prepare, double* peak) {
  QList<double> times;
  for (int i = 0; i < runCount; ++i) {
    if (prepare) prepare();
    times << timed(work, peak);
  }
  return median(times);
}

namespace {
// Finds the first line of /proc/self/status that starts with field and reads the first token after
// it, a figure in kB, then divides by 1024. For example "VmHWM:   20480 kB" gives 20480 / 1024 =
// 20 MB. It returns 0 when the file cannot be opened or the field is absent.
double statusMegabytes(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}
}  // namespace

// When clear_refs cannot be opened the call does nothing, and the next peak reading still includes
// memory used before it.
void resetPeakMemory() {
  // Linux: writing 5 sets the peak back to the memory in use now.
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// VmHWM is the resident high-water mark since the last reset.
double peakMegabytes() {
  return statusMegabytes("VmHWM:");
}
// VmRSS is the resident memory in use at this moment.
double residentMegabytes() {
  return statusMegabytes("VmRSS:");
}

// Only targets greater than zero are listed, joined by " e " behind "≤ ". For example
// targetSeconds 1.5 and targetMegabytes 200 give "≤ 1.5 s e 200 MB". With no target set the result
// is an empty string.
QString Result::targetText() const {
  QStringList parts;
  if (targetSeconds > 0) parts << QString("%1 s").arg(targetSeconds, 0, 'g', 3);
  if (targetRatio > 0) parts << QString("%1×").arg(targetRatio, 0, 'g', 3);
  if (ceilingSeconds > 0) parts << ceilingName;
  if (targetMegabytes > 0) parts << QString("%1 MB").arg(targetMegabytes, 0, 'g', 4);
  return parts.isEmpty() ? QString() : QString("≤ ") + parts.join(" e ");
}

// Returns an empty string when the file cannot be opened; otherwise it returns the lowercase hex
// SHA-1 of the whole file, read through the open device.
QString sha1Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(&f);
  return QString::fromLatin1(h.result().toHex());
}

}  // namespace bench

namespace {
// requests and runs come from this process's globals rather than from the Result. ratio and
// within_target are computed from the Result at the moment of writing.
QJsonObject toJson(const bench::Result& r) {
  QJsonArray phases;
  for (const bench::Phase& p : r.phases)
    phases.append(QJsonObject{{"phase", p.name}, {"seconds", p.seconds}, {"floor_seconds", p.floorSeconds}});
  return QJsonObject{{"scenario", r.scenario},
                     {"requests", bench::requests()},
                     {"runs", bench::runs()},
                     {"seconds", r.seconds},
                     {"limit_seconds", r.limitSeconds},
                     {"floor_seconds", r.limitSeconds},
                     {"ratio", r.ratio()},
                     {"peak_mb", r.peakMegabytes},
                     {"phases", phases},
                     {"note", r.note},
                     {"files_unchanged", r.sameFiles},
                     {"target_ratio", r.targetRatio},
                     {"target_seconds", r.targetSeconds},
                     {"ceiling_seconds", r.ceilingSeconds},
                     {"ceiling_name", r.ceilingName},
                     {"target_mb", r.targetMegabytes},
                     {"within_target", r.withinTarget()}};
}

// A key that is absent reads as 0 or an empty string, except files_unchanged, which defaults to
// true. The derived keys ratio and within_target are not read back.
bench::Result fromJson(const QJsonObject& o) {
  bench::Result r;
  r.scenario = o["scenario"].toString();
  r.seconds = o["seconds"].toDouble();
  r.limitSeconds = o["limit_seconds"].toDouble();
  r.peakMegabytes = o["peak_mb"].toDouble();
  for (const QJsonValue& v : o["phases"].toArray()) {
    const QJsonObject p = v.toObject();
    r.phases << bench::Phase{p["phase"].toString(), p["seconds"].toDouble(), p["floor_seconds"].toDouble()};
  }
  r.note = o["note"].toString();
  r.sameFiles = o["files_unchanged"].toBool(true);
  r.targetRatio = o["target_ratio"].toDouble();
  r.targetSeconds = o["target_seconds"].toDouble();
  r.ceilingSeconds = o["ceiling_seconds"].toDouble();
  r.ceilingName = o["ceiling_name"].toString();
  r.targetMegabytes = o["target_mb"].toDouble();
  return r;
}

// Runs one scenario in a process of its own (this program again, with the hidden option
// --figlio) and reads back its result.
bench::Result runChild(const QString& self, const QStringList& options, const bench::Scenario& s) {
  QProcess child;
  // The child's stderr goes straight to this process's stderr; only stdout is captured, for the
  // JSON.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(self, options + QStringList{"--figlio", QString::fromLatin1(s.name)});
  // A scenario at 1,000,000 requests builds its archive first: hours are the limit.
  const bool finished = child.waitForFinished(4 * 3600 * 1000);
  const QByteArray out = child.readAllStandardOutput().trimmed();
  // Only the text after the last newline is parsed, so anything the scenario printed earlier on
  // stdout is ignored.
  const QJsonObject o = QJsonDocument::fromJson(out.mid(out.lastIndexOf('\n') + 1)).object();
  // A result counts only when the child ended by itself, exited normally and left a non-empty JSON
  // object.
  if (finished && child.exitStatus() == QProcess::NormalExit && !o.isEmpty()) return fromJson(o);
  // A child still running after the wait is killed so that it does not outlive the run.
  if (!finished) child.kill();
  bench::Result r;
  r.scenario = QString::fromLatin1(s.name);
  // The note carries the exit code, or -1 after a timeout. sameFiles is false, so the program's
  // exit status becomes 1.
  r.note = QString("ERRORE: il processo dello scenario non è terminato regolarmente (%1)")
               .arg(finished ? child.exitCode() : -1);
  r.sameFiles = false;
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  // Defaults the Qt platform to offscreen unless one is already set; the child processes started
  // later inherit this environment.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QCoreApplication app(argc, argv);
  // Each recognised option is removed from args, so what remains is read as scenario names.
  QStringList args = app.arguments().mid(1);
  const bool json = args.removeAll("--json") > 0;
  const bool child = args.removeAll("--figlio") > 0;
  bench::grandeRun = args.removeAll("--grande") > 0;
  for (int i = 0; i < args.size(); ++i)
    if (args[i].startsWith("--ripetizioni=")) {
      // "--ripetizioni=" is 14 characters long, so mid(14) is the number. =7 gives 7, while =1 or
      // a non-number (toInt gives 0) gives 3.
      bench::runCount = std::max(3, args[i].mid(14).toInt());
      // The i-- step keeps the element that moves into slot i from being skipped.
      args.removeAt(i--);
    }
  QTextStream out(stdout);
  if (args.contains("--help")) {
    out << "uso: velaro-bench [--json] [--grande] [--ripetizioni=N] [SCENARIO...]\n"
           "  --grande  1.000.000 di utenze invece di 100.000\n";
    for (const bench::Scenario& s : bench::scenarios())
      out << "  " << s.name << "  " << s.description << "\n";
    return 0;
  }
  // Runs the first registered scenario whose name appears in args. When no name matches, it
  // returns exit code 2, which the parent reports as a failed child.
  if (child) {
    // One scenario, its result as one line of JSON for the process that started it.
    for (const bench::Scenario& s : bench::scenarios()) {
      if (!args.contains(QString::fromLatin1(s.name))) continue;
      bench::Result r = s.run();
      // A scenario that did not measure its own peak gets the process's high-water mark since
      // start or since the last reset.
      if (r.peakMegabytes <= 0) r.peakMegabytes = bench::peakMegabytes();
      out << QJsonDocument(toJson(r)).toJson(QJsonDocument::Compact) << "\n";
      return 0;
    }
    return 2;
  }
  // Forwarded so that every child uses the same repeat count and size as this run.
  const QStringList options = QStringList{QString("--ripetizioni=%1").arg(bench::runs())} +
                              (bench::grande() ? QStringList{"--grande"} : QStringList{});
  // Negative field widths left-align a column and positive ones right-align it.
  if (!json)
    out << QString("%1 %2 %3 %4 %5  %6 %7  %8\n")
               .arg("scenario", -22)
               .arg("secondi", 10)
               .arg("pavimento", 10)
               .arg("rapporto", 9)
               .arg("memoria MB", 11)
               .arg("obiettivo", -24)
               .arg("esito", -5)
               .arg("note");
  // The header is flushed before any child starts, so it appears ahead of the children's forwarded
  // stderr.
  out.flush();
  bool allSame = true;
  for (const bench::Scenario& s : bench::scenarios()) {
    // With no names given, every registered scenario runs.
    if (!args.isEmpty() && !args.contains(QString::fromLatin1(s.name))) continue;
    const bench::Result r = runChild(app.applicationFilePath(), options, s);
    allSame = allSame && r.sameFiles;
    const double ratio = r.ratio();
    // "-" without a target, "entro" within it, "FUORI" outside it.
    const QString verdict = !r.hasTarget()     ? QString("-")
                            : r.withinTarget() ? QString("entro")
                                               : QString("FUORI");
    if (json) {
      out << QJsonDocument(toJson(r)).toJson(QJsonDocument::Compact) << "\n";
    } else {
      out << QString("%1 %2 %3 %4 %5  %6 %7  %8\n")
                 .arg(r.scenario, -22)
                 .arg(r.seconds, 10, 'f', 4)
                 .arg(r.limitSeconds, 10, 'f', 4)
                 .arg(ratio, 9, 'f', 2)
                 .arg(r.peakMegabytes, 11, 'f', 1)
                 .arg(r.targetText(), -24)
                 .arg(verdict, -5)
                 .arg(r.note);
      // Each phase is shown with its ratio to its floor, or "-" when the floor is zero, which
      // avoids a division by zero.
      for (const bench::Phase& p : r.phases)
        out << QString("  %1 %2 %3 %4\n")
                   .arg(p.name, -20)
                   .arg(p.seconds, 10, 'f', 4)
                   .arg(p.floorSeconds, 10, 'f', 4)
                   .arg(p.floorSeconds > 0 ? QString::number(p.seconds / p.floorSeconds, 'f', 2)
                                           : QString("-"),
                        9);
    }
    out.flush();
  }
  // Exit code 0 only when every scenario that ran reported its files unchanged; otherwise 1.
  return allSame ? 0 : 1;
}
