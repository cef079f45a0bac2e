#include "Bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>

namespace bench {

QList<Scenario>& scenarios() {
  static QList<Scenario> all;
  return all;
}

bool registerScenario(const char* name, const char* description, std::function<Result()> run) {
  scenarios().append({name, description, std::move(run)});
  return true;
}

double medianSeconds(int runs, const std::function<void()>& work, const std::function<void()>& prepare) {
  QVector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    QElapsedTimer t;
    t.start();
    work();
    times << t.nsecsElapsed() / 1e9;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool json = args.removeAll("--json") > 0;
  QTextStream out(stdout);
  if (args.contains("--help")) {
    out << "uso: velaro-bench [--json] [SCENARIO...]\n";
    for (const bench::Scenario& s : bench::scenarios()) out << "  " << s.name << "  " << s.description << "\n";
    return 0;
  }
  if (!json)
    out << QString("%1 %2 %3 %4  %5\n").arg("scenario", -22).arg("secondi", 10).arg("limite", 10).arg("rapporto", 9).arg("note");
  for (const bench::Scenario& s : bench::scenarios()) {
    if (!args.isEmpty() && !args.contains(QString::fromLatin1(s.name))) continue;
    const bench::Result r = s.run();
    const double ratio = r.limitSeconds > 0 ? r.seconds / r.limitSeconds : 0;
    if (json) {
      QJsonObject o{{"scenario", r.scenario}, {"seconds", r.seconds}, {"limit_seconds", r.limitSeconds}, {"ratio", ratio}};
      out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else {
      out << QString("%1 %2 %3 %4  %5\n")
                 .arg(r.scenario, -22)
                 .arg(r.seconds, 10, 'f', 4)
                 .arg(r.limitSeconds, 10, 'f', 4)
                 .arg(ratio, 9, 'f', 2)
                 .arg(r.note);
    }
    out.flush();
  }
  return 0;
}
