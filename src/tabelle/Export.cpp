/*
 * Writes a list of typed columns to a file through SheetWriter, whose create() picks the xlsx or
 * CSV writer by extension. Callers add rows and then call finish(), which puts the file in place.
 * The exports build the columns and the SELECT list from the same filtered walk over targets(), so
 * statement column c is sheet column c. Municipality keys are read once from COMUNI and replaced
 * by their codes. The xlsx writer takes rows straight from the statement; the CSV writer takes
 * QVariants.
 */
#include "tabelle/Export.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <string>
#include <vector>

#include "data/Datamodule.h"
#include "platform/FileSafety.h"
#include "platform/Statement.h"
#include "platform/SystemFiles.h"
#include "tabelle/Mapping.h"

namespace tabelle {

namespace {
// Cap on a column's width in characters, whatever its contents.
constexpr int kMaxWidth = 60;

// Null and invalid values give empty cells. A date is shown as dd/MM/yyyy, and an invalid date as
// empty.
QString cellText(const QVariant& v, Column::Type type) {
  if (!v.isValid() || v.isNull()) return {};
  if (type == Column::Type::Date) {
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  }
  return v.toString();
}

// The characters a number takes as the sheet shows it; whole numbers, nearly all of a
// list's, are counted without writing them out.
int numberWidth(double n) {
  // Example: -1234 starts at 2 for the sign and the last digit, then 1234, 123 and 12 each add
  // one, for 5. Fractions and larger values are formatted with 15 significant digits and measured.
  if (n == std::floor(n) && std::fabs(n) < 1e15) {
    int width = n < 0 ? 2 : 1;
    for (double a = std::fabs(n); a >= 10; a = std::floor(a / 10)) ++width;
    return width;
  }
  return int(QString::number(n, 'g', 15).size());
}

// The UTF-16 units of well-formed UTF-8 (what QString::size() gives for it); -1 for bytes
// that are not, or that start with a byte order mark, which a QString would not give back
// as they are.
int utf16Length(QByteArrayView utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const qsizetype n = utf8.size();
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return -1;
  int units = 0;
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++units, ++i;
      continue;
    }
    int follow = 0;
    // The tighter second-byte bounds after E0 and F0 reject overlong forms; after F4 they reject
    // code points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      follow = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      follow = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogate halves
    } else if (b >= 0xF0 && b <= 0xF4) {
      follow = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return -1;
    }
    // A sequence cut off by the end of the bytes is rejected.
    if (i + follow >= n) return -1;
    if (p[i + 1] < low || p[i + 1] > high) return -1;
    for (int k = 2; k <= follow; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return -1;
    // A four-byte sequence is a code point above U+FFFF, which takes a surrogate pair. Example:
    // "è" (C3 A8) counts 1, and a four-byte emoji counts 2.
    units += follow == 3 ? 2 : 1;
    i += follow + 1;
  }
  return units;
}

// yyyy-mm-dd, as the archive keeps a date.
bool isoDate(QByteArrayView t) {
  // Only the shape is checked; the QDate built from the digits judges the values.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}
// Expects only digits, as isoDate has checked.
int number(QByteArrayView digits) {
  int n = 0;
  for (char d : digits) n = n * 10 + (d - '0');
  return n;
}

// Each line ends in CRLF. The first line holds the column headers.
class CsvWriter : public SheetWriter {
 public:
  CsvWriter(const QString& path, const QList<Column>& columns) : file_(path), columns_(columns) {}
  bool open(QString* error) {
    if (!file_.open(QIODevice::WriteOnly)) {
      if (error)
        *error =
            QStringLiteral("Impossibile scrivere il file %1: %2").arg(file_.fileName(), file_.errorString());
      return false;
    }
    file_.write("\xEF\xBB\xBF");
    QStringList headers;
    for (const Column& c : columns_) headers << c.header;
    writeLine(headers);
    return true;
  }
  void addRow(const QVariantList& values) override {
    QStringList cells;
    // Values missing at the end of the list give empty cells, so a short row is padded to the
    // column count.
    for (int i = 0; i < columns_.size(); ++i) cells << cellText(values.value(i), columns_[i].type);
    writeLine(cells);
  }
  bool finish(QString* error) override {
    if (!file_.commit()) {
      if (error)
        *error =
            QStringLiteral("Impossibile scrivere il file %1: %2").arg(file_.fileName(), file_.errorString());
      return false;
    }
    return true;
  }

 private:
  void writeLine(const QStringList& cells) {
    QByteArray line;
    for (int i = 0; i < cells.size(); ++i) {
      if (i) line += ';';
      QByteArray c = cells[i].toUtf8();
      // A cell holding the separator, a quote or a line break is quoted with its inner quotes
      // doubled: a"b;c becomes "a""b;c".
      if (c.contains(';') || c.contains('"') || c.contains('\n') || c.contains('\r')) {
        c.replace("\"", "\"\"");
        c = '"' + c + '"';
      }
      line += c;
    }
    line += "\r\n";
    file_.write(line);
  }
  platform::SaveFile file_;
  QList<Column> columns_;
};

// Uses libxlsxwriter in constant-memory mode, where rows go out in ascending order. row_ is the
// last row written; the header is row 0.
class XlsxWriter : public SheetWriter {
 public:
  XlsxWriter(const QString& path, const QList<Column>& columns) : path_(path), columns_(columns) {
    widths_.resize(columns.size());
    // Each column starts as wide as its header plus 3; cells can only widen it.
    for (int i = 0; i < columns.size(); ++i) widths_[i] = int(columns[i].header.size()) + 3;
  }
  // When finish() was never reached, or failed, the workbook is closed and the temporary file
  // removed, so nothing is left under the temporary name.
  ~XlsxWriter() override {
    if (workbook_) workbook_close(workbook_);
    discard();
  }
  bool open(QString* error) {
    // Written beside the final file under a temporary name of the program's own, held while
    // it is written so that another process's cleaning leaves it alone, and renamed over the
    // final file when complete. The library writes the file afresh on the same name.
    const QString folder = QFileInfo(path_).absolutePath() + '/';
    // Up to 100 names are tried. A name already taken leads to another; any other failure ends the
    // loop, and its error is reported.
    for (int attempt = 0; attempt < 100 && !hold_.isOpen(); ++attempt) {
      hold_.setFileName(platform::temporaryName(folder));
      if (!hold_.open(QIODevice::ReadWrite | QIODevice::NewOnly) && !QFileInfo::exists(hold_.fileName()))
        break;
    }
    if (!hold_.isOpen()) {
      if (error)
        *error = QStringLiteral("Impossibile creare il file %1: %2")
                     .arg(path_, platform::describeFileError(hold_));
      return false;
    }
    temp_ = hold_.fileName();
    claim_.claimFile(hold_.handle());
    // An existing file's permissions carry over to the file that replaces it.
    if (QFileInfo::exists(path_)) hold_.setPermissions(QFile::permissions(path_));
    // The names are kept in members, so the pointers handed to the library stay valid while the
    // writer exists.
    tempName_ = QFile::encodeName(temp_);
    tmpdir_ = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    workbook_ = workbook_new_opt(tempName_.constData(), &options);
    if (!workbook_) {
      if (error) *error = QStringLiteral("Impossibile creare il file %1").arg(path_);
      return false;
    }
    // The header row is bold and frozen. Date cells get a format that shows them as dates.
    sheet_ = workbook_add_worksheet(workbook_, "Elenco");
    header_ = workbook_add_format(workbook_);
    format_set_bold(header_);
    date_ = workbook_add_format(workbook_);
    format_set_num_format(date_, "dd/mm/yyyy");
    for (int c = 0; c < columns_.size(); ++c)
      worksheet_write_string(sheet_, 0, lxw_col_t(c), columns_[c].header.toUtf8().constData(), header_);
    worksheet_freeze_panes(sheet_, 1, 0);
    return true;
  }
  void addRow(const QVariantList& values) override {
    // The row number goes up before writing, so the first data row is 1.
    ++row_;
    for (int c = 0; c < columns_.size(); ++c) {
      const QVariant& v = values.value(c);
      // Null values leave the cell unwritten, and so do numbers that do not convert.
      if (!v.isValid() || v.isNull()) continue;
      switch (columns_[c].type) {
        case Column::Type::Number: {
          bool ok = false;
          const double n = v.toDouble(&ok);
          if (ok) writeNumber(c, n);
          break;
        }
        case Column::Type::Date:
          writeDate(c, v.toDate());
          break;
        case Column::Type::Text:
          writeText(c, v.toString());
          break;
      }
    }
  }
  // The next row straight from an export's statement, one column a cell: the cells addRow
  // writes from the same values, without a QVariant or a QString for each. `codes` turns the
  // municipality keys of the columns `comune` marks into their codes.
  void addRow(const platform::Statement& st, const std::vector<bool>& comune,
              const QHash<qint64, QByteArray>& codes) {
    ++row_;
    for (int c = 0; c < columns_.size(); ++c) {
      if (st.columnIsNull(c)) continue;
      switch (columns_[c].type) {
        case Column::Type::Number:
          // Number columns are read as integers here.
          writeNumber(c, double(st.columnInt(c)));
          break;
        case Column::Type::Date: {
          const QByteArrayView text = st.columnUtf8(c);
          writeDate(c, isoDate(text) ? QDate(number(text.sliced(0, 4)), number(text.sliced(5, 2)),
                                             number(text.sliced(8, 2)))
                                     : QDate::fromString(QString::fromUtf8(text), Qt::ISODate));
          break;
        }
        case Column::Type::Text:
          if (comune[size_t(c)]) {
            // A key with no municipality (a damaged archive) leaves the cell empty.
            const auto code = codes.constFind(st.columnInt(c));
            if (code != codes.cend()) writeUtf8(c, *code);
          } else if (st.columnType(c) == platform::ColumnType::Text) {
            writeUtf8(c, st.columnUtf8(c));
          } else {
            writeText(c, st.columnText(c));
          }
          break;
      }
    }
  }
  bool finish(QString* error) override {
    // Widths are set only at the end, once every cell has widened them.
    for (int c = 0; c < columns_.size(); ++c)
      worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), widths_[c], nullptr);
    // The filter covers the header and every data row.
    if (!columns_.isEmpty()) worksheet_autofilter(sheet_, 0, 0, row_, lxw_col_t(columns_.size() - 1));
    const lxw_error rc = workbook_close(workbook_);
    // Cleared at once, so the destructor never closes the workbook a second time.
    workbook_ = nullptr;
    if (rc != LXW_NO_ERROR) {
      discard();
      if (error)
        *error = QStringLiteral("Impossibile scrivere il file %1: %2")
                     .arg(path_, QString::fromUtf8(lxw_strerror(rc)));
      return false;
    }
    auto failed = [&](const QString& why) {
      discard();
      if (error) *error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(path_, why);
      return false;
    };
    // The temporary file is flushed to disk before it is renamed over the final one.
    if (!platform::system::flushFile(hold_.handle()))
      return failed(QStringLiteral("impossibile scrivere il file sul disco"));
    QString why;
#ifdef Q_OS_UNIX
    // Renamed while still held: no cleaning can take it in between.
    const bool renamed = platform::replaceFile(temp_, path_, &why);
    claim_.release();
    hold_.close();
#else
    // Windows renames no file that is open.
    claim_.release();
    hold_.close();
    const bool renamed = platform::replaceFile(temp_, path_, &why);
#endif
    if (!renamed) return failed(why);
    // Cleared so that the destructor's discard() no longer removes the file, now at the final
    // path.
    temp_.clear();
    // The folder is synced so that the rename itself reaches the disk.
    platform::syncFolder(QFileInfo(path_).absolutePath());
    return true;
  }

 private:
  void widen(int c, int width) {
    // Adds two characters of padding, capped at kMaxWidth. Example: a column headed "Foglio"
    // starts at 9; a five-digit number asks for 7 and leaves it; a 70-character text makes it 60.
    if (width + 2 > widths_[c]) widths_[c] = qMin(kMaxWidth, width + 2);
  }
  void writeNumber(int c, double n) {
    worksheet_write_number(sheet_, row_, lxw_col_t(c), n, nullptr);
    widen(c, numberWidth(n));
  }
  void writeDate(int c, const QDate& d) {
    if (!d.isValid()) return;
    lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
    worksheet_write_datetime(sheet_, row_, lxw_col_t(c), &dt, date_);
    widen(c, 10);
  }
  void writeText(int c, const QString& t) {
    if (t.isEmpty()) return;
    worksheet_write_string(sheet_, row_, lxw_col_t(c), t.toUtf8().constData(), nullptr);
    // The width is counted in UTF-16 units, as QString::size gives it.
    widen(c, int(t.size()));
  }
  // The bytes as they are when a QString of them would give them back unchanged, counted
  // as a QString counts its characters; otherwise through the QString.
  void writeUtf8(int c, QByteArrayView utf8) {
    const int width = utf16Length(utf8);
    if (width < 0) return writeText(c, QString::fromUtf8(utf8));
    if (width == 0) return;
    // text_ is reused for every cell to get the NUL-terminated copy the library needs.
    text_.assign(utf8.data(), size_t(utf8.size()));
    worksheet_write_string(sheet_, row_, lxw_col_t(c), text_.c_str(), nullptr);
    widen(c, width);
  }

  // Can be called again: temp_ is cleared, so a second call removes nothing.
  void discard() {
    claim_.release();
    hold_.close();
    if (!temp_.isEmpty()) QFile::remove(temp_);
    temp_.clear();
  }

  QString path_, temp_;
  QFile hold_;
  platform::TemporaryClaim claim_;
  QByteArray tempName_, tmpdir_;
  QList<Column> columns_;
  QVector<int> widths_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_row_t row_ = 0;
  std::string text_;  // the cell being written, ended by a NUL
};

// Amounts and integers become number cells and dates become date cells. Everything else becomes
// text, municipalities included.
Column::Type columnType(const Target& t) {
  switch (t.kind) {
    case Target::Kind::Date:
      return Column::Type::Date;
    case Target::Kind::Integer:
    case Target::Kind::Amount:
      return Column::Type::Number;
    default:
      return Column::Type::Text;
  }
}

// The SELECT list of the targets; municipalities by their key, which the export turns into
// their cadastral code.
QString selectList(bool requesterOnly) {
  QStringList out;
  for (const Target& t : targets()) {
    if (requesterOnly && !t.requester) continue;
    // Requester fields come from alias p and the rest from alias r, which every query using this
    // list must define. Example: PERS_CF gives p.PERS_CF, and FOGLIO gives r.FOGLIO.
    out << QStringLiteral("%1.%2").arg(t.requester ? QStringLiteral("p") : QStringLiteral("r"), t.field);
  }
  return out.join(QStringLiteral(", "));
}

bool exportQuery(Tdm& dm, const QString& sql, int idDenuncia, bool requesterOnly, const QString& path,
                 QString* error, int* rows) {
  QList<Column> columns;
  QList<Target> used;
  // Uses the same filter as selectList, so used[c] and columns[c] describe statement column c.
  for (const Target& t : targets()) {
    if (requesterOnly && !t.requester) continue;
    columns.append({t.header, columnType(t)});
    used.append(t);
  }
  auto writer = SheetWriter::create(path, columns, error);
  if (!writer) return false;
  // The cadastral codes by key, read once rather than looked up for every cell.
  auto* xlsx = dynamic_cast<XlsxWriter*>(writer.get());
  QHash<qint64, QString> codes;
  QHash<qint64, QByteArray> codesUtf8;
  {
    platform::Statement all = dm.Database1.prepare(QStringLiteral("SELECT ID, CODICE FROM COMUNI"));
    while (all.step()) {
      // Only the hash the writer uses is filled: UTF-8 bytes for xlsx, QStrings for CSV.
      if (xlsx)
        codesUtf8.insert(all.columnInt(0), all.columnText(1).toUtf8());
      else
        codes.insert(all.columnInt(0), all.columnText(1));
    }
  }
  std::vector<bool> comune;
  for (const Target& t : used) comune.push_back(t.kind == Target::Kind::Comune);
  platform::Statement st = dm.Database1.prepare(sql);
  // An id of zero or less means the query has no parameter.
  if (idDenuncia > 0) st.bindInt(1, idDenuncia);
  int n = 0;
  QVariantList values;
  while (st.step()) {
    ++n;
    if (xlsx) {
      xlsx->addRow(st, comune, codesUtf8);
      continue;
    }
    values.clear();
    for (int c = 0; c < used.size(); ++c) {
      if (st.columnIsNull(c)) {
        values << QVariant();
        continue;
      }
      switch (columns[c].type) {
        case Column::Type::Date:
          // Dates are read as ISO text; any other text gives an invalid QDate, which comes out as
          // an empty cell.
          values << QDate::fromString(st.columnText(c), Qt::ISODate);
          break;
        case Column::Type::Number:
          values << st.columnInt(c);
          break;
        case Column::Type::Text:
          if (comune[size_t(c)]) {
            // A key with no municipality (a damaged archive) leaves the cell empty.
            const auto code = codes.constFind(st.columnInt(c));
            values << (code == codes.cend() ? QVariant() : QVariant(*code));
          } else {
            values << st.columnText(c);
          }
          break;
      }
    }
    writer->addRow(values);
  }
  // Counts statement rows, including rows whose cells all came out empty.
  if (rows) *rows = n;
  return writer->finish(error);
}
}  // namespace

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path, const QList<Column>& columns,
                                                 QString* error) {
  // Case is ignored: "elenco.XLSX" is a spreadsheet, while "elenco.txt" or a name with no
  // extension is CSV.
  if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
    auto w = std::make_unique<XlsxWriter>(path, columns);
    // A writer that cannot open is dropped at once, with *error already set.
    if (!w->open(error)) return nullptr;
    return w;
  }
  auto w = std::make_unique<CsvWriter>(path, columns);
  if (!w->open(error)) return nullptr;
  return w;
}

bool exportDenuncia(Tdm& dm, int idDenuncia, const QString& path, QString* error, int* rows) {
  // Checked first, so an unknown declaration is an error rather than a file with only a header.
  platform::Statement exists =
      dm.Database1.prepare(QStringLiteral("SELECT 1 FROM DENUNCE WHERE ID_DENUNCIA = ?1"));
  exists.bindInt(1, idDenuncia);
  if (!exists.step()) {
    if (error) *error = QStringLiteral("La denuncia %1 non esiste.").arg(idDenuncia);
    return false;
  }
  // The LEFT JOIN keeps requests without a requester, whose requester columns come out empty.
  const QString sql =
      QStringLiteral(
          "SELECT %1 FROM RICHIESTE r LEFT JOIN RICHIEDENTI p ON p.ID_RICHIEDENTE = r.ID_RICHIEDENTE "
          "WHERE r.ID_DENUNCIA = ?1 ORDER BY r.ID_RICHIESTA")
          .arg(selectList(false));
  return exportQuery(dm, sql, idDenuncia, false, path, error, rows);
}

// Covers every requester, with only the requester columns.
bool exportRichiedenti(Tdm& dm, const QString& path, QString* error, int* rows) {
  const QString sql =
      QStringLiteral("SELECT %1 FROM RICHIEDENTI p ORDER BY p.ID_RICHIEDENTE").arg(selectList(true));
  return exportQuery(dm, sql, 0, true, path, error, rows);
}

}  // namespace tabelle
