/*
 * Rich text whose links are not opened by the label; each activation is passed on as
 * anchorClicked.
 */
#include "platform/ui/HtmlLabel.h"

namespace platform {

HtmlLabel::HtmlLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setOpenExternalLinks(false);
  connect(this, &QLabel::linkActivated, this, &HtmlLabel::anchorClicked);
}

}  // namespace platform
