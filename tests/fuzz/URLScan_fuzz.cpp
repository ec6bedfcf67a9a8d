// Address detection on any text: the words it finds lie in order inside the text and are
// addresses, and wrapping them as links changes nothing of the visible text.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"

namespace
{
void CheckWords(const QString& text, bool urlFieldMode)
{
  int done = 0;
  for (const TURLWord& word : FindURLWords(text, urlFieldMode))
  {
    ZelkFuzz::Check(word.Start >= done && word.Length > 0 && word.Start + word.Length <= text.size(),
                    "link words lie in order inside the text");
    ZelkFuzz::Check(!ConvertToURL(text.mid(word.Start, word.Length), urlFieldMode).isEmpty(),
                    "every link word has a target");
    done = word.Start + word.Length;
  }

  const QString linked = DetectURLInString(text, urlFieldMode);
  // The input is tag text already; markup in it may legitimately be split by links.
  if (!text.contains(u'<') && !text.contains(u'>'))
    ZelkFuzz::CheckEqual(TagTextToText(text), TagTextToText(linked), "links leave the visible text unchanged");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  CheckWords(text, false);
  CheckWords(text, true);
  IsAddress(text, false);
  IsAddress(text, true);
  IsEmailOrWName(text);
  return 0;
}
