// The passwords view's private clipboard format, which any program may put on the clipboard:
// the check that runs before anything is read into the lists takes any bytes and either
// raises EReadError or accepts data it walked to the end; data it accepts is refused once cut
// short, since every count and length must fit.
#include "FuzzSupport.h"

#include "model/items/StreamValue.h"
#include "model/types/PassClipData.h"

namespace
{
bool Accepted(const QByteArray& bytes)
{
  try
  {
    CheckPassClipData(bytes);
    return true;
  }
  catch (const EReadError&)
  {
    return false;
  }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  if (Accepted(bytes) && !bytes.isEmpty())
  {
    ZelkFuzz::Check(!Accepted(bytes.left(bytes.size() - 1)), "data cut by one byte is refused");
    ZelkFuzz::Check(!Accepted(bytes.left(bytes.size() / 2)), "data cut in half is refused");
  }
  return 0;
}
