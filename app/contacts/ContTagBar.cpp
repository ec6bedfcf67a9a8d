/*
 * Shows tags as a row of buttons that shrink together when the bar is too narrow. SetTags replaces
 * the buttons and calls Arrange, which has Measure take the text widths and FitTagWidths share out
 * the bar's width; a resize runs Arrange again on the same buttons. Clicks leave through the two
 * callbacks, and the bar does not change its own list of tags: the owner calls SetTags for that.
 * TypedTag stands apart and works on plain text and a cursor.
 */
#include "app/contacts/ContTagBar.h"

#include "foundation/core/LangTexts.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"

#include <QPainter>
#include <QToolButton>
#include <numeric>

namespace
{
constexpr int DeleteTagHintText = /*lang*/ 3279;
constexpr int FontPixels = 11;
constexpr int TextRoom = 12;
constexpr int DeleteWidth = 15;
constexpr int LeftMargin = 4;
constexpr int VerticalMargin = 2;

// The delete button is a child of its tag's button, so it moves and dies with it. It stays null
// when the tags cannot be deleted.
class TTagButton : public QToolButton
{
public:
  using QToolButton::QToolButton;
  QToolButton* Delete = nullptr;

protected:
  // Replaces the style's drawing altogether; the base method is not called.
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    PaintTagBtnBack(this, Painter, false, rect());
  }
  void resizeEvent(QResizeEvent* Event) override
  {
    QToolButton::resizeEvent(Event);
    if (Delete)
    {
      const int Margin = SPix(this, 3);
      // Unscaled, a button 80 wide with a delete button of 15 puts it at 80 - 15 - 3 = 62, and 6
      // lower than the button's own height.
      Delete->setGeometry(width() - Delete->width() - Margin, Margin, Delete->width(), height() - 2 * Margin);
    }
  }
};
}  // namespace

std::vector<int> FitTagWidths(const std::vector<int>& TextWidths, const std::vector<int>& Extras, int Margin,
                              int ClientWidth)
{
  // Extras needs an entry for each text, as both are read by the same index.
  std::vector<int> Widths(TextWidths.size());
  int End = 0;
  for (size_t i = 0; i < TextWidths.size(); ++i)
  {
    Widths[i] = TextWidths[i] + Extras[i];
    End += Margin + Widths[i];
  }
  const int64_t Texts = std::accumulate(TextWidths.begin(), TextWidths.end(), int64_t(0));
  // Without any text width there is nothing to shrink, and the division below would be by zero.
  if (End <= ClientWidth || Texts <= 0)
    return Widths;
  // What is left for the texts once every margin and extra has its room; never below nothing.
  const int64_t Room = std::max<int64_t>(0, ClientWidth + Texts - End);
  // Texts 60 and 30, extras 12 each, margin 4 and a width of 92: End is 122, Room 60, so the texts
  // get 40 and 20 and the row ends at 92. The product is taken in 64 bits and rounded down.
  for (size_t i = 0; i < TextWidths.size(); ++i)
    Widths[i] = int(TextWidths[i] * Room / Texts) + Extras[i];
  return Widths;
}

namespace
{
bool EndsWord(QChar C)
{
  return C.isSpace() || C == u',' || C == u'.' || C == u';';
}
}  // namespace

// In "see #work " with the cursor at 10, the blank at 9 ends the word, the walk back stops behind
// the blank at 3, and the result is "work".
QString TypedTag(const QString& Text, int Cursor)
{
  if (Cursor < 2 || Cursor > Text.size() || !EndsWord(Text[Cursor - 1]))
    return QString();
  int Start = Cursor - 1;
  while (Start > 0 && !EndsWord(Text[Start - 1]))
    --Start;
  const QString Word = Text.mid(Start, Cursor - 1 - Start);
  // Turns away a lone "#", a word that does not start with one, and a word with a second one, such
  // as "#a#b".
  if (Word.size() < 2 || Word[0] != u'#' || Word.indexOf(u'#', 1) >= 0)
    return QString();
  return Word.mid(1);
}

TContTagBar::TContTagBar(QWidget* Parent) : QWidget(Parent)
{
  setObjectName("TagsPnl");
}

void TContTagBar::SetTags(const QStringList& Tags, bool Deletable)
{
  // Later: a delete button's own click is what rebuilds the bar.
  for (QToolButton* Button : FButtons)
  {
    // Hidden at once, since the old button stays a child of the bar until the event loop deletes
    // it.
    Button->hide();
    Button->deleteLater();
  }
  FButtons.clear();
  QFont Small = font();
  Small.setPixelSize(SPix(this, FontPixels));
  for (const QString& Tag : Tags)
  {
    auto* Button = new TTagButton(this);
    // The whole tag is kept as the text: DeleteButton finds the button by it, and Measure shortens
    // it for itself.
    Button->setText(Tag);
    Button->setToolTip(Tag);
    Button->setFont(Small);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setContentsMargins(SPix(this, LeftMargin), 0, 0, 0);
    // The tag is captured by value because the click comes long after the loop. The callback is
    // read at the click, so it may be set after SetTags.
    connect(Button, &QToolButton::clicked, this, [this, Tag] {
      if (OnTagClick)
        OnTagClick(Tag);
    });
    if (Deletable)
    {
      Button->Delete = new QToolButton(Button);
      Button->Delete->setObjectName("DelTagBtn");
      Button->Delete->setText(QString(QChar(0x00D7)));
      Button->Delete->setToolTip(GetLangStr(DeleteTagHintText));
      Button->Delete->setAutoRaise(true);
      Button->Delete->setFocusPolicy(Qt::NoFocus);
      Button->Delete->setFixedWidth(SPix(this, DeleteWidth));
      connect(Button->Delete, &QToolButton::clicked, this, [this, Tag] {
        if (OnDelTag)
          OnDelTag(Tag);
      });
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    Button->show();
    FButtons << Button;
  }
  Arrange();
}

QList<QToolButton*> TContTagBar::TagButtons() const
{
  return FButtons;
}

// The cast holds because SetTags puts nothing but TTagButton into the list. Of two equal tags the
// first one's button is returned.
QToolButton* TContTagBar::DeleteButton(const QString& Tag) const
{
  for (QToolButton* Button : FButtons)
    if (Button->text() == Tag)
      return static_cast<TTagButton*>(Button)->Delete;
  return nullptr;
}

// Appends to both vectors without clearing them, so callers pass them empty. Height becomes that
// of the tallest button.
void TContTagBar::Measure(std::vector<int>& Texts, std::vector<int>& Extras, int& Height) const
{
  Height = 0;
  for (QToolButton* Button : FButtons)
  {
    // Measured on the tag as it is cut for show, so a long tag takes the room of 15 letters.
    Texts.push_back(Button->fontMetrics().horizontalAdvance(CropTag(Button->text())));
    const auto* Delete = static_cast<TTagButton*>(Button)->Delete;
    Extras.push_back(SPix(this, TextRoom) + (Delete ? Delete->width() : 0));
    Height = std::max(Height, Button->fontMetrics().height() + SPix(this, 8));
  }
}

// The same sum that FitTagWidths compares with the client width, so a bar this wide shrinks
// nothing.
int TContTagBar::NaturalWidth() const
{
  std::vector<int> Texts;
  std::vector<int> Extras;
  int Height = 0;
  Measure(Texts, Extras, Height);
  const int Margin = SPix(this, LeftMargin);
  return std::accumulate(Texts.begin(), Texts.end(), 0) + std::accumulate(Extras.begin(), Extras.end(), 0) +
         Margin * int(Texts.size());
}

void TContTagBar::Arrange()
{
  std::vector<int> Texts;
  std::vector<int> Extras;
  int Height = 0;
  Measure(Texts, Extras, Height);
  const int Margin = SPix(this, LeftMargin);
  const std::vector<int> Widths = FitTagWidths(Texts, Extras, Margin, width());
  int Left = 0;
  for (int i = 0; i < FButtons.size(); ++i)
  {
    Left += Margin;
    FButtons[i]->setGeometry(Left, SPix(this, VerticalMargin), Widths[i], Height);
    Left += Widths[i];
  }
  // A bar without tags asks for no height.
  setMinimumHeight(FButtons.isEmpty() ? 0 : Height + 2 * SPix(this, VerticalMargin));
}

void TContTagBar::resizeEvent(QResizeEvent* Event)
{
  QWidget::resizeEvent(Event);
  Arrange();
}
