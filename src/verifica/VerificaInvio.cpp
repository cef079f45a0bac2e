/*
 * Judges a declaration before it is sent. Thirteen rules, each a function of a context that names
 * either the Ente (no request) or one request, append findings to a list. VerificaInvio applies
 * every rule to the Ente when it is constructed. Each request is then judged either on the request
 * as read or, through the *Fatti functions, on the values taken straight from its row; both paths
 * must give the same findings. The holder's rules run once per holder and their findings are
 * cached. concludi sorts each request's findings, names the holder and counts them, and esito
 * orders all findings by request.
 */
#include "verifica/VerificaInvio.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "data/Schema.h"
#include "data/ValidaRichiesta.h"
#include "registry/CodiceFiscale.h"
#include "registry/LetturaCodice.h"
#include "transmission/FileTrasmissione.h"
#include "transmission/RecordBuilders.h"

namespace verifica {

// Everything a rule reads: the supply data, the request under judgement, and the layout of the
// declaration's year.
struct Contesto {
  const transmission::Fornitura& fornitura;
  const transmission::DettaglioInput* richiesta;  // nothing: the Ente's turn
  transmission::Layout layout;
  bool recordComposto = false;  // the request's record is known to be composed without refusals
  // The holder's code as read, once for the holder's rules that read it.
  mutable std::optional<registry::LetturaCodice> codice = std::nullopt;
};

namespace {

using transmission::DettaglioInput;

// Parses PERS_CF on first use and keeps the result in the context, so R6, R7 and R8 read the code
// once per request. The request must have a holder; each caller checks this through isPersona or
// isAzienda.
const registry::LetturaCodice& codiceDelTitolare(const Contesto& c) {
  if (!c.codice) c.codice = registry::leggiCodice(c.richiesta->richiedente->PERS_CF);
  return *c.codice;
}

// Also false when the request has no holder.
bool isPersona(const DettaglioInput& in) {
  return in.richiedente && in.richiedente->TIPO_RICHIEDENTE == data::kPersona;
}
bool isAzienda(const DettaglioInput& in) {
  return in.richiedente && in.richiedente->TIPO_RICHIEDENTE == data::kAzienda;
}

void trova(const Contesto& c, QList<Constatazione>& out, Gravita g, const QString& campo,
           const QString& messaggio) {
  // The rule's code is not set here: applica, trovaRegola or DellaRegola stamps it afterwards.
  Constatazione k;
  k.gravita = g;
  // Findings on the Ente carry request number 0, which puts them before every request when esito
  // sorts.
  k.ID_RICHIESTA = c.richiesta ? c.richiesta->richiesta.ID_RICHIESTA : 0;
  k.campo = campo;
  // A field beginning PERS_ or AZ_ marks the finding as the holder's; R9 overrides this with what
  // the builder reports.
  k.campoRichiedente = campo.startsWith(QLatin1String("PERS_")) || campo.startsWith(QLatin1String("AZ_"));
  k.messaggio = messaggio;
  out.append(std::move(k));
}

// R1: the items of the request dialog's checks, each with its column and what to do.
struct VoceControllo {
  // Must equal, character for character, the text problemiRichiesta reports for the item.
  const char* voce;
  const char* campo;
  const char* messaggio;
};
// r1Fatti's Voce enum indexes this table by position (1 is the fiscal municipality, 11 the
// cadastral one), so inserting or moving a row shifts every item after it.
const VoceControllo kVociControllo[] = {
    {"Titolare", "ID_RICHIEDENTE", "La richiesta non ha un titolare: sceglierlo nella richiesta."},
    {"Comune del domicilio fiscale", "ID_COMUNE_FISCALE",
     "Manca il comune del domicilio fiscale del titolare: sceglierlo nella richiesta."},
    {"Codice utenza", "COD_UTENTE", "Manca il codice dell'utenza: inserirlo nella richiesta."},
    {"Estremi del contratto", "ESTREMI_CONTRATTO",
     "Mancano gli estremi del contratto: inserirli nella richiesta."},
    {"Tipologia contratto", "TIPO_CONTRATTO",
     "Manca la tipologia del contratto: sceglierla nella richiesta."},
    {"Codice merceologico", "COD_MERCEOLOGICO", "Manca il codice merceologico: inserirlo nella richiesta."},
    {"Comune amministrativo di ubicazione", "ID_COMUNE_AMM",
     "Manca il comune amministrativo di ubicazione: sceglierlo nella richiesta."},
    {"Data di attivazione utenza", "DATA_ATTIVAZIONE",
     "Manca la data di attivazione dell'utenza: inserirla nella richiesta."},
    {"Data attivazione contratto non corretta", "DATA_ATTIVAZIONE",
     "Un contratto nuovo o modificato deve avere la data di attivazione nell'anno della denuncia: correggere "
     "la data "
     "o la tipologia del contratto."},
    {"Tipologia utenza", "TIPOLOGIA_UTENZA", "Manca la tipologia dell'utenza: sceglierla nella richiesta."},
    {"Indirizzo ubicazione", "INDIRIZZO_UBI",
     "Manca l'indirizzo di ubicazione dell'utenza: inserirlo nella richiesta."},
    {"Comune catastale di ubicazione", "ID_COMUNE_CAT",
     "Manca il comune catastale di ubicazione: sceglierlo nella richiesta."},
};

void r1(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta) return;
  const DettaglioInput& in = *c.richiesta;
  // The texts made once: a large declaration meets them thousands of times.
  static const QHash<QString, QPair<QString, QString>> voci = [] {
    QHash<QString, QPair<QString, QString>> out;
    for (const VoceControllo& v : kVociControllo)
      out.insert(QString::fromUtf8(v.voce), {QLatin1String(v.campo), QString::fromUtf8(v.messaggio)});
    return out;
  }();
  // Each reported problem becomes one finding. A text found in the table gets that item's column
  // and message. A text not found becomes a finding with no column.
  for (const QString& voce : data::problemiRichiesta(in.richiesta, c.fornitura.denuncia, in.richiedente)) {
    const auto v = voci.constFind(voce);
    // The missing-holder text is compared with the one richiedenteMancante gives for this
    // request's number, so it is not looked up in voci. It keeps its own text and goes on
    // ID_RICHIEDENTE.
    if (!in.richiedente && voce == data::richiedenteMancante(in.richiesta.ID_RICHIESTA))
      trova(c, out, Gravita::Errore, QStringLiteral("ID_RICHIEDENTE"), voce);
    else if (v != voci.constEnd())
      trova(c, out, Gravita::Errore, v->first, v->second);
    else
      trova(c, out, Gravita::Errore, QString(), voce + QStringLiteral(": correggere la richiesta."));
  }
}

bool inTabella(const QList<data::Code>& codes, const QString& value) {
  // Exact comparison of the stored value against each code.
  return std::any_of(codes.begin(), codes.end(), [&value](const data::Code& c) { return c.value == value; });
}

// R2: an empty field is not a value; the rules that need one (R1, R4) say so.
void r2(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta) return;
  const data::Richiesta& r = c.richiesta->richiesta;
  const int anno = c.fornitura.denuncia.ANNO;
  // The tables are made once: the check visits every request of a large declaration.
  static const QList<data::Code> qualifica = data::qualificaCodes(),
                                 tipologiaFino2010 = data::tipologiaCodes(2010),
                                 tipologiaDal2011 = data::tipologiaCodes(2011),
                                 contratto = data::tipoContrattoCodes(), unita = data::tipoUnitaCodes(),
                                 part = data::tipoPartCodes(), assenza = data::assenzaCatCodes();
  // The entries refer to the request's fields and to the static tables, so the array lives only
  // for this call.
  const struct {
    const char* campo;
    const QString& valore;
    const QList<data::Code>& codici;
  } campi[] = {
      {"QUALIFICA_RICHIEDENTE", r.QUALIFICA_RICHIEDENTE, qualifica},
      {"TIPOLOGIA_UTENZA", r.TIPOLOGIA_UTENZA, anno >= 2011 ? tipologiaDal2011 : tipologiaFino2010},
      {"TIPO_CONTRATTO", r.TIPO_CONTRATTO, contratto},
      {"TIPO_UNITA", r.TIPO_UNITA, unita},
      {"TIPO_PART", r.TIPO_PART, part},
      {"COD_ASSENZA_CAT", r.COD_ASSENZA_CAT, assenza},
  };
  for (const auto& f : campi) {
    if (f.valore.isEmpty() || inTabella(f.codici, f.valore)) continue;
    QStringList ammessi;
    // Empty codes in the table are left out of the list the message names.
    for (const data::Code& code : f.codici)
      if (!code.value.isEmpty()) ammessi << code.value;
    trova(c, out, Gravita::Errore, QLatin1String(f.campo),
          QStringLiteral("Il valore «%1» non è tra i codici ammessi (%2): sceglierne uno nella richiesta.")
              .arg(f.valore, ammessi.join(QStringLiteral(", "))));
  }
}

// The cadastral block goes into the file for every request up to 2010, and from 2011 only
// for contracts new or changed in the year.
bool bloccoCatastale(const Contesto& c) {
  // A foglio or particella the archive holds but the request could not read is judged by
  // R9 alone: its 0 here is not the operator's.
  for (const transmission::ValoreNonLetto& v : c.richiesta->nonLetti)
    if (v.colonna == QLatin1String("FOGLIO") || v.colonna == QLatin1String("PARTICELLA")) return false;
  // For example, ANNO 2010 gives true whatever the contract; ANNO 2012 gives true for
  // TIPO_CONTRATTO "2" and false for "1".
  if (c.fornitura.denuncia.ANNO <= 2010) return true;
  const QString& t = c.richiesta->richiesta.TIPO_CONTRATTO;
  return t == QLatin1String("2") || t == QLatin1String("3");
}

// Also used by catastoENumeri on the row values, so both paths give the same text. senza is true
// when there is no absence code. Foglio 12, particella 40 and absence code "1" make a finding.
void r3(const Contesto& c, QList<Constatazione>& out, int foglio, int particella, bool senza) {
  if (foglio != 0 && particella != 0 && !senza)
    trova(
        c, out, Gravita::Errore, QStringLiteral("COD_ASSENZA_CAT"),
        QStringLiteral(
            "Sono indicati foglio e particella e anche un codice di assenza dei dati catastali: togliere il "
            "codice oppure i dati catastali."));
}
void r3(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta || !bloccoCatastale(c)) return;
  const data::Richiesta& r = c.richiesta->richiesta;
  r3(c, out, r.FOGLIO, r.PARTICELLA, r.COD_ASSENZA_CAT.isEmpty());
}

// Fires only when both numbers are zero and no absence code is given. A single zero is left to R5.
void r4(const Contesto& c, QList<Constatazione>& out, int foglio, int particella, bool senza) {
  if (foglio == 0 && particella == 0 && senza)
    trova(
        c, out, Gravita::Errore, QStringLiteral("FOGLIO"),
        QStringLiteral(
            "Mancano i dati catastali e non è indicato il motivo dell'assenza: inserire foglio e particella "
            "oppure un codice di assenza dei dati catastali."));
}
void r4(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta || !bloccoCatastale(c)) return;
  const data::Richiesta& r = c.richiesta->richiesta;
  r4(c, out, r.FOGLIO, r.PARTICELLA, r.COD_ASSENZA_CAT.isEmpty());
}

void r5(const Contesto& c, QList<Constatazione>& out, int foglio, int particella) {
  // Silent when both numbers are set or both are zero. Foglio 3 with particella 0 gives the
  // PARTICELLA finding.
  if ((foglio != 0) == (particella != 0)) return;
  if (foglio == 0)
    trova(c, out, Gravita::Errore, QStringLiteral("FOGLIO"),
          QStringLiteral("È indicata la particella ma non il foglio: inserire il foglio."));
  else
    trova(c, out, Gravita::Errore, QStringLiteral("PARTICELLA"),
          QStringLiteral("È indicato il foglio ma non la particella: inserire la particella."));
}
void r5(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta || !bloccoCatastale(c)) return;
  r5(c, out, c.richiesta->richiesta.FOGLIO, c.richiesta->richiesta.PARTICELLA);
}

void r6(const Contesto& c, QList<Constatazione>& out) {
  // Applies only to a person holder; a company's code is R8's.
  if (!c.richiesta || !isPersona(*c.richiesta)) return;
  const QString& cf = c.richiesta->richiedente->PERS_CF;
  const registry::LetturaCodice& l = codiceDelTitolare(c);
  // A well-formed fiscal code passes. A code read as another type gets the fixed reason about
  // sixteen characters instead of the reader's problem.
  if (l.benFormato && l.tipo == registry::LetturaCodice::Tipo::CodiceFiscale) return;
  const QString perche = l.tipo == registry::LetturaCodice::Tipo::CodiceFiscale
                             ? l.problema
                             : QStringLiteral("una persona fisica ha un codice fiscale di 16 caratteri");
  trova(c, out, Gravita::Errore, QStringLiteral("PERS_CF"),
        QStringLiteral(
            "Il codice fiscale «%1» non è ben formato (%2): correggerlo nell'anagrafica del titolare.")
            .arg(cf, perche));
}

void r7(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta || !isPersona(*c.richiesta)) return;
  const data::Richiedente& p = *c.richiesta->richiedente;
  const auto& nascita = c.richiesta->comuni.nascita;
  // Without every personal datum and the birth municipality no code can be computed, so the rule
  // says nothing.
  if (p.PERS_COGNOME.trimmed().isEmpty() || p.PERS_NOME.trimmed().isEmpty() || p.PERS_SESSO.isEmpty() ||
      !p.PERS_DNASCITA.isValid() || !nascita)
    return;
  const registry::LetturaCodice& l = codiceDelTitolare(c);
  // A malformed code is R6's finding, so R7 stays silent and the operator is not told twice.
  if (!l.benFormato || l.tipo != registry::LetturaCodice::Tipo::CodiceFiscale) return;
  const QString calcolato = registry::ComputeCodiceFiscale(p.PERS_COGNOME, p.PERS_NOME, p.PERS_SESSO,
                                                           p.PERS_DNASCITA, nascita->CODICE);
  // Only the first fifteen characters are compared, leaving out the sixteenth, the control
  // character. The finding is a warning, not an error.
  if (QStringView(calcolato).left(15) == QStringView(l.normalizzato).left(15)) return;
  trova(
      c, out, Gravita::Avviso, QStringLiteral("PERS_CF"),
      QStringLiteral(
          "Il codice fiscale «%1» non corrisponde ai dati anagrafici del titolare (da questi risulta «%2»): "
          "verificare il codice e cognome, nome, sesso, data e comune di nascita.")
          .arg(p.PERS_CF, calcolato));
}

void r8(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta || !isAzienda(*c.richiesta)) return;
  const QString& cf = c.richiesta->richiedente->PERS_CF;
  // A company holder passes with either a valid partita IVA or a well-formed fiscal code. Only
  // when both fail is the reader's problem quoted.
  if (registry::partitaIvaValida(cf)) return;
  const registry::LetturaCodice& l = codiceDelTitolare(c);
  if (l.benFormato && l.tipo == registry::LetturaCodice::Tipo::CodiceFiscale) return;
  trova(c, out, Gravita::Errore, QStringLiteral("PERS_CF"),
        QStringLiteral(
            "Il codice fiscale «%1» del titolare non è né una partita IVA valida né un codice fiscale ben "
            "formato (%2): correggerlo nell'anagrafica del titolare.")
            .arg(cf, l.problema));
}

// R9: what keeps the request's record out of the file, judged by the very builder the
// writer uses, every refusal with its column.
void r9(const Contesto& c, QList<Constatazione>& out) {
  // When the pipeline has already composed the record without refusals, the record is not built a
  // second time.
  if (!c.richiesta || c.recordComposto) return;
  const transmission::BuildResult built = transmission::buildDettaglio(c.layout, *c.richiesta);
  if (built.ok()) return;
  // A failure with no refusals is reported through the builder's own error text, with no column.
  if (built.rifiuti.isEmpty()) trova(c, out, Gravita::Errore, QString(), built.error);
  for (const transmission::Rifiuto& r : built.rifiuti) {
    trova(c, out, Gravita::Errore, r.colonna, r.messaggio);
    // The builder decides whether the refused column belongs to the holder, replacing the guess
    // trova made from the prefix.
    out.last().campoRichiedente = r.richiedente;
    out.last().valore = r.valore;
  }
}

// "dd/MM/yyyy", without parsing a format for each of thousands of findings.
QString giornoMeseAnno(const QDate& d) {
  // For example, 5 March 2012 gives "05/03/2012". The year is written with its last four digits.
  int y = 0, m = 0, g = 0;
  d.getDate(&y, &m, &g);
  const QChar testo[10] = {QChar(u'0' + g / 10),        QChar(u'0' + g % 10),       u'/',
                           QChar(u'0' + m / 10),        QChar(u'0' + m % 10),       u'/',
                           QChar(u'0' + y / 1000 % 10), QChar(u'0' + y / 100 % 10), QChar(u'0' + y / 10 % 10),
                           QChar(u'0' + y % 10)};
  return QString(testo, 10);
}

// R10's finding: the activation date `d` lies beyond the declaration's year.
QString oltreAnno(const QDate& d, int anno) {
  // Put together piece by piece: a large declaration may have a finding like this for most
  // of its requests.
  static const QString prima = QStringLiteral("La data di attivazione ");
  static const QString mezzo = QStringLiteral(" è successiva all'anno della denuncia (");
  static const QString dopo =
      QStringLiteral("): correggerla o spostare la richiesta nella denuncia del suo anno.");
  QString messaggio;
  // The room reserved is 10 characters for the date and 11 for the year, the most that
  // QString::number writes for an int ("-2147483648").
  messaggio.reserve(prima.size() + 10 + mezzo.size() + 11 + dopo.size());
  messaggio += prima;
  messaggio += giornoMeseAnno(d);
  messaggio += mezzo;
  messaggio += QString::number(anno);
  messaggio += dopo;
  return messaggio;
}

void r10(const Contesto& c, QList<Constatazione>& out) {
  if (!c.richiesta) return;
  const QDate& d = c.richiesta->richiesta.DATA_ATTIVAZIONE;
  const int anno = c.fornitura.denuncia.ANNO;
  // Only a valid date after 31 December of the declaration's year is judged. With ANNO 2011, 1
  // January 2012 makes a finding and 31 December 2011 does not.
  if (!d.isValid() || d <= QDate(anno, 12, 31)) return;
  trova(c, out, Gravita::Errore, QStringLiteral("DATA_ATTIVAZIONE"), oltreAnno(d, anno));
}

void r11(const Contesto& c, QList<Constatazione>& out, int mesi) {
  // The bounds are inclusive: 0 and 12 pass, while -1 and 13 are errors.
  if (mesi < 0 || mesi > 12)
    trova(c, out, Gravita::Errore, QStringLiteral("MESI_FATT"),
          QStringLiteral("I mesi fatturati sono %1: devono essere da 0 a 12.").arg(mesi));
}
void r11(const Contesto& c, QList<Constatazione>& out) {
  if (c.richiesta) r11(c, out, c.richiesta->richiesta.MESI_FATT);
}

void r12(const Contesto& c, QList<Constatazione>& out, int mesi, int consumo) {
  // Only a warning, since a nonzero amount with zero months may be meant.
  if (mesi == 0 && consumo != 0)
    trova(
        c, out, Gravita::Avviso, QStringLiteral("MESI_FATT"),
        QStringLiteral("Nessun mese fatturato ma un importo di %1: verificare i mesi fatturati o l'importo.")
            .arg(consumo));
}
void r12(const Contesto& c, QList<Constatazione>& out) {
  if (c.richiesta) r12(c, out, c.richiesta->richiesta.MESI_FATT, c.richiesta->richiesta.CONSUMO_ANNUO);
}

// R13: the Ente's data as the header needs them, and what its builders refuse.
void r13(const Contesto& c, QList<Constatazione>& out) {
  // Runs only in the Ente's turn, when there is no request.
  if (c.richiesta) return;
  const data::EnteConfig& ente = c.fornitura.ente;
  const struct {
    const char* voce;
    const char* campo;
    const char* messaggio;
  } voci[] = {
      {"<LI>Codice Fiscale Ente non valido", "ENTE.CODICEFISCALE",
       "Il codice fiscale dell'Ente deve essere di 11 cifre: correggerlo nelle impostazioni dell'Ente."},
      {"<LI>Denominazione Ente non valida", "ENTE.DENOMINAZIONE",
       "Manca la denominazione dell'Ente: inserirla nelle impostazioni dell'Ente."},
      {"<LI>Comune del domicilio fiscale dell'Ente non valido", "ENTE.CITTA",
       "Manca il comune del domicilio fiscale dell'Ente: inserirlo nelle impostazioni dell'Ente."},
      {"<LI>Provincia del domicilio fiscale dell'Ente non valido", "ENTE.PROVINCIA",
       "Manca la provincia del domicilio fiscale dell'Ente: inserirla nelle impostazioni dell'Ente."},
  };
  // An item of checkDatiEnte that matches a known text gets its column and message. Any other
  // keeps its own text, with <LI> removed, under the ENTE column.
  for (const QString& item : transmission::checkDatiEnte(ente)) {
    bool noto = false;
    for (const auto& v : voci)
      if (item == QString::fromUtf8(v.voce)) {
        trova(c, out, Gravita::Errore, QLatin1String(v.campo), QString::fromUtf8(v.messaggio));
        noto = true;
      }
    if (!noto)
      trova(c, out, Gravita::Errore, QStringLiteral("ENTE"), QString(item).remove(QStringLiteral("<LI>")));
  }
  // An eleven-digit code whose check digit fails the partita IVA test makes a finding here; codes
  // of another length are not judged by this test.
  if (registry::undiciCifre(ente.CODICEFISCALE) && !registry::partitaIvaValida(ente.CODICEFISCALE))
    trova(
        c, out, Gravita::Errore, QStringLiteral("ENTE.CODICEFISCALE"),
        QStringLiteral("La cifra di controllo del codice fiscale dell'Ente (%1) è errata: correggerlo nelle "
                       "impostazioni dell'Ente.")
            .arg(ente.CODICEFISCALE));
  // Header and trailer have the same content: the header's refusals are enough.
  const transmission::BuildResult testa =
      transmission::buildTesta(c.layout, transmission::RecordType::Header, c.fornitura);
  // As in R9, a failed header with no refusals is reported through the builder's error text.
  if (!testa.ok() && testa.rifiuti.isEmpty()) trova(c, out, Gravita::Errore, QString(), testa.error);
  for (const transmission::Rifiuto& r : testa.rifiuti) {
    trova(c, out, Gravita::Errore, r.colonna, r.messaggio);
    out.last().valore = r.valore;
  }
}

}  // namespace

const QList<Regola>& regoleVerifica() {
  // The position fixes the number: codiceRegola and trovaRegola take rule n from index n-1, so a
  // rule must not be inserted or moved. For r3, r4, r5, r11 and r12 the overload taking only the
  // context and the list is the one used. R6, R7 and R8, marked true, are the holder's rules.
  static const QList<Regola> regole = {
      {"R1", "Controlli della richiesta", r1},
      {"R2", "Codici fuori tabella", r2},
      {"R3", "Dati catastali e codice di assenza insieme", r3},
      {"R4", "Dati catastali assenti senza motivo", r4},
      {"R5", "Foglio senza particella o particella senza foglio", r5},
      {"R6", "Codice fiscale della persona non ben formato", r6, true},
      {"R7", "Codice fiscale diverso dai dati anagrafici", r7, true},
      {"R8", "Codice fiscale o partita IVA del soggetto diverso", r8, true},
      {"R9", "Record rifiutato dal tracciato", r9},
      {"R10", "Data di attivazione oltre l'anno", r10},
      {"R11", "Mesi fatturati fuori intervallo", r11},
      {"R12", "Importo senza mesi fatturati", r12},
      {"R13", "Dati dell'Ente", r13},
  };
  return regole;
}

namespace {
// "R1" ... "R13" as the findings carry them, made once.
const QString& codiceRegola(const Regola& r) {
  // The list of codes is built once, in the same order as regoleVerifica.
  static const QStringList codici = [] {
    QStringList out;
    for (const Regola& x : regoleVerifica()) out << QLatin1String(x.codice);
    return out;
  }();
  // The index is found by pointer difference, so r must be an element of regoleVerifica's own
  // list, not a copy of one.
  return codici[&r - regoleVerifica().constData()];
}
}  // namespace

QString testoGravita(Gravita gravita) {
  return gravita == Gravita::Errore ? QStringLiteral("ERRORE") : QStringLiteral("AVVISO");
}

QString nomeTitolare(const std::optional<data::Richiedente>& t) {
  // A request with no holder gives an empty name, and a company gives its denomination.
  if (!t) return {};
  if (t->TIPO_RICHIEDENTE == data::kAzienda) return t->AZ_DENOMINAZIONE;
  // One text made, not three: every request with a finding names its holder.
  QString nome;
  nome.reserve(t->PERS_COGNOME.size() + 1 + t->PERS_NOME.size());
  nome += t->PERS_COGNOME;
  nome += u' ';
  nome += t->PERS_NOME;
  // Trimming drops the blank when a part is missing: cognome "ROSSI" with an empty nome gives
  // "ROSSI".
  return std::move(nome).trimmed();
}

QStringList EsitoVerifica::riepilogo() const {
  // For example, 3 requests with errors out of 40 give "Richieste con errori: 3 su 40". The risk
  // notice is added as a second line when rischioScarto holds.
  QStringList lines{QStringLiteral("Richieste con errori: %1 su %2").arg(richiesteConErrori).arg(richieste)};
  if (rischioScarto()) lines << kAvvisoScarto;
  return lines;
}

namespace {
// The rules of the first half: the request dialog's checks and the holder's. The record's
// rule, the codes and the numbers are the second.
bool primaMeta(const Regola& r) {
  // That is R1 and the holder's rules R6, R7 and R8; every other rule belongs to the second half.
  return r.delTitolare || r.applica == r1;
}

void applica(const Regola& r, const Contesto& c, QList<Constatazione>& out) {
  // Only the findings added by this call are stamped with the rule's code; earlier entries of out
  // keep theirs.
  const qsizetype from = out.size();
  r.applica(c, out);
  for (qsizetype i = from; i < out.size(); ++i) out[i].regola = codiceRegola(r);
}

void conta(EsitoVerifica& esito, const Constatazione& c) {
  if (c.gravita == Gravita::Errore)
    ++esito.contaErrori;
  else
    ++esito.contaAvvisi;
}

// Holders numbered up to here are remembered by a bit when they have nothing to say.
constexpr int kTitolariDensi = 1 << 24;
// Holders whose findings are kept, to be repeated for their other requests.
constexpr qsizetype kTitolariRicordati = 1 << 13;
}  // namespace

VerificaInvio::VerificaInvio(const transmission::Fornitura& fornitura) : fornitura_(fornitura) {
  esito_.anno = fornitura.denuncia.ANNO;
  esito_.tipo = fornitura.denuncia.TIPO;
  // Empty sending data are set to "0" in fornitura_ before R13 builds the header from it.
  if (fornitura_.datiInvio.TipoComunicazione.isEmpty())
    fornitura_.datiInvio.TipoComunicazione = QStringLiteral("0");
  if (fornitura_.datiInvio.Protocollo.isEmpty()) fornitura_.datiInvio.Protocollo = QStringLiteral("0");
  // In the Ente's turn every rule runs with no request. Only R13 finds anything; every other rule
  // returns at once.
  const Contesto c{fornitura_, nullptr, transmission::layoutForYear(fornitura_.denuncia.ANNO)};
  for (const Regola& r : regoleVerifica()) applica(r, c, esito_.constatazioni);
  // The Ente's findings are counted, but esito_.richieste is not, since only concludi counts
  // requests.
  for (const Constatazione& k : esito_.constatazioni) conta(esito_, k);
}

void VerificaInvio::regoleTitolare(const Contesto& c, QList<Constatazione>& out) {
  const transmission::DettaglioInput& richiesta = *c.richiesta;
  const int id = richiesta.richiedente ? richiesta.richiesta.ID_RICHIEDENTE : 0;
  // Without a holder, or with a number that is not positive, the holder's rules run for this
  // request and nothing is cached.
  if (id <= 0) {
    for (const Regola& t : regoleVerifica())
      if (t.delTitolare) applica(t, c, out);
    return;
  }
  // The holder's rules once for each holder, their findings repeated for each request.
  const bool denso = id < kTitolariDensi;
  // A holder already known to have nothing to say returns at once, from one flag per number.
  if (denso && size_t(id) < titolariSenza_.size() && titolariSenza_[size_t(id)]) return;
  auto it = titolari_.constFind(id);
  if (it == titolari_.constEnd()) {
    // On a cache miss the holder's rules fill a list of their own, so the findings can be kept
    // apart from the request's.
    QList<Constatazione> trovate;
    for (const Regola& t : regoleVerifica())
      if (t.delTitolare) applica(t, c, trovate);
    if (trovate.isEmpty() && denso) {
      if (size_t(id) >= titolariSenza_.size())
        titolariSenza_.resize(size_t(id) + 1 + titolariSenza_.size() / 2);
      titolariSenza_[size_t(id)] = true;
      return;
    }
    // Past so many holders with something to say, a holder's findings are found again at
    // each of its requests rather than kept: memory does not grow with the declaration.
    if (titolari_.size() >= kTitolariRicordati) {
      // Found now for this request, so they already carry its number.
      out.append(std::move(trovate));
      return;
    }
    // Holders numbered from kTitolariDensi with no findings are cached here too, as an empty list.
    it = titolari_.insert(id, trovate);
  }
  for (Constatazione k : *it) {
    // The cached findings carry the number of the first request that found them, so each copy gets
    // this request's number.
    k.ID_RICHIESTA = richiesta.richiesta.ID_RICHIESTA;
    out.append(std::move(k));
  }
}

void VerificaInvio::aggiungi(const transmission::DettaglioInput& richiesta) {
  // The findings go straight into the result, which keeps them all.
  giudica(richiesta, esito_.constatazioni);
}

void VerificaInvio::giudica(const transmission::DettaglioInput& richiesta, QList<Constatazione>& out,
                            bool recordComposto) {
  const Contesto c{fornitura_, &richiesta, transmission::layoutForYear(fornitura_.denuncia.ANNO),
                   recordComposto};
  // The request dialog's checks and the holder's rules, then the others (the record's
  // among them).
  // The list and the keys keep their room from request to request.
  QList<Constatazione>& trovate = trovate_;
  trovate.clear();
  // The holder's rules are several entries of the list but run once, through regoleTitolare, at
  // the first of them. The order is therefore R1, then R6 to R8.
  bool titolareFatto = false;
  for (const Regola& r : regoleVerifica()) {
    if (!primaMeta(r)) continue;
    if (!r.delTitolare)
      applica(r, c, trovate);
    else if (!std::exchange(titolareFatto, true))
      regoleTitolare(c, trovate);
  }
  // The second half is R2 to R5 and R9 to R13; R13 returns at once, since a request is being
  // judged.
  for (const Regola& r : regoleVerifica())
    if (!primaMeta(r)) applica(r, c, trovate);
  concludi(richiesta, out);
}

void VerificaInvio::concludi(const transmission::DettaglioInput& richiesta, QList<Constatazione>& out) {
  // Reads the findings the calling giudica has just gathered in trovate_.
  QList<Constatazione>& trovate = trovate_;
  // Every request is counted, with or without findings.
  ++esito_.richieste;
  if (trovate.isEmpty()) return;
  // The request's findings in the order of its fields, each field's in the order of the rules.
  const qsizetype from = out.size();
  if (trovate.size() > 1) {
    auto& chiavi = chiavi_;
    chiavi.clear();
    for (qsizetype i = 0; i < trovate.size(); ++i)
      chiavi.push_back({{ordineCampo(trovate[i].campo), QStringView(trovate[i].regola).mid(1).toInt()}, i});
    // The stable sort keeps findings with equal keys in the order they were found.
    std::stable_sort(chiavi.begin(), chiavi.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : chiavi) out.append(std::move(trovate[k.second]));
  } else {
    out.append(std::move(trovate.first()));
  }
  bool errore = false;
  // The name is made once per request and copied into each of its findings.
  const QString titolare = nomeTitolare(richiesta.richiedente);
  for (qsizetype i = from; i < out.size(); ++i) {
    out[i].titolare = titolare;
    conta(esito_, out[i]);
    errore = errore || out[i].gravita == Gravita::Errore;
  }
  if (errore) ++esito_.richiesteConErrori;
}

namespace {

// The rules of a request on its values taken from the row, each as its rule above judges
// the request read: the same findings with the same texts, in the same order.

// `regola`: the rule's number.
void trovaRegola(const Contesto& c, QList<Constatazione>& out, int regola, Gravita g, const QString& campo,
                 const QString& messaggio) {
  trova(c, out, g, campo, messaggio);
  // Rule number n is taken from index n-1: 10 gives R10.
  out.last().regola = codiceRegola(regoleVerifica()[regola - 1]);
}

void r1Fatti(const Contesto& c, const transmission::RequestFacts& f, QList<Constatazione>& out) {
  // The items of kVociControllo, as texts made once.
  static const std::vector<std::pair<QString, QString>> voci = [] {
    std::vector<std::pair<QString, QString>> out;
    for (const VoceControllo& v : kVociControllo)
      out.push_back({QLatin1String(v.campo), QString::fromUtf8(v.messaggio)});
    return out;
  }();
  enum Voce {
    kComuneFiscale = 1,
    kCodiceUtenza,
    kEstremi,
    kTipoContratto,
    kMerceologico,
    kComuneAmm,
    kDataAttivazione,
    kDataNonCorretta,
    kTipologia,
    kIndirizzo,
    kComuneCat
  };
  auto check = [&](bool ok, Voce v) {
    if (!ok) trovaRegola(c, out, 1, Gravita::Errore, voci[v].first, voci[v].second);
  };
  const data::Denuncia& d = c.fornitura.denuncia;
  // EE declarations are judged on the user code, the others on the contract details.
  const bool ee = d.TIPO == data::kEE;
  check(f.ID_COMUNE_FISCALE > 0, kComuneFiscale);
  // From 2011 every request needs a contract type. Up to 2010, EE declarations also need a nonzero
  // merchandise code, and every declaration needs the administrative municipality.
  if (d.ANNO > 2010) {
    if (ee)
      check(!f.codUtenteBlank, kCodiceUtenza);
    else
      check(!f.estremiBlank, kEstremi);
    check(!f.TIPO_CONTRATTO.isEmpty(), kTipoContratto);
  } else {
    if (ee) {
      check(!f.codUtenteBlank, kCodiceUtenza);
      check(f.COD_MERCEOLOGICO != 0, kMerceologico);
    } else {
      check(!f.estremiBlank, kEstremi);
    }
    check(f.ID_COMUNE_AMM > 0, kComuneAmm);
  }
  // The activation year stands for the date: 0 means the date is missing.
  check(f.anno > 0, kDataAttivazione);
  check(!f.tipologiaEmpty, kTipologia);
  check(!f.indirizzoEmpty, kIndirizzo);
  check(f.ID_COMUNE_CAT > 0, kComuneCat);
  // A new or changed contract (types "2" and "3") must be activated in the declaration's year:
  // ANNO 2012 with activation in 2011 makes a finding.
  if (f.TIPO_CONTRATTO.view() == "2" || f.TIPO_CONTRATTO.view() == "3")
    check(f.anno == d.ANNO, kDataNonCorretta);
}

// A table's codes as bytes, with the list the finding names.
struct CodiciAmmessi {
  // The codes are kept as UTF-8 bytes, so row values are compared without being turned into
  // QString.
  std::vector<QByteArray> codici;
  QString elenco;
  explicit CodiciAmmessi(const QList<data::Code>& codes) {
    QStringList ammessi;
    for (const data::Code& code : codes) {
      codici.push_back(code.value.toUtf8());
      if (!code.value.isEmpty()) ammessi << code.value;
    }
    // The list the finding names is joined once per table, leaving out empty codes as r2 does.
    elenco = ammessi.join(QStringLiteral(", "));
  }
  bool contiene(QByteArrayView v) const {
    // Exact byte comparison, so "01" does not match "1".
    return std::any_of(codici.begin(), codici.end(), [v](const QByteArray& c) { return c == v; });
  }
};

void r2Fatti(const Contesto& c, const transmission::RequestFacts& f, QList<Constatazione>& out) {
  // Built once and shared by every request of every declaration.
  static const CodiciAmmessi qualifica(data::qualificaCodes()), tipologiaFino2010(data::tipologiaCodes(2010)),
      tipologiaDal2011(data::tipologiaCodes(2011)), contratto(data::tipoContrattoCodes()),
      unita(data::tipoUnitaCodes()), part(data::tipoPartCodes()), assenza(data::assenzaCatCodes());
  const struct {
    const char* campo;
    const transmission::RequestFacts::Code& valore;
    const CodiciAmmessi& codici;
  } campi[] = {
      {"QUALIFICA_RICHIEDENTE", f.QUALIFICA_RICHIEDENTE, qualifica},
      {"TIPOLOGIA_UTENZA", f.TIPOLOGIA_UTENZA,
       c.fornitura.denuncia.ANNO >= 2011 ? tipologiaDal2011 : tipologiaFino2010},
      {"TIPO_CONTRATTO", f.TIPO_CONTRATTO, contratto},
      {"TIPO_UNITA", f.TIPO_UNITA, unita},
      {"TIPO_PART", f.TIPO_PART, part},
      {"COD_ASSENZA_CAT", f.COD_ASSENZA_CAT, assenza},
  };
  for (const auto& k : campi) {
    // Empty values are skipped as in r2.
    if (k.valore.isEmpty() || k.codici.contiene(k.valore.view())) continue;
    trovaRegola(
        c, out, 2, Gravita::Errore, QLatin1String(k.campo),
        QStringLiteral("Il valore «%1» non è tra i codici ammessi (%2): sceglierne uno nella richiesta.")
            .arg(QString::fromUtf8(k.valore.view()), k.codici.elenco));
  }
}

// The findings a rule's part adds to `out` from here, marked as that rule's (its number).
class DellaRegola {
 public:
  // from_ is the size of out when the object is made, so only findings added after it are marked.
  DellaRegola(QList<Constatazione>& out, int regola) : out_(out), from_(out.size()), regola_(regola) {}
  // The destructor marks the findings at the end of the scope, so each rule's call sits in a block
  // of its own; a finding added by another rule inside that block would get this number too.
  ~DellaRegola() {
    for (qsizetype i = from_; i < out_.size(); ++i)
      out_[i].regola = codiceRegola(regoleVerifica()[regola_ - 1]);
  }
  DellaRegola(const DellaRegola&) = delete;
  DellaRegola& operator=(const DellaRegola&) = delete;

 private:
  QList<Constatazione>& out_;
  qsizetype from_;
  int regola_;
};

// R3, R4 and R5 on the cadastral block, R10, R11 and R12 on the date and the numbers.
void catastoENumeri(const Contesto& c, const transmission::RequestFacts& f, QList<Constatazione>& out) {
  const int anno = c.fornitura.denuncia.ANNO;
  // This is the cadastral block's condition: up to 2010 always, from 2011 only for contract types
  // "2" and "3".
  if (anno <= 2010 || f.TIPO_CONTRATTO.view() == "2" || f.TIPO_CONTRATTO.view() == "3") {
    const bool senza = f.COD_ASSENZA_CAT.isEmpty();
    {
      DellaRegola k(out, 3);
      r3(c, out, f.FOGLIO, f.PARTICELLA, senza);
    }
    {
      DellaRegola k(out, 4);
      r4(c, out, f.FOGLIO, f.PARTICELLA, senza);
    }
    {
      DellaRegola k(out, 5);
      r5(c, out, f.FOGLIO, f.PARTICELLA);
    }
  }
  // The year alone is enough, since a date lies after 31 December of ANNO exactly when its year is
  // greater: 2013 against ANNO 2012 makes a finding.
  if (f.anno > anno)
    trovaRegola(c, out, 10, Gravita::Errore, QStringLiteral("DATA_ATTIVAZIONE"),
                oltreAnno(QDate(f.anno, f.mese, f.giorno), anno));
  {
    DellaRegola k(out, 11);
    r11(c, out, f.MESI_FATT);
  }
  {
    DellaRegola k(out, 12);
    r12(c, out, f.MESI_FATT, f.CONSUMO_ANNUO);
  }
}

}  // namespace

void VerificaInvio::giudica(const transmission::RequestFacts& fatti,
                            const transmission::DettaglioInput& titolare, QList<Constatazione>& out) {
  // recordComposto is true and R9 is not called on this path: the record was composed without
  // refusals.
  const Contesto c{fornitura_, &titolare, transmission::layoutForYear(fornitura_.denuncia.ANNO), true};
  QList<Constatazione>& trovate = trovate_;
  trovate.clear();
  // In the order of the rules: the request dialog's checks and the holder's, then the codes,
  // the cadastral data and the numbers (the record was composed: nothing to refuse).
  r1Fatti(c, fatti, trovate);
  // The holder's rules read the request as read, since they need the holder's data and its number.
  regoleTitolare(c, trovate);
  r2Fatti(c, fatti, trovate);
  catastoENumeri(c, fatti, trovate);
  concludi(titolare, out);
}

int ordineCampo(const QString& campo) {
  // The fields in the order the operator meets them: the holder, the request's pages, the
  // amounts; the Ente's keys and anything else after them.
  static const QHash<QString, int> ordine = [] {
    // Positions count from 0 in list order: ID_RICHIEDENTE gives 0 and CONSUMO_ANNUO gives 31.
    const char* campi[] = {"ID_RICHIEDENTE",
                           "TIPO_RICHIEDENTE",
                           "PERS_CF",
                           "PERS_COGNOME",
                           "PERS_NOME",
                           "PERS_SESSO",
                           "PERS_DNASCITA",
                           "ID_COMUNE",
                           "AZ_DENOMINAZIONE",
                           "ID_COMUNE_AZ",
                           "ID_COMUNE_FISCALE",
                           "QUALIFICA_RICHIEDENTE",
                           "COD_UTENTE",
                           "COD_MERCEOLOGICO",
                           "ESTREMI_CONTRATTO",
                           "TIPOLOGIA_UTENZA",
                           "TIPO_CONTRATTO",
                           "DATA_ATTIVAZIONE",
                           "ID_COMUNE_AMM",
                           "ID_COMUNE_CAT",
                           "INDIRIZZO_UBI",
                           "TIPO_UNITA",
                           "SEZIONE",
                           "FOGLIO",
                           "PARTICELLA",
                           "SUBALTERNO",
                           "EST_PART",
                           "TIPO_PART",
                           "COD_ASSENZA_CAT",
                           "MESI_FATT",
                           "KW",
                           "CONSUMO_ANNUO"};
    QHash<QString, int> out;
    for (const char* c : campi) out.insert(QLatin1String(c), int(out.size()));
    return out;
  }();
  // Any field not listed, such as ENTE.CITTA or an empty one, gives 32. Such fields tie, so the
  // stable sort leaves them in rule order.
  return ordine.value(campo, int(ordine.size()));
}

QString etichettaCampo(const QString& campo, int anno, const QString& tipo) {
  // The consumption is labelled by the layout of the request dialog.
  if (campo == QLatin1String("KW") && anno > 2010)
    return tipo == data::kEE ? QStringLiteral("Consumo fatturato in Kw")
                             : QStringLiteral("Consumo fatturato in mc");
  // The labels of the request dialog, of the holder's dialogs and of the Ente's settings,
  // without their colons.
  static const QHash<QString, QString> etichette = {
      {"ID_RICHIEDENTE", "Codice fiscale del titolare"},
      {"TIPO_RICHIEDENTE", "Tipo di titolare"},
      {"PERS_CF", "Cod.Fis."},
      {"PERS_COGNOME", "Cognome"},
      {"PERS_NOME", "Nome"},
      {"PERS_SESSO", "Sesso"},
      {"PERS_DNASCITA", "In data"},
      {"ID_COMUNE", "Nato a"},
      {"AZ_DENOMINAZIONE", "Denominazione"},
      {"ID_COMUNE_AZ", "Sede - Comune"},
      {"ID_COMUNE_FISCALE", "Comune del domicilio fiscale"},
      {"QUALIFICA_RICHIEDENTE", "Qualifica del titolare dell'utenza"},
      {"COD_UTENTE", "Codice identificativo utenza"},
      {"COD_MERCEOLOGICO", "Codice merceologico"},
      {"ESTREMI_CONTRATTO", "Estremi del contratto"},
      {"TIPOLOGIA_UTENZA", "Tipologia di utenza"},
      {"TIPO_CONTRATTO", "tipo contratto"},
      {"DATA_ATTIVAZIONE", "Data attivazione"},
      {"ID_COMUNE_AMM", "Comune amministrativo di ubicazione utenza"},
      {"ID_COMUNE_CAT", "Comune catastale di ubicazione utenza"},
      {"INDIRIZZO_UBI", "Indirizzo ubicazione utenza"},
      {"TIPO_UNITA", "Tipologia Unità"},
      {"SEZIONE", "Sezione"},
      {"FOGLIO", "Foglio"},
      {"PARTICELLA", "Particella"},
      {"SUBALTERNO", "Sub."},
      {"EST_PART", "Estensione particella"},
      {"TIPO_PART", "Tipo particella"},
      {"COD_ASSENZA_CAT", "Motivo dell'assenza dei dati catastali"},
      {"MESI_FATT", "Numero dei mesi di fatturazione"},
      {"KW", "KWh fatturati"},
      {"CONSUMO_ANNUO", "Importo fatturato al netto dell'IVA"},
      {"ENTE.CODICEFISCALE", "Codice fiscale dell'Ente"},
      {"ENTE.DENOMINAZIONE", "Denominazione dell'Ente"},
      {"ENTE.CITTA", "Città"},
      {"ENTE.PROVINCIA", "Prov."},
  };
  // A field with no label is shown as its own name, for example "ENTE".
  return etichette.value(campo, campo);
}

EsitoVerifica VerificaInvio::esito() const {
  // A copy is returned, so later calls to giudica do not change a result already handed out.
  EsitoVerifica e = esito_;
  // Each request's findings are in order already; requests handed over out of the order of
  // their numbers are put in it.
  auto perRichiesta = [](const Constatazione& a, const Constatazione& b) {
    return a.ID_RICHIESTA < b.ID_RICHIESTA;
  };
  // The check comes first, so findings already in order cost a single pass. The stable sort keeps
  // each request's own order, and the Ente's findings, numbered 0, come first.
  if (!std::is_sorted(e.constatazioni.begin(), e.constatazioni.end(), perRichiesta))
    std::stable_sort(e.constatazioni.begin(), e.constatazioni.end(), perRichiesta);
  return e;
}

}  // namespace verifica
