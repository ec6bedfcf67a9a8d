/*
 * Decides what typed keys, the wheel and held modifier keys do in formatted text. The text and
 * number rules only compute a result; SelectForOverwrite and EnterAtLine act on a cursor, and
 * EnterAtLine uses IsRuleText to spot a row of dashes.
 */
#include "richtext/TypingRules.h"

#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

#include "richtext/RichDocument.h"

namespace
{
constexpr int MinZoom = 10;
constexpr int MaxZoom = 500;
constexpr double WheelZoomFactor = 1.25;

bool EndsTag(QChar c)
{
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u',' || c == u'.' || c == u';';
}
}  // namespace

QStringList ScanForTags(const QString& text)
{
  QStringList tags;
  bool wordStart = true;
  bool inTag = false;
  QString name;
  for (const QChar c : text)
  {
    if (EndsTag(c))
    {
      if (inTag)
        tags << name;
      inTag = false;
      wordStart = true;
    }
    else if (c == u'#')
    {
      // The first "#" clears wordStart, so a second one inside the tag sets inTag to false: "#a#b"
      // gives no tag, while "#a #b" gives two.
      inTag = wordStart;
      name.clear();
      wordStart = false;
    }
    else if (inTag)
      name += c;
    else
      wordStart = false;
  }
  if (inTag)
    tags << name;
  return tags;
}

bool IsRuleText(const QString& text)
{
  return text.size() >= 3 && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'-'; });
}

int WheelZoom(int zoom, int delta)
{
  // From 100 one step goes to 125 or 80; from 450 upwards 562.5 rounds to 563 and is cut to 500.
  const double next = delta <= 0 ? zoom / WheelZoomFactor : zoom * WheelZoomFactor;
  return std::clamp(int(std::lround(next)), MinZoom, MaxZoom);
}

TTextDirectionChord TextDirectionOfChord(bool leftCtrl, bool leftShift, bool rightCtrl, bool rightShift,
                                         QLocale::Language layoutLanguage)
{
  if (!(leftCtrl && leftShift) && !(rightCtrl && rightShift))
    return TTextDirectionChord::None;
  const bool rightToLeftLanguage = layoutLanguage == QLocale::Arabic || layoutLanguage == QLocale::Hebrew ||
                                   layoutLanguage == QLocale::Persian;
  return rightShift && rightToLeftLanguage ? TTextDirectionChord::RightToLeft : TTextDirectionChord::LeftToRight;
}

void SelectForOverwrite(QTextCursor& cursor)
{
  // At a block end the next character is the paragraph break, and typing over it would join two
  // paragraphs.
  if (cursor.hasSelection() || cursor.atBlockEnd())
    return;
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
}

bool EnterAtLine(QTextCursor& cursor)
{
  const QTextBlock block = cursor.block();
  const auto first = block.begin();
  const bool rule = !first.atEnd() && IsRuleText(first.fragment().text());
  QTextBlockFormat format = block.blockFormat();
  if (!rule && !HasHorizontalLine(format))
    return false;
  // Edit blocks group by document, so the changes made through the second cursor below join the
  // same undo step.
  cursor.beginEditBlock();
  if (rule)
  {
    const QTextFragment dashes = first.fragment();
    QTextCursor line(cursor.document());
    line.setPosition(dashes.position());
    line.setPosition(dashes.position() + dashes.length(), QTextCursor::KeepAnchor);
    line.removeSelectedText();
    SetHorizontalLine(format, true);
    line.setBlockFormat(format);
  }
  // Once dashes were replaced, format carries the line itself, so the copy for the new paragraph
  // has to drop it.
  QTextBlockFormat next = format;
  SetHorizontalLine(next, false);
  cursor.insertBlock(next);
  cursor.endEditBlock();
  return true;
}
