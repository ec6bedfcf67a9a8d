// The readers of the style-template files on any bytes: the old record files give only whole
// records with keys that pair their text and paragraph styles, and their upgrade gives the
// default template first; our own file either reads to a collection that writes back to the
// same bytes or is refused as a whole.
#include "FuzzSupport.h"

#include "richtext/StyleTemplates.h"

#include <QFont>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  const QFont font(QStringLiteral("Arial"), 12);
  for (const TOldStylesFormat format : {TOldStylesFormat::Styles, TOldStylesFormat::Styles2, TOldStylesFormat::Styles3})
  {
    const TOldStyles old = ReadOldStyles(bytes, format, font);
    const size_t records = size_t(bytes.size() / OldStyleRecordSize(format));
    ZelkFuzz::Check(old.TextStyles.size() == records && old.ParaStyles.size() == records, "one pair per whole record");
    for (const auto& [text, key] : old.Lines)
      ZelkFuzz::Check(key != 0, "no line takes the default's key");
    const TRVStyleTemplateCollection styles = UpgradeOldStyles(old, font);
    ZelkFuzz::Check(styles.Count() >= 9 && styles.Items[0].Name == DefaultStyleName, "the default template leads");
    std::set<int> ids;
    for (const TRVStyleTemplate& t : styles.Items)
      ZelkFuzz::Check(t.Id > 0 && ids.insert(t.Id).second, "ids are positive and unique");
  }
  if (const std::optional<TRVStyleTemplateCollection> styles = ReadStylesFile(bytes))
  {
    const QByteArray written = StylesFileBytes(*styles);
    const std::optional<TRVStyleTemplateCollection> again = ReadStylesFile(written);
    ZelkFuzz::Check(again.has_value() && *again == *styles, "what was read writes and reads back equal");
    ZelkFuzz::CheckEqual(written, StylesFileBytes(*again), "the written form is stable");
  }
  return 0;
}
