// Draws the program's pictures: the three service pictures, the left panel picture and
// the two logos of the product information window (program folder), and the command and
// state icons compiled into the program.
// Usage: velaro-pictures PROGRAM_FOLDER ICON_FOLDER

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kNight(0x1d, 0x26, 0x33);
const QColor kSlate(0x2e, 0x3b, 0x4e);
const QColor kAccent(0x3d, 0x8e, 0xd6);

// Returns a w×h image. An opaque image uses RGB32, which has no alpha and suits the JPEG pictures,
// and gets a top-to-bottom slate-to-night gradient. Any other image is premultiplied ARGB that
// stays fully transparent, which the PNG logos and icons need.
QImage canvas(int w, int h, bool opaque) {
  QImage img(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // On an RGB32 image this fill gives black, but the gradient below then covers every pixel, so
  // only the non-opaque images keep it.
  img.fill(Qt::transparent);
  if (opaque) {
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kSlate);
    g.setColorAt(1, kNight);
    p.fillRect(img.rect(), g);
  }
  return img;
}

// Draws in the 200×200 space of the service canvas. The order matters: the glow first so the glass
// covers it, then the filament over the glass, then the screw bands and the contact tip below the
// neck.
void bulb(QPainter& p) {
  // The alpha fades from 150 at the centre to 0 at radius 90, the same radius as the ellipse
  // filled with it, so the disc has no visible edge.
  QRadialGradient glow(100, 82, 90);
  glow.setColorAt(0, QColor(255, 236, 140, 150));
  glow.setColorAt(1, QColor(255, 236, 140, 0));
  p.setBrush(glow);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(100, 82), 90, 90);
  QPainterPath glass;
  // The outline starts at the left of the neck (78,128), rises to the top at (100,32) and comes
  // down to (122,128). It is symmetric about x=100, and closeSubpath joins the two ends of the
  // neck.
  glass.moveTo(78, 128);
  glass.cubicTo(70, 110, 52, 100, 52, 78);
  glass.cubicTo(52, 50, 74, 32, 100, 32);
  glass.cubicTo(126, 32, 148, 50, 148, 78);
  glass.cubicTo(148, 100, 130, 110, 122, 128);
  glass.closeSubpath();
  // The gradient centre lies up and to the left of the glass centre (88,66 against 100,78), which
  // makes that side the lightest.
  QRadialGradient fill(88, 66, 70);
  fill.setColorAt(0, QColor(255, 252, 220));
  fill.setColorAt(1, QColor(250, 200, 40));
  p.setBrush(fill);
  p.setPen(QPen(QColor(200, 150, 20), 3));
  p.drawPath(glass);
  p.setPen(QPen(QColor(150, 95, 10), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The filament is an open zigzag that starts and ends inside the neck.
  p.drawPolyline(QPolygonF({{88, 112}, {92, 84}, {100, 96}, {108, 84}, {112, 112}}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(170, 178, 190));
  // Three bands 8 px high on a 10 px pitch, starting at y 132, 142 and 152. The last one ends at y
  // 160, where the tip ellipse (y 160 to 170) begins.
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(78, 132 + i * 10, 44, 8), 4, 4);
  p.setBrush(QColor(90, 98, 110));
  p.drawEllipse(QRectF(90, 160, 20, 10));
}

// Also drawn in the 200×200 service space. The pipe, spout, stem and handle share one metal
// gradient and one outline pen. The pen is dropped before the water drop, so the drop and its
// highlight have no outline.
void tap(QPainter& p) {
  // The gradient runs from y 60 to 110 and spans the pipe (y 70 to 104). The handle and stem lie
  // above y 60, so they take the lightest colour.
  QLinearGradient metal(0, 60, 0, 110);
  metal.setColorAt(0, QColor(235, 240, 245));
  metal.setColorAt(1, QColor(120, 130, 145));
  p.setPen(QPen(QColor(70, 78, 90), 2));
  p.setBrush(metal);
  p.drawRoundedRect(QRectF(20, 70, 110, 34), 8, 8);  // pipe
  QPainterPath spout;
  // The spout starts on the pipe's top edge at x 110 and curves down to an opening from x 140 to
  // 166 at y 120. It returns along the pipe's bottom edge (y 104). Drawn after the pipe, it covers
  // the pipe's rounded right end.
  spout.moveTo(110, 70);
  spout.cubicTo(160, 70, 166, 90, 166, 120);
  spout.lineTo(140, 120);
  spout.cubicTo(140, 104, 136, 104, 110, 104);
  spout.closeSubpath();
  p.drawPath(spout);
  // The stem (y 52 to 72) overlaps the pipe's top edge, and the handle (y 40 to 54) overlaps the
  // stem. The red knob at (74,47) sits on the handle.
  p.drawRoundedRect(QRectF(62, 52, 24, 20), 4, 4);  // stem
  p.drawRoundedRect(QRectF(40, 40, 68, 14), 7, 7);  // handle
  p.setBrush(QColor(220, 60, 60));
  p.drawEllipse(QPointF(74, 47), 6, 6);
  p.setPen(Qt::NoPen);
  QLinearGradient water(0, 124, 0, 190);
  water.setColorAt(0, QColor(120, 200, 255));
  water.setColorAt(1, QColor(30, 120, 220));
  p.setBrush(water);
  QPainterPath drop;
  // The drop's tip is at x 153, the middle of the spout's opening (140 to 166). It is widest at y
  // 168 and ends at y 188.
  drop.moveTo(153, 128);
  drop.cubicTo(160, 146, 172, 156, 172, 168);
  drop.cubicTo(172, 180, 163, 188, 153, 188);
  drop.cubicTo(143, 188, 134, 180, 134, 168);
  drop.cubicTo(134, 156, 146, 146, 153, 128);
  p.drawPath(drop);
  // A half-transparent white ellipse on the drop's left side acts as a highlight.
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawEllipse(QRectF(142, 162, 8, 12));
}

// Builds a teardrop from three cubic segments, symmetric about base.x. The tip is h above the
// base, the right side ends at +w/2, the bottom bulge reaches base.y, and the left side returns to
// the tip. For base (100,150), w 92 and h 120, the tip is (100,30) and the sides end at (146,132)
// and (54,132).
QPainterPath flameShape(QPointF base, qreal w, qreal h) {
  QPainterPath f;
  f.moveTo(base.x(), base.y() - h);
  f.cubicTo(base.x() + w * 0.15, base.y() - h * 0.6, base.x() + w * 0.55, base.y() - h * 0.45,
            base.x() + w * 0.5, base.y() - h * 0.15);
  f.cubicTo(base.x() + w * 0.45, base.y(), base.x() - w * 0.45, base.y(), base.x() - w * 0.5,
            base.y() - h * 0.15);
  f.cubicTo(base.x() - w * 0.55, base.y() - h * 0.45, base.x() - w * 0.15, base.y() - h * 0.6, base.x(),
            base.y() - h);
  return f;
}

void flame(QPainter& p) {
  QRadialGradient glow(100, 110, 85);
  glow.setColorAt(0, QColor(80, 160, 255, 120));
  glow.setColorAt(1, QColor(80, 160, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(100, 110), 85, 85);
  // The gradient runs from y 30 to 150, the same span as the outer flame's tip and base.
  QLinearGradient outer(0, 30, 0, 150);
  outer.setColorAt(0, QColor(120, 190, 255));
  outer.setColorAt(1, QColor(20, 70, 200));
  p.setBrush(outer);
  p.drawPath(flameShape({100, 150}, 92, 120));
  QLinearGradient inner(0, 80, 0, 150);
  inner.setColorAt(0, QColor(230, 245, 255));
  inner.setColorAt(1, QColor(110, 180, 255));
  p.setBrush(inner);
  // The inner flame is smaller and its base is 2 px higher. Drawn after the outer flame, it sits
  // inside it, and its gradient (y 80 to 150) roughly matches its tip at y 86.
  p.drawPath(flameShape({100, 148}, 44, 62));
  p.setBrush(QColor(150, 158, 170));
  // Two burner bars follow: the upper one (y 152 to 164) overlaps the flame's base at y 150, and
  // the lower one sits under it.
  p.drawRoundedRect(QRectF(46, 152, 108, 12), 6, 6);
  p.setBrush(QColor(95, 103, 115));
  p.drawRoundedRect(QRectF(70, 164, 60, 14), 4, 4);
}

// Draws seven discs around (w/2, 0.42h), with radius going from 80 down to 20 and alpha going from
// 30 up to 102. Each smaller disc is painted over the larger ones in the same colour, so the
// opacity builds up towards the centre.
void panel(QPainter& p, int w, int h) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 7; ++i) {
    p.setBrush(QColor(61, 142, 214, 30 + i * 12));
    p.drawEllipse(QPointF(w * 0.5, h * 0.42), 80 - i * 10, 80 - i * 10);
  }
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(30);
  p.setFont(f);
  p.setPen(Qt::white);
  // This 40 px box is centred on the discs' centre, so the bold title sits in the middle of the
  // rings.
  p.drawText(QRectF(0, h * 0.42 - 20, w, 40), Qt::AlignCenter, QStringLiteral("VELARO"));
  f.setBold(false);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(QColor(200, 215, 230));
  // The box keeps a 10 px margin on each side and ends 12 px above the bottom (h - 52 + 40). Word
  // wrap lets the 12 px subtitle break onto two lines.
  p.drawText(QRectF(10, h - 52, w - 20, 40), Qt::AlignCenter | Qt::TextWordWrap,
             QStringLiteral("Comunicazioni all'Anagrafe Tributaria"));
}

// The mark is a 44 px disc at x 8, centred vertically, with a 20 px white disc at the same centre
// (8 + 22 = 20 + 10 = 30). The name is bottom-aligned in the upper box and the tag is top-aligned
// in the lower box, so both sit near the middle. For h = 64, the name box spans y 4 to 42 and the
// tag box spans y 36 to 60.
void logo(QPainter& p, int w, int h, const QString& name, const QString& tag, const QColor& mark) {
  p.setPen(Qt::NoPen);
  p.setBrush(mark);
  p.drawEllipse(QRectF(8, h / 2.0 - 22, 44, 44));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(20, h / 2.0 - 10, 20, 20));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(24);
  p.setFont(f);
  // The logos sit on the light panels of the product information window.
  p.setPen(kNight);
  p.drawText(QRectF(60, 4, w - 64, h / 2.0 + 6), Qt::AlignLeft | Qt::AlignBottom, name);
  f.setBold(false);
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(QColor(85, 95, 110));
  p.drawText(QRectF(61, h / 2.0 + 4, w - 64, h / 2.0 - 8), Qt::AlignLeft | Qt::AlignTop, tag);
}

// A command icon: a coloured rounded badge with a white symbol.
QImage icon(const QColor& colour, const QString& symbol) {
  // Icons start as transparent 48×48 canvases and are saved as PNG, so the corners outside the
  // badge stay clear.
  QImage img = canvas(48, 48, false);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient g(0, 0, 0, 48);
  g.setColorAt(0, colour.lighter(125));
  g.setColorAt(1, colour.darker(120));
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(g);
  // The half-pixel origin puts the 1 px outline on pixel centres, so it draws crisply. The badge
  // spans 2.5 to 45.5.
  p.drawRoundedRect(QRectF(2.5, 2.5, 43, 43), 9, 9);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(28);
  p.setFont(f);
  p.setPen(Qt::white);
  // Two symbols that the font lacks or draws too small are drawn as lines.
  QPen line(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap);
  if (symbol == QLatin1String("power")) {
    p.setPen(line);
    // Arc angles are in sixteenths of a degree. The arc starts at 125° and sweeps 290° to 55°,
    // which leaves a 70° gap centred at the top. The vertical stroke runs from y 9 down to about
    // the arc centre at (24,25).
    p.drawArc(QRectF(12, 13, 24, 24), 125 * 16, 290 * 16);
    p.drawLine(QPointF(24, 9), QPointF(24, 24));
  } else if (symbol == QLatin1String("lens")) {
    p.setPen(line);
    // The lens is a ring centred at (20.5,19.5) with radius 9.5, and the handle runs from (28,28)
    // to (37,37), down and to the right.
    p.drawEllipse(QRectF(11, 10, 19, 19));
    p.drawLine(QPointF(28, 28), QPointF(37, 37));
  } else {
    // Any string other than the two keywords is drawn as text in the white pen, centred in the
    // badge.
    p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, symbol);
  }
  return img;
}

// With a null format, Qt picks the format from the file's extension. Quality 92 applies to the
// JPEG pictures. A failure is reported on stderr and returned, so main can still try the remaining
// pictures.
bool save(const QImage& img, const QString& path) {
  if (img.save(path, nullptr, 92)) return true;
  std::fprintf(stderr, "velaro-pictures: impossibile scrivere %s\n", qPrintable(path));
  return false;
}

}  // namespace

// QGuiApplication is created first because fonts and text drawing need it. The exit code is 2 for
// wrong arguments, 1 if any picture could not be saved, and 0 otherwise.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The argument list includes the program name, so 3 means exactly two folders.
  if (app.arguments().size() != 3) {
    std::fprintf(stderr, "uso: velaro-pictures CARTELLA_PROGRAMMA CARTELLA_ICONE\n");
    return 2;
  }
  const QDir program(app.arguments().at(1));
  const QDir icons(app.arguments().at(2));
  // mkpath also creates any missing parents. Its result is not checked; if it fails, each save
  // reports the error.
  QDir().mkpath(program.path());
  QDir().mkpath(icons.path());
  bool ok = true;

  using Draw = void (*)(QPainter&);
  // Pairs each service file name with the function that draws its picture. Each picture gets its
  // own 200×200 opaque canvas and painter.
  const struct {
    const char* file;
    Draw draw;
  } services[] = {{"lampadina.jpg", bulb}, {"rubinetto.jpg", tap}, {"gas.jpg", flame}};
  for (const auto& s : services) {
    QImage img = canvas(200, 200, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    s.draw(p);
    // The painter is ended before saving, so all painting on the image is finished.
    p.end();
    // Once a save fails, ok stays false, but the loop still tries the remaining pictures.
    ok &= save(img, program.filePath(QString::fromLatin1(s.file)));
  }
  {
    // The panel picture is 200×240, the only picture that is not square.
    QImage img = canvas(200, 240, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    panel(p, img.width(), img.height());
    p.end();
    ok &= save(img, program.filePath(QStringLiteral("pannello.jpg")));
  }
  const struct {
    const char* file;
    const char* name;
    const char* tag;
    QColor mark;
  } logos[] = {
      {"logo_realizzato.png", "Quorvi", "software per la pubblica amministrazione", kAccent},
      {"logo_distribuito.png", "Quorvi Servizi", "assistenza e distribuzione", QColor(230, 140, 40)}};
  for (const auto& l : logos) {
    // The logos are transparent 320×64 images, saved as PNG through the .png file names.
    QImage img = canvas(320, 64, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The name and tag are read as UTF-8, while the file names are plain Latin-1.
    logo(p, img.width(), img.height(), QString::fromUtf8(l.name), QString::fromUtf8(l.tag), l.mark);
    p.end();
    ok &= save(img, program.filePath(QString::fromLatin1(l.file)));
  }

  const QColor blue(52, 120, 200), green(50, 150, 90), orange(220, 130, 40), red(200, 60, 60),
      violet(120, 90, 190), teal(30, 140, 150), grey(110, 120, 135);
  // Each name becomes "<name>.png" in the icon folder. The symbol is either text drawn with the
  // font or one of the keywords "power" and "lens", which icon() draws as lines.
  const struct {
    const char* name;
    QColor colour;
    const char* symbol;
  } table[] = {{"configurazione", blue, "\u2699"},
               {"guida", teal, "?"},
               {"normativa", violet, "\u00a7"},
               {"informazioni", blue, "i"},
               {"uscita", red, "power"},
               {"richiedenti", green, "\u263a"},
               {"ricerca", teal, "lens"},
               {"salvataggio", green, "\u2193"},
               {"ripristino", orange, "\u2191"},
               {"riparazione", orange, "\u2692"},
               {"aggiornamento", blue, "\u21bb"},
               {"assistenza", violet, "\u2709"},
               {"storico", grey, "\u2261"},
               {"importazione", teal, "\u21e5"},
               {"stato_A", green, "A"},
               {"stato_C", blue, "\u2713"},
               {"stato_T", grey, "\u2708"}};
  for (const auto& i : table)
    ok &= save(icon(i.colour, QString::fromUtf8(i.symbol)),
               icons.filePath(QString::fromLatin1(i.name) + ".png"));
  return ok ? 0 : 1;
}
