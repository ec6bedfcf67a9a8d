// Mail HTML prepared for the message view, for quoting and for a reply's quote of the shown body,
// on any bytes a sender may write.
// Whatever comes in, the output read again by a browser's parser holds nothing that could run
// or submit: no script, frame, object, embed, form field or vector graphic, no event handler,
// and no link or picture address of a scheme the view does not allow. Text set aside while
// parsing comes out as the parser puts it in place.
#include "FuzzSupport.h"

#include "foundation/settings/Params.h"
#include "mail/html/HTMLToView.h"

#include <cstring>
#include <vector>

namespace
{
const GumboTag Forbidden[] = {GUMBO_TAG_SCRIPT, GUMBO_TAG_IFRAME, GUMBO_TAG_FRAME,  GUMBO_TAG_OBJECT,
                              GUMBO_TAG_EMBED,  GUMBO_TAG_APPLET, GUMBO_TAG_FORM,   GUMBO_TAG_INPUT,
                              GUMBO_TAG_SVG,    GUMBO_TAG_MATH,   GUMBO_TAG_META,   GUMBO_TAG_BASE,
                              GUMBO_TAG_LINK,   GUMBO_TAG_BUTTON, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TEMPLATE};

// Only these schemes may lead anywhere; the address is taken as a browser takes it, without
// blanks around it and tabs or line breaks inside.
bool AllowedAddress(const char* Name, const char* Value)
{
  QByteArray Address;
  for (const char* C = Value; *C; ++C)
    if (*C != '\t' && *C != '\n' && *C != '\r')
      Address += *C;
  Address = Address.trimmed().toLower();
  // A place in the message itself, whatever follows the mark.
  if (std::strcmp(Name, "href") == 0 && Address.startsWith('#'))
    return true;
  const qsizetype Colon = Address.indexOf(':');
  const QByteArray Scheme = Colon > 0 ? Address.left(Colon) : QByteArray();
  if (Scheme.isEmpty())
    return std::strcmp(Name, "href") != 0 || !Address.contains(':');
  return Scheme == "http" || Scheme == "https" || Scheme == "mailto" || Scheme == "cid" ||
         (Scheme == "data" && std::strcmp(Name, "src") == 0 && Address.startsWith("data:image/") &&
          !Address.startsWith("data:image/svg")) ||
         (Scheme == "about" && Address.startsWith("about:disabled_http"));
}

void CheckSafe(const QString& Html)
{
  TMailHTMLDocument Document(Html);
  if (!Document.Root())
    return;
  std::vector<const GumboNode*> Stack{Document.Root()};
  while (!Stack.empty())
  {
    const GumboNode* Node = Stack.back();
    Stack.pop_back();
    if (Node->type != GUMBO_NODE_ELEMENT)
      continue;
    const GumboElement& E = Node->v.element;
    for (const GumboTag Tag : Forbidden)
      ZelkFuzz::Check(E.tag != Tag, "no element that runs, loads or submits");
    for (unsigned I = 0; I < E.attributes.length; ++I)
    {
      const auto* A = static_cast<const GumboAttribute*>(E.attributes.data[I]);
      ZelkFuzz::Check(!(A->name[0] == 'o' && A->name[1] == 'n'), "no event handler");
      if (std::strcmp(A->name, "href") == 0 || std::strcmp(A->name, "src") == 0 ||
          std::strcmp(A->name, "background") == 0)
        ZelkFuzz::Check(AllowedAddress(A->name, A->value), "no address of another scheme");
      ZelkFuzz::Check(std::strcmp(A->name, "srcset") != 0 && std::strcmp(A->name, "target") != 0 &&
                        std::strcmp(A->name, "formaction") != 0 && std::strcmp(A->name, "http-equiv") != 0,
                      "no attribute that loads or navigates");
    }
    for (unsigned I = 0; I < E.children.length; ++I)
      Stack.push_back(static_cast<const GumboNode*>(E.children.data[I]));
  }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString Html = ZelkFuzz::Utf8(data, size);
  TrackingPixelHostOverride = QStringLiteral("track.example");
  for (const bool Blocking : {false, true})
  {
    const QString View = GetHTMLToView(Html, Blocking);
    ZelkFuzz::Check(Html.isEmpty() == View.isEmpty(), "empty only for empty input");
    CheckSafe(View);
    // A reply's quote of the shown body, in one pass.
    CheckSafe(GetHTMLToQuote(Html, Blocking));
  }
  const QString Quote = GetHTMLNoStyleTags(Html);
  CheckSafe(Quote);
  // Running text set aside while parsing comes back exactly where parsing it in place puts it.
  MailHTMLSetTextsAside = false;
  const QString ViewInPlace = GetHTMLToView(Html, true);
  const QString QuoteInPlace = GetHTMLNoStyleTags(Html);
  MailHTMLSetTextsAside = true;
  ZelkFuzz::Check(GetHTMLToView(Html, true) == ViewInPlace && Quote == QuoteInPlace,
                  "text set aside comes out as parsed in place");
  return 0;
}
