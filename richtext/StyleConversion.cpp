/*
 * Carries out formatting commands on text, paragraphs and lists. A command code and its arguments
 * go to ConvertTextStyle or ConvertParaStyle, which work out a new format from an old one and
 * touch no document. ApplyStyleConversion and ApplyParaStyleConversion run these over a selection
 * and set what changed inside one edit block. The list functions work on whole paragraphs and
 * change the document directly.
 */
#include "richtext/StyleConversion.h"

#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/ShiftInHalfPoints.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Indent steps, and the largest indent the buttons give.
constexpr int IndentStep = 20;
constexpr int CheckBoxIndentStep = 48;
constexpr int MaxIndent = 200;
constexpr int MaxListLevel = 9;

// Black counts only where a brush sets it; text without a foreground brush gives false.
bool IsBlack(const QTextCharFormat& format)
{
  return format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush &&
         format.foreground().color().rgb() == QColor(Qt::black).rgb();
}

void SetPointSize(QTextCharFormat& format, int size)
{
  format.setFontPointSize(size);
}
}  // namespace

const QList<int>& FontSizeList()
{
  static const QList<int> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  return sizes;
}

std::optional<int> FontSizeOfText(const QString& text)
{
  bool number = false;
  // Blanks around the number are allowed, while "12.5" and empty text fail toInt and give nothing.
  const int size = text.trimmed().toInt(&number);
  if (!number || size < MinFontSize || size > MaxFontSize)
    return std::nullopt;
  return size;
}

int PointSizeOf(const QTextCharFormat& format, const QFont& defaultFont)
{
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
    return qRound(format.fontPointSize());
  // pointSize() is -1 for a font sized in pixels; 12 is used then.
  return defaultFont.pointSize() > 0 ? defaultFont.pointSize() : 12;
}

int VShiftOf(const QTextCharFormat& format)
{
  return qRound(format.baselineOffset());
}

QTextCharFormat ConvertTextStyle(const QTextCharFormat& style, int code, const TStyleConversion& in)
{
  QTextCharFormat result = style;
  int size = PointSizeOf(style, in.DefaultFont);
  if (code == scSubscript || code == scSuperscript)
  {
    // The size before the earlier sub- or superscript.
    const int shift = VShiftOf(style);
    // The shift is three times the size before it. Text of 10 points made superscript has 8 points
    // and shift 30, so turning it into a subscript starts from 30 / 3 = 10 and does not shrink it
    // twice.
    if (shift != 0)
      size = std::abs(shift) / 3;
  }
  switch (code)
  {
  case scBold: result.setFontWeight(in.FontStyles & fsBold ? QFont::Bold : QFont::Normal); break;
  case scItalic: result.setFontItalic(in.FontStyles & fsItalic); break;
  case scUnderline: result.setFontUnderline(in.FontStyles & fsUnderline); break;
  case scStrikeOut: result.setFontStrikeOut(in.FontStyles & fsStrikeOut); break;
  case scFont: result.setFontFamilies(QStringList{in.FontName}); break;
  case scFontSize: SetPointSize(result, in.FontSize); break;
  case scFontColor: SetTextColor(result, in.LastFontColor); break;
  case scBackColor:
  {
    // Asked only of text without a background so far; exchanging one background for another leaves
    // the text colour alone.
    if (BackColorOf(style) == clNone)
    {
      // Text that would vanish on its new background in the theme's colours takes the other.
      if (in.DarkTheme && IsBlack(style))
        SetTextColor(result, clWhite);
      else if (!in.DarkTheme && TextColorOf(style) == clWhite)
        SetTextColor(result, clBlack);
    }
    SetBackColor(result, in.LastBackColor);
    break;
  }
  case scSubscript:
  case scSuperscript:
  {
    const int wanted = code == scSubscript ? -1 : 1;
    // A VShift other than this command's direction switches the shift off. For 10 points the shift
    // is -30 as a subscript and 30 as a superscript.
    const int shift = in.VShift == wanted ? wanted * 3 * size : 0;
    result.setBaselineOffset(shift);
    // Cleared and not left at 0, as a format with the property set differs from one that never had
    // a shift.
    if (shift == 0)
      result.clearProperty(QTextFormat::TextBaselineOffset);
    SetPointSize(result, shift != 0 ? ShiftedSize(size) : size);
    break;
  }
  case scMakeLink: result = RVConvertHypertextStyle(style, true); break;
  case scLargerSize:
  {
    const QList<int>& sizes = in.Sizes;
    // The test ensures that find_if finds an entry to dereference. The sizes must ascend for it to
    // be the nearest: with FontSizeList 12 and 13 both give 14, and 72 stays.
    if (!sizes.isEmpty() && size < sizes.last())
      SetPointSize(result, *std::find_if(sizes.begin(), sizes.end(), [size](int entry) { return entry > size; }));
    break;
  }
  case scSmallerSize:
  {
    const QList<int>& sizes = in.Sizes;
    // Searched from the end, so the first smaller entry is the nearest one: 13 gives 12.
    if (!sizes.isEmpty() && sizes.first() < size)
      SetPointSize(result, *std::find_if(sizes.rbegin(), sizes.rend(), [size](int entry) { return entry < size; }));
    break;
  }
  default: break;
  }
  return result;
}

QTextBlockFormat ConvertParaStyle(const QTextBlockFormat& style, int code, const TStyleConversion& in,
                                  bool inCheckBoxes, bool startsWithCheckBox)
{
  QTextBlockFormat result = style;
  const int step = inCheckBoxes ? CheckBoxIndentStep : IndentStep;
  switch (code)
  {
  case pcAlignLeft:
  case pcAlignCenter:
  case pcAlignRight:
  // The alignment comes from in.Alignment and not from the code, so the caller has to set it to
  // match.
  case pcJustify: result.setAlignment(in.Alignment); break;
  case pcIndentLess: result.setLeftMargin(std::clamp(qRound(style.leftMargin()) - step, 0, MaxIndent)); break;
  // The clamp holds the margin between 0 and MaxIndent: with a step of 20, 190 becomes 200.
  case pcIndentMore: result.setLeftMargin(std::clamp(qRound(style.leftMargin()) + step, 0, MaxIndent)); break;
  case pcCheckBoxParagraph:
    if (startsWithCheckBox)
    {
      result.setLeftMargin(CheckBoxIndent);
      // The negative indent pulls the first line back by the whole left margin, so the box stands
      // at the edge and the following lines start further in.
      result.setTextIndent(-CheckBoxIndent);
    }
    break;
  case pcParaColor:
    if (in.LastParaColor == clNone)
      result.clearBackground();
    else
      result.setBackground(ColorToQColor(in.LastParaColor));
    break;
  default: break;
  }
  return result;
}

QTextCharFormat ApplyStyleConversion(QTextCursor& cursor, int code, const TStyleConversion& in)
{
  // Without a selection the document is not changed; the converted format is just returned for the
  // caller to use.
  if (!cursor.hasSelection())
    return ConvertTextStyle(cursor.charFormat(), code, in);
  QTextDocument& document = *cursor.document();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  // The pieces are gathered first, as a new format splits the fragments walked.
  std::vector<std::pair<int, int>> pieces;
  std::vector<QTextCharFormat> formats;
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      // Cuts the fragment to the selection: of a fragment from 0 to 8 and a selection from 5 to
      // 12, the piece from 5 to 8 is left.
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to)
        continue;
      const QTextCharFormat converted = ConvertTextStyle(fragment.charFormat(), code, in);
      if (converted == fragment.charFormat())
        continue;
      pieces.emplace_back(from, to);
      formats.push_back(converted);
    }
  // A command that changes nothing leaves no step to undo.
  if (pieces.empty())
    return ConvertTextStyle(cursor.charFormat(), code, in);
  cursor.beginEditBlock();
  SetPieceFormats(document, pieces, formats);
  cursor.endEditBlock();
  return ConvertTextStyle(cursor.charFormat(), code, in);
}

// The two lists run in parallel, so formats needs an entry for each piece. Plain positions stay
// right throughout, as a new format moves no text. It opens no edit block, which is left to the
// caller.
void SetPieceFormats(QTextDocument& document, const std::vector<std::pair<int, int>>& pieces,
                     const std::vector<QTextCharFormat>& formats)
{
  for (size_t i = 0; i < pieces.size(); ++i)
  {
    QTextCursor piece(&document);
    piece.setPosition(pieces[i].first);
    piece.setPosition(pieces[i].second, QTextCursor::KeepAnchor);
    piece.setCharFormat(formats[i]);
  }
}

void ApplyParaStyleConversion(QTextCursor& cursor, int code, const TStyleConversion& in)
{
  QTextDocument& document = *cursor.document();
  // Asked once before the loop, so that all paragraphs move by the same step whatever the loop has
  // changed by then.
  const bool inCheckBoxes = RVInCheckBoxes(cursor);
  const QTextBlock last = document.findBlock(cursor.selectionEnd());
  cursor.beginEditBlock();
  for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid(); block = block.next())
  {
    // An empty paragraph has length 1, its separator alone, and so no item to ask about.
    const bool startsWithBox = block.length() > 1 && RVItemIsCheckbox(document, block.position());
    const QTextBlockFormat changed = ConvertParaStyle(block.blockFormat(), code, in, inCheckBoxes, startsWithBox);
    if (changed != block.blockFormat())
      QTextCursor(block).setBlockFormat(changed);
    if (block == last)
      break;
  }
  cursor.endEditBlock();
}

bool ChangeListLevel(QTextCursor& cursor, int delta)
{
  QTextDocument& document = *cursor.document();
  std::vector<QTextBlock> blocks;
  const QTextBlock last = document.findBlock(cursor.selectionEnd());
  for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid(); block = block.next())
  {
    // Paragraphs outside lists are passed over. The result is false only when no paragraph is in a
    // list, and true even if each item already stands at its limit.
    if (block.textList())
      blocks.push_back(block);
    if (block == last)
      break;
  }
  if (blocks.empty())
    return false;
  cursor.beginEditBlock();
  // Each level of an item is a list of its own: items moved together share their new list, and
  // an item joins the list of the paragraph before it when that one is at the new level.
  QTextList* joined = nullptr;
  int joinedLevel = 0;
  for (const QTextBlock& block : blocks)
  {
    QTextList* list = block.textList();
    QTextListFormat format = list->format();
    // An item at level 1 moved by -1 stays at 1 and is left in its list.
    const int level = std::clamp(format.indent() + delta, 1, MaxListLevel);
    if (level == format.indent())
      continue;
    format.setIndent(level);
    list->remove(block);
    // Read after the removal, since an earlier copy would still name the old list.
    // QTextList::remove adds the list's indent to the block's own, so it is set back to 0; the new
    // list's format gives the level.
    QTextBlockFormat plain = block.blockFormat();
    plain.setIndent(0);
    QTextCursor(block).setBlockFormat(plain);
    // Two neighbours moved from level 1 to 2 share a list this way: the first finds or creates it,
    // the second takes it from joined.
    QTextList* target = joined && joinedLevel == level ? joined : nullptr;
    const QTextBlock before = block.previous();
    // The style must agree too, so that a numbered item does not turn into a bulleted one by
    // joining.
    if (!target && before.isValid() && before.textList() && before.textList()->format().indent() == level &&
        before.textList()->format().style() == format.style())
      target = before.textList();
    if (target)
      target->add(block);
    else
      target = QTextCursor(block).createList(format);
    joined = target;
    joinedLevel = level;
  }
  cursor.endEditBlock();
  return true;
}

// Opens no edit block of its own; ToggleList calls it inside one, which makes the removal a single
// undo step.
void RemoveLists(QTextCursor& cursor)
{
  QTextDocument& document = *cursor.document();
  const QTextBlock last = document.findBlock(cursor.selectionEnd());
  for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid(); block = block.next())
  {
    if (QTextList* list = block.textList())
    {
      list->remove(block);
      QTextBlockFormat plain = block.blockFormat();
      plain.setIndent(0);
      QTextCursor(block).setBlockFormat(plain);
    }
    if (block == last)
      break;
  }
}

void ToggleList(QTextCursor& cursor, bool bulleted)
{
  const auto isBulleted = [](const QTextList* list) {
    const QTextListFormat::Style style = list->format().style();
    // Qt numbers the bullet styles from ListSquare (-3) to ListDisc (-1), with ListCircle between
    // them, and the numbered styles below that, so the range takes in just the three bullets.
    return style >= QTextListFormat::ListSquare && style <= QTextListFormat::ListDisc;
  };
  // The paragraph at the cursor's position decides for the whole selection, even where other
  // paragraphs differ.
  const QTextList* current = cursor.currentList();
  cursor.beginEditBlock();
  if (current && isBulleted(current) == bulleted)
    RemoveLists(cursor);
  else
  {
    QTextListFormat format;
    format.setStyle(bulleted ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    format.setIndent(1);
    // Paragraphs in a list of the other kind need no removal first, as createList puts them
    // straight into the new one.
    cursor.createList(format);
  }
  cursor.endEditBlock();
}
