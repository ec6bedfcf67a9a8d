#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

#include <memory>
#include <vector>

#include <gumbo.h>

class TGumboArena;

// Mail bodies are HTML from strangers. Before a window shows or quotes one it is parsed and
// written out again through an allow-list: elements, attributes and address schemes that only
// draw text and pictures survive; scripts, event handlers, frames, objects, forms, refreshes,
// base addresses and every address a click could turn against the viewer do not. The rewrites
// the windows want work on the parsed tree, never on the text, so what the sender typed stays
// as typed.

// The prefix a blocked remote picture's address carries; showing it removes the prefix again.
inline constexpr char DisabledImagePrefix[] = "about:disabled_";

// The host of a bulk mailer's open-tracking pixel that is dropped when it is the body's first
// element: the settings' [Mail] TrackingPixelHost (empty drops none), unless the override is set.
QString TrackingPixelHost();
inline QString TrackingPixelHostOverride;

// The whole document from the html element, ready to show: links lose their target frame,
// pictures outside tables are fitted to the window's width, remote pictures carry the blocked
// prefix while BlockImages is set or the program works offline (an address blocked earlier gets
// its own back otherwise), a "file:" picture loses its address, a known tracking pixel that is
// the body's first element goes, and the head keeps only its title and style sheets. Empty for
// empty input.
QString GetHTMLToView(const QString& HTML, bool BlockImages);
// The address a shown picture is written with, given the one it has.
using TPictureAddress = std::function<QByteArray(const QByteArray& Address)>;
// The same document for printing: Before and After (HTML of our own) open and close the body,
// and each picture that is not blocked gets the address PictureAddress answers (none: as it is).
QString GetHTMLToPrint(const QString& HTML, bool BlockImages, const QString& Before, const QString& After,
                       const TPictureAddress& PictureAddress);
// The body's inner HTML through the same allow-list, without style sheets (for quoting, and for
// HTML pasted into the compose window, whose remote pictures BlockImages holds back). Empty for
// empty input.
QString GetHTMLNoStyleTags(const QString& HTML, bool BlockImages = false);
// GetHTMLNoStyleTags(GetHTMLToView(HTML, BlockImages)) in one pass, as a reply quotes the body
// the viewer shows (a picture held back keeps no address).
QString GetHTMLToQuote(const QString& HTML, bool BlockImages);
// Both set the running text aside while parsing (see TMailHTMLDocument); tests turn it off to
// compare with the text parsed in place.
inline bool MailHTMLSetTextsAside = true;

// A mail body parsed by gumbo, made well nested first so that no input nests the tree (or the
// walks over it) deeper than a real page does.
class TMailHTMLDocument
{
public:
  explicit TMailHTMLDocument(const QString& HTML);
  ~TMailHTMLDocument();
  TMailHTMLDocument(const TMailHTMLDocument&) = delete;
  TMailHTMLDocument& operator=(const TMailHTMLDocument&) = delete;

  // No real mail nests deeper.
  static constexpr int MaxNesting = 256;

  const GumboNode* Root() const;
  // The body element; gumbo always makes one for a document.
  const GumboNode* Body() const;
  // The first element of that tag in document order, or null.
  const GumboNode* Find(GumboTag Tag) const;

  // Texts in the tree are short markers for the running text set aside before parsing (see
  // WellNestedHTML), which only a reader that writes them out again needs to see whole.
  enum class TTexts
  {
    Whole,
    SetAside,
  };
  TMailHTMLDocument(const QString& HTML, TTexts Texts);
  // The texts the markers stand for, by their number (empty unless SetAside set some aside).
  const std::vector<QByteArrayView>& SetAsideTexts() const { return FTexts; }

private:
  QByteArray FInput;
  std::vector<QByteArrayView> FTexts;
  QByteArray FSource;
  std::unique_ptr<TGumboArena> FArena;  // holds the whole tree
  GumboOutput* FOutput = nullptr;
};

// True when the element lies inside a table below the body.
bool IsInTable(const GumboNode* Element);
// True when the element or one of its ancestors is a link with an address.
bool ElementHasLink(const GumboNode* Element);
// The value of the attribute of that lower-case name; empty when absent.
QString GetAttribute(const GumboNode* Node, const char* Name);
// The local file a picture's "file:" address names; empty for any other address, blocked ones
// included.
QString PathFromUrl(const GumboNode* Image);
