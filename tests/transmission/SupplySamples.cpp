/*
 * Builds fixed-width supply records for the tests. record lays each text over a line of 368 blanks
 * at its 1-based position. testa and dettaglio supply default fields for the header, trailer and
 * detail records. fileOf puts the details between a '0' header and a '9' trailer and ends every
 * line with CR LF. Fields are applied in list order, so a later entry at the same position
 * overwrites an earlier one, and this is how Dettaglio::changes replaces defaults.
 */
#include "SupplySamples.h"

namespace supply {

QByteArray record(char type, const QList<QPair<int, QByteArray>>& fields) {
  QByteArray r(368, ' ');
  r[0] = type;
  r[367] = 'A';
  // pos - 1 turns the 1-based position into an index. The type byte is set first, so a field at
  // position 1 overwrites it. A field that reaches position 368 overwrites the closing 'A'.
  for (const auto& [pos, text] : fields) r.replace(pos - 1, text.size(), text);
  return r;
}

QByteArray testa(char type, const QByteArray& code, int anno) {
  return record(type, {{2, code},
                       {9, "00123456789"},
                       {25, "Acquedotto del Lazio S.p.A."},
                       {75, "VELLETRI"},
                       {115, "RM"},
                       {169, "00000000"},
                       {219, QByteArray::number(anno)},
                       {223, QByteArray::number(anno) + "001"},
                       {230, "15032011"}});
}

QByteArray dettaglio(const Dettaglio& d) {
  QList<QPair<int, QByteArray>> f = {{2, d.cf},         {194, "1"},        {195, "CONTR-0001"},
                                     {225, "30062005"}, {233, "0"},        {172, "VELLETRI"},
                                     {192, "RM"},       {234, "VELLETRI"}, {254, "RM"},
                                     {256, "VELLETRI"}, {276, "L719"},     {281, "Via Appia 12"},
                                     {340, "12"},       {342, "+"},        {343, "000000640"}};
  // An 11-character cf selects the body layout, with the denominazione at 100. Any other length,
  // such as the default 16-character code, gets surname, name, sex and birth data.
  if (d.cf.size() == 11) {
    f += {{70, "00000000"}, {100, d.denominazione}, {150, "FRASCATI"}, {170, "RM"}};
  } else {
    f += {{18, d.cognome}, {44, d.nome}, {69, "M"}, {70, "01011980"}, {78, "ROMA"}, {98, "RM"}};
  }
  // Appended last, so each change wins over the defaults above it at the same position.
  f += d.changes;
  return record('1', f);
}

QByteArray file(const QList<QByteArray>& lines) {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out;
}

QByteArray fileOf(const QList<QByteArray>& details, const QByteArray& code, int anno) {
  // Header and trailer get the same code and year, so they differ only in their first byte.
  return file(QList<QByteArray>{testa('0', code, anno)} + details +
              QList<QByteArray>{testa('9', code, anno)});
}

}  // namespace supply
