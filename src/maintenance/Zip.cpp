/*
 * Wraps libzip for the backup and restore code: it turns libzip error codes into Italian texts for
 * the operator, opens archives from Qt paths into a self-closing handle, and builds a
 * callback-driven source that reads a disk file. The source keeps its own state (the open file,
 * the one-shot start callback and a libzip error record), which libzip drives through commands and
 * frees at the end. Error texts are shared by openZip, by zipErrorText(zip_t*) and by the
 * callback's failures.
 */
#include "maintenance/Zip.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace maintenance {

// Maps each known libzip code to its Italian text; several write-side codes share one text, since
// the operator can act on all of them the same way.
QString zipErrorText(int zipError, int systemError) {
  QString text;
  switch (zipError) {
    case ZIP_ER_NOENT:
      text = QStringLiteral("il file non esiste");
      break;
    case ZIP_ER_NOZIP:
      text = QStringLiteral("il file non è un archivio zip");
      break;
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
      text = QStringLiteral("l'archivio è incompleto o danneggiato");
      break;
    case ZIP_ER_CRC:
      text = QStringLiteral("il controllo dei dati (CRC) non corrisponde: l'archivio è danneggiato");
      break;
    case ZIP_ER_WRONGPASSWD:
      text = QStringLiteral("la password non è corretta");
      break;
    case ZIP_ER_NOPASSWD:
      text = QStringLiteral("l'archivio è protetto da password");
      break;
    case ZIP_ER_MULTIDISK:
      text = QStringLiteral("l'archivio è suddiviso su più dischi: copiarne le parti in un unico file");
      break;
    case ZIP_ER_OPEN:
      text = QStringLiteral("impossibile aprire il file");
      break;
    case ZIP_ER_READ:
      text = QStringLiteral("errore di lettura");
      break;
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
    case ZIP_ER_SEEK:
      text = QStringLiteral("errore di scrittura (disco pieno, protetto o non disponibile)");
      break;
    case ZIP_ER_MEMORY:
      text = QStringLiteral("memoria insufficiente");
      break;
    case ZIP_ER_ENCRNOTSUPP:
      text = QStringLiteral("metodo di cifratura non supportato");
      break;
    case ZIP_ER_COMPNOTSUPP:
      text = QStringLiteral("metodo di compressione non supportato");
      break;
    case ZIP_ER_RDONLY:
      text = QStringLiteral("l'archivio è di sola lettura");
      break;
    // Codes with no text of their own use libzip's own message and return at once, so no system
    // reason is ever added to them.
    default: {
      zip_error_t e;
      zip_error_init_with_code(&e, zipError);
      text =
          QStringLiteral("errore dell'archivio zip (%1)").arg(QString::fromLocal8Bit(zip_error_strerror(&e)));
      zip_error_fini(&e);
      return text;
    }
  }
  // The system reason (strerror) is added only for codes where libzip reports an OS error; for
  // example ZIP_ER_OPEN with ENOENT gives "impossibile aprire il file (...)" followed by the OS
  // text.
  if (systemError != 0 &&
      (zipError == ZIP_ER_OPEN || zipError == ZIP_ER_READ || zipError == ZIP_ER_WRITE ||
       zipError == ZIP_ER_TMPOPEN || zipError == ZIP_ER_RENAME || zipError == ZIP_ER_CLOSE))
    text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(systemError)));
  return text;
}

QString zipErrorText(zip_t* archive) {
  zip_error_t* e = zip_get_error(archive);
  return zipErrorText(zip_error_code_zip(e), zip_error_code_system(e));
}

// Returns an empty handle on failure and fills `error` only when the caller passed one.
ZipHandle openZip(const QString& path, int flags, QString* error) {
  int code = 0;
#ifdef Q_OS_WIN
  // libzip takes UTF-8 names on Windows.
  const QByteArray name = path.toUtf8();
#else
  // Elsewhere the name is encoded the way Qt encodes file names for the local file system.
  const QByteArray name = QFile::encodeName(path);
#endif
  zip_t* z = zip_open(name.constData(), flags, &code);
  // zip_open gives back only the libzip code, so errno is read right away as the system reason,
  // and only for open and read failures.
  if (!z && error) *error = zipErrorText(code, code == ZIP_ER_OPEN || code == ZIP_ER_READ ? errno : 0);
  return ZipHandle(z);
}

namespace {
// State of one file source, created by fileSource and deleted by the callback on ZIP_SOURCE_FREE;
// `started` makes onStart fire once even if libzip opens the source more than once.
struct FileSource {
  QFile file;
  std::function<void()> onStart;
  bool started = false;
  zip_error_t error;
};

zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      if (!s->file.open(QIODevice::ReadOnly)) {
        // The failure is kept in the state so that libzip can fetch it with ZIP_SOURCE_ERROR.
        zip_error_set(&s->error, ZIP_ER_OPEN, EACCES);
        return -1;
      }
      if (!s->started && s->onStart) s->onStart();
      s->started = true;
      return 0;
    case ZIP_SOURCE_READ: {
      // Returns the bytes read; 0 at the end of the file tells libzip the data is over.
      const qint64 n = s->file.read(static_cast<char*>(data), qint64(len));
      if (n < 0) {
        zip_error_set(&s->error, ZIP_ER_READ, EIO);
        return -1;
      }
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      s->file.close();
      return 0;
    // Size and modification time come from the disk file, and only those two fields are marked
    // valid.
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      const QFileInfo info(s->file.fileName());
      st->size = zip_uint64_t(info.size());
      st->mtime = time_t(info.lastModified().toSecsSinceEpoch());
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Lists the commands handled above; any other command falls to the default and fails as not
      // supported.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}
}  // namespace

zip_source_t* fileSource(zip_t* archive, const QString& path, std::function<void()> onStart) {
  auto* s = new FileSource;
  s->file.setFileName(path);
  s->onStart = std::move(onStart);
  zip_error_init(&s->error);
  zip_source_t* src = zip_source_function(archive, fileSourceCallback, s);
  // When libzip cannot create the source, nothing else will free the state, so it is released
  // here; otherwise it belongs to the source.
  if (!src) {
    zip_error_fini(&s->error);
    delete s;
  }
  return src;
}

}  // namespace maintenance
