// Tag text loaded into a document and written back (entry notes and field values come from
// vaults, imports and peers): what comes out is exactly what the tag-text writer makes of
// the text, with either writer flag. A text without "<" is left by OptimizeTagText as it
// stands, where the writer escapes a lone ">": such a text has to come back as the same
// characters only.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  TRichDocument document;
  TagTextToDocument(document, text);
  if (text.contains(u'<'))
  {
    ZelkFuzz::CheckEqual(OptimizeTagText(text, false, false), DocumentToTagText(document),
                         "written back as the tag-text writer writes it");
    ZelkFuzz::CheckEqual(OptimizeTagText(text, true, true), DocumentToTagText(document, true, true),
                         "written back with breaks as <br> and font tags closed");
  }
  else
    ZelkFuzz::CheckEqual(TagTextToText(text), TagTextToText(DocumentToTagText(document)),
                         "plain text comes back as the same characters");
  return 0;
}
