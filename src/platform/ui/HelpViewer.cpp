/*
 * Builds a window with a back, forward and contents bar over a QTextBrowser. The browser does not
 * follow links itself: every click goes to one handler that resolves the link against the current
 * page and either loads it in the browser or hands it to the desktop. The back and forward buttons
 * follow the browser's history signals, the window title follows each page's title, and Esc closes
 * the window.
 */
#include "platform/ui/HelpViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPalette>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

namespace {
// A flat tool button with a standard icon of the current style, its text beside it and an object
// name for lookup.
QToolButton* navButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& text,
                       const QString& name) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setText(text);
  b->setToolTip(text);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setObjectName(name);
  return b;
}
}  // namespace

// Qt::Window keeps it a window of its own even with a parent.
HelpViewer::HelpViewer(const QUrl& home, QWidget* parent) : QWidget(parent, Qt::Window), home_(home) {
  setWindowTitle(QStringLiteral("Guida all'uso"));
  setObjectName(QStringLiteral("HelpViewer"));
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Esc works whichever child of this window has the focus.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  back_ = navButton(this, QStyle::SP_ArrowBack, QStringLiteral("Indietro"), QStringLiteral("bIndietro"));
  forward_ = navButton(this, QStyle::SP_ArrowForward, QStringLiteral("Avanti"), QStringLiteral("bAvanti"));
  auto* homeButton =
      navButton(this, QStyle::SP_DirHomeIcon, QStringLiteral("Sommario"), QStringLiteral("bSommario"));
  bar->addWidget(back_);
  bar->addWidget(forward_);
  bar->addWidget(homeButton);
  bar->addStretch(1);
  layout->addLayout(bar);

  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("browser"));
  // Off, so each link reaches the anchorClicked handler below instead of being followed by the
  // browser.
  browser_->setOpenLinks(false);
  // The guide's pages are documents styled for paper: black on white, whatever the scheme
  // of the windows around them.
  QPalette paper = browser_->palette();
  paper.setColor(QPalette::Base, Qt::white);
  paper.setColor(QPalette::Text, Qt::black);
  paper.setColor(QPalette::Link, QColor(0x1a, 0x4f, 0x9c));
  paper.setColor(QPalette::LinkVisited, QColor(0x55, 0x3a, 0x99));
  browser_->setPalette(paper);
  // The pages share one style sheet beside them, which the viewer applies to every page.
  QFile css(QFileInfo(home.toLocalFile()).dir().filePath(QStringLiteral("guida.css")));
  const QString shared = css.open(QIODevice::ReadOnly) ? QString::fromUtf8(css.readAll()) : QString();
  browser_->document()->setDefaultStyleSheet(shared + QStringLiteral("\na { color: #1a4f9c; }"));
  layout->addWidget(browser_, 1);

  // Both stay disabled until the browser reports history to move through.
  back_->setEnabled(false);
  forward_->setEnabled(false);
  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  connect(homeButton, &QToolButton::clicked, this, &HelpViewer::showHome);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    // A relative link such as "parte2.html" is resolved against the page shown.
    const QUrl target = browser_->source().resolved(link);
    // Local files and URLs without a scheme stay in the viewer; any other scheme, such as http or
    // mailto, goes to the system.
    if (target.isLocalFile() || target.scheme().isEmpty())
      browser_->setSource(target);
    else
      QDesktopServices::openUrl(target);
  });
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Guida all'uso")
                                   : QStringLiteral("Guida all'uso - ") + title);
  });
  resize(820, 640);
  // Loaded last, after sourceChanged is connected, so the first page also sets the title.
  browser_->setSource(home_);
}

void HelpViewer::showHome() {
  browser_->setSource(home_);
}

QUrl HelpViewer::source() const {
  return browser_->source();
}

}  // namespace platform
