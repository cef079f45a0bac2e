#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>
#include <algorithm>

#include "Bench.h"

namespace bench {

namespace {
bool grandeRun = false;
int runCount = 3;
}  // namespace

QList<Scenario>& scenarios() {
  static QList<Scenario> all;
  return all;
}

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

double median(QList<double> values) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double medianSeconds(const std::function<void()>& work, const std::function<void()>& prepare) {
  QList<double> times;
  for (int i = 0; i < runCount; ++i) {
    if (prepare) prepare();
    QElapsedTimer t;
    t.start();
    work();
    times << t.nsecsElapsed() / 1e9;
  }
  return median(times);
}

namespace {
double statusMegabytes(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}
}  // namespace

void resetPeakMemory() {
  // Linux: writing 5 sets the peak back to the memory in use now.
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double peakMegabytes() {
  return statusMegabytes("VmHWM:");
}
double residentMegabytes() {
  return statusMegabytes("VmRSS:");
}

QString Result::targetText() const {
  QStringList parts;
  if (targetSeconds > 0) parts << QString("%1 s").arg(targetSeconds, 0, 'g', 3);
  if (targetRatio > 0) parts << QString("%1×").arg(targetRatio, 0, 'g', 3);
  return parts.isEmpty() ? QString() : QString("≤ ") + parts.join(" e ");
}

QString sha1Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(&f);
  return QString::fromLatin1(h.result().toHex());
}

}  // namespace bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool json = args.removeAll("--json") > 0;
  bench::grandeRun = args.removeAll("--grande") > 0;
  for (int i = 0; i < args.size(); ++i)
    if (args[i].startsWith("--ripetizioni=")) {
      bench::runCount = std::max(3, args[i].mid(14).toInt());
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
  if (!json)
    out << QString("%1 %2 %3 %4 %5  %6 %7  %8\n")
               .arg("scenario", -22)
               .arg("secondi", 10)
               .arg("limite", 10)
               .arg("rapporto", 9)
               .arg("memoria MB", 11)
               .arg("obiettivo", -14)
               .arg("esito", -5)
               .arg("note");
  bool allSame = true;
  for (const bench::Scenario& s : bench::scenarios()) {
    if (!args.isEmpty() && !args.contains(QString::fromLatin1(s.name))) continue;
    const bench::Result r = s.run();
    allSame = allSame && r.sameFiles;
    const double ratio = r.ratio();
    const QString verdict = !r.hasTarget()     ? QString("-")
                            : r.withinTarget() ? QString("entro")
                                               : QString("FUORI");
    if (json) {
      QJsonArray phases;
      for (const bench::Phase& p : r.phases)
        phases.append(
            QJsonObject{{"phase", p.name}, {"seconds", p.seconds}, {"floor_seconds", p.floorSeconds}});
      QJsonObject o{{"scenario", r.scenario},
                    {"requests", bench::requests()},
                    {"runs", bench::runs()},
                    {"seconds", r.seconds},
                    {"limit_seconds", r.limitSeconds},
                    {"ratio", ratio},
                    {"peak_mb", r.peakMegabytes},
                    {"phases", phases},
                    {"note", r.note},
                    {"files_unchanged", r.sameFiles},
                    {"target_ratio", r.targetRatio},
                    {"target_seconds", r.targetSeconds},
                    {"within_target", r.withinTarget()}};
      out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else {
      out << QString("%1 %2 %3 %4 %5  %6 %7  %8\n")
                 .arg(r.scenario, -22)
                 .arg(r.seconds, 10, 'f', 4)
                 .arg(r.limitSeconds, 10, 'f', 4)
                 .arg(ratio, 9, 'f', 2)
                 .arg(r.peakMegabytes, 11, 'f', 1)
                 .arg(r.targetText(), -14)
                 .arg(verdict, -5)
                 .arg(r.note);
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
  return allSame ? 0 : 1;
}
