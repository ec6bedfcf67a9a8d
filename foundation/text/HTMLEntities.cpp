#include "foundation/text/HTMLEntities.h"

#include <gumbo.h>

namespace
{
// The first text node below node, depth first.
const GumboNode* FirstText(const GumboNode* node)
{
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
    return node;
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
    return nullptr;
  const GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
  for (unsigned int i = 0; i < children.length; ++i)
    if (const GumboNode* found = FirstText(static_cast<const GumboNode*>(children.data[i])))
      return found;
  return nullptr;
}
}

QString DecodeHTMLEntities(const QString& text)
{
  if (!text.contains(u'&'))
    return text;
  // A title element's content is text in which references are decoded and no tag begins but
  // its own end tag, so markup characters in the text stay what they are.
  QString escaped = text;
  escaped.replace(QStringLiteral("</"), QStringLiteral("&lt;/"));
  const QByteArray html = "<title>" + escaped.toUtf8() + "</title>";
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), html.size());
  const GumboNode* node = FirstText(output->root);
  const QString decoded = node ? QString::fromUtf8(node->v.text.text) : QString();
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return decoded;
}
