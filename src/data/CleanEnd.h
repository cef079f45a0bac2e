#pragma once
// A run that ends cleanly leaves a small file in the data folder naming every table file as
// it left it (size and times) and the day of the last full check of every page. The next
// start takes it away before anything else: a run that is then killed or loses power leaves
// none, and the start after it checks every page of every file again. While it is there,
// a file that still looks exactly as the clean end left it needs only the light look of
// opening it, which makes the start of a large archive quick; a file changed since, by
// another program or a restore, gets the full check.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace data {

class CleanEnd {
 public:
  static const QString kFileName;  // "VELARO.CHIUSO"
  // Days after which a full check runs even after clean ends.
  static constexpr int kFullCheckDays = 7;

  // Reads and removes the mark of the last run in `dataFolder`. The mark is honoured only
  // when its last full check is less than a week before `today`.
  static CleanEnd take(const QString& dataFolder, const QDate& today);

  // Leaves the mark for `files`, as they are now; `lastFullCheck` is the day the pages were
  // last checked in full. False when it could not be written (the next start then checks
  // in full).
  static bool leave(const QString& dataFolder, const QStringList& files, const QDate& lastFullCheck);

  // Removes the mark, so that the next start checks every page (asked for by the operator).
  static void forget(const QString& dataFolder);

  // True when the last run ended cleanly and `path` is as it left it.
  bool trusts(const QString& path) const;
  bool honoured() const { return honoured_; }
  QDate lastFullCheck() const { return lastFullCheck_; }

  // Size, inode and times of a file, to the finest the file system keeps; empty when absent.
  struct Stamp {
    qint64 size = -1;
    qint64 inode = 0;
    qint64 modified = 0;  // nanoseconds
    qint64 changed = 0;   // nanoseconds: status change, which setting the time back also moves
    bool operator==(const Stamp&) const = default;
    QString text() const;
    static Stamp parse(const QString& text);
  };
  static Stamp stampOf(const QString& path);

 private:
  bool honoured_ = false;
  QDate lastFullCheck_;
  qint64 markWritten_ = 0;
  QHash<QString, Stamp> files_;  // by file name
};

}  // namespace data
