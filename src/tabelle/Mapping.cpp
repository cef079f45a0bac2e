/*
 * Lists the fields an import can fill and an export writes. targets() holds each once, in export
 * column order, with its export header and other headers that name it in files. guessMapping
 * matches a file's headers against these names, while mappingFromJson and mappingToJson read and
 * write a saved mapping. Both key the mapping by the field name as targets() spells it and hold
 * zero-based column indexes.
 */
#include "tabelle/Mapping.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "tabelle/Values.h"

namespace tabelle {

namespace {
using K = Target::Kind;

// Returns the fields that have a fixed set of values, with their descriptions. The tipologia list
// depends on the year, and a field with no list gives an empty one.
QList<data::Code> codesOf(const QString& field, int anno) {
  if (field == QLatin1String("TIPO_RICHIEDENTE"))
    return {{data::kPersona, QStringLiteral("Persona fisica")},
            {data::kAzienda, QStringLiteral("Persona non fisica")}};
  if (field == QLatin1String("PERS_SESSO"))
    return {{QStringLiteral("M"), QStringLiteral("Maschile")},
            {QStringLiteral("F"), QStringLiteral("Femminile")}};
  if (field == QLatin1String("QUALIFICA_RICHIEDENTE")) return data::qualificaCodes();
  if (field == QLatin1String("TIPOLOGIA_UTENZA")) return data::tipologiaCodes(anno);
  if (field == QLatin1String("TIPO_CONTRATTO")) return data::tipoContrattoCodes();
  if (field == QLatin1String("COD_ASSENZA_CAT")) return data::assenzaCatCodes();
  if (field == QLatin1String("TIPO_UNITA")) return data::tipoUnitaCodes();
  if (field == QLatin1String("TIPO_PART")) return data::tipoPartCodes();
  return {};
}
}  // namespace

QList<data::Code> Target::codes(int anno) const {
  return codesOf(field, anno);
}

const QList<Target>& targets() {
  // Built on first use and kept for the program's lifetime, so pointers to its entries, such as
  // findTarget returns, stay valid.
  static const QList<Target> all = [] {
    auto t = [](const char* field, bool requester, K kind, int width, bool upper, const char* header,
                QStringList labels = {}) {
      return Target{QString::fromLatin1(field), requester, kind, width, upper,
                    QString::fromUtf8(header),  labels};
    };
    return QList<Target>{
        t("TIPO_RICHIEDENTE", true, K::Code, 1, true, "Tipo richiedente", {"Tipo titolare"}),
        t("PERS_CF", true, K::Code, 16, true, "Codice fiscale",
          {"Codice fiscale del titolare", "Cod.Fis.", "P.Iva", "Partita IVA", "CF",
           "Codice fiscale o partita IVA"}),
        t("PERS_COGNOME", true, K::Text, 26, true, "Cognome"),
        t("PERS_NOME", true, K::Text, 25, true, "Nome"),
        t("PERS_SESSO", true, K::Code, 1, true, "Sesso"),
        t("PERS_DNASCITA", true, K::Date, 0, false, "Data di nascita", {"In data", "Nato il"}),
        t("PERS_CNASCITA", true, K::Text, 40, true, "Comune di nascita", {"Nato a", "Luogo di nascita"}),
        t("PERS_PNASCITA", true, K::Code, 2, true, "Provincia di nascita"),
        t("ID_COMUNE", true, K::Comune, 0, true, "Codice comune di nascita"),
        t("AZ_DENOMINAZIONE", true, K::Text, 60, true, "Denominazione", {"Ragione sociale"}),
        t("AZ_COMUNE", true, K::Text, 40, true, "Comune della sede", {"Sede - Comune", "Sede"}),
        t("AZ_PROVINCIA", true, K::Code, 2, true, "Provincia della sede"),
        t("ID_COMUNE_AZ", true, K::Comune, 0, true, "Codice comune della sede"),
        t("ID_COMUNE_FISCALE", false, K::Comune, 0, true, "Comune del domicilio fiscale"),
        t("QUALIFICA_RICHIEDENTE", false, K::Code, 1, true, "Qualifica del titolare dell'utenza",
          {"Qualifica"}),
        t("COD_UTENTE", false, K::Code, 14, true, "Codice identificativo utenza",
          {"Codice utenza", "POD", "PDR"}),
        t("COD_MERCEOLOGICO", false, K::Integer, 0, false, "Codice merceologico"),
        t("ESTREMI_CONTRATTO", false, K::Text, 30, false, "Estremi del contratto",
          {"Contratto", "Numero contratto"}),
        t("TIPO_CONTRATTO", false, K::Code, 1, true, "Tipologia contratto", {"Tipo contratto"}),
        t("DATA_ATTIVAZIONE", false, K::Date, 0, false, "Data di attivazione utenza",
          {"Data attivazione", "Data di attivazione"}),
        t("TIPOLOGIA_UTENZA", false, K::Code, 1, true, "Tipologia di utenza", {"Tipologia utenza"}),
        t("ID_COMUNE_AMM", false, K::Comune, 0, true, "Comune amministrativo di ubicazione utenza",
          {"Comune amministrativo"}),
        t("ID_COMUNE_CAT", false, K::Comune, 0, true, "Comune catastale di ubicazione utenza",
          {"Comune catastale", "Comune di ubicazione"}),
        t("INDIRIZZO_UBI", false, K::Text, 35, false, "Indirizzo ubicazione utenza", {"Indirizzo"}),
        t("TIPO_UNITA", false, K::Code, 1, true, "Tipo unità"),
        t("SEZIONE", false, K::Code, 3, true, "Sezione"),
        t("FOGLIO", false, K::Integer, 0, false, "Foglio"),
        t("PARTICELLA", false, K::Integer, 0, false, "Particella"),
        t("EST_PART", false, K::Integer, 0, false, "Estensione particella"),
        t("TIPO_PART", false, K::Code, 1, true, "Tipo particella"),
        t("SUBALTERNO", false, K::Integer, 0, false, "Subalterno"),
        t("COD_ASSENZA_CAT", false, K::Code, 1, true, "Motivo assenza dati catastali"),
        t("MESI_FATT", false, K::Integer, 0, false, "Numero dei mesi di fatturazione", {"Mesi fatturati"}),
        t("KW", false, K::Integer, 0, false, "KWh fatturati",
          {"Consumo fatturato in Kw", "Consumo fatturato in mc", "Consumo"}),
        t("CONSUMO_ANNUO", false, K::Amount, 0, false, "Importo fatturato al netto dell'IVA",
          {"Importo fatturato", "Importo"}),
    };
  }();
  return all;
}

const Target* findTarget(const QString& field) {
  for (const Target& t : targets())
    if (t.field.compare(field.trimmed(), Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

QStringList requiredFields(const QString& servizio, int anno) {
  // Example: the kEE service in 2010 needs PERS_CF, ID_COMUNE_FISCALE, COD_UTENTE,
  // COD_MERCEOLOGICO, ID_COMUNE_AMM and the four common fields. Another service in 2011 needs
  // PERS_CF, ID_COMUNE_FISCALE, ESTREMI_CONTRATTO, TIPO_CONTRATTO and the same four.
  const bool ee = servizio == data::kEE;
  QStringList out = {QStringLiteral("PERS_CF"), QStringLiteral("ID_COMUNE_FISCALE")};
  out << (ee ? QStringLiteral("COD_UTENTE") : QStringLiteral("ESTREMI_CONTRATTO"));
  if (anno > 2010) {
    out << QStringLiteral("TIPO_CONTRATTO");
  } else {
    if (ee) out << QStringLiteral("COD_MERCEOLOGICO");
    out << QStringLiteral("ID_COMUNE_AMM");
  }
  out << QStringLiteral("DATA_ATTIVAZIONE") << QStringLiteral("TIPOLOGIA_UTENZA")
      << QStringLiteral("INDIRIZZO_UBI") << QStringLiteral("ID_COMUNE_CAT");
  return out;
}

Mapping guessMapping(const QStringList& headers) {
  Mapping m;
  // Holds the columns already given to a field, so no column serves two fields.
  QSet<int> taken;
  // Names first, then export headers, then labels: "Nome" is a field's header, never a label.
  for (int pass = 0; pass < 3; ++pass) {
    for (const Target& t : targets()) {
      // A field matched in an earlier pass keeps its column. Within a pass, fields earlier in
      // targets() choose first, each taking the leftmost free column that matches.
      if (m.contains(t.field)) continue;
      QStringList keys;
      if (pass == 0) keys << t.field;
      if (pass == 1) keys << t.header;
      if (pass == 2) keys << t.labels;
      for (int c = 0; c < headers.size() && !m.contains(t.field); ++c) {
        if (taken.contains(c)) continue;
        // Both header and key pass through foldText before comparing. A header that folds to
        // nothing never matches.
        const QString h = foldText(headers[c]);
        if (h.isEmpty()) continue;
        for (const QString& k : keys)
          if (foldText(k) == h) {
            m.insert(t.field, c);
            taken.insert(c);
            break;
          }
      }
    }
  }
  return m;
}

Mapping mappingFromJson(const QByteArray& json, const QStringList& headers, QString* error) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return Mapping();
  };
  // The first error ends the whole read, giving an empty mapping with *error set.
  if (pe.error != QJsonParseError::NoError)
    return fail(QStringLiteral("La mappatura non è un JSON valido: %1").arg(pe.errorString()));
  if (!doc.isObject())
    return fail(QStringLiteral("La mappatura deve essere un oggetto JSON {\"CAMPO\": \"colonna\", ...}"));
  Mapping m;
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const Target* t = findTarget(it.key());
    // The key is stored as the field's own name, so "pers_cf" becomes PERS_CF.
    if (!t) return fail(QStringLiteral("Campo sconosciuto nella mappatura: %1").arg(it.key()));
    if (!it.value().isString())
      return fail(QStringLiteral("Colonna non valida per il campo %1").arg(t->field));
    const QString column = it.value().toString().trimmed();
    int index = -1;
    // Headers are tried first, trimmed and ignoring case, and the leftmost of equal headers wins.
    // Only when none matches is the text given to columnIndex, whose negative result is an error.
    for (int c = 0; c < headers.size() && index < 0; ++c)
      if (headers[c].trimmed().compare(column, Qt::CaseInsensitive) == 0) index = c;
    if (index < 0) index = columnIndex(column);
    if (index < 0) return fail(QStringLiteral("La colonna \"%1\" non esiste nel file").arg(column));
    // Unlike guessMapping, this lets two fields name the same column.
    m.insert(t->field, index);
  }
  return m;
}

QByteArray mappingToJson(const Mapping& mapping, const QStringList& headers) {
  QJsonObject o;
  for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
    const int c = it.value();
    // A column past the headers, or one with a blank header, is written through columnLetters
    // instead of its header text.
    const QString h = c < headers.size() ? headers[c].trimmed() : QString();
    o.insert(it.key(), h.isEmpty() ? columnLetters(c) : h);
  }
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QStringList headerTexts(const Row& row) {
  QStringList out;
  // Trimmed, as mappingFromJson trims the headers it compares.
  for (const Cell& c : row) out << c.text.trimmed();
  return out;
}

}  // namespace tabelle
