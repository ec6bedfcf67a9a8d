// Any PROPFIND answer: it is read or refused with EWebDAV, and every object read has an absolute
// address without a trailing "/".
#include "FuzzSupport.h"

#include "foundation/net/WebDAV.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TWebDAV Client;
  static const bool Ready = (Client.SetBaseURL("http://127.0.0.1:1/remote.php/webdav/"), true);
  (void)Ready;
  // A scheme, then "://" and something after it.
  static const QRegularExpression Absolute(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://."));
  const QByteArray Xml = ZelkFuzz::Bytes(data, size);
  for (const bool SkipFirst : {false, true})
  {
    try
    {
      for (const auto& Object : Client.ParseMultiStatus(Xml, SkipFirst))
      {
        ZelkFuzz::Check(Absolute.match(Object->FHRef).hasMatch(), "the address is absolute");
        ZelkFuzz::Check(!Object->FHRef.endsWith(u'/'), "the address has no trailing slash");
      }
    }
    catch (const EWebDAV&)
    {
    }
  }
  return 0;
}
