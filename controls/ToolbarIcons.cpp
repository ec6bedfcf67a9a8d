/*
 * Makes the toolbar icons of the note editor from a table that maps an item's tag to a theme
 * picture name and a fallback glyph. NoteToolbarIcon prefers the theme picture and otherwise draws
 * the glyph; ColorBarIcon always draws it, with a colour bar beneath. Both drawn kinds go through
 * one icon engine, which paints at whatever size is requested. A tag that is not in the table
 * gives a null icon.
 */
#include "controls/ToolbarIcons.h"

#include "foundation/core/ThemeIcon.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace
{
// One table row. Text is needed even where Theme is set, since it is drawn when the theme has no
// such picture and for every icon with a colour bar.
struct TGlyph
{
  int Tag;
  const char* Theme;  // the Tango picture ("context/name", the context "actions" when none), or null
  const char* Text;   // UTF-8
  bool Bold = false, Italic = false;
};

// Tags as the toolbar's items carry them.
const TGlyph Glyphs[] = {
  {-115, "edit-paste", "P"},
  {-113, "edit-cut", "X"},
  {-114, "edit-copy", "C"},
  {-445, nullptr, "\u270E"},
  {-489, nullptr, "A\u207A", true},
  {-490, nullptr, "A\u207B", true},
  {-450, "format-text-bold", "B", true},
  {-451, "format-text-italic", "I", false, true},
  {-452, "format-text-underline", "U"},
  {-475, "format-text-strikethrough", "S"},
  {-457, nullptr, "x\u2082"},
  {-458, nullptr, "x\u00B2"},
  {-455, nullptr, "A", true},
  {-456, nullptr, "ab"},
  {-471, nullptr, "\u00B6", true},
  {-497, nullptr, "Aa"},
  {-547, "edit-clear", "\u2205"},
  {-466, nullptr, "\u2022\u2261"},
  {-465, nullptr, "1\u2261"},
  {-483, nullptr, "\u2611"},
  {-463, "format-indent-less", "\u21E4"},
  {-464, "format-indent-more", "\u21E5"},
  {-459, "format-justify-left", "\u2261"},
  {-461, "format-justify-right", "\u2261"},
  {-460, "format-justify-center", "\u2261"},
  {-462, "format-justify-fill", "\u2261"},
  {-473, "edit-undo", "\u21B6"},
  {-474, "edit-redo", "\u21B7"},
  {-2322, "status/mail-attachment", "@"},
  {-468, nullptr, "\u25A6"},
  {-467, nullptr, "\u25A3"},
  {-470, nullptr, "\u260D"},
  {-493, nullptr, "\u2693"},
  {-476, nullptr, "\u25F7"},
  {-477, nullptr, "\u03A9"},
  {-478, nullptr, "\u2015"},
  {-500, nullptr, "\u25AD"},
  {-546, nullptr, "\u263A"},
  {-3229, nullptr, "#"},
  {-548, nullptr, "\u00BB"},
  {-613, nullptr, "+"},
  {-651, nullptr, "\u270E"},
  {-2317, nullptr, "\u263B"},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown tag,
// which callers must check.
const TGlyph* GlyphOf(int tag)
{
  for (const TGlyph& glyph : Glyphs)
    if (glyph.Tag == tag)
      return &glyph;
  return nullptr;
}

// Draws the glyph into the upper part of the picture, and the colour bar under it when a bar is
// asked for, at any size: crisp on a screen of any scale.
class TGlyphIconEngine : public QIconEngine
{
public:
  TGlyphIconEngine(const TGlyph& glyph, bool bar, TColor color) : FGlyph(glyph), FBar(bar), FColor(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
  {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // All measures are given on a grid 16 units high and scaled by this: a 24-pixel icon has a
    // unit of 1.5.
    const double unit = rect.height() / 16.0;
    // Dark glyphs on a light theme, the theme's own text colour on a dark one.
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // Light text implies a dark theme. The palette is read on each paint rather than stored, so a
    // repaint uses the current colours.
    const bool dark = text.lightness() > 128;
    const QColor ink =
      mode == QIcon::Disabled ? (dark ? text.darker(170) : QColor(128, 128, 128)) : (dark ? text : QColor(48, 48, 48));
    QFont font(QStringLiteral("DejaVu Sans"));
    // The glyph is smaller when it shares the picture with a bar: at 24 pixels 16 instead of 19.
    // The floor of 6 keeps the size valid and legible in tiny icons.
    font.setPixelSize(qMax(6, int((FBar ? 11 : 13) * unit)));
    font.setBold(FGlyph.Bold);
    font.setItalic(FGlyph.Italic);
    painter->setFont(font);
    painter->setPen(ink);
    const QRect glyphRect(rect.left(), rect.top(), rect.width(), FBar ? int(13 * unit) : rect.height());
    painter->drawText(glyphRect, Qt::AlignCenter, QString::fromUtf8(FGlyph.Text));
    if (FBar)
    {
      // From 2 pixels inside the left edge to 2 inside the right, under the glyph, on whole
      // pixels: a crisp edge in its own colour.
      painter->setRenderHint(QPainter::Antialiasing, false);
      const int edge = qMax(1, qRound(unit));
      // At 32 pixels the unit is 2, so the bar starts 4 pixels in, is 24 wide and fills the bottom
      // 6 rows, from 26 to 31.
      const QRect bar(rect.left() + qRound(2 * unit), rect.top() + qRound(13 * unit), rect.width() - qRound(4 * unit),
                      qRound(3 * unit));
      const QColor fill = ColorToQColor(FColor);
      // A disabled icon, or one without a usable colour, gets an empty frame instead of a filled
      // bar.
      const bool outline = mode == QIcon::Disabled || FColor == clNone || !fill.isValid();
      if (!outline)
        painter->fillRect(bar, fill);
      else
      {
        const QColor rim = ColorToQColor(10526880);
        // The frame is four filled strips lying inside the bar. bottom() and right() name the last
        // pixel within the rectangle, which is why one is added back after subtracting the edge.
        painter->fillRect(QRect(bar.left(), bar.top(), bar.width(), edge), rim);
        painter->fillRect(QRect(bar.left(), bar.bottom() - edge + 1, bar.width(), edge), rim);
        painter->fillRect(QRect(bar.left(), bar.top(), edge, bar.height()), rim);
        painter->fillRect(QRect(bar.right() - edge + 1, bar.top(), edge, bar.height()), rim);
      }
    }
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
  {
    QPixmap pixmap(size);
    // A new pixmap has undefined contents, and paint() leaves the background untouched, so it must
    // be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // Drawn at the screen's own pixels, not a smaller picture scaled up.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
  {
    // A size of 16 at scale 1.5 gives a pixmap of 24 real pixels; the ratio set on it makes it
    // take up 16 logical ones again.
    QPixmap pixmap = this->pixmap((QSizeF(size) * scale).toSize(), mode, state);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  // QIcon calls this when a shared icon has to be separated, and the copy belongs to the caller.
  // The glyph row is held by value, so copies share nothing.
  QIconEngine* clone() const override { return new TGlyphIconEngine(FGlyph, FBar, FColor); }

private:
  TGlyph FGlyph;
  bool FBar;
  TColor FColor;
};
}  // namespace

QIcon NoteToolbarIcon(int tag)
{
  const TGlyph* glyph = GlyphOf(tag);
  if (!glyph)
    return QIcon();
  if (glyph->Theme)
  {
    const QString theme = QString::fromLatin1(glyph->Theme);
    // "status/mail-attachment" splits into the context "status" and the name "mail-attachment". A
    // plain "edit-cut" falls under "actions", and taking its last section returns the whole name.
    const QString context = theme.contains(u'/') ? theme.section(u'/', 0, 0) : QStringLiteral("actions");
    const QIcon themed =
      ThemeIcon(IconThemeFolders(), QStringLiteral("Tango"), context, theme.section(u'/', -1), {16, 22, 24, 32});
    if (!themed.isNull())
      return themed;
  }
  // Reached when the row names no picture or the theme lacks it. QIcon takes ownership of the
  // engine.
  return QIcon(new TGlyphIconEngine(*glyph, false, clNone));
}

// The theme picture is passed over even if the row has one, because the bar must be drawn together
// with the glyph in the chosen colour.
QIcon ColorBarIcon(int tag, TColor color)
{
  const TGlyph* glyph = GlyphOf(tag);
  return glyph ? QIcon(new TGlyphIconEngine(*glyph, true, color)) : QIcon();
}
