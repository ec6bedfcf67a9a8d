#include "richtext/TagTextDocument.h"

#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <map>
#include <vector>

namespace
{
const QString CRLF = QStringLiteral("\r\n");
constexpr QChar LineSeparator(0x2028);

bool IsBreak(QChar c)
{
  return c == u'\r' || c == u'\n';
}

// What a writer puts after a paragraph by itself: nothing after a list item (the item's
// end starts a new line), a CR LF after anything else.
QString DefaultBreakText(bool listItem)
{
  return listItem ? QString() : CRLF;
}

// The list a list item id belongs to: its sign and the bits above the low 16, as the
// parser hands them out.
int32_t ListKey(int32_t item)
{
  return item >> 16;
}

QTextCharFormat FormatOfRecord(const TTag& tag, const TTagsList& list)
{
  QTextCharFormat format;
  if (tag.Style & fsBold)
    format.setFontWeight(QFont::Bold);
  if (tag.Style & fsItalic)
    format.setFontItalic(true);
  if (tag.Style & fsUnderline)
    format.setFontUnderline(true);
  if (tag.Style & fsStrikeOut)
    format.setFontStrikeOut(true);
  SetTextColor(format, tag.Color);
  SetBackColor(format, tag.BgColor);
  if (!tag.URL.isEmpty())
  {
    format.setAnchor(true);
    format.setAnchorHref(tag.URL);
    // A link in the colour the parser gave it follows its target. The parser takes any path
    // that is not there for a missing file; item links of the open vault ("/passwords/12")
    // are no files, and a program is there even with its parameters after it.
    if (tag.Color == (TagLinkIsMissingFile(tag.URL) ? list.FMissedURLColor : list.FURLColor))
    {
      const bool missing = IsMissingFileLink(tag.URL);
      SetTextColor(format, missing ? list.FMissedURLColor : list.FURLColor);
      format.setProperty(rpLinkStyle, missing ? lsMissingFile : lsLink);
    }
    else
      format.setProperty(rpLinkStyle, lsOwnColor);
  }
  return format;
}

// One paragraph of the document to be, as the records give it.
struct TParagraph
{
  int32_t Item = 0;  // list item id, 0 outside lists
  bool Empty = true;
  std::vector<std::pair<QString, QTextCharFormat>> Runs;
  QString EndBreak;             // the characters that end it
  QTextCharFormat BreakFormat;  // their look: the next paragraph's block character format

  void Append(const QString& text, const QTextCharFormat& format)
  {
    Empty = false;
    if (!Runs.empty() && Runs.back().second == format)
      Runs.back().first += text;
    else
      Runs.emplace_back(text, format);
  }
};

std::vector<TParagraph> Paragraphs(const TTagsList& list)
{
  std::vector<TParagraph> paragraphs(1);
  if (list.Count() == 0)
    return paragraphs;
  const QString& text = list.FText;
  const TTags& records = list[0];
  const int size = std::min<int>(text.size(), records.Count());
  int lastItem = 0;
  bool anyBefore = false;  // a character before, in this paragraph or an earlier one
  int p = 0;
  while (p < size)
  {
    const QChar c = text[p];
    if (!IsBreak(c))
    {
      const TTag& tag = records[p];
      TParagraph& current = paragraphs.back();
      if (current.Empty)
        current.Item = tag.ListItemID;
      else if (current.Item != tag.ListItemID)
      {
        // A list item begins or ends without a line break.
        current.EndBreak.clear();
        current.BreakFormat = FormatOfRecord(tag, list);
        paragraphs.emplace_back().Item = tag.ListItemID;
      }
      paragraphs.back().Append(QString(c), FormatOfRecord(tag, list));
      lastItem = tag.ListItemID;
      anyBefore = true;
      ++p;
      continue;
    }
    int runEnd = p;
    while (runEnd < size && IsBreak(text[runEnd]))
      ++runEnd;
    const int nextItem = runEnd < size ? records[runEnd].ListItemID : 0;
    // Breaks go with the character before them; those that open the text, with what the
    // first of them stands in (the writer opens the text with that item, or with none).
    const int32_t owner = anyBefore ? lastItem : records[p].ListItemID;
    if (!anyBefore)
      paragraphs.back().Item = owner;
    // Breaks inside one list item stay inside its paragraph.
    const bool inItem = nextItem != 0 && owner == nextItem;
    while (p < runEnd)
    {
      const int length = text[p] == u'\r' && p + 1 < runEnd && text[p + 1] == u'\n' ? 2 : 1;
      const QString token = text.mid(p, length);
      QTextCharFormat format = FormatOfRecord(records[p], list);
      if (inItem)
      {
        if (token != CRLF)
          format.setProperty(rpBreakText, token);
        if (paragraphs.back().Empty)
          paragraphs.back().Item = nextItem;
        paragraphs.back().Append(QString(LineSeparator), format);
      }
      else
      {
        paragraphs.back().EndBreak = token;
        paragraphs.back().BreakFormat = format;
        paragraphs.emplace_back();
      }
      p += length;
    }
  }
  return paragraphs;
}

void InsertParagraphs(QTextCursor& cursor, const std::vector<TParagraph>& paragraphs)
{
  std::map<int32_t, QTextList*> lists;
  for (size_t i = 0; i < paragraphs.size(); ++i)
  {
    const TParagraph& paragraph = paragraphs[i];
    if (i > 0)
      cursor.insertBlock(QTextBlockFormat(), paragraphs[i - 1].BreakFormat);
    else if (paragraph.Item != 0 && cursor.positionInBlock() > 0)
      cursor.insertBlock(QTextBlockFormat(), cursor.charFormat());
    if (paragraph.Item != 0)
    {
      const auto found = lists.find(ListKey(paragraph.Item));
      if (found != lists.end())
        found->second->add(cursor.block());
      else
        lists[ListKey(paragraph.Item)] =
          cursor.createList(paragraph.Item < 0 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    }
    if (i + 1 < paragraphs.size() && paragraph.EndBreak != DefaultBreakText(paragraph.Item != 0))
    {
      QTextBlockFormat format = cursor.blockFormat();
      format.setProperty(rpBreakText, paragraph.EndBreak);
      cursor.setBlockFormat(format);
    }
    for (const auto& [text, format] : paragraph.Runs)
      cursor.insertText(text, format);
  }
}

void InsertRecords(QTextCursor& cursor, const TTagsList& list)
{
  const std::vector<TParagraph> paragraphs = Paragraphs(list);
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  InsertParagraphs(cursor, paragraphs);
  cursor.endEditBlock();
}

// Collects the records of a document for the tag-text writer.
class TRecordWriter
{
public:
  explicit TRecordWriter(TTagsList& list) : FList(list), FRecords(list.FLines.emplace_back()) {}

  void Block(const QTextBlock& block)
  {
    const int32_t item = ItemOf(block);
    if (FPrevious.isValid())
    {
      const QVariant stored = FPrevious.blockFormat().property(rpBreakText);
      const QString breaks = stored.isValid() ? stored.toString() : DefaultBreakText(FPreviousItem != 0);
      // Only the text's first break shows its look (the writer opens the text with it).
      const QTextCharFormat format = block.charFormat();
      Put(breaks, format, FPreviousItem, format.isAnchor() ? format.anchorHref() : QString());
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
      Fragment(it, block, item);
    FPrevious = block;
    FPreviousItem = item;
  }

private:
  int32_t ItemOf(const QTextBlock& block)
  {
    QTextList* list = block.textList();
    if (!list)
      return 0;
    auto [found, added] = FListNumbers.try_emplace(list, static_cast<int>(FListNumbers.size()) + 1);
    const int32_t id = (found->second << 16) + list->itemNumber(block) % 0xFFFF + 1;
    const QTextListFormat::Style style = list->format().style();
    const bool bullets = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                         style == QTextListFormat::ListSquare;
    return bullets ? -id : id;
  }

  // The target of a link fragment: its href, or for a detected address without one, the
  // address that the text of its whole run names.
  QString TargetOf(QTextBlock::iterator it, const QTextBlock& block)
  {
    const QTextCharFormat format = it.fragment().charFormat();
    if (!format.isAnchor())
      return QString();
    QString target = format.anchorHref();
    if (target.isEmpty())
    {
      // Runs are looked at from their first fragment on; later fragments reuse the answer.
      if (FRunEnd <= it.fragment().position())
      {
        QString text;
        QTextBlock::iterator end = it;
        for (; !end.atEnd(); ++end)
        {
          const QTextCharFormat f = end.fragment().charFormat();
          if (!f.isAnchor() || !f.anchorHref().isEmpty())
            break;
          text += end.fragment().text();
        }
        FRunEnd = end.atEnd() ? block.position() + block.length() : end.fragment().position();
        FRunTarget = ConvertToURL(text, false);
      }
      target = FRunTarget;
    }
    return target;
  }

  void Fragment(QTextBlock::iterator it, const QTextBlock& block, int32_t item)
  {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat() || IsCheckBoxFormat(format))
      return;
    const QString target = TargetOf(it, block);
    const QString text = fragment.text();
    for (QChar c : text)
    {
      if (c == QChar::ObjectReplacementCharacter)
        continue;
      if (c == LineSeparator)
      {
        const QVariant stored = format.property(rpBreakText);
        Put(stored.isValid() ? stored.toString() : CRLF, format, item, target);
      }
      else
        Put(QString(c), format, item, target);
    }
  }

  void Put(const QString& text, const QTextCharFormat& format, int32_t item, const QString& target)
  {
    if (text.isEmpty())
      return;
    TTag tag;
    if (format.fontWeight() > QFont::Medium)
      tag.Style |= fsBold;
    if (format.fontItalic())
      tag.Style |= fsItalic;
    if (format.fontUnderline())
      tag.Style |= fsUnderline;
    if (format.fontStrikeOut())
      tag.Style |= fsStrikeOut;
    tag.Color = TextColorOf(format);
    tag.BgColor = BackColorOf(format);
    tag.ListItemID = item;
    const bool automaticColor = format.isAnchor() && LinkStyleOf(format) != lsOwnColor;
    if (!target.isEmpty())
    {
      tag.URL = target;
      if (automaticColor)
        tag.Color = TagLinkIsMissingFile(target) ? FList.FMissedURLColor : FList.FURLColor;
    }
    else if (automaticColor)
    {
      // A link without a target is plain text: its link looks go with the link.
      tag.Color = 0;
      tag.Style &= ~fsUnderline;
    }
    for (QChar c : text)
    {
      FList.FText += c;
      FRecords.FItems.push_back(tag);
    }
  }

  TTagsList& FList;
  TTags& FRecords;
  std::map<const QTextList*, int> FListNumbers;
  QTextBlock FPrevious;
  int32_t FPreviousItem = 0;
  int FRunEnd = -1;
  QString FRunTarget;
};
}

void TagTextToDocument(QTextDocument& document, const QString& tagText)
{
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  TTagsList list;
  list.SetTagText(tagText);
  QTextCursor cursor(&document);
  InsertRecords(cursor, list);
  document.setUndoRedoEnabled(undo);
}

void InsertTagText(QTextCursor& cursor, const QString& tagText)
{
  TTagsList list;
  list.SetTagText(tagText);
  InsertRecords(cursor, list);
}

QString DocumentToTagText(const QTextDocument& document, bool convertBreaks, bool closeFontTags)
{
  TTagsList list;
  list.FFontCloseTags = closeFontTags;
  TRecordWriter writer(list);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    writer.Block(block);
  const QString written = list.GetTagText();
  return convertBreaks ? StrSetBR(written) : written;
}
