#include "richtext/HTMLImport.h"

#include "richtext/HTMLPage.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextConverters.h"

#include <QGuiApplication>
#include <QSet>
#include <QImage>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// The comments that mean something. Pages lose their comments when they are made well
// nested, so these first become elements that show nothing and end no formatting (<wbr>
// with a mark attribute); those go to Qt's reader as characters: non-characters, which no
// page may use for text. The document keeps U+FDD0 and U+FDD1 for the bounds of its frames,
// so the marks lie above them, and a page's own non-characters of the block are dropped.
struct TCommentMark
{
  const char* Comment;
  const char* Name;  // the element's mark attribute
  QChar Mark;
};
constexpr const char* MarkAttribute = "data-zelk-mark";
constexpr QChar TabMark(0xFDE0);
constexpr QChar FragmentStartMark(0xFDE1);
constexpr QChar FragmentEndMark(0xFDE2);
const TCommentMark CommentMarks[] = {
  {"<!--Tab-->", "tab", TabMark},
  {"<!--StartFragment-->", "start", FragmentStartMark},
  {"<!--EndFragment-->", "end", FragmentEndMark},
};
constexpr QChar LineSeparator(0x2028);

bool IsNonCharacter(QChar c)
{
  return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF;
}

// Elements that hold nothing and have no end tag.
const char* const VoidElements[] = {"area", "base", "br",    "col",    "embed", "hr",  "img",
                                    "link", "meta", "param", "source", "track", "wbr"};

bool IsVoid(const QByteArray& name)
{
  return std::any_of(std::begin(VoidElements), std::end(VoidElements),
                     [&](const char* element) { return name == element; });
}

bool IsPlainName(const QByteArray& name)
{
  return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
  });
}

// The attributes Qt's reader turns into how text looks; anything else (event handlers,
// picture sets, classes for style sheets that are not read) is left out.
const char* const ShownAttributes[] = {"href",    "name",    "src",    "width",       "height",      "style",
                                       "color",   "face",    "size",   "bgcolor",     "align",       "valign",
                                       "colspan", "rowspan", "border", "cellpadding", "cellspacing", "type",
                                       "start",   "dir",     "title",  "alt",         "nowrap"};

bool IsShownAttribute(const QByteArray& name)
{
  return std::any_of(std::begin(ShownAttributes), std::end(ShownAttributes),
                     [&](const char* shown) { return name == shown; });
}

// A link target that runs something or carries its own content: the link's text stays as
// plain text. Browsers drop blanks and control characters inside a scheme, so they do too.
bool IsUnsafeTarget(const QString& href)
{
  QString scheme;
  for (const QChar c : href)
  {
    if (c == u':')
      break;
    if (c.unicode() > 0x20)
      scheme += c.toLower();
  }
  return scheme == QLatin1String("javascript") || scheme == QLatin1String("vbscript") ||
         scheme == QLatin1String("livescript") || scheme == QLatin1String("data");
}

bool IsDataAddress(const QString& location)
{
  return location.trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

QString Escaped(const QString& text)
{
  return QString(text).replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;"))
    .replace(u'>', QLatin1String("&gt;")).replace(u'"', QLatin1String("&quot;"));
}

// The page as Qt's reader is to see it: only what a browser shows (nothing hidden, no style
// sheet, which colours whole pages' links and paragraphs by design rather than their text),
// in the elements the reader knows: strike-out and inserted text as <s> and <u>, tag text's
// background element "fb" as a span with its colour (none when it cannot be read).
class TShownPageWriter
{
public:
  QString Result;
  // With pictures: the pictures that may show, and those that the page's document needs.
  const TPastedPictures* Pictures = nullptr;
  std::vector<std::pair<QString, QImage>> Resources;

  void Node(const GumboNode* node, int depth)
  {
    switch (node->type)
    {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: Result += Escaped(QString::fromUtf8(node->v.text.text)); return;
    case GUMBO_NODE_DOCUMENT: Children(node->v.document.children, depth); return;
    case GUMBO_NODE_ELEMENT: break;
    default: return;  // comments, templates
    }
    const GumboElement& element = node->v.element;
    if (!IsShownElement(element) || depth > THTMLPage::MaxWalkDepth)
      return;
    if (element.tag == GUMBO_TAG_WBR)
    {
      const QString name = ElementAttribute(element, MarkAttribute);
      for (const TCommentMark& comment : CommentMarks)
        if (name == QLatin1String(comment.Name))
          Result += comment.Mark;
      return;
    }
    QByteArray name = ElementName(element);
    QString attributes;
    if (name == "strike" || name == "del")
      name = "s";
    else if (name == "ins")
      name = "u";
    else if (name == "fb")
    {
      name = "span";
      TColor color;
      if (ParseCSSColor(ElementAttribute(element, "color"), color))
        attributes = QLatin1String(" style=\"background-color:") + ColorToQColor(color).name() + u'"';
    }
    else if (element.tag == GUMBO_TAG_UNKNOWN || !IsPlainName(name))
    {
      // Unknown to the reader too: only its content counts.
      Children(element.children, depth);
      return;
    }
    else
      for (unsigned i = 0; i < element.attributes.length; ++i)
      {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const QByteArray attributeName = QByteArray(attribute->name).toLower();
        QString value = QString::fromUtf8(attribute->value);
        if (!IsShownAttribute(attributeName) || (attributeName == "href" && IsUnsafeTarget(value)))
          continue;
        if (attributeName == "src" && element.tag == GUMBO_TAG_IMG && Pictures && !IsDataAddress(value))
        {
          const auto picture = Pictures->constFind(PastedPictureKey(value));
          if (picture == Pictures->cend() || picture->isNull())
            return;  // a picture that could not be got shows nothing
          value = PictureResourceName(*picture);
          Resources.emplace_back(value, *picture);
        }
        attributes += u' ' + QString::fromLatin1(attributeName) + QLatin1String("=\"") + Escaped(value) + u'"';
      }
    Result += u'<' + QString::fromLatin1(name) + attributes + u'>';
    if (IsVoid(name))
      return;
    Children(element.children, depth);
    Result += QLatin1String("</") + QString::fromLatin1(name) + u'>';
  }

private:
  void Children(const GumboVector& children, int depth)
  {
    for (unsigned i = 0; i < children.length; ++i)
      Node(static_cast<const GumboNode*>(children.data[i]), depth + 1);
  }
};

std::unique_ptr<TRichDocument> ReadPage(const QString& html, bool comments, const TPastedPictures* pictures = nullptr)
{
  QString text = html;
  text.removeIf(IsNonCharacter);
  if (comments)
  {
    for (const TCommentMark& mark : CommentMarks)
      text.replace(QLatin1String(mark.Comment),
                   QLatin1String("<wbr %1=\"%2\">").arg(QLatin1String(MarkAttribute), QLatin1String(mark.Name)),
                   Qt::CaseInsensitive);
  }
  auto document = std::make_unique<TRichDocument>();
  document->setUndoRedoEnabled(false);
  const THTMLPage page(text);
  TShownPageWriter writer;
  writer.Pictures = pictures;
  if (page.Document())
    writer.Node(page.Document(), 0);
  for (const auto& [name, picture] : writer.Resources)
    document->addResource(QTextDocument::ImageResource, QUrl(name), picture);
  document->setHtml(writer.Result);
  NormalizeRichView(*document);
  return document;
}

// The reader keeps the blanks a browser drops where a line ends: before a line break, at the
// end of a paragraph that another follows, and at the end of a list item. A page's last
// paragraph keeps them, as text that goes on where it is inserted; preformatted text keeps
// them all.
void RemoveBlanksAtLineEnds(QTextDocument& document)
{
  std::vector<std::pair<int, int>> blanks;  // position, length
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
  {
    if (block.blockFormat().nonBreakableLines())
      continue;
    const QString text = block.text();
    for (qsizetype end = 0; end <= text.size(); ++end)
    {
      const bool lineEnd = end == text.size() ? block.next().isValid() || block.textList() : text[end] == LineSeparator;
      qsizetype start = end;
      while (lineEnd && start > 0 && text[start - 1] == u' ')
        --start;
      if (start < end)
        blanks.emplace_back(block.position() + static_cast<int>(start), static_cast<int>(end - start));
    }
  }
  QTextCursor cursor(&document);
  for (auto blank = blanks.rbegin(); blank != blanks.rend(); ++blank)
  {
    cursor.setPosition(blank->first);
    cursor.setPosition(blank->first + blank->second, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}

// Replaces every tab mark by a tab in the mark's format.
void PutTabs(QTextDocument& document)
{
  for (QTextCursor found = document.find(QString(TabMark)); !found.isNull();
       found = document.find(QString(TabMark), found))
    found.insertText(QStringLiteral("\t"), found.charFormat());
}

// What of the page goes in: between the fragment marks when it has both, in that order;
// else all of it. Marks that mark nothing (a second pair, one alone) are dropped.
QTextDocumentFragment Selection(QTextDocument& document)
{
  const QTextCursor startMark = document.find(QString(FragmentStartMark));
  const QTextCursor endMark = startMark.isNull() ? QTextCursor() : document.find(QString(FragmentEndMark), startMark);
  const bool fragment = !startMark.isNull() && !endMark.isNull();
  int start = fragment ? startMark.selectionEnd() : 0;
  int end = fragment ? endMark.selectionStart() : -1;
  std::vector<int> marks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
  {
    const QString text = block.text();
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == FragmentStartMark || text[i] == FragmentEndMark)
        marks.push_back(block.position() + static_cast<int>(i));
  }
  // From the back, so that the positions before each stay as they are.
  QTextCursor cursor(&document);
  for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark)
  {
    cursor.setPosition(*mark);
    cursor.setPosition(*mark + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    start -= *mark < start ? 1 : 0;
    end -= *mark < end ? 1 : 0;
  }
  if (!fragment)
    return QTextDocumentFragment(&document);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  return QTextDocumentFragment(cursor);
}

void Insert(QTextCursor& cursor, QTextDocument& page, const QTextDocumentFragment& fragment)
{
  if (fragment.isEmpty())
    return;
  if (cursor.document() != &page)
    CopyPictureResources(page, *cursor.document());
  cursor.beginEditBlock();
  cursor.insertFragment(fragment);
  cursor.endEditBlock();
}
}

void NormalizeRichView(QTextDocument& document)
{
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  RemoveBlanksAtLineEnds(document);
  const QColor pageLinkColor = QGuiApplication::palette().color(QPalette::Link);
  TFormatChanges changes;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat old = fragment.charFormat();
      QTextCharFormat format = old;
      // A colour that shows nothing is none.
      if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color().alpha() == 0)
        format.clearForeground();
      if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().color().alpha() == 0)
        format.clearBackground();
      if (format.isImageFormat())
      {
        QTextImageFormat picture = format.toImageFormat();
        const QImage image = document.resource(QTextDocument::ImageResource, QUrl(picture.name())).value<QImage>();
        if (!image.isNull() && !picture.hasProperty(QTextFormat::ImageWidth) &&
            !picture.hasProperty(QTextFormat::ImageHeight))
        {
          picture.setWidth(image.width());
          picture.setHeight(image.height());
        }
        format = picture;
      }
      else if (format.isAnchor())
      {
        if (!format.property(rpAnchorId).isValid())
          format.clearProperty(QTextFormat::AnchorName);
        if (format.anchorHref().isEmpty() && !format.hasProperty(rpLinkStyle))
        {
          // An anchor of ours stays one.
          if (format.anchorNames().isEmpty())
            format.setAnchor(false);
        }
        else if (!format.hasProperty(rpLinkStyle))
        {
          // The reader gives links the palette's link colour unless the page names its own.
          const bool ownColor =
            format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() != pageLinkColor;
          if (ownColor)
            format.setProperty(rpLinkStyle, lsOwnColor);
          else
          {
            SetTextColor(format, clBlue);
            format.setProperty(rpLinkStyle, lsLink);
          }
        }
      }
      if (format != old)
        changes.emplace_back(fragment, format);
    }
  ApplyFormatChanges(cursor, changes);
  if (document.lastBlock().textList())
  {
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), document.lastBlock().charFormat());
  }
  cursor.endEditBlock();
}

void InsertHTML2(QTextCursor& cursor, const QString& html)
{
  try
  {
    if (html.isEmpty())
      return;
    const std::unique_ptr<TRichDocument> page = ReadPage(html, true);
    PutTabs(*page);
    Insert(cursor, *page, Selection(*page));
  }
  catch (...)
  {
    // Whatever a page holds, the editor stays as it was or with what went in.
  }
}

QString PastedPictureKey(const QString& location)
{
  return location.trimmed().toLower();
}

std::vector<TPagePicture> PagePictures(const QString& html)
{
  std::vector<TPagePicture> pictures;
  QSet<QString> seen;
  const THTMLPage page(html);
  // Iteratively, with the walk's own depth bound: the page decides how deep it goes.
  std::vector<std::pair<const GumboNode*, int>> pending;
  if (page.Document())
    pending.emplace_back(page.Document(), 0);
  while (!pending.empty())
  {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT)
      children = &node->v.document.children;
    else if (node->type == GUMBO_NODE_ELEMENT && IsShownElement(node->v.element) && depth <= THTMLPage::MaxWalkDepth)
    {
      const GumboElement& element = node->v.element;
      children = &element.children;
      const QString location = ElementAttribute(element, "src");
      if (element.tag == GUMBO_TAG_IMG && !location.trimmed().isEmpty() && !IsDataAddress(location) &&
          !seen.contains(PastedPictureKey(location)))
      {
        seen.insert(PastedPictureKey(location));
        pictures.push_back({location.trimmed(), ElementAttribute(element, "width").toInt(),
                            ElementAttribute(element, "height").toInt()});
      }
    }
    if (children)
      for (unsigned i = children->length; i-- > 0;)
        pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth + 1);
  }
  return pictures;
}

void PasteHTML2(QTextCursor& cursor, const QString& html, const TPastedPictures* pictures)
{
  try
  {
    if (html.isEmpty())
      return;
    const std::unique_ptr<TRichDocument> page = ReadPage(html, false, pictures);
    Insert(cursor, *page, QTextDocumentFragment(page.get()));
  }
  catch (...)
  {
  }
}
