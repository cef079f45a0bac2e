#pragma once
// Year against year: the requests of a declaration set against those of an earlier
// declaration of the same service, contract by contract. The mistakes that cost most lie
// between the years (a contract that disappeared, a holder changed by mistake, an amount
// with three zeros too many, cadastral data that changed), and no check of one file sees
// them.
//
// Requests are matched by the contract's identity: the code of the supply for
// electricity, the contract's reference for water and gas. Where one identity appears more
// than once in a declaration, the holder's code decides among them. The pure part
// (confrontaRighe) works on rows in memory; confrontaDenunce reads them from the archive.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Tdm;
namespace platform {
class Database;
class Operator;
struct ProgressBar;
}  // namespace platform

namespace declarations {

// Kinds of finding, in the order they are listed.
enum class TipoDifferenza { Nuova, Mancante, Titolare, Catasto, Importo, Mesi };
inline constexpr int kTipiDifferenza = 6;
// "NUOVA", "MANCANTE", "TITOLARE", "CATASTO", "IMPORTO", "MESI".
QString nomeTipo(TipoDifferenza tipo);
// What a kind means, for the operator.
QString descrizioneTipo(TipoDifferenza tipo);

// One request as the comparison sees it. Numbers that were never set are empty.
struct RigaConfronto {
  qint64 ID_RICHIESTA = 0;
  QString COD_UTENTE;
  QString ESTREMI_CONTRATTO;
  QString titolare;  // the holder's code (PERS_CF), empty when the holder is not in the registry
  // Cadastral data.
  std::optional<qint64> ID_COMUNE_CAT;
  QString TIPO_UNITA;
  QString SEZIONE;
  std::optional<qint64> FOGLIO;
  std::optional<qint64> PARTICELLA;
  std::optional<qint64> SUBALTERNO;
  std::optional<qint64> EST_PART;
  QString TIPO_PART;
  QString COD_ASSENZA_CAT;
  // Billing.
  std::optional<qint64> MESI_FATT;
  std::optional<qint64> KW;
  std::optional<qint64> CONSUMO_ANNUO;
};

// The identity of a request's contract in a declaration of this service: COD_UTENTE for
// electricity, ESTREMI_CONTRATTO otherwise; when that is blank, the other field (a request
// typed before the layout of 2011 may carry its code there). Trimmed, a-z upper-cased.
QString identitaContratto(const RigaConfronto& riga, const QString& tipo);

struct Differenza {
  TipoDifferenza tipo = TipoDifferenza::Nuova;
  qint64 idPrecedente = 0;  // the request in the earlier declaration, 0 when none
  qint64 idCorrente = 0;    // the request in this declaration, 0 when none
  QString titolare;         // this year's holder's code (last year's for MANCANTE)
  QString contratto;        // the identity the requests were matched by
  QString dettaglio;        // what changed, in Italian
};

// The thresholds of the comparison, kept in the archive.
struct SoglieConfronto {
  // An amount or a consumption is reported when the larger value exceeds the smaller by
  // more than this factor (a value set to zero from non-zero, or back, always exceeds it).
  double fattore = 5;
};
inline constexpr double kFattorePredefinito = 5;
inline constexpr double kFattoreMinimo = 1;
inline constexpr double kFattoreMassimo = 1000000;
// The settings' key in the archive.
inline constexpr char kChiaveFattore[] = "CONFRONTO_FATTORE";
SoglieConfronto leggiSoglie(platform::Database& db);
void scriviSoglie(platform::Database& db, const SoglieConfronto& soglie);
// "5", "2,5", "2.5" -> the factor; nothing when the text is not a factor the comparison
// accepts (a number from 1 to 1,000,000).
std::optional<double> leggiFattore(const QString& text);
// 2.5 -> "2,5".
QString testoFattore(double fattore);

// How identities that appear more than once were paired.
struct Abbinamenti {
  int identitaRipetute = 0;  // identities present more than once in either declaration
  int perTitolare = 0;       // pairs made by an equal holder's code
  int residui = 0;           // pairs made of the one request left on each side
  int senzaContratto = 0;    // requests (both sides) without a contract's identity
};

struct EsitoConfronto {
  QList<Differenza> differenze;  // by kind, then by request number
  int richieste = 0;             // in this declaration
  int richiestePrecedenti = 0;   // in the earlier one
  int coppie = 0;                // requests matched across the two
  Abbinamenti abbinamenti;

  int conta(TipoDifferenza tipo) const;
  // The sentence the window shows on how repeated identities were paired.
  QString comeAbbinate() const;
};

// The cadastral code of a municipality by its key (empty when unknown), for the details.
using CodiceComune = std::function<QString(qint64 id)>;

// The comparison of two lists of requests (earlier, this year's) of the declarations of
// service `tipo`. Without `codice` municipalities are named by their key.
EsitoConfronto confrontaRighe(const QList<RigaConfronto>& precedenti, const QList<RigaConfronto>& correnti,
                              const QString& tipo, const SoglieConfronto& soglie,
                              const CodiceComune& codice = {});

// A declaration as the comparison names it.
struct DenunciaConfronto {
  int ID_DENUNCIA = 0;
  int ANNO = 0;
  QString TIPO;
  QString DESCRIZIONE;
  QString STATO;
};
std::optional<DenunciaConfronto> leggiDenuncia(platform::Database& db, int idDenuncia);
// The latest declaration of the same service with an earlier reference year (the highest
// year, in it the highest number); nothing when there is none.
std::optional<DenunciaConfronto> denunciaPrecedente(platform::Database& db,
                                                    const DenunciaConfronto& denuncia);

// Reads the requests of a declaration for a comparison of service `tipo`, in request order;
// of COD_UTENTE and ESTREMI_CONTRATTO only the one the identity comes from.
QList<RigaConfronto> leggiRighe(platform::Database& db, int idDenuncia, const QString& tipo);

// Both declarations, read and compared; the cadastral municipality in the details is named
// by its code.
EsitoConfronto confrontaDenunce(platform::Database& db, const DenunciaConfronto& corrente,
                                const DenunciaConfronto& precedente, const SoglieConfronto& soglie);

// Copies the requests `richieste` (of any declaration, in the given order) into the
// declaration `idDenunciaDest` as "Copia in" copies, all in one transaction: a failure undoes
// every row already copied and is told to the operator. A request that moves across the
// change of layout between 2010 and 2011 gets its kind of supply in the coding of the
// destination's year. True when every request was copied.
bool copiaRichieste(Tdm& dm, platform::Operator& op, const QList<qint64>& richieste, int idDenunciaDest,
                    const platform::ProgressBar& progress);

// The kind of supply (TIPOLOGIA_UTENZA) of a request of year `da` in the coding of year `a`.
QString tipologiaPerAnno(const QString& codice, int da, int a);

}  // namespace declarations
