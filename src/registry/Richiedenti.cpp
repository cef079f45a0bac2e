#include "registry/Richiedenti.h"

#include "platform/Query.h"
#include "platform/TableHandle.h"

namespace registry {

namespace {
bool blank(const platform::TableHandle& t, const char* field) {
  return t.text(QLatin1String(field)).trimmed().isEmpty();
}
// Dates count from 30/12/1899, so an earlier date is as good as none.
bool hasDate(const platform::TableHandle& t, const char* field) {
  const QDate d = t.date(QLatin1String(field));
  return d.isValid() && QDate(1899, 12, 30).daysTo(d) > 0;
}
}  // namespace

QStringList problemiPersona(const platform::TableHandle& t) {
  QStringList items;
  if (blank(t, "PERS_COGNOME")) items << QStringLiteral("<LI>Cognome - campo obbligatorio");
  if (blank(t, "PERS_NOME")) items << QStringLiteral("<LI>Nome - campo obbligatorio");
  if (t.integer(QStringLiteral("ID_COMUNE")) <= 0)
    items << QStringLiteral("<LI>Luogo di nascita - campo obbligatorio");
  if (!hasDate(t, "PERS_DNASCITA")) items << QStringLiteral("<LI>Data di nascita - campo obbligatorio");
  if (blank(t, "PERS_SESSO")) items << QStringLiteral("<LI>Sesso - campo obbligatorio");
  return items;
}

QStringList problemiAzienda(const platform::TableHandle& t) {
  QStringList items;
  if (blank(t, "AZ_DENOMINAZIONE")) items << QStringLiteral("<LI>Denominazione - campo obbligatorio");
  if (t.integer(QStringLiteral("ID_COMUNE_AZ")) <= 0)
    items << QStringLiteral("<LI>Comune della Sede: campo obbligatorio");
  return items;
}

QStringList cercaAnagraficaSql(bool cognome, bool codice) {
  QStringList sql{QStringLiteral("select ID_RICHIEDENTE as ID, 'R' as TIPO, PERS_CF as CODFISC,"),
                  kNomeExpr + QStringLiteral(" AS NOME"), QStringLiteral("from RICHIEDENTI"),
                  QStringLiteral("WHERE(ID_RICHIEDENTE > 0)")};
  if (cognome) sql << QStringLiteral("and ((PERS_COGNOME LIKE :cogn) or (AZ_DENOMINAZIONE LIKE :cogn))");
  if (codice) sql << QStringLiteral("and (PERS_CF LIKE :codfis)");
  sql << QStringLiteral("Order by 4");
  return sql;
}

namespace {
// The text before the first wildcard: every value LIKE matches starts with it, and the
// values that start with it lie between it (`da`) and the same text with its last
// character moved on by one (`a`). False when there is no such start.
bool prefixRange(const QString& pattern, QString* da, QString* a) {
  qsizetype literal = 0;
  while (literal < pattern.size() && pattern[literal] != '%' && pattern[literal] != '_') ++literal;
  *da = pattern.left(literal);
  if (da->trimmed().isEmpty()) return false;
  const char16_t last = da->back().unicode();
  // A character past which the next is not one of the same kind (a surrogate half) is left
  // to the plain search.
  if (last >= 0xD7FF && last < 0xE000) return false;
  if (last == 0xFFFF) return false;
  *a = *da;
  a->back() = QChar(char16_t(last + 1));
  return true;
}

bool hasWildcard(const QString& pattern) {
  return pattern.contains('%') || pattern.contains('_');
}
}  // namespace

RicercaPerNome ricercaPerNomeSql(const QString& cognome, bool codice) {
  QString da, a;
  if (!prefixRange(cognome, &da, &a)) return {};

  const QString nome = kNomeExpr;
  // Without a wildcard, LIKE (which counts case here) matches exactly the names inside the
  // range. The range says so without LIKE, whose bound pattern makes SQLite prepare the
  // statement a second time at its first step.
  const QString byName =
      hasWildcard(cognome)
          ? QStringLiteral("and ((PERS_COGNOME LIKE :cogn) or (AZ_DENOMINAZIONE LIKE :cogn))")
          : QStringLiteral(
                "and ((PERS_COGNOME >= :da and PERS_COGNOME < :a) or "
                "(AZ_DENOMINAZIONE >= :da and AZ_DENOMINAZIONE < :a))");
  const QStringList head{QStringLiteral("select ID_RICHIEDENTE as ID, 'R' as TIPO, PERS_CF as CODFISC,"),
                         nome + QStringLiteral(" AS NOME"), QStringLiteral("from RICHIEDENTI"),
                         QStringLiteral("WHERE(ID_RICHIEDENTE > 0)"), byName};
  const QString inRange = QStringLiteral("(%1 >= :da and %1 < :a)").arg(nome);
  QStringList sql = head;
  if (codice) sql << QStringLiteral("and (PERS_CF LIKE :codfis)");
  sql << QStringLiteral("and ") + inRange << QStringLiteral("union all");
  sql << head;
  if (codice) sql << QStringLiteral("and (PERS_CF LIKE :codfis)");
  sql << QStringLiteral("and (%1)").arg(QString::fromLatin1(data::kAltroNome))
      << QStringLiteral("and not ") + inRange;
  // Requesters of the same name by key, as the index gives them.
  sql << QStringLiteral("Order by 4, 1");
  return {sql, da, a};
}

RicercaPerNome ricercaPerCodiceSql(const QString& codice) {
  QString da, a;
  if (!prefixRange(codice, &da, &a)) return {};
  QStringList sql{QStringLiteral("select ID_RICHIEDENTE as ID, 'R' as TIPO, PERS_CF as CODFISC,"),
                  kNomeExpr + QStringLiteral(" AS NOME"), QStringLiteral("from RICHIEDENTI"),
                  QStringLiteral("WHERE(ID_RICHIEDENTE > 0)"),
                  QStringLiteral("and (PERS_CF >= :da and PERS_CF < :a)")};
  // Without a wildcard the range is the whole condition: LIKE, which counts case here,
  // matches exactly the codes that start with the text.
  if (hasWildcard(codice)) sql << QStringLiteral("and (PERS_CF LIKE :codfis)");
  // Requesters of the same name by key, as the search by name gives them.
  sql << QStringLiteral("Order by 4, 1");
  return {sql, da, a};
}

bool cercaAnagrafica(platform::Query& q, const QString& cognome, const QString& codice) {
  const bool byName = !cognome.trimmed().isEmpty();
  const bool byCode = !codice.trimmed().isEmpty();
  if (!byName && !byCode) return false;
  q.close();
  const RicercaPerNome indexed = byName ? ricercaPerNomeSql(cognome, byCode) : ricercaPerCodiceSql(codice);
  const bool codeRangeOnly = !byName && !indexed.sql.isEmpty() && !hasWildcard(codice);
  if (!indexed.sql.isEmpty()) {
    q.setSql(indexed.sql);
    q.bind(QStringLiteral("da"), indexed.da);
    q.bind(QStringLiteral("a"), indexed.a);
  } else {
    q.setSql(cercaAnagraficaSql(byName, byCode));
  }
  // The search has a few shapes only, run again at every search: each is prepared once.
  q.setReusePrepared(true);
  if (byName && (indexed.sql.isEmpty() || hasWildcard(cognome)))
    q.bind(QStringLiteral("cogn"), QString(cognome + '%'));
  if (byCode && !codeRangeOnly) q.bind(QStringLiteral("codfis"), QString(codice + '%'));
  q.open();
  return true;
}

QStringList selezionaSql(bool descending) {
  return {QStringLiteral("select ID_RICHIEDENTE as ID, PERS_CF as CF,"),
          kNomeExpr + QStringLiteral(" AS NOME"), QStringLiteral("from RICHIEDENTI"),
          descending ? QStringLiteral("order by 3 desc, 1 desc") : QStringLiteral("order by 3, 1")};
}

}  // namespace registry
