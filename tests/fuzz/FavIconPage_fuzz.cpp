// Icon links in any page: the link found is absolute or root-relative and holds no blank.
#include "FuzzSupport.h"

#include "foundation/net/FavIcon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString Link = FindFavIconLink(ZelkFuzz::Utf8(data, size));
  if (!Link.isEmpty())
  {
    ZelkFuzz::Check(Link.startsWith(u'/') || Link.startsWith(QLatin1String("http"), Qt::CaseInsensitive),
                    "the link is absolute or root-relative");
    ZelkFuzz::Check(!Link.contains(u' '), "the link holds no blank");
  }
  return 0;
}
