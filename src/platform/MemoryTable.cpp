/*
 * Keeps rows of QVariant values in field order, cuts text to its field's width on append, and
 * looks values up by field name without regard to case.
 */
#include "platform/MemoryTable.h"

namespace platform {

QStringList MemoryTable::fieldNames() const {
  QStringList out;
  for (const FieldDef& f : fields_) out << f.name;
  return out;
}

void MemoryTable::append(QVariantList values) {
  // Padding or cutting to the field count lets value() index any field of any row; missing values
  // are null.
  values.resize(fields_.size());
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].type == FieldType::Text && fields_[i].size > 0)
      values[i] = values[i].toString().left(fields_[i].size);
  rows_.append(std::move(values));
}

QVariant MemoryTable::value(int row, const QString& field) const {
  if (row < 0 || row >= rows_.size()) return {};
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(field, Qt::CaseInsensitive) == 0) return rows_[row][i];
  return {};
}

}  // namespace platform
