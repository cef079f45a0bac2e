// Start-up: creating the data module (configuration, connection, upgrade check, opening
// and checking the four tables: what velaro-cli does before its command) on an archive of
// all the requests, spread over twenty declarations or all in one, after a run that ended
// cleanly and after one that did not. The floor is the check of the files the program
// promises at that moment, done bare: a full check of every page when the last run did
// not end cleanly, otherwise a look at each file and at its table.
//
// "avvio-finestra" is what the operator waits for: the program itself (velaro, beside this
// bench) started on an archive of all the requests in one declaration until its main window
// is drawn with its first screen of rows (its option --tempo-avvio), against the same start
// on an archive of 10,000 requests. The bench runs it as a child process and links no
// window of its own.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <optional>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/Phases.h"
#include "platform/ScriptedOperator.h"

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

namespace {
// Left in the data folder by a run that ended cleanly.
const char* const kCleanMarker = "VELARO.CHIUSO";

void bareCheck(const QString& dataFolder, bool full) {
  for (const char* t : {"DENUNCE", "RICHIESTE", "RICHIEDENTI", "COMUNI"}) {
    const QString path = dataFolder + t + ".DAT";
    QFileInfo info(path);
    if (!info.exists() || info.size() == 0) qFatal("archivio mancante");
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db,
        full ? "PRAGMA quick_check" : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
        -1, &st, nullptr);
    if (!full) sqlite3_bind_text(st, 1, t, -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
  }
}

bench::Result startup(const char* name, bool afterCleanEnd, int declarations) {
  bench::SyntheticArchive a;
  const int n = bench::requests();
  if (declarations == 1) a.years = {2012};
  bench::build(a, n, declarations, n / 2);
  const QString dataFolder = a.programFolder() + "dati/";
  platform::ScriptedOperator op;
  std::optional<Tdm> dm;
  dm.emplace(a.programFolder(), QDate(2026, 12, 11), op);
  dm.reset();
  QMap<QString, QList<double>> program;
  QList<double> totals, floors, peaks;
  bool fullCheck = false;
  for (int run = 0; run < bench::runs(); ++run) {
    if (!afterCleanEnd) QFile::remove(dataFolder + kCleanMarker);
    fullCheck = !QFileInfo::exists(dataFolder + kCleanMarker);
    bench::resetPeakMemory();
    {
      platform::PhaseRecorder phases;
      QElapsedTimer t;
      t.start();
      dm.emplace(a.programFolder(), QDate(2026, 12, 11), op);
      totals << t.nsecsElapsed() / 1e9;
      for (const auto& p : phases.phases()) program[p.first] << p.second;
    }
    peaks << bench::peakMegabytes();
    dm.reset();
    // The same state of the files for the floor as for the program.
    QElapsedTimer t;
    t.start();
    bareCheck(dataFolder, fullCheck);
    floors << t.nsecsElapsed() / 1e9;
  }
  bench::Result r;
  r.scenario = name;
  r.seconds = bench::median(totals);
  r.limitSeconds = bench::median(floors);
  r.peakMegabytes = *std::max_element(peaks.cbegin(), peaks.cend());
  for (auto it = program.cbegin(); it != program.cend(); ++it)
    r.phases << bench::Phase{it.key(), bench::median(it.value()),
                             it.key() == "apertura e controllo" ? r.limitSeconds : 0};
  r.note = QString("%1 utenze in %2 denunc%3, %4")
               .arg(n)
               .arg(declarations)
               .arg(declarations == 1 ? "ia" : "e")
               .arg(fullCheck ? "controllo completo" : "controllo rapido");
  // After a clean end the start is quick at any size, however the requests are spread;
  // after a stop it checks every page.
  if (afterCleanEnd) r.targetSeconds = declarations == 1 ? 0.1 : 0.15;
  return r;
}

// The program in a folder of its own with the archive, as installed: velaro takes its data
// from beside its executable.
struct ProgramCopy {
  bench::SyntheticArchive archive;
  QString executable;
  QString problem;

  explicit ProgramCopy(int requests) {
    archive.years = {2012};
    bench::build(archive, requests, 1, requests / 2);
    const QString program = QCoreApplication::applicationDirPath() + "/velaro" +
#if defined(Q_OS_WIN)
                            ".exe";
#else
                            "";
#endif
    executable = archive.programFolder() + QFileInfo(program).fileName();
    if (!QFile::copy(program, executable)) {
      problem = "velaro non trovato accanto a velaro-bench: " + program;
      return;
    }
    // A run after the first, with nothing to ask at its showing (no update check due, no
    // first-run settings).
    QFile ini(archive.programFolder() + "VELARO.INI");
    if (ini.open(QIODevice::WriteOnly))
      ini.write(QString("[ESEG]\r\nPRIMAESECUZIONE=0\r\nPROVAUPDATE=%1\r\n")
                    .arg(Tdm::dayNumber(QDate::currentDate()))
                    .toLatin1());
  }

  // Seconds from the start of the process to the main window drawn, as it prints them;
  // negative when the run failed.
  double start() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(executable, {"--tempo-avvio"});
    const bool ended = p.waitForFinished(120 * 1000);
    if (!ended) {
      p.kill();
      p.waitForFinished(5000);
    }
    const QByteArray out = p.readAll();
    const qsizetype at = out.lastIndexOf("avvio ms: ");
    if (!ended || p.exitCode() != 0 || at < 0) {
      problem = QString("velaro --tempo-avvio non è terminato regolarmente: %1")
                    .arg(QString::fromLocal8Bit(out.right(200)).simplified());
      return -1;
    }
    return out.mid(at + 10).split('\n').value(0).trimmed().toDouble() / 1000;
  }
};

bench::Result mainWindow() {
  const int n = bench::requests();
  ProgramCopy small(10000), large(n);
  QList<double> smallTimes, largeTimes;
  QString problem = small.problem.isEmpty() ? large.problem : small.problem;
  // A first start of each, untimed: the files are read once, as on the operator's machine
  // after the first start of the day.
  if (problem.isEmpty() && (small.start() < 0 || large.start() < 0))
    problem = small.problem.isEmpty() ? large.problem : small.problem;
  // The two take turns, each going first in every other run: the one after meets what the
  // one before left in the machine's caches.
  for (int run = 0; run < bench::runs() && problem.isEmpty(); ++run) {
    double s = 0, l = 0;
    if (run % 2 == 0) {
      s = small.start();
      l = large.start();
    } else {
      l = large.start();
      s = small.start();
    }
    if (s < 0 || l < 0) problem = small.problem.isEmpty() ? large.problem : small.problem;
    smallTimes << s;
    largeTimes << l;
  }
  bench::Result r;
  r.scenario = "avvio-finestra";
  r.seconds = bench::median(largeTimes);
  r.limitSeconds = bench::median(smallTimes);
#if defined(Q_OS_LINUX)
  // The largest of the program's runs, all of them children of this process.
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) == 0) r.peakMegabytes = usage.ru_maxrss / 1024.0;
#endif
  r.note = problem.isEmpty()
               ? QString("%1 utenze in una denuncia; pavimento: lo stesso avvio con 10000 utenze").arg(n)
               : "ERRORE: " + problem;
  if (problem.isEmpty())
    r.targetRatio = 1.5;
  else
    r.sameFiles = false;
  return r;
}

const bool registered =
    bench::registerScenario("avvio", "creazione del modulo dati dopo una chiusura regolare",
                            [] { return startup("avvio", true, 20); });
const bool registeredOne = bench::registerScenario(
    "avvio-una-denuncia", "creazione del modulo dati con tutte le utenze in una sola denuncia",
    [] { return startup("avvio-una-denuncia", true, 1); });
const bool registeredWindow = bench::registerScenario(
    "avvio-finestra",
    "il programma fino alla finestra principale disegnata, tutte le utenze in una denuncia, contro 10.000",
    mainWindow);
const bool registeredAfterStop =
    bench::registerScenario("avvio-dopo-arresto", "creazione del modulo dati dopo un'esecuzione interrotta",
                            [] { return startup("avvio-dopo-arresto", false, 20); });
}  // namespace
