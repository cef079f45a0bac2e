// The import of a supply file: the declaration that receives it, a requester found or made
// for every detail record, one request each, all inside the caller's one transaction.
// Every line costs a few prepared statements on indexes; no table handle is reloaded.

#include "transmission/Importazione.h"

#include <QFile>
#include <QFileInfo>

#include "data/Schema.h"
#include "declarations/Anni.h"
#include "declarations/Denunce.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/Transaction.h"

namespace transmission {

namespace {
void reopen(platform::TableHandle& t) {
  t.close();
  t.open();
}
}  // namespace

struct ComuneFinder::Statements {
  platform::Statement byNome;
  platform::Statement byNomeProv;
};

ComuneFinder::ComuneFinder(platform::Database& db)
    : st_(new Statements{db.prepare(QStringLiteral("SELECT ID, CODICE FROM COMUNI WHERE NOME = ?1 LIMIT 1")),
                         db.prepare(QStringLiteral(
                             "SELECT ID, CODICE FROM COMUNI WHERE NOME = ?1 AND PROV = ?2 LIMIT 1"))}) {}

ComuneFinder::~ComuneFinder() = default;

int ComuneFinder::find(const QString& nome, const QString& prov, QString* codice) {
  if (codice) codice->clear();
  const QStringView n = QStringView(nome).trimmed();
  if (n.isEmpty()) return 0;
  const QStringView p = QStringView(prov).trimmed();
  // Every line names a few municipalities, nearly always ones met before: the key is made
  // in a buffer of its own, and texts of their own only for a name not met yet.
  key_.resize(0);
  key_.append(n).append(QChar(0x1f)).append(p);
  key_ = platform::upperAscii(std::move(key_));
  auto it = found_.constFind(key_);
  if (it == found_.cend()) {
    const QString upperNome = key_.left(n.size()), upperProv = key_.mid(n.size() + 1);
    platform::Statement& st = p.isEmpty() ? st_->byNome : st_->byNomeProv;
    st.reset();
    st.bind(1, upperNome);
    if (!p.isEmpty()) st.bind(2, upperProv);
    QPair<int, QString> value{0, QString()};
    if (st.step()) value = {int(st.columnInt(0)), st.columnText(1)};
    st.reset();
    it = found_.insert(key_, value);
  }
  if (codice) *codice = it->second;
  return it->first;
}

int ComuneFinder::find(QByteArrayView field, qsizetype nameWidth) {
  // Looked up without a copy of the bytes; a copy is kept only for a new key.
  const QByteArray key = QByteArray::fromRawData(field.data(), field.size());
  auto it = foundBytes_.constFind(key);
  if (it != foundBytes_.cend()) return *it;
  const QByteArrayView nome = field.first(qMin(nameWidth, field.size()));
  const QByteArrayView prov = field.sliced(nome.size());
  const int id = find(platform::fromWindows1252(nome.trimmed()), platform::fromWindows1252(prov.trimmed()));
  foundBytes_.insert(QByteArray(field.data(), field.size()), id);
  return id;
}

class ImportStatements {
 public:
  explicit ImportStatements(platform::Database& db)
      : comuni(db),
        byCf(db.prepare(QStringLiteral("SELECT ID_RICHIEDENTE, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE "
                                       "FROM RICHIEDENTI WHERE PERS_CF = ?1"))),
        insRichiedente(
            db.prepare(QStringLiteral("INSERT INTO RICHIEDENTI (PERS_CF, TIPO_RICHIEDENTE, PERS_COGNOME, "
                                      "PERS_NOME, PERS_SESSO, PERS_DNASCITA, "
                                      "PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
                                      "AZ_PROVINCIA, ID_COMUNE_AZ) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"))),
        insRichiesta(db.prepare(QStringLiteral(
            "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, "
            "ID_COMUNE_FISCALE, "
            "QUALIFICA_RICHIEDENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, "
            "ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, TIPO_PART, "
            "SUBALTERNO, "
            "COD_ASSENZA_CAT, MESI_FATT, SEGNO, CONSUMO_ANNUO) "
            "VALUES (?1, ?2, '', 0, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
            "?19, "
            "?20, ?21)"))) {}

  ComuneFinder comuni;
  platform::Statement byCf;
  platform::Statement insRichiedente;
  platform::Statement insRichiesta;

  // The requester of a detail record: the first one (by key) with its code, surname and
  // name; when there is one, the first one with its code and body name takes its place;
  // 0 when either is missing. One look-up on the index of codes serves both.
  int richiedente(const data::Richiedente& p) {
    const QByteArray cognome = p.PERS_COGNOME.toUtf8(), nome = p.PERS_NOME.toUtf8(),
                     denominazione = p.AZ_DENOMINAZIONE.toUtf8();
    auto same = [this](int column, const QByteArray& value) {
      return byCf.columnUtf8(column) == QByteArrayView(value);
    };
    qint64 byName = 0, byDenominazione = 0;
    byCf.reset();
    byCf.bind(1, p.PERS_CF);
    while (byCf.step()) {
      const qint64 id = byCf.columnInt(0);
      if (same(1, cognome) && same(2, nome) && (byName == 0 || id < byName)) byName = id;
      if (same(3, denominazione) && (byDenominazione == 0 || id < byDenominazione)) byDenominazione = id;
    }
    byCf.reset();
    return byName > 0 ? int(byDenominazione) : 0;
  }
};

ImportSession::ImportSession() = default;
ImportSession::~ImportSession() = default;

QString denunciaPresenteText() {
  return QStringLiteral(
      "Esiste una denuncia aperta per la fornitura che si sta importando.\r"
      "Selezionare la modalità con cui si vuole procedere:\r"
      "1.(Tasto SI): Creare una nuova denuncia\r"
      "2.(Tasto NO): Aggiungere le richieste alla denuncia selezionata\r"
      "3.(Tasto ANNULLA): Annullare l'importazione");
}

CheckResult checkSupplyFile(const QString& path, const QDate& today, const ImportLog& log,
                            const LineProgress& progress) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (log) log(QStringLiteral("Impossibile leggere il file %1: %2").arg(path, file.errorString()));
    return {};
  }
  SupplyLineReader lines(file);
  CheckResult result = CheckFile(lines, log, progress, declarations::ultimoAnno(today));
  if (lines.failed() && log)
    log(QStringLiteral("Impossibile leggere il file %1: %2").arg(path, lines.errorString()));
  return result;
}

Importazione::Importazione(Tdm& dm) : dm_(dm), op_(dm.op()) {}

Importazione::~Importazione() = default;

int Importazione::FindComune(const QString& nome, const QString& prov, QString* codice) {
  return ComuneFinder(dm_.Database1).find(nome, prov, codice);
}

bool Importazione::Importa(const QString& path, ImportSession& session) {
  Tdm& dm = dm_;
  session.cancelled = false;
  bool ok = false;
  try {
    platform::Transaction transaction(dm.Database1);
    ok = ImportFile(path, session);
    if (ok) transaction.commit();
  } catch (const platform::EngineError& e) {
    session.say(e.message());
    ok = false;
  } catch (const std::exception& e) {
    session.say(QString::fromLocal8Bit(e.what()));
    ok = false;
  }
  if (ok) {
    session.say(QStringLiteral("***********************************"));
    // Requests taken over with a value given as empty are told apart: the operator has them
    // to mend.
    session.say(
        QStringLiteral("Importati %1 su %2 richieste").arg(session.importate).arg(session.check.richieste) +
        (session.nonLette > 0 ? QStringLiteral(", di cui %1 con valori non letti").arg(session.nonLette)
                              : QString()));
    session.say(QStringLiteral("Richieste non Importate: %1").arg(session.nonImportate));
    session.say(QStringLiteral("Importazione terminata con successo"));
  }
  // The handles show the archive as it now is: the import wrote past them, and a
  // rollback took back what they may have seen.
  for (platform::TableHandle* t : {&dm.ttRICHIEDENTI, &dm.ttImportazione, &dm.ttIMP_Denunce}) {
    if (!t->active()) continue;
    try {
      reopen(*t);
    } catch (const platform::EngineError& e) {
      session.say(e.message());
    }
  }
  if (ok) {
    op_.showMessage(QStringLiteral("Importazione terminata con successo."));
  } else {
    session.say(QStringLiteral("Importazione annullata"));
    op_.showMessage(QStringLiteral("Importazione Annullata."));
  }
  return ok;
}

ImportTables::ImportTables(Tdm& dm) : dm_(dm), closed_(dm, false) {
  quiet_.emplace(&dm_.ttRICHIEDENTI);
  dm_.ttRICHIEDENTI.open();
  dm_.ttImportazione.open();
  dm_.ttIMP_Denunce.open();
}

ImportTables::~ImportTables() {
  dm_.ttRICHIEDENTI.close();
  dm_.ttImportazione.close();
  dm_.ttIMP_Denunce.close();
  quiet_.reset();
}

bool Importazione::ImportFile(const QString& path, ImportSession& s) {
  if (s.gauge) s.gauge(0);
  s.importate = 0;
  s.nonImportate = 0;
  s.nonLette = 0;
  s.lineNumber = 0;
  s.cancelled = false;
  platform::BusyCursor busy(op_);

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw platform::EngineError(
        QStringLiteral("Impossibile leggere il file %1: %2").arg(path, file.errorString()),
        platform::EngineError::Kind::Other);
  const int anno = s.check.header.anno;
  int idDenuncia = 0;
  platform::TableHandle& denunce = dm_.ttIMP_Denunce;
  declarations::Denunce operations(dm_);
  // Declarations may have been made since the handle was opened.
  denunce.refresh();
  if (!operations.CreateDenunciaImport(anno, data::kIDR, idDenuncia)) {
    busy.release();
    const platform::Button answer =
        op_.message(QStringLiteral("Denuncia già presente"), denunciaPresenteText(), platform::Icon::Warning,
                    platform::Yes | platform::No | platform::Cancel, platform::Yes);
    if (answer == platform::Cancel) return false;
    if (answer == platform::Yes) {
      // The number holds until the row is in: operators of an archive on a server take turns.
      platform::Transaction numbering(dm_.Database1);
      const int progressivo = operations.NextProgressivo(anno);
      denunce.append();
      denunce.setValue(QStringLiteral("ANNO"), anno);
      denunce.setValue(QStringLiteral("TIPO"), data::kIDR);
      denunce.setValue(QStringLiteral("DESCRIZIONE"),
                       QStringLiteral("Distinta n. %1 / %2").arg(progressivo).arg(anno));
      denunce.setValue(QStringLiteral("PROGRESSIVO"), progressivo);
      denunce.setValue(QStringLiteral("DATA_CREAZIONE"), dm_.today());
      denunce.setValue(QStringLiteral("STATO"), data::kAperta);
      denunce.post();
      idDenuncia = int(denunce.lastInsertId());
      numbering.commit();
    }
  }
  s.idDenuncia = idDenuncia;
  platform::BusyCursor working(op_);

  statements_ = std::make_unique<ImportStatements>(dm_.Database1);
  struct Release {
    std::unique_ptr<ImportStatements>& statements;
    ~Release() { statements.reset(); }
  } release{statements_};

  // The file is read a block at a time and each line once: memory does not grow with it.
  SupplyLineReader lines(file);
  QByteArrayView line;
  bool have = lines.next(line);
  bool ok = true;
  if (!have || lines.atEnd()) {
    // The file changed since the check: nothing to import is not an import.
    if (!lines.failed()) s.say(QStringLiteral("Il file non contiene richieste da importare"));
    ok = false;
  }
  int percent = 0;
  for (; ok && have; have = lines.next(line)) {
    s.lineNumber = lines.lineNumber();
    if (line.size() != kSupplyRecordLength) {
      s.say(QStringLiteral("Errore alla linea %1 : lunghezza fuori range").arg(s.lineNumber));
      ok = false;
      break;
    }
    const int now = int(lines.position() * 100 / qMax<qint64>(1, lines.size()));
    if (now != percent && s.gauge) s.gauge(now);
    percent = now;
    const char type = line[0];
    const LineRole role = s.lineNumber == 1 ? LineRole::First
                          : lines.atEnd()   ? LineRole::Last
                                            : LineRole::Middle;
    switch (role) {
      case LineRole::First: {
        if (type != '0') {
          s.say(QStringLiteral("Record di Testa non Trovato"));
          ok = false;
          break;
        }
        // Read as the check reads it, so that both passes agree on the supply code.
        FieldReader header(line, s.lineNumber, s.log);
        header.skip(1);
        if (header.TakeTesto(5) != QLatin1String("NWIDR")) {
          s.say(QStringLiteral("Fornitura non supportata."));
          ok = false;
        }
        if (header.TakeTesto(2) != QLatin1String("24")) {
          s.say(QStringLiteral("Fornitura non supportata."));
          ok = false;
        }
        break;
      }
      case LineRole::Middle:
        if (type == '9') {
          s.say(QStringLiteral("Ulteriori dati dopo il record di coda"));
          ok = false;
        } else if (type == '1') {
          if (ImportRichiesta(line, s))
            ++s.importate;
          else
            ++s.nonImportate;
        }
        break;
      case LineRole::Last:
        if (type != '9') {
          s.say(QStringLiteral("Record di Coda non Trovato"));
          ok = false;
        }
        break;
    }
    if (!ok) break;
    if (s.cancelRequested && s.cancelRequested()) {
      s.cancelled = true;
      ok = false;
      break;
    }
  }
  if (lines.failed()) {
    s.say(QStringLiteral("Impossibile leggere il file %1: %2").arg(path, lines.errorString()));
    ok = false;
  }
  if (!ok)
    s.say(s.cancelled ? QStringLiteral(" Importazione annullata dall'utente")
                      : QStringLiteral(" Importazione annullata."));
  return ok;
}

bool Importazione::ImportRichiesta(QByteArrayView line, ImportSession& s) {
  FieldReader reader(line, s.lineNumber, s.log);
  reader.skip(1);
  const DettaglioImport d = readDettaglio(reader);
  if (reader.caratteriDiControllo()) {
    // A NUL or another control character is no part of a code or a name.
    s.say(QStringLiteral("[linea %1] Richiesta non importata (caratteri di controllo nel testo)")
              .arg(s.lineNumber, 8));
    return false;
  }
  ImportStatements& st = *statements_;
  const data::Richiedente& p = d.richiedente;
  const data::Richiesta& q = d.richiesta;
  const int idComune = st.comuni.find(d.comuneNascita, kNomeComune);
  const int idComuneAz = st.comuni.find(d.comuneSede, kNomeComune);
  const int idFiscale = st.comuni.find(d.comuneFiscale, kNomeComune);
  const int idAmm = st.comuni.find(d.comuneAmm, kNomeComune);
  const int idCat = st.comuni.find(d.comuneCat, kNomeComune);

  int idRichiedente = st.richiedente(p);
  if (idRichiedente == 0) {
    platform::Statement& ins = st.insRichiedente;
    int i = 0;
    for (const QString* text :
         {&p.PERS_CF, &p.TIPO_RICHIEDENTE, &p.PERS_COGNOME, &p.PERS_NOME, &p.PERS_SESSO})
      ins.bindText(++i, *text);
    ins.bindDate(++i, p.PERS_DNASCITA);
    ins.bindText(++i, p.PERS_CNASCITA);
    ins.bindText(++i, p.PERS_PNASCITA);
    ins.bindInt(++i, idComune);
    for (const QString* text : {&p.AZ_DENOMINAZIONE, &p.AZ_COMUNE, &p.AZ_PROVINCIA}) ins.bindText(++i, *text);
    ins.bindInt(++i, idComuneAz);
    ins.exec();
    ins.reset();
    idRichiedente = int(dm_.Database1.lastInsertId());
  }

  try {
    platform::Statement& ins = st.insRichiesta;
    int i = 0;
    for (const qint64 id : {qint64(s.idDenuncia), qint64(idRichiedente), qint64(idFiscale)})
      ins.bindInt(++i, id);
    ins.bindText(++i, q.QUALIFICA_RICHIEDENTE);
    ins.bindText(++i, q.ESTREMI_CONTRATTO);
    ins.bindDate(++i, q.DATA_ATTIVAZIONE);
    ins.bindText(++i, q.TIPOLOGIA_UTENZA);
    ins.bindInt(++i, idAmm);
    ins.bindInt(++i, idCat);
    for (const QString* text : {&q.INDIRIZZO_UBI, &q.TIPO_UNITA, &q.SEZIONE}) ins.bindText(++i, *text);
    for (const int n : {q.FOGLIO, q.PARTICELLA, q.EST_PART}) ins.bindInt(++i, n);
    ins.bindText(++i, q.TIPO_PART);
    ins.bindInt(++i, q.SUBALTERNO);
    ins.bindText(++i, q.COD_ASSENZA_CAT);
    ins.bindInt(++i, q.MESI_FATT);
    ins.bindText(++i, q.SEGNO);
    ins.bindInt(++i, q.CONSUMO_ANNUO);
    ins.exec();
    ins.reset();
  } catch (const platform::EngineError&) {
    st.insRichiesta.reset();
    // Some failures (a full disk) make SQLite roll the whole transaction back; going on
    // would store the rest of the file outside it.
    if (!dm_.Database1.inTransaction()) throw;
    s.say(QStringLiteral("[linea %1] Richiesta non importata (Errore durante l'importazione)")
              .arg(s.lineNumber, 8));
    return false;
  }
  if (reader.valoriNonLetti()) ++s.nonLette;
  return true;
}

}  // namespace transmission
