/*
 * Treats a link as a run of neighbouring fragments with one href, and finds, checks, inserts and
 * describes links on that basis. BlockLinks rebuilds the runs of one paragraph from its formats at
 * every call, so no list of links is kept between calls and a run ends with its paragraph. LinkAt,
 * DocumentLinks and ScanForMissingFiles take their links from it. Positions are document
 * positions, and a run includes Start but not End. Inserting and marking go through a QTextCursor
 * inside an edit block, so one call is one undo step or joins the last one.
 */
#include "richtext/Links.h"

#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DocumentURLs.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"
#include "model/items/ItemText.h"
#include "model/items/ItemURL.h"
#include "model/items/StreamString.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <utility>
#include <vector>

namespace
{
// Two link formats belong to one link: both links, with the same href.
bool SameLink(const QTextCharFormat& a, const QTextCharFormat& b)
{
  // Two empty hrefs count as the same, so detected addresses that touch form one link.
  return IsLinkFormat(a) && IsLinkFormat(b) && a.anchorHref() == b.anchorHref();
}

// The fragment of a block that holds a character; invalid when none does.
QTextBlock::iterator FragmentAt(const QTextBlock& block, int position)
{
  QTextBlock::iterator it = block.begin();
  for (; !it.atEnd(); ++it)
    if (it.fragment().contains(position))
      break;
  return it;
}

// The links of a block, in order.
std::vector<TLinkRun> BlockLinks(const QTextBlock& block)
{
  std::vector<TLinkRun> links;
  QTextCharFormat current;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    if (!IsLinkFormat(format))
      continue;
    // Formatting splits a link into several fragments, for instance where one word is bold.
    // Fragments from 10 to 14 and from 14 to 20 with one href become a single run from 10 to 20;
    // plain text between them starts a new run.
    if (!links.empty() && links.back().End == fragment.position() && SameLink(current, format))
    {
      links.back().End += fragment.length();
      links.back().Text += fragment.text();
    }
    else
    {
      links.push_back(
        {fragment.position(), fragment.position() + fragment.length(), fragment.text(), format.anchorHref()});
      current = format;
    }
  }
  // Targets are derived only after the merging, because a detected address split over two
  // fragments names its address only as a whole.
  for (TLinkRun& link : links)
    if (link.Target.isEmpty())
      link.Target = ConvertToURL(link.Text, false);
  return links;
}

// The first lines of a text, for a hint.
QString FirstLines(const QString& text, int count)
{
  return TextToLines(text).mid(0, count).join(QLatin1String("\r\n"));
}

const QString HintSeparator = QStringLiteral("\r\n\r\n  ");
// The last line of a link's hint: how to follow it.
constexpr int OpenItemHintText = /*lang*/ 587;
constexpr int FollowLinkHintText = /*lang*/ 416;
}

QTextCharFormat RVConvertHypertextStyle(const QTextCharFormat& format, bool makeLink)
{
  const bool isLink = IsLinkFormat(format);
  // A format that is no link but carries an anchor name goes on, since the name still has to come
  // off; its colours and link style then stay as they are.
  if (isLink == makeLink && (makeLink || !format.hasProperty(QTextFormat::AnchorName)))
    return format;
  QTextCharFormat result = format;
  if (isLink != makeLink)
  {
    result = DefaultLinkStyle(format, makeLink);
    result.clearProperty(rpTagColor);
    if (makeLink)
    {
      SetTextColor(result, clBlue);
      result.setProperty(rpLinkStyle, lsLink);
    }
    else
      result.clearProperty(rpLinkStyle);
  }
  // An anchor marks one place: text typed or inserted beside it is no part of it.
  result.clearProperty(QTextFormat::AnchorName);
  result.clearProperty(rpAnchorId);
  result.setAnchor(makeLink);
  return result;
}

QTextCharFormat RVConvertLinkToDisabled(const QTextCharFormat& format, bool missing)
{
  // With missing false, only a link marked lsMissingFile changes. Any other format comes back
  // equal to the one passed in, which is how ScanForMissingFiles sees that there is nothing to
  // apply.
  QTextCharFormat result = format;
  if (missing)
  {
    SetTextColor(result, clRed);
    result.setProperty(rpLinkStyle, lsMissingFile);
  }
  else if (LinkStyleOf(format) == lsMissingFile)
  {
    SetTextColor(result, clBlue);
    result.setProperty(rpLinkStyle, lsLink);
  }
  return result;
}

TLinkRun LinkAt(const QTextDocument& document, int position)
{
  const QTextBlock block = document.findBlock(position);
  if (!block.isValid())
    return {};
  // A link from 5 to 9 is found at 8 but not at 9, so a caret just behind a link has to ask for
  // the character before it, as RVHasItems does.
  for (const TLinkRun& link : BlockLinks(block))
    if (link.Start <= position && position < link.End)
      return link;
  return {};
}

std::vector<TLinkRun> DocumentLinks(const QTextDocument& document)
{
  std::vector<TLinkRun> links;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
  {
    std::vector<TLinkRun> blockLinks = BlockLinks(block);
    links.insert(links.end(), std::make_move_iterator(blockLinks.begin()), std::make_move_iterator(blockLinks.end()));
  }
  return links;
}

bool RVHasItems(QTextCursor& cursor, QString& target)
{
  target.clear();
  const QTextDocument& document = *cursor.document();
  if (!cursor.hasSelection())
  {
    // The caret stands between two characters and both are tried, but only inside its paragraph.
    // The block length counts the paragraph separator: a paragraph at 10 with five letters has
    // length 6, so a caret at 15 (10 + 6 - 1) has no character after it and looks only backwards.
    const int caret = cursor.position();
    const int blockStart = cursor.block().position();
    const TLinkRun before = caret > blockStart ? LinkAt(document, caret - 1) : TLinkRun();
    const TLinkRun after = caret < blockStart + cursor.block().length() - 1 ? LinkAt(document, caret) : TLinkRun();
    // The link the caret stands in or that ends at it comes first.
    const TLinkRun& link = before.Start >= 0 ? before : after;
    if (link.Start >= 0)
    {
      // This moves the caller's own cursor, which keeps the link selected after the return.
      cursor.setPosition(link.Start);
      cursor.setPosition(link.End, QTextCursor::KeepAnchor);
    }
  }
  if (!cursor.hasSelection())
    return false;
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  bool first = true;
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      // Fragments that merely touch the selection are left out, and pictures have no say in the
      // shared target.
      if (fragment.position() + fragment.length() <= start || fragment.position() >= end ||
          fragment.charFormat().isImageFormat())
        continue;
      // An address found while typing has no target of its own: it targets what it names.
      const QString href = LinkAt(document, std::max(fragment.position(), start)).Target;
      // Plain text gives an empty href, so a link selected together with plain text ends with an
      // empty target just as two different links do.
      if (first)
        target = href;
      else if (href != target)
      {
        target.clear();
        // The result reports a selection, not a common target, so it is true here as well.
        return true;
      }
      first = false;
    }
  return true;
}

std::optional<QString> EditedLinkTarget(const TLinkRun& before, const TLinkRun& after, bool urlFieldMode)
{
  if (before.Text == after.Text)
    return std::nullopt;
  if (before.Target.compare(before.Text, Qt::CaseInsensitive) != 0 &&
      before.Target != ConvertToURL(before.Text, urlFieldMode))
    return std::nullopt;
  const bool wasAddress = IsAddress(before.Text, urlFieldMode) || IsEmail(before.Text);
  const bool isAddress = IsAddress(after.Text, urlFieldMode) || IsEmail(after.Text);
  // Null and an empty string differ: null leaves the link alone, while an empty string asks the
  // caller to take the link off. Text that named no address before and names none now yields null.
  if (!isAddress)
    return wasAddress ? std::optional<QString>(QString()) : std::nullopt;
  const QString target = ConvertToURL(after.Text, urlFieldMode);
  // The edited link may already lead to the new address, and then there is nothing to set.
  if (target == after.Target)
    return std::nullopt;
  return target;
}

bool IsLocalLink(const QString& target)
{
  return IsFileLink(target) || target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
         target.startsWith(QLatin1String("~/"));
}

QString LocalLinkPath(const QString& target)
{
  // QUrl also undoes percent encoding, so %20 in the target becomes a blank in the path that is
  // looked up on disk.
  if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
    return QUrl(target).toLocalFile();
  // The opener takes this for a name in the home folder.
  if (target.startsWith(QLatin1String("~/")))
    return QDir::homePath() + target.mid(1);
  return target;
}

bool IsMissingFileLink(const QString& target)
{
  if (!IsLocalLink(target))
    return false;
  const QString path = LocalLinkPath(target);
  // A path with blanks is a whole name more often than a program with parameters.
  if (QFileInfo::exists(path))
    return false;
  const QString withoutParameters = ExtractFullFileName(path);
  // The shortened name has to be a file; a folder of that name does not save the link. When
  // nothing was cut off, the test of the whole path has already decided.
  return !(withoutParameters != path && QFileInfo(withoutParameters).isFile());
}

bool ScanForMissingFiles(QTextDocument& document)
{
  // Changes are gathered first and applied after the walk, because a format change can split or
  // merge the fragments the iterators stand on.
  TFormatChanges changes;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (const TLinkRun& link : BlockLinks(block))
    {
      if (!IsLocalLink(link.Target))
        continue;
      const bool missing = IsMissingFileLink(link.Target);
      // One link can span fragments of different formats, so each gets its own converted format
      // and keeps its bold or size.
      for (QTextBlock::iterator it = FragmentAt(block, link.Start); !it.atEnd(); ++it)
      {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() >= link.End)
          break;
        const QTextCharFormat format = RVConvertLinkToDisabled(fragment.charFormat(), missing);
        if (format != fragment.charFormat())
          changes.emplace_back(fragment, format);
      }
    }
  // Leaving before the cursor joins the last edit block keeps the document and its undo steps
  // untouched when no mark changes.
  if (changes.empty())
    return false;
  QTextCursor cursor(&document);
  cursor.joinPreviousEditBlock();
  ApplyFormatChanges(cursor, changes);
  cursor.endEditBlock();
  return true;
}

void RVInsertLink(QTextCursor& cursor, const QString& caption, const QString& target)
{
  // Read before anything is inserted, because inserting formatted text changes the cursor's own
  // format.
  const QTextCharFormat remembered = cursor.charFormat();
  const QTextCharFormat plain = RVConvertHypertextStyle(remembered, false);
  const QTextCharFormat linkStyle = RVConvertHypertextStyle(remembered, true);
  const auto insertLink = [&](const QString& text, const QString& linkTarget) {
    // A cursor already in a link yields linkStyle unchanged, with the old href and perhaps the
    // missing-file style, so both are set anew for each link.
    QTextCharFormat format = linkStyle;
    format.setAnchorHref(linkTarget);
    format.setProperty(rpLinkStyle, lsLink);
    // A link needs something to click on.
    cursor.insertText(text.isEmpty() ? linkTarget : text, format);
  };
  cursor.beginEditBlock();
  if (target.isEmpty())
    cursor.insertText(caption, plain);
  else if (target.startsWith(QLatin1String("zelk://"), Qt::CaseInsensitive) &&
           target.contains(QLatin1String(", zelk://"), Qt::CaseInsensitive))
  {
    const QStringList captions = ReadCommaList(caption);
    // The blank after each comma goes first, so that the list reader meets bare commas between the
    // targets.
    const QStringList targets = ReadCommaList(QString(target).replace(QLatin1String(", "), QLatin1String(",")));
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < targets.size(); ++i)
    {
      if (i > 0)
        cursor.insertText(QStringLiteral(", "), plain);
      // Captions and targets pair up by index. With one caption and three targets, the first link
      // shows the caption and the other two show their targets.
      insertLink(i < captions.size() ? captions[i] : QString(), targets[i]);
    }
  }
  else
    insertLink(caption, target);
  cursor.endEditBlock();
  // No selection is left after the insertion, so this sets only the format of text typed next and
  // recolours nothing.
  cursor.setCharFormat(remembered);
}

void RVInsertLinkFromStream(QTextCursor& cursor, QIODevice& stream)
{
  // The whole stream is read before the edit block opens, so a read that throws leaves neither
  // half the links nor an open edit block behind.
  std::vector<std::pair<QString, QString>> links;  // target, caption
  while (!stream.atEnd())
  {
    QString target = LoadStrFromStream(stream);
    QString caption = LoadStrFromStream(stream);
    links.emplace_back(std::move(target), std::move(caption));
  }
  cursor.beginEditBlock();
  for (size_t i = 0; i < links.size(); ++i)
  {
    // RVInsertLink restores the typing format each time, so the separator's format is derived from
    // the same one for every link. Its own edit block nests in this one, which keeps all links a
    // single undo step.
    if (i > 0)
      cursor.insertText(QStringLiteral(", "), RVConvertHypertextStyle(cursor.charFormat(), false));
    RVInsertLink(cursor, links[i].second, links[i].first);
  }
  cursor.endEditBlock();
}

QString RVGetHint(const QTextDocument& document, int position, TDB* openDB)
{
  // The last position holds the final paragraph separator: a document of five letters has
  // characterCount 6 and accepts 0 to 4. The lower bound also catches the -1 a hit test gives for
  // a miss.
  if (position < 0 || position >= document.characterCount() - 1)
    return QString();
  const QTextBlock block = document.findBlock(position);
  const QTextBlock::iterator it = FragmentAt(block, position);
  if (it.atEnd())
    return QString();
  const QTextCharFormat format = it.fragment().charFormat();
  // Check boxes are tested before pictures, so one held as an image shows its state and not a
  // picture tag.
  if (IsCheckBoxFormat(format))
    return format.boolProperty(rpCheckBoxChecked) ? CheckBoxCheckedTag : CheckBoxUncheckedTag;
  if (format.isImageFormat())
    return format.stringProperty(rpPictureTag);
  if (!IsLinkFormat(format))
    return QString();
  // A detected address has no target of its own: it leads where its text says.
  const QString target = format.anchorHref().isEmpty() ? LinkAt(document, position).Target : format.anchorHref();
  // A short link ("/passwords/12") is a link into the open vault by its form.
  if (openDB && (IsShortLink(target) || (IsZELKURL(target) && IsURLInDB(target, *openDB))))
  {
    // An item without text gives no hint at all; its bare target is not shown instead.
    QString text = FirstLines(GetItemText(*openDB, target), 8);
    if (!text.isEmpty())
      text += HintSeparator + GetLangStr(OpenItemHintText);
    return text;
  }
  if (target.isEmpty())
    return QString();
  return target + HintSeparator + GetLangStr(FollowLinkHintText);
}

QString RVGetHint(QTextDocument& document, const QPointF& point, TDB* openDB)
{
  return RVGetHint(document, document.documentLayout()->hitTest(point, Qt::ExactHit), openDB);
}

bool RVGetSelectionBounds(const QTextCursor& cursor, QTextFragment& first, QTextFragment& last)
{
  if (!cursor.hasSelection())
    return false;
  const QTextDocument* document = cursor.document();
  // Both results are cleared first, so a selection of nothing but paragraph ends returns false
  // with two invalid fragments.
  first = last = QTextFragment();
  // The fragments of the selected characters; paragraph ends hold none.
  for (QTextBlock block = document->findBlock(cursor.selectionStart());
       block.isValid() && block.position() < cursor.selectionEnd(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      if (fragment.position() + fragment.length() <= cursor.selectionStart())
        continue;
      // This leaves only the inner loop; the outer one stops at the next block, which begins at or
      // after the selection's end.
      if (fragment.position() >= cursor.selectionEnd())
        break;
      if (!first.isValid())
        first = fragment;
      // Whole fragments are returned, so first may begin before the selection and last may reach
      // beyond it.
      last = fragment;
    }
  return first.isValid();
}
