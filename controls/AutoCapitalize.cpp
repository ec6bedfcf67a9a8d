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
bool StartsSentenceAtLineStart(const QTextCursor& cursor, bool inFirstCellItem, bool afterListMarker)
{
  if (cursor.positionInBlock() > 0)
    return true;  // after a line break
  const QTextBlock block = cursor.block();
  if (block.textList())
    return afterListMarker;
  if (!inFirstCellItem)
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

bool ShouldCapitalizeWord(const QString& text, int position)
{
  position = std::clamp(position, 0, int(text.size()));
  int i = position;
  while (i > 0 && text[i - 1].isSpace())
    --i;
  if (i == 0)
    return true;
  // A sentence end, then white space up to the caret, and a letter or digit before the end.
  return IsEndOfSentencePunctuation(text[i - 1]) && position - i > 0 && i > 1 && IsLetterOrDigit(text[i - 2]);
}

bool ShouldCapitalizeWord(const QLineEdit* edit)
{
  // Typing replaces a selection, so what counts is the text before it.
  return ShouldCapitalizeWord(edit->text(), edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
}

bool ShouldCapitalizeWord(const QComboBox* combo)
{
  if (const QLineEdit* edit = combo->lineEdit())
    return ShouldCapitalizeWord(edit);
  return false;
}

bool ShouldCapitalizeWord(const QTextEdit* edit, bool inFirstCellItem, bool afterListMarker)
{
  const QTextCursor cursor = edit->textCursor();
  if (cursor.hasSelection())
    return false;
  // The letter takes the typing format: never a capital in a symbol font.
  if (IsSymbolFont(cursor.charFormat()))
    return false;
  const QTextBlock block = cursor.block();
  const QString text = block.text();
  const int offset = cursor.positionInBlock();
  if (offset == 0 || text[offset - 1] == QChar::LineSeparator)
    return StartsSentenceAtLineStart(cursor, inFirstCellItem, afterListMarker);

  QTextDocument* document = edit->document();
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

bool CapitalizeWord(const QLineEdit* edit, QChar& key)
{
  if (!key.isLower() || !ShouldCapitalizeWord(edit))
    return false;
  key = key.toUpper();
  return true;
}

bool CapitalizeWord(const QComboBox* combo, QChar& key)
{
  if (!key.isLower() || !ShouldCapitalizeWord(combo))
    return false;
  key = key.toUpper();
  return true;
}

bool CapitalizeWord(QTextEdit* edit, QChar& key)
{
  if (!key.isLower() || !ShouldCapitalizeWord(edit, true, true))
    return false;
  QTextCursor cursor = edit->textCursor();
  // The letter as typed, as a step of its own, so Undo can go back to it.
  cursor.beginEditBlock();
  cursor.insertText(QString(key));
  cursor.endEditBlock();
  // Then its capital in the small letter's own format (an anchor there stays).
  const QTextCharFormat format = FormatAt(edit->document(), cursor.position() - 1);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  cursor.insertText(QString(key.toUpper()), format);
  cursor.endEditBlock();
  edit->setTextCursor(cursor);
  edit->viewport()->update();
  key = QChar(0);
  return true;
}
