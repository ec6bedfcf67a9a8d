#pragma once

#include <QByteArray>
#include <QString>

#include <gumbo.h>

// A page from outside read through gumbo for the HTML readers of formatted text, with what
// both agree a page shows. The page is first rewritten well nested and bounded in depth, so
// that the tree (and the walks over it) stay shallow whatever the page holds.
class THTMLPage
{
public:
  // No real page nests deeper.
  static constexpr int MaxNesting = 256;
  // How deep a walk over the tree may go: gumbo adds the levels a page leaves out
  // (html, body, table bodies) to MaxNesting.
  static constexpr int MaxWalkDepth = MaxNesting * 4;

  explicit THTMLPage(const QString& html);
  ~THTMLPage();
  THTMLPage(const THTMLPage&) = delete;
  THTMLPage& operator=(const THTMLPage&) = delete;

  // The document node; null when gumbo gave nothing.
  const GumboNode* Document() const;

private:
  QByteArray FSource;  // what the tree's original texts point into
  GumboOutput* FOutput = nullptr;
};

// False for elements whose content a page never shows: the head, scripts, styles, templates,
// form controls, embedded objects, pictures drawn as SVG or MathML, and elements hidden by
// their own attribute or inline style.
bool IsShownElement(const GumboElement& element);

// The element's name in lower case, also for names gumbo does not know (tag text's "fb").
QByteArray ElementName(const GumboElement& element);

// An attribute's value, empty when the element has none.
QString ElementAttribute(const GumboElement& element, const char* name);
