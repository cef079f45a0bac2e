#pragma once
// A table kept in memory only (never stored): fields with types and widths, and rows.

#include <QVariant>
#include <QVector>

#include "platform/TableDef.h"

namespace platform {

class MemoryTable {
 public:
  explicit MemoryTable(QList<FieldDef> fields = {}) : fields_(std::move(fields)) {}
  const QList<FieldDef>& fields() const { return fields_; }
  QStringList fieldNames() const;
  void clear() { rows_.clear(); }
  // Values in field order; text is cut to the field's width.
  void append(QVariantList values);
  int rowCount() const { return int(rows_.size()); }
  bool isEmpty() const { return rows_.isEmpty(); }
  QVariant value(int row, const QString& field) const;

 private:
  QList<FieldDef> fields_;
  QVector<QVariantList> rows_;
};

}  // namespace platform
