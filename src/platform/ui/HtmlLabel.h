#pragma once
// A label showing HTML whose links report their anchor text (href) when clicked.

#include <QLabel>

namespace platform {

class HtmlLabel : public QLabel {
  Q_OBJECT
 public:
  explicit HtmlLabel(QWidget* parent = nullptr);

 signals:
  void anchorClicked(const QString& anchor);
};

}  // namespace platform
