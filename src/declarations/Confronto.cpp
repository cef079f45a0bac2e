/*
 * Sets the requests of a declaration against those of an earlier one of the same service.
 * leggiRighe reads the rows, and confrontaRighe groups them by contract identity and pairs them:
 * single matches first, then repeated identities by holder, then the one left on each side.
 * Confronto::coppia records the changes of each pair; unpaired rows become NUOVA or MANCANTE. The
 * result is sorted by kind and request. The size factor is kept as a setting. copiaRichieste
 * copies chosen requests into a declaration in one transaction, recoding the kind of supply across
 * the 2010/2011 change.
 */
#include "declarations/Confronto.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "data/Datamodule.h"
#include "data/Impostazioni.h"
#include "data/Schema.h"
#include "declarations/Denunce.h"
#include "platform/EngineError.h"
#include "platform/LongOperation.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "platform/Transaction.h"

namespace declarations {

QString nomeTipo(TipoDifferenza tipo) {
  switch (tipo) {
    case TipoDifferenza::Nuova:
      return QStringLiteral("NUOVA");
    case TipoDifferenza::Mancante:
      return QStringLiteral("MANCANTE");
    case TipoDifferenza::Titolare:
      return QStringLiteral("TITOLARE");
    case TipoDifferenza::Catasto:
      return QStringLiteral("CATASTO");
    case TipoDifferenza::Importo:
      return QStringLiteral("IMPORTO");
    case TipoDifferenza::Mesi:
      return QStringLiteral("MESI");
  }
  // Reached only for a value outside the enumerators; it yields an empty name.
  return {};
}

QString descrizioneTipo(TipoDifferenza tipo) {
  switch (tipo) {
    case TipoDifferenza::Nuova:
      return QStringLiteral("contratto presente solo in questa denuncia");
    case TipoDifferenza::Mancante:
      return QStringLiteral("contratto presente solo nella denuncia precedente");
    case TipoDifferenza::Titolare:
      return QStringLiteral("stesso contratto, altro titolare");
    case TipoDifferenza::Catasto:
      return QStringLiteral("dati catastali cambiati");
    case TipoDifferenza::Importo:
      return QStringLiteral("importo o consumo cambiato oltre il fattore, o di segno");
    case TipoDifferenza::Mesi:
      return QStringLiteral("mesi fatturati passati da 12 a meno, o viceversa");
  }
  return {};
}

namespace {
// Trimmed and upper-cased in a-z; the text itself, shared, when it already is (as nearly every
// contract code is), so that the comparison makes no copy of it.
QString normalizzato(const QString& text) {
  // An empty text counts as already clean; any leading or trailing whitespace forces the trimmed
  // copy.
  bool pulito = text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace());
  // Only a-z is looked for, so a text with digits or upper-case letters alone is returned as it
  // is, while " ab1" becomes "AB1".
  for (qsizetype i = 0; pulito && i < text.size(); ++i) pulito = !(text[i] >= u'a' && text[i] <= u'z');
  return pulito ? text : platform::upperAscii(text.trimmed());
}
}  // namespace

QString identitaContratto(const RigaConfronto& riga, const QString& tipo) {
  const bool ee = tipo == data::kEE;
  // A blank or space-only field normalises to empty, which sends the lookup to the other field;
  // when both are blank the identity is empty, and all such rows share the empty key.
  const QString id = normalizzato(ee ? riga.COD_UTENTE : riga.ESTREMI_CONTRATTO);
  return id.isEmpty() ? normalizzato(ee ? riga.ESTREMI_CONTRATTO : riga.COD_UTENTE) : id;
}

// --- Thresholds ------------------------------------------------------------------------

std::optional<double> leggiFattore(const QString& text) {
  bool ok = false;
  // The comma is turned into a dot before parsing, so "2,5" and "2.5" both give 2.5, while text
  // that is not a number fails `ok`.
  const double f = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
  // NaN and infinities are rejected, and the bounds are inclusive, so 1 and 1000000 are accepted
  // and 0.5 is not.
  if (!ok || !std::isfinite(f) || f < kFattoreMinimo || f > kFattoreMassimo) return std::nullopt;
  return f;
}

QString testoFattore(double fattore) {
  // Ten significant digits, with the decimal dot shown as a comma: 1000 gives "1000" and 6.3 gives
  // "6,3".
  return QString::number(fattore, 'g', 10).replace(u'.', u',');
}

SoglieConfronto leggiSoglie(platform::Database& db) {
  SoglieConfronto s;
  const QString stored = data::leggiImpostazione(db, QLatin1String(kChiaveFattore));
  // When the stored text is missing or outside the accepted range, the default factor of the
  // struct is kept.
  if (const std::optional<double> f = leggiFattore(stored)) s.fattore = *f;
  return s;
}

void scriviSoglie(platform::Database& db, const SoglieConfronto& soglie) {
  // Stored with a dot; leggiFattore accepts both separators, so the value read back is the same.
  data::scriviImpostazione(db, QLatin1String(kChiaveFattore), QString::number(soglie.fattore, 'g', 10));
}

// --- The comparison ----------------------------------------------------------------------

namespace {

QString numero(const std::optional<qint64>& v) {
  return v ? QString::number(*v) : QStringLiteral("(vuoto)");
}
QString testo(const QString& v) {
  return v.trimmed().isEmpty() ? QStringLiteral("(vuoto)") : v.trimmed();
}
// Municipalities and numbers left at 0 mean "not set", as an empty value does.
bool stessoNumero(const std::optional<qint64>& a, const std::optional<qint64>& b) {
  // An empty value and 0 compare equal, so a field cleared from 0 to empty is not reported.
  return a.value_or(0) == b.value_or(0);
}
bool stessoTesto(const QString& a, const QString& b) {
  // The plain comparison comes first, so equal texts are not trimmed.
  return a == b || a.trimmed() == b.trimmed();
}

QString cambio(const QString& campo, const QString& da, const QString& a) {
  return QStringLiteral("%1 da %2 a %3").arg(campo, da, a);
}

QStringList cambiCatasto(const RigaConfronto& p, const RigaConfronto& c, const CodiceComune& codice) {
  QStringList out;
  if (!stessoNumero(p.ID_COMUNE_CAT, c.ID_COMUNE_CAT)) {
    auto comune = [&codice](const std::optional<qint64>& id) {
      // The lookup is made only for a non-zero key and a given `codice`; otherwise, or when the
      // code is unknown, the municipality is shown by its key, or "(vuoto)" when unset.
      const QString c = id && *id != 0 && codice ? codice(*id) : QString();
      return c.isEmpty() ? numero(id) : c;
    };
    out << cambio(QStringLiteral("comune catastale"), comune(p.ID_COMUNE_CAT), comune(c.ID_COMUNE_CAT));
  }
  // `t` and `n` each append one "campo da X a Y" entry when their pair differs; every differing
  // field gives its own entry.
  auto t = [&out](const char* campo, const QString& a, const QString& b) {
    if (!stessoTesto(a, b)) out << cambio(QString::fromUtf8(campo), testo(a), testo(b));
  };
  auto n = [&out](const char* campo, const std::optional<qint64>& a, const std::optional<qint64>& b) {
    if (!stessoNumero(a, b)) out << cambio(QString::fromUtf8(campo), numero(a), numero(b));
  };
  t("tipo unità", p.TIPO_UNITA, c.TIPO_UNITA);
  t("sezione", p.SEZIONE, c.SEZIONE);
  n("foglio", p.FOGLIO, c.FOGLIO);
  n("particella", p.PARTICELLA, c.PARTICELLA);
  n("subalterno", p.SUBALTERNO, c.SUBALTERNO);
  n("estensione particella", p.EST_PART, c.EST_PART);
  t("tipo particella", p.TIPO_PART, c.TIPO_PART);
  t("assenza dati catastali", p.COD_ASSENZA_CAT, c.COD_ASSENZA_CAT);
  return out;
}

// A value that went beyond the factor or changed sign, told as "importo da 120 a 120000
// (1000 volte)"; empty when it did not. Values never set are not compared.
QString cambioValore(const char* campo, const std::optional<qint64>& da, const std::optional<qint64>& a,
                     double fattore) {
  // Nothing is reported when either side was never set or both are equal.
  if (!da || !a || *da == *a) return {};
  const QString base = cambio(QString::fromUtf8(campo), QString::number(*da), QString::number(*a));
  // A change of sign is reported whatever the factor, e.g. 50 to -50.
  if ((*da < 0 && *a > 0) || (*da > 0 && *a < 0)) return base + QStringLiteral(" (cambio di segno)");
  const double x = std::fabs(double(*da)), y = std::fabs(double(*a));
  const double piccolo = std::min(x, y), grande = std::max(x, y);
  // With one side zero the ratio cannot be taken: 0 to 40 gives "(da zero)" and 40 to 0 gives
  // "(azzerato)".
  if (piccolo == 0) return base + (y == 0 ? QStringLiteral(" (azzerato)") : QStringLiteral(" (da zero)"));
  const double rapporto = grande / piccolo;
  // A ratio equal to the factor is not reported. With factor 5, 100 to 500 stays silent, and 100
  // to 625 gives ratio 6.25.
  if (rapporto <= fattore) return {};
  // The ratio is rounded to one decimal: 6.25 becomes round(62.5)/10 = 6.3, shown as "(6,3
  // volte)", and 120 to 120000 shows "(1000 volte)".
  return base + QStringLiteral(" (%1 volte)").arg(testoFattore(std::round(rapporto * 10) / 10));
}

bool dodici(const std::optional<qint64>& mesi) {
  return mesi && *mesi == 12;
}

// Holds references to the two inputs, the thresholds and the lookup for the whole run, together
// with the result being built; coppia is the only step that adds changes between paired rows.
struct Confronto {
  const QList<RigaConfronto>& precedenti;
  const QList<RigaConfronto>& correnti;
  const SoglieConfronto& soglie;
  const CodiceComune& codice;
  EsitoConfronto esito;

  void coppia(const RigaConfronto& p, const RigaConfronto& c, const QString& contratto, bool perTitolare) {
    // Every pair is counted, including pairs with no change.
    ++esito.coppie;
    auto add = [&](TipoDifferenza tipo, const QString& dettaglio) {
      esito.differenze.append({tipo, p.ID_RICHIESTA, c.ID_RICHIESTA, c.titolare, contratto, dettaglio});
    };
    // A pair made by equal holder code cannot differ in holder, so the check is skipped there.
    if (!perTitolare && p.titolare != c.titolare)
      add(TipoDifferenza::Titolare, cambio(QStringLiteral("titolare"), testo(p.titolare), testo(c.titolare)));
    const QStringList catasto = cambiCatasto(p, c, codice);
    if (!catasto.isEmpty()) add(TipoDifferenza::Catasto, catasto.join(QStringLiteral("; ")));
    QStringList importo;
    // Both billing fields are judged with the same factor, and their entries are joined into a
    // single IMPORTO finding.
    for (const QString& s : {cambioValore("importo", p.CONSUMO_ANNUO, c.CONSUMO_ANNUO, soglie.fattore),
                             cambioValore("consumo", p.KW, c.KW, soglie.fattore)})
      if (!s.isEmpty()) importo << s;
    if (!importo.isEmpty()) add(TipoDifferenza::Importo, importo.join(QStringLiteral("; ")));
    // Reported only when both months are set and exactly one of them is 12: 12 to 11 is reported,
    // 6 to 3 is not.
    if (p.MESI_FATT && c.MESI_FATT && dodici(p.MESI_FATT) != dodici(c.MESI_FATT))
      add(TipoDifferenza::Mesi,
          cambio(QStringLiteral("mesi fatturati"), numero(p.MESI_FATT), numero(c.MESI_FATT)));
  }
};

}  // namespace

EsitoConfronto confrontaRighe(const QList<RigaConfronto>& precedenti, const QList<RigaConfronto>& correnti,
                              const QString& tipo, const SoglieConfronto& soglie,
                              const CodiceComune& codice) {
  Confronto k{precedenti, correnti, soglie, codice, {}};
  EsitoConfronto& esito = k.esito;
  esito.richieste = int(correnti.size());
  esito.richiestePrecedenti = int(precedenti.size());

  // One entry per identity: the rows of each side with it, chained in request order.
  struct Gruppo {
    // For each side: the index of the first and last row with the identity and their count; -1
    // means none.
    int primaP = -1, ultimaP = -1, quanteP = 0;
    int primaC = -1, ultimaC = -1, quanteC = 0;
  };
  QHash<QString, Gruppo> gruppi;
  gruppi.reserve(std::max(precedenti.size(), correnti.size()));
  // `seguenteP` and `seguenteC` chain the rows of one identity: each entry holds the index of the
  // next row with the same identity, or -1 at the end.
  QList<int> seguenteP(precedenti.size(), -1), seguenteC(correnti.size(), -1);
  // The pointers to members let one loop fill either side of the groups.
  auto raccogli = [&](const QList<RigaConfronto>& righe, QList<int>& seguente, int Gruppo::*prima,
                      int Gruppo::*ultima, int Gruppo::*quante) {
    for (int i = 0; i < righe.size(); ++i) {
      const QString id = identitaContratto(righe[i], tipo);
      // A row without identity is counted here and is still grouped under the empty key.
      if (id.isEmpty()) ++esito.abbinamenti.senzaContratto;
      Gruppo& g = gruppi[id];
      // A later row is linked after the group's last one; the first row of a group sets its head
      // instead.
      if (g.*ultima >= 0)
        seguente[g.*ultima] = i;
      else
        g.*prima = i;
      g.*ultima = i;
      ++(g.*quante);
    }
  };
  raccogli(precedenti, seguenteP, &Gruppo::primaP, &Gruppo::ultimaP, &Gruppo::quanteP);
  raccogli(correnti, seguenteC, &Gruppo::primaC, &Gruppo::ultimaC, &Gruppo::quanteC);

  QList<bool> abbinataPrec(precedenti.size(), false);
  QList<bool> abbinataCorr(correnti.size(), false);
  for (auto it = gruppi.cbegin(); it != gruppi.cend(); ++it) {
    const Gruppo& g = *it;
    // Counted once per identity when either side repeats it.
    if (g.quanteP > 1 || g.quanteC > 1) ++esito.abbinamenti.identitaRipetute;
    // An identity found on one side only pairs nothing; its rows come out below as new or missing.
    if (g.quanteP == 0 || g.quanteC == 0) continue;
    if (g.quanteP == 1 && g.quanteC == 1) {
      abbinataPrec[g.primaP] = abbinataCorr[g.primaC] = true;
      k.coppia(precedenti[g.primaP], correnti[g.primaC], it.key(), false);
      continue;
    }
    // A repeated identity: first the requests with the same holder's code, in request
    // order; then, when one request is left on each side, those two.
    QHash<QString, QList<int>> perTitolare;
    // For each holder code, the earlier rows in request order; an empty holder code is a key like
    // any other.
    for (int p = g.primaP; p >= 0; p = seguenteP[p]) perTitolare[precedenti[p].titolare].append(p);
    for (int c = g.primaC; c >= 0; c = seguenteC[c]) {
      // Each current row takes the first earlier row of the same holder that is still free, so two
      // earlier and one current row of one holder pair the first earlier row.
      QList<int>& stessi = perTitolare[correnti[c].titolare];
      if (stessi.isEmpty()) continue;
      const int p = stessi.takeFirst();
      abbinataPrec[p] = abbinataCorr[c] = true;
      ++esito.abbinamenti.perTitolare;
      k.coppia(precedenti[p], correnti[c], it.key(), true);
    }
    // After the holder pass, the free rows of each side are counted. For example, earlier rows
    // held by X and Y and current rows held by X and Z pair X with X; then Y and Z, one left on
    // each side, pair below and report the change of holder.
    int restoP = -1, restoC = -1, nP = 0, nC = 0;
    for (int p = g.primaP; p >= 0; p = seguenteP[p])
      if (!abbinataPrec[p]) restoP = p, ++nP;
    for (int c = g.primaC; c >= 0; c = seguenteC[c])
      if (!abbinataCorr[c]) restoC = c, ++nC;
    // With more than one free row on either side, none of them is paired.
    if (nP == 1 && nC == 1) {
      abbinataPrec[restoP] = abbinataCorr[restoC] = true;
      ++esito.abbinamenti.residui;
      k.coppia(precedenti[restoP], correnti[restoC], it.key(), false);
    }
  }
  // Unpaired current rows have no earlier request, so idPrecedente is 0.
  for (int i = 0; i < correnti.size(); ++i)
    if (!abbinataCorr[i])
      esito.differenze.append({TipoDifferenza::Nuova, 0, correnti[i].ID_RICHIESTA, correnti[i].titolare,
                               identitaContratto(correnti[i], tipo),
                               QStringLiteral("non presente nella denuncia precedente")});
  // Unpaired earlier rows have no current request, and the holder is last year's.
  for (int i = 0; i < precedenti.size(); ++i)
    if (!abbinataPrec[i])
      esito.differenze.append({TipoDifferenza::Mancante, precedenti[i].ID_RICHIESTA, 0,
                               precedenti[i].titolare, identitaContratto(precedenti[i], tipo),
                               QStringLiteral("non presente in questa denuncia")});

  // Groups are visited in the hash's unspecified order, so the sort fixes the output: kind in enum
  // order, then the current request, or the earlier one for MANCANTE. Stability keeps the order in
  // which entries with equal keys were added.
  std::stable_sort(esito.differenze.begin(), esito.differenze.end(),
                   [](const Differenza& a, const Differenza& b) {
                     if (a.tipo != b.tipo) return a.tipo < b.tipo;
                     const qint64 ka = a.idCorrente ? a.idCorrente : a.idPrecedente;
                     const qint64 kb = b.idCorrente ? b.idCorrente : b.idPrecedente;
                     return ka < kb;
                   });
  return esito;
}

int EsitoConfronto::conta(TipoDifferenza tipo) const {
  return int(std::count_if(differenze.cbegin(), differenze.cend(),
                           [tipo](const Differenza& d) { return d.tipo == tipo; }));
}

QString EsitoConfronto::comeAbbinate() const {
  QString s = QStringLiteral(
      "Le richieste sono abbinate per contratto (codice utenza per l'energia elettrica, estremi del "
      "contratto per gli altri servizi).");
  if (abbinamenti.identitaRipetute == 0)
    s += QStringLiteral(" Nessun contratto compare più volte in una denuncia.");
  else
    s += QStringLiteral(
             " %1 contratti compaiono più volte in una denuncia: le loro richieste sono state abbinate "
             "per codice fiscale del titolare (%2 coppie) e, dove restava una sola richiesta per parte, "
             "tra loro (%3 coppie); le altre risultano nuove o mancanti.")
             .arg(abbinamenti.identitaRipetute)
             .arg(abbinamenti.perTitolare)
             .arg(abbinamenti.residui);
  if (abbinamenti.senzaContratto > 0)
    s += QStringLiteral(
             " %1 richieste non hanno gli estremi del contratto e sono trattate come un solo "
             "contratto ripetuto.")
             .arg(abbinamenti.senzaContratto);
  return s;
}

// --- From the archive ------------------------------------------------------------------

namespace {
DenunciaConfronto denunciaDa(platform::Statement& st) {
  // The column order matches both SELECTs below: key, year, service, description, state.
  return {int(st.columnInt(0)), int(st.columnInt(1)), st.columnText(2), st.columnText(3), st.columnText(4)};
}
std::optional<qint64> intero(platform::Statement& st, int i) {
  // A NULL column gives an empty value rather than 0.
  if (st.columnIsNull(i)) return std::nullopt;
  return st.columnInt(i);
}
}  // namespace

std::optional<DenunciaConfronto> leggiDenuncia(platform::Database& db, int idDenuncia) {
  platform::Statement st = db.prepare(QStringLiteral(
      "SELECT ID_DENUNCIA, ANNO, TIPO, DESCRIZIONE, STATO FROM DENUNCE WHERE ID_DENUNCIA = :id"));
  st.bind(QStringLiteral("id"), idDenuncia);
  // A key with no row gives nothing.
  if (!st.step()) return std::nullopt;
  return denunciaDa(st);
}

std::optional<DenunciaConfronto> denunciaPrecedente(platform::Database& db,
                                                    const DenunciaConfronto& denuncia) {
  // Any state qualifies. Among earlier years the highest wins; within that year the highest
  // PROGRESSIVO wins, then the highest key.
  platform::Statement st = db.prepare(QStringLiteral(
      "SELECT ID_DENUNCIA, ANNO, TIPO, DESCRIZIONE, STATO FROM DENUNCE WHERE TIPO = :tipo AND ANNO < :anno "
      "ORDER BY ANNO DESC, PROGRESSIVO DESC, ID_DENUNCIA DESC LIMIT 1"));
  st.bind(QStringLiteral("tipo"), denuncia.TIPO);
  st.bind(QStringLiteral("anno"), denuncia.ANNO);
  if (!st.step()) return std::nullopt;
  return denunciaDa(st);
}

namespace {
// A text of the row; the one-character codes most fields hold are shared, not made anew for
// every row.
QString breve(platform::Statement& st, int i) {
  // The strings for bytes 0 to 126 are built once and then shared by every call.
  static const QList<QString> ascii = [] {
    QList<QString> out;
    for (char c = 0; c < 127; ++c) out << QString(QLatin1Char(c));
    return out;
  }();
  const QByteArrayView v = st.columnUtf8(i);
  if (v.isEmpty()) return {};
  // A single byte below 127 is returned from the table; other bytes and longer texts are decoded
  // as UTF-8. No trimming is done.
  if (v.size() == 1 && uchar(v[0]) < 127) return ascii[uchar(v[0])];
  return QString::fromUtf8(v);
}
bool vuoto(QByteArrayView v) {
  // Only spaces count as blank, and an empty value is blank.
  for (char c : v)
    if (c != ' ') return false;
  return true;
}
}  // namespace

QList<RigaConfronto> leggiRighe(platform::Database& db, int idDenuncia, const QString& tipo) {
  QList<RigaConfronto> out;
  {
    platform::Statement n =
        db.prepare(QStringLiteral("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = :den"));
    n.bind(QStringLiteral("den"), idDenuncia);
    // The count is used only to reserve room; when the count query returns no row, no room is
    // reserved.
    if (n.step()) out.reserve(n.columnInt(0));
  }
  platform::Statement st = db.prepare(QStringLiteral(
      "SELECT R.ID_RICHIESTA, R.COD_UTENTE, R.ESTREMI_CONTRATTO, P.PERS_CF, R.ID_COMUNE_CAT, R.TIPO_UNITA, "
      "R.SEZIONE, R.FOGLIO, R.PARTICELLA, R.SUBALTERNO, R.EST_PART, R.TIPO_PART, R.COD_ASSENZA_CAT, "
      "R.MESI_FATT, R.KW, R.CONSUMO_ANNUO FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
      "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY R.ID_DENUNCIA, "
      "R.ID_RICHIESTA"));
  st.bind(QStringLiteral("den"), idDenuncia);
  // Only the field the identity comes from is read into the row.
  const int primo = tipo == data::kEE ? 1 : 2, altro = tipo == data::kEE ? 2 : 1;
  while (st.step()) {
    RigaConfronto& r = out.emplace_back();
    r.ID_RICHIESTA = st.columnInt(0);
    const int campo = vuoto(st.columnUtf8(primo)) ? altro : primo;
    (campo == 1 ? r.COD_UTENTE : r.ESTREMI_CONTRATTO) = QString::fromUtf8(st.columnUtf8(campo));
    // The LEFT JOIN leaves the holder NULL when the person is not in the registry, which here
    // gives an empty code; a found code is trimmed and upper-cased so holders compare alike.
    r.titolare = platform::upperAscii(QString::fromUtf8(st.columnUtf8(3)).trimmed());
    r.ID_COMUNE_CAT = intero(st, 4);
    r.TIPO_UNITA = breve(st, 5);
    r.SEZIONE = breve(st, 6);
    r.FOGLIO = intero(st, 7);
    r.PARTICELLA = intero(st, 8);
    r.SUBALTERNO = intero(st, 9);
    r.EST_PART = intero(st, 10);
    r.TIPO_PART = breve(st, 11);
    r.COD_ASSENZA_CAT = breve(st, 12);
    r.MESI_FATT = intero(st, 13);
    r.KW = intero(st, 14);
    r.CONSUMO_ANNUO = intero(st, 15);
  }
  return out;
}

EsitoConfronto confrontaDenunce(platform::Database& db, const DenunciaConfronto& corrente,
                                const DenunciaConfronto& precedente, const SoglieConfronto& soglie) {
  // Both sides are read with the current declaration's service, so the identity comes from the
  // same field on each.
  const QList<RigaConfronto> prec = leggiRighe(db, precedente.ID_DENUNCIA, corrente.TIPO);
  const QList<RigaConfronto> corr = leggiRighe(db, corrente.ID_DENUNCIA, corrente.TIPO);
  // The cadastral municipality is named by its code, read only when a change needs it.
  QHash<qint64, QString> codici;
  const CodiceComune codice = [&db, &codici](qint64 id) {
    // The whole COMUNI table is loaded on the first call that needs it; the map is captured by
    // reference and must outlive confrontaRighe, which it does here.
    if (codici.isEmpty()) {
      platform::Statement c = db.prepare(QStringLiteral("SELECT ID, CODICE FROM COMUNI"));
      while (c.step()) codici.insert(c.columnInt(0), c.columnText(1));
    }
    return codici.value(id);
  };
  return confrontaRighe(prec, corr, corrente.TIPO, soglie, codice);
}

// --- Copying requests back ---------------------------------------------------------------

QString tipologiaPerAnno(const QString& codice, int da, int a) {
  // The code changes only when the two years fall on different sides of 2010/2011; within one
  // layout it is returned untouched, untrimmed.
  const bool primaDa = da <= 2010, primaA = a <= 2010;
  if (primaDa == primaA) return codice;
  bool ok = false;
  const int v = codice.trimmed().toInt(&ok);
  // Non-numeric text becomes empty when moving into the old layout and trimmed text when moving
  // into the new one.
  if (!ok) return primaA ? QString() : codice.trimmed();
  // Up to 2010: 0, 1, 2; from 2011: 1, 2, 3, the same meanings in the same order.
  if (primaDa && v >= 0 && v <= 2) return QString::number(v + 1);
  if (!primaDa && v >= 1 && v <= 3) return QString::number(v - 1);
  return QString();
}

bool copiaRichieste(Tdm& dm, platform::Operator& op, const QList<qint64>& richieste, int idDenunciaDest,
                    const platform::ProgressBar& progress) {
  // The destination is checked first; when it is gone nothing is opened and the operator is told.
  const std::optional<DenunciaConfronto> dest = leggiDenuncia(dm.Database1, idDenunciaDest);
  if (!dest) {
    op.popup(QStringLiteral("La denuncia di destinazione non è più nell'archivio."));
    return false;
  }
  platform::LongOperation busy(op);
  busy.setBar(progress);
  busy.setMaximum(int(richieste.size()));
  // Stays false unless the loop ends and the commit runs, so any thrown error leaves it false.
  bool copied = false;
  QString problema;
  platform::TableHandle source(dm.Database1, QStringLiteral("RICHIESTE.DAT"));
  try {
    platform::Transaction tx(dm.Database1);
    // T1 is set to richieste.dat and opened before the loop, and the copy step below appends the
    // new rows to T1.
    dm.T1.setTableName(QStringLiteral("richieste.dat"));
    dm.T1.open();
    // The year of each source declaration, read once per key; when the source declaration is gone,
    // the destination's year is used, so the kind of supply is left as it is.
    QHash<int, int> anni;
    int done = 0;
    for (qint64 id : richieste) {
      source.close();
      // The filter is rebound and the source reopened for each request, so the source holds only
      // that request.
      source.setFilter(QStringLiteral("ID_RICHIESTA = :id"), {{QStringLiteral("id"), id}});
      source.setFiltered(true);
      source.open();
      if (source.isEmpty()) {
        problema = QStringLiteral("la richiesta %1 non è più nell'archivio").arg(id);
        // The message is set before the throw so that the handler below keeps it instead of the
        // engine's.
        throw platform::EngineError(problema, platform::EngineError::Kind::Other);
      }
      declarations::Denunce(dm).CopyRichiesta(idDenunciaDest, source);
      const int idOrigine = source.integer(QStringLiteral("ID_DENUNCIA"));
      if (!anni.contains(idOrigine)) {
        const std::optional<DenunciaConfronto> origine = leggiDenuncia(dm.Database1, idOrigine);
        anni.insert(idOrigine, origine ? origine->ANNO : dest->ANNO);
      }
      const QString tipologia = source.text(QStringLiteral("TIPOLOGIA_UTENZA"));
      const QString nuova = tipologiaPerAnno(tipologia, anni.value(idOrigine), dest->ANNO);
      if (nuova != tipologia) {
        platform::Statement up = dm.Database1.prepare(
            QStringLiteral("UPDATE RICHIESTE SET TIPOLOGIA_UTENZA = :t WHERE ID_RICHIESTA = :id"));
        up.bind(QStringLiteral("t"), nuova);
        // The request updated is the key that T1 reports as last inserted after this copy.
        up.bind(QStringLiteral("id"), dm.T1.lastInsertId());
        up.exec();
      }
      busy.step(++done);
    }
    dm.T1.close();
    tx.commit();
    copied = true;
  } catch (const platform::EngineError& e) {
    // The message set before the throw has priority; otherwise the engine's message is shown.
    if (problema.isEmpty()) problema = e.message();
  }
  // Closing, resetting the bar and releasing the cursor run on both the success and the failure
  // path.
  source.close();
  dm.T1.close();
  progress.set(0);
  busy.releaseCursor();
  if (copied)
    op.popup(QStringLiteral("Operazione completata. Le utenze sono state copiate in questa denuncia (%1).")
                 .arg(richieste.size()));
  else
    op.popup(
        QStringLiteral("Si è verificato un errore durante la copia. L'operazione è stata annullata.<BR>") +
        problema.toHtmlEscaped());
  return copied;
}

}  // namespace declarations
