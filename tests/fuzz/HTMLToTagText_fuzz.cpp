// HTML of any kind (the clipboard's HTML, canned responses, mail bodies) into tag text. What
// comes out is tag text as its writer writes it, so nothing a page holds can become markup
// of its own; without colours it holds no colour tag.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"
#include "richtext/TagTextConverters.h"

namespace
{
// Every character shows the default colour on no background, links their link colour.
bool Colourless(const QString& tagText)
{
  TTagsList list;
  list.SetTagText(tagText);
  if (list.Count() == 0)
    return true;
  for (const TTag& tag : list[0].FItems)
  {
    const TColor linkColor = tag.URL.isEmpty()               ? 0
                             : TagLinkIsMissingFile(tag.URL) ? list.FMissedURLColor
                                                             : list.FURLColor;
    if (tag.Color != linkColor || tag.BgColor != clNone)
      return false;
  }
  return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString html = ZelkFuzz::Utf8(data, size);
  for (const bool noColors : {false, true})
  {
    const QString tagText = MSHTMLToTagText(html, noColors);
    ZelkFuzz::CheckEqual(OptimizeTagText(tagText, false, false), tagText, "written in the tag-text writer's form");
    if (noColors)
      ZelkFuzz::Check(Colourless(tagText), "no colours");
  }
  // The input as a style attribute: colours are read or left out, never a failure.
  TextStyleToTagText(QStringLiteral("x"), html);
  return 0;
}
