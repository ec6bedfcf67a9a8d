// Stored blob values (note-tab texts, attachments) as a damaged or hostile vault holds
// them: inflating raises only ECompressedValueError, and any content stored by the
// compression rules inflates back to exactly that content.
#include "FuzzSupport.h"

#include "model/items/BlobCompression.h"

#include <QBuffer>

namespace
{
void CheckStoredForm(const QByteArray& content)
{
  QByteArray copy = content;
  QBuffer source(&copy);
  source.open(QIODevice::ReadOnly);
  const QByteArray stored = CompressedValue(source);
  ZelkFuzz::CheckEqual(content, InflateValue(stored), "stored content inflates back to itself");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  CheckStoredForm(bytes);
  try
  {
    const QByteArray inflated = InflateValue(bytes);
    if (!bytes.startsWith("\x78\x9C"))
      ZelkFuzz::CheckEqual(bytes, inflated, "a value that is no zlib stream is its own content");
    else
      CheckStoredForm(inflated);
  }
  catch (const ECompressedValueError&)
  {
  }
  return 0;
}
