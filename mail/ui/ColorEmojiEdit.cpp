#include "mail/ui/ColorEmojiEdit.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "foundation/text/StringUtils.h"

TColorEmojiEdit* TColorEmojiEdit::Install(QLineEdit* Edit, const QString& EmojiFont)
{
  if (!Edit || !QFontDatabase::families().contains(EmojiFont))
    return nullptr;
  return new TColorEmojiEdit(Edit, EmojiFont);
}

TColorEmojiEdit::TColorEmojiEdit(QLineEdit* Edit, const QString& EmojiFont)
    : QObject(Edit), FEdit(Edit), FEmojiFont(EmojiFont)
{
  Edit->installEventFilter(this);
}

bool TColorEmojiEdit::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FEdit && Event->type() == QEvent::Paint && !FEdit->hasFocus() &&
      FEdit->echoMode() == QLineEdit::Normal && WordHasEmoji(FEdit->text()))
  {
    Paint();
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

void TColorEmojiEdit::Paint()
{
  QPainter Painter(FEdit);
  QStyleOptionFrame Frame;
  Frame.initFrom(FEdit);
  Frame.rect = FEdit->rect();
  Frame.lineWidth = FEdit->hasFrame() ? FEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Frame, FEdit) : 0;
  Frame.midLineWidth = 0;
  Frame.state |= QStyle::State_Sunken;
  FEdit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Frame, &Painter, FEdit);
  // The text where the edit itself would put it: inside its contents and the style's margins.
  QRect Area = FEdit->style()->subElementRect(QStyle::SE_LineEditContents, &Frame, FEdit);
  const QMargins Margins = FEdit->textMargins();
  Area = Area.marginsRemoved(Margins).adjusted(2, 0, -2, 0);
  Painter.setClipRect(Area);
  Painter.setPen(FEdit->palette().color(FEdit->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  const QFont TextFont = FEdit->font();
  QFont EmojiFont(FEmojiFont);
  const QFontMetrics TextMetrics(TextFont);
  // The emoji as tall as the text's capitals and ascenders: at the same size the colour font's
  // pictures sit well inside them.
  EmojiFont.setPixelSize(100);
  EmojiFont.setPixelSize(std::max(1, TextMetrics.ascent() * 100 / std::max(1, QFontMetrics(EmojiFont).ascent())));
  const int Baseline = Area.top() + (Area.height() - TextMetrics.height()) / 2 + TextMetrics.ascent();
  // Runs of whole characters (an emoji with its modifiers and joiners is one), each in the font
  // that shows it.
  const QString Text = FEdit->text();
  QTextBoundaryFinder Finder(QTextBoundaryFinder::Grapheme, Text);
  int X = Area.left();
  int Start = 0;
  bool RunEmoji = false;
  const auto DrawRun = [&](int End) {
    if (End <= Start)
      return;
    const QString Run = Text.mid(Start, End - Start);
    const QFont& Font = RunEmoji ? EmojiFont : TextFont;
    Painter.setFont(Font);
    Painter.drawText(X, Baseline, Run);
    X += QFontMetrics(Font).horizontalAdvance(Run);
  };
  for (int Pos = 0, Next = Finder.toNextBoundary(); Next != -1; Pos = Next, Next = Finder.toNextBoundary())
  {
    const bool Emoji = WordHasEmoji(Text.mid(Pos, Next - Pos));
    if (Emoji != RunEmoji)
    {
      DrawRun(Pos);
      Start = Pos;
      RunEmoji = Emoji;
    }
  }
  DrawRun(Text.size());
}
