#include "controls/AutoCapitalize.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <iterator>

namespace
{
struct TCodeRange
{
  char16_t First, Last;
};

// Sorted, for the binary search below.
constexpr TCodeRange SentenceEnds[] = {
  {0x0021, 0x0021}, {0x002E, 0x002E}, {0x003F, 0x003F}, {0x0589, 0x0589}, {0x061F, 0x061F}, {0x06D4, 0x06D4},
  {0x0700, 0x0702}, {0x07F9, 0x07F9}, {0x0964, 0x0965}, {0x104A, 0x104B}, {0x1362, 0x1362}, {0x1367, 0x1368},
  {0x166E, 0x166E}, {0x1803, 0x1803}, {0x1809, 0x1809}, {0x1944, 0x1945}, {0x1AA8, 0x1AAB}, {0x1B5A, 0x1B5B},
  {0x1B5E, 0x1B5F}, {0x1C3B, 0x1C3C}, {0x1C7E, 0x1C7F}, {0x203C, 0x203D}, {0x2047, 0x2049}, {0x2E2E, 0x2E2E},
  {0x3002, 0x3002}, {0xA4FF, 0xA4FF}, {0xA60E, 0xA60F}, {0xA6F3, 0xA6F3}, {0xA6F7, 0xA6F7}, {0xA876, 0xA877},
  {0xA8CE, 0xA8CF}, {0xA92F, 0xA92F}, {0xA9C8, 0xA9C9}, {0xAA5D, 0xAA5F}, {0xAAF0, 0xAAF1}, {0xABEB, 0xABEB},
  {0xFE52, 0xFE52}, {0xFE56, 0xFE57}, {0xFF01, 0xFF01}, {0xFF0E, 0xFF0E}, {0xFF1F, 0xFF1F}, {0xFF61, 0xFF61},
};

bool IsLetterOrDigit(QChar c)
{
  return c.isLetter() || c.isDigit();
}

// Fonts whose letters are pictures: capitals there would be other pictures.
bool IsSymbolFont(const QTextCharFormat& format)
{
  static const QStringList symbolFamilies{"Symbol",   "Wingdings", "Wingdings 2", "Wingdings 3",
                                          "Webdings", "Marlett",   "MT Extra"};
  const QFont font = format.font();
  QStringList families = font.families();
  if (families.isEmpty())
    families << font.family();
  for (const QString& family : families)
  {
    if (family.isEmpty())
      continue;
    if (symbolFamilies.contains(family, Qt::CaseInsensitive))
      return true;
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    if (systems.contains(QFontDatabase::Symbol) && !systems.contains(QFontDatabase::Latin))
      return true;
  }
  return false;
}

// The format of the character at a document position.
QTextCharFormat FormatAt(QTextDocument* document, int position)
{
  QTextCursor cursor(document);
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

// The caret stands at the start of a line: a paragraph's start, or right after a line break
// inside a paragraph.
bool StartsSentenceAtLineStart(const QTextCursor& cursor, bool InFirstCellItem, bool AfterListMarker)
{
  if (cursor.positionInBlock() > 0)
    return true;  // after a line break
  const QTextBlock block = cursor.block();
  if (block.textList())
    return AfterListMarker;
  if (!InFirstCellItem)
    if (const QTextTable* table = cursor.currentTable())
      if (table->cellAt(cursor).firstCursorPosition().block() == block)
        return false;
  return true;
}
}

bool IsEndOfSentencePunctuation(QChar c)
{
  const char16_t code = c.unicode();
  const auto end = std::end(SentenceEnds);
  const auto range = std::lower_bound(std::begin(SentenceEnds), end, code,
                                      [](const TCodeRange& r, char16_t value) { return r.Last < value; });
  return range != end && range->First <= code;
}

bool ShouldCapitalizeWord(const QString& Text, int Position)
{
  Position = std::clamp(Position, 0, int(Text.size()));
  int i = Position;
  while (i > 0 && Text[i - 1].isSpace())
    --i;
  if (i == 0)
    return true;
  // A sentence end, then white space up to the caret, and a letter or digit before the end.
  return IsEndOfSentencePunctuation(Text[i - 1]) && Position - i > 0 && i > 1 && IsLetterOrDigit(Text[i - 2]);
}

bool ShouldCapitalizeWord(const QLineEdit* Edit)
{
  // Typing replaces a selection, so what counts is the text before it.
  return ShouldCapitalizeWord(Edit->text(), Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition());
}

bool ShouldCapitalizeWord(const QComboBox* Combo)
{
  if (const QLineEdit* edit = Combo->lineEdit())
    return ShouldCapitalizeWord(edit);
  return false;
}

bool ShouldCapitalizeWord(const QTextEdit* Edit, bool InFirstCellItem, bool AfterListMarker)
{
  const QTextCursor cursor = Edit->textCursor();
  if (cursor.hasSelection())
    return false;
  // The letter takes the typing format: never a capital in a symbol font.
  if (IsSymbolFont(cursor.charFormat()))
    return false;
  const QTextBlock block = cursor.block();
  const QString text = block.text();
  const int offset = cursor.positionInBlock();
  if (offset == 0 || text[offset - 1] == QChar::LineSeparator)
    return StartsSentenceAtLineStart(cursor, InFirstCellItem, AfterListMarker);

  QTextDocument* document = Edit->document();
  bool sentenceEnd = false;
  int blanks = 0;
  for (int i = offset - 1; i >= 0; --i)
  {
    const QChar c = text[i];
    // A line's start, a picture or check box, or symbol-font text ends the search.
    if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter ||
        IsSymbolFont(FormatAt(document, block.position() + i)))
      return false;
    if (sentenceEnd)
      return IsLetterOrDigit(c);
    if (c.isSpace())
      ++blanks;
    else if (IsEndOfSentencePunctuation(c) && blanks > 0)
      sentenceEnd = true;
    else
      return false;
  }
  return false;
}

bool CapitalizeWord(const QLineEdit* Edit, QChar& Key)
{
  if (!Key.isLower() || !ShouldCapitalizeWord(Edit))
    return false;
  Key = Key.toUpper();
  return true;
}

bool CapitalizeWord(const QComboBox* Combo, QChar& Key)
{
  if (!Key.isLower() || !ShouldCapitalizeWord(Combo))
    return false;
  Key = Key.toUpper();
  return true;
}

bool CapitalizeWord(QTextEdit* Edit, QChar& Key)
{
  if (!Key.isLower() || !ShouldCapitalizeWord(Edit, true, true))
    return false;
  QTextCursor cursor = Edit->textCursor();
  // The letter as typed, as a step of its own, so Undo can go back to it.
  cursor.beginEditBlock();
  cursor.insertText(QString(Key));
  cursor.endEditBlock();
  // Then its capital in the small letter's own format (an anchor there stays).
  const QTextCharFormat format = FormatAt(Edit->document(), cursor.position() - 1);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  cursor.insertText(QString(Key.toUpper()), format);
  cursor.endEditBlock();
  Edit->setTextCursor(cursor);
  Edit->viewport()->update();
  Key = QChar(0);
  return true;
}
