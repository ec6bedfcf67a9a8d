// Any bytes as what a browser sent to the loopback catcher: the parser never fails, refuses a
// head over the limit, and takes a code only from a complete GET of a path.
#include "FuzzSupport.h"

#include "services/oauth/LoopbackCatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  const TLoopbackRequestHead head = ParseLoopbackRequest(bytes);
  if (head.Valid)
  {
    ZelkFuzz::Check(head.Complete, "only a complete head is read");
    ZelkFuzz::Check(bytes.startsWith("GET /"), "only a GET of a path is read");
    ZelkFuzz::Check(bytes.indexOf('\n') <= TLoopbackCodeCatcher::MaxHead, "a head over the limit is refused");
  }
  else
    ZelkFuzz::Check(head.Code.isEmpty(), "a refused request gives no code");
  return 0;
}
