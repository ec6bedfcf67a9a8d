// The tag-text parser on any text (item titles, list cells and field values come from
// vaults, imports and peers), and its writer: what it writes must parse back to the same
// characters with the same looks, and escaped plain text must parse back to itself.
#include "FuzzSupport.h"

#include "foundation/text/TagText.h"

namespace
{
// Every character with its style, colours, link and list item, as one text. Line breaks
// show no look: the writer keeps them with the characters before them. Of a list item
// only what it shows counts (bullet or number, where a new item begins): an item outside
// any list continues the last list's count, which the writer cannot express.
QString Looks(const TTagsList& list)
{
  QString out;
  const TTags& line = list[0];
  int32_t previousItem = 0;
  for (int i = 0; i < list.FText.size(); ++i)
  {
    if (list.FText[i] == u'\r' || list.FText[i] == u'\n')
    {
      out += QStringLiteral("break\n");
      continue;
    }
    const TTag& tag = line[i];
    const int32_t item = tag.ListItemID;
    const QChar kind = item == 0 ? u'-' : item < 0 ? u'*' : u'#';
    out += QStringLiteral("%1 s%2 c%3 b%4 %5%6 u[%7]\n")
             .arg(list.FText[i])
             .arg(tag.Style)
             .arg(tag.Color)
             .arg(tag.BgColor)
             .arg(kind)
             .arg(item != previousItem ? QStringLiteral("new") : QString())
             .arg(tag.URL);
    previousItem = item;
  }
  return out;
}

void CheckWriter(const QString& text, bool closeFontTags)
{
  TTagsList parsed;
  parsed.FFontCloseTags = closeFontTags;
  parsed.SetTagText(text);
  const QString written = parsed.GetTagText();

  TTagsList reparsed;
  reparsed.FFontCloseTags = closeFontTags;
  reparsed.SetTagText(written);
  ZelkFuzz::CheckEqual(Looks(parsed), Looks(reparsed), "written tag text parses back to the same looks");
  ZelkFuzz::CheckEqual(written, reparsed.GetTagText(), "written tag text is written again unchanged");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);

  std::vector<int> sourceStart, sourceEnd;
  TTagsList mapped;
  mapped.SetTagTextMapped(text, sourceStart, sourceEnd);
  ZelkFuzz::Check(sourceStart.size() == size_t(mapped.FText.size()) && sourceEnd.size() == sourceStart.size(),
                  "one source range per plain character");
  for (size_t i = 0; i < sourceStart.size(); ++i)
    ZelkFuzz::Check(sourceStart[i] < sourceEnd[i] && sourceEnd[i] <= text.size()
                      && (i == 0 || sourceEnd[i - 1] <= sourceStart[i]),
                    "source ranges lie in order inside the text");

  CheckWriter(text, false);
  CheckWriter(text, true);
  OptimizeTagText(text, true, true);
  StrSetBR(text);

  ZelkFuzz::CheckEqual(text, TagTextToText(EscapeTagText(text)), "escaped plain text parses back to itself");
  // Text typed or pasted in the program may hold any UTF-16, lone surrogates included.
  const QString units = ZelkFuzz::Utf16(data, size);
  ZelkFuzz::CheckEqual(units, TagTextToText(EscapeTagText(units)), "escaped UTF-16 text parses back to itself");
  return 0;
}
