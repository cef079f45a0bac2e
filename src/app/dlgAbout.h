#pragma once
// "Informazioni sul prodotto": the product, its version and the makers; also the splash
// shown while the program starts.

#include <QDialog>

class QLabel;

class TdlgAboutBox : public QDialog {
  Q_OBJECT
 public:
  // programFolder: where the pictures and logos are (with a trailing separator).
  explicit TdlgAboutBox(const QString& programFolder, QWidget* parent = nullptr);

  void FormShow();
  void lChiudiClick();

  QLabel* prod_name;
  QLabel* ver;
  QLabel* lChiudi;
  QLabel* lAttribuzione;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace app {
// The product information window as the splash of the start-up: version set, shown at once
// and painted, owned by nobody (the main window's first showing destroys it).
TdlgAboutBox* showSplash(const QString& programFolder);
}  // namespace app
