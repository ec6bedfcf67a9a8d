/*
 * Turns addresses in a text document into links, across the whole document or for the word that
 * ends at a given position, and lets typing leave a link again. Both detectors look at one
 * fragment at a time, a stretch of equal format, so an address whose parts differ in format is not
 * seen as one word. ApplyLink writes what they find, inside an edit block that makes it one undo
 * step. The look comes from the caller's style function, and the target is added on top when asked
 * for.
 */
#include "foundation/text/DocumentURLs.h"

#include "foundation/text/Colors.h"
#include "foundation/text/URLScan.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace
{
// A link found but not yet written. Position counts from the start of the document, so it stays
// right while just formats change.
struct PendingLink
{
  int Position;
  int Length;
  QTextCharFormat Format;
  QString Target;
};

// Fragments that hold text a link may be made of: not links already, not images.
bool IsPlainTextFragment(const QTextFragment& fragment)
{
  const QTextCharFormat format = fragment.charFormat();
  return !format.isAnchor() && !format.isImageFormat() && !fragment.text().contains(QChar::ObjectReplacementCharacter);
}

void ApplyLink(QTextCursor& cursor, const PendingLink& link, const TLinkStyleFunc& linkStyle, bool setTag)
{
  cursor.setPosition(link.Position);
  cursor.setPosition(link.Position + link.Length, QTextCursor::KeepAnchor);
  QTextCharFormat format = linkStyle(link.Format, true);
  // Set after linkStyle has run, so the target does not depend on what the style function does
  // with the anchor.
  if (setTag)
    format.setAnchorHref(link.Target);
  cursor.setCharFormat(format);
}
}

QTextCharFormat DefaultLinkStyle(const QTextCharFormat& format, bool makeLink)
{
  QTextCharFormat result = format;
  if (makeLink)
  {
    result.setAnchor(true);
    result.setForeground(ColorToQColor(clBlue));
    result.setFontUnderline(true);
  }
  else
  {
    result.setAnchor(false);
    result.clearProperty(QTextFormat::AnchorHref);
    result.clearForeground();
    result.setFontUnderline(false);
  }
  return result;
}

bool ScanURLs(QTextDocument& document, const TLinkStyleFunc& linkStyle, bool setTags)
{
  // The links are collected first and written afterwards, because setting a format splits
  // fragments and would disturb the iteration over them.
  std::vector<PendingLink> links;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !IsPlainTextFragment(fragment))
        continue;
      const QString text = fragment.text();
      // Word positions count from the start of the fragment: a word at 4 in a fragment at 20 is
      // stored as 24.
      for (const TURLWord& word : FindURLWords(text, false))
        links.push_back({fragment.position() + word.Start, word.Length, fragment.charFormat(),
                         ConvertToURL(text.mid(word.Start, word.Length), false)});
    }
  if (links.empty())
    return false;
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const PendingLink& link : links)
    ApplyLink(cursor, link, linkStyle, setTags);
  cursor.endEditBlock();
  return true;
}

bool DetectURL(QTextCursor& cursor, const TLinkStyleFunc& linkStyle, bool setTag, bool urlFieldMode,
               int endPosition, bool checkOnly)
{
  if (cursor.isNull() || cursor.hasSelection())
    return false;
  QTextDocument* document = cursor.document();
  const int end = endPosition < 0 ? cursor.position() : endPosition;
  const QTextBlock block = document->findBlock(end);
  if (!block.isValid() || end - block.position() < 1)
    return false;

  // The word lies at the end of the text item that holds the character before `end`.
  QTextFragment item;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    if (fragment.position() < end && end <= fragment.position() + fragment.length())
    {
      item = fragment;
      break;
    }
  }
  if (!item.isValid() || !IsPlainTextFragment(item))
    return false;

  const QString before = item.text().left(end - item.position());
  // The last character may be the delimiter just typed; the word begins after the blank before it.
  int start = before.size() - 1;
  // The walk does not test the last character itself, so a blank just typed does not stop it: in
  // "see abc " start goes from 7 to 4 and the word is "abc ".
  while (start > 0 && before[start - 1].unicode() > ' ')
    --start;
  QString word = before.mid(start);
  if (!word.isEmpty() && IsQuoteOrBracket(word[0]))
  {
    word.remove(0, 1);
    ++start;
  }
  // One trailing character goes: the blank just typed, or what the word scan drops.
  if (!word.isEmpty() && (word.back() == ' ' || DropsTrailing(word)))
    word.chop(1);
  if (word.isEmpty() || (!IsEmail(word) && !IsAddress(word, urlFieldMode)))
    return false;
  if (checkOnly)
    return true;

  // ApplyLink leaves the word selected, so the caret is remembered and put back; formatting moves
  // no text, so the position still fits.
  const int caret = cursor.position();
  const QTextCharFormat typing = item.charFormat();
  cursor.beginEditBlock();
  ApplyLink(cursor, {item.position() + start, static_cast<int>(word.size()), typing, ConvertToURL(word, urlFieldMode)},
            linkStyle, setTag);
  cursor.endEditBlock();
  cursor.setPosition(caret);
  // What is typed next continues the text, not the link.
  cursor.setCharFormat(typing);
  return true;
}

void TerminateHyperlink(QTextCursor& cursor, const TLinkStyleFunc& linkStyle, bool force)
{
  if (cursor.isNull() || cursor.hasSelection())
    return;
  const QTextCharFormat current = cursor.charFormat();
  if (!current.isAnchor())
    return;
  // Without a selection this changes the format of what is typed next and leaves the existing link
  // text alone.
  if (force || cursor.positionInBlock() == 0)
    cursor.setCharFormat(linkStyle(current, false));
}
