/*
 * Parses a page into a gumbo tree and answers questions about single elements of it. The
 * constructor turns the text into UTF-8, has it rewritten well nested and parses that. The tree
 * lives only as long as its THTMLPage, so nodes must not be used after it. The free functions keep
 * no state.
 */
#include "richtext/HTMLPage.h"

#include "foundation/text/WellNestedHTML.h"

#include <algorithm>
#include <iterator>

namespace
{
// Elements whose content is never shown as text.
const GumboTag HiddenTags[] = {GUMBO_TAG_HEAD,     GUMBO_TAG_TITLE,    GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,
                               GUMBO_TAG_TEMPLATE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_IFRAME, GUMBO_TAG_OBJECT,
                               GUMBO_TAG_SELECT,   GUMBO_TAG_TEXTAREA, GUMBO_TAG_SVG,    GUMBO_TAG_MATH,
                               GUMBO_TAG_INPUT};
}

THTMLPage::THTMLPage(const QString& html) : FSource(WellNestedHTML(html.toUtf8(), MaxNesting))
{
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list is of no use here and grows with bad input
  FOutput = gumbo_parse_with_options(&options, FSource.constData(), static_cast<size_t>(FSource.size()));
}

THTMLPage::~THTMLPage()
{
  // The constructor changed only max_errors, so the default options still hold the deallocator
  // that fits the tree.
  if (FOutput)
    gumbo_destroy_output(&kGumboDefaultOptions, FOutput);
}

const GumboNode* THTMLPage::Document() const
{
  return FOutput ? FOutput->document : nullptr;
}

bool IsShownElement(const GumboElement& element)
{
  // The attribute's presence is enough: hidden="false" hides too.
  if (std::find(std::begin(HiddenTags), std::end(HiddenTags), element.tag) != std::end(HiddenTags) ||
      gumbo_get_attribute(&element.attributes, "hidden"))
    return false;
  QString style = ElementAttribute(element, "style").toLower();
  // "Display : None" is compared as "display:none".
  style.remove(u' ').remove(u'\t').remove(u'\n').remove(u'\r');
  return !style.contains(QLatin1String("display:none")) && !style.contains(QLatin1String("visibility:hidden"));
}

QByteArray ElementName(const GumboElement& element)
{
  if (element.tag != GUMBO_TAG_UNKNOWN)
    return gumbo_normalized_tagname(element.tag);
  // An element gumbo added itself has no source text.
  if (!element.original_tag.data)
    return QByteArray();
  // A copy, cut from "<FB color=red>" to "FB"; the node's own piece stays whole.
  GumboStringPiece name = element.original_tag;
  gumbo_tag_from_original_text(&name);
  return QByteArray(name.data, static_cast<qsizetype>(name.length)).toLower();
}

QString ElementAttribute(const GumboElement& element, const char* name)
{
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? QString::fromUtf8(attribute->value) : QString();
}
