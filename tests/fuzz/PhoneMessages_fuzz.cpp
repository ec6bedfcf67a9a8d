// The byte stream a phone sends: cut into messages in reads of any size, and each message read
// by the iPhone server with its to-do and password kinds. Raises only the program's errors;
// the messages cut out are the stream itself, up to its last end tag.
#include "FuzzSupport.h"

#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/MessageSplitter.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzedDataProvider input(data, size);
  const qsizetype limit = input.ConsumeIntegralInRange<qsizetype>(16, 4096);
  const int readSize = input.ConsumeIntegralInRange(1, 64);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  const QByteArray stream(rest.data(), static_cast<qsizetype>(rest.size()));

  TMessageSplitter splitter(limit);
  TiPhoneServerExt server;
  QByteArray taken;
  bool refused = false;
  for (qsizetype at = 0; at < stream.size(); at += readSize)
  {
    try
    {
      splitter.Append(stream.mid(at, readSize));
      QString message;
      while (splitter.TakeMessage(message))
      {
        ZelkFuzz::Check(message.endsWith(QStringLiteral("</command>")), "a message ends with its end tag");
        ZelkFuzz::Check(message.toUtf8().size() <= limit || message.contains(QChar::ReplacementCharacter),
                        "a message stays within the limit");
        taken += message.toUtf8();
        try
        {
          server.ParseData(message);
        }
        catch (const Exception&)
        {
        }
      }
    }
    catch (const EMessageTooLarge&)
    {
      refused = true;
    }
  }
  // Without a refusal the messages are the stream up to its last end tag (valid UTF-8 alone
  // survives the decoding unchanged).
  const qsizetype end = stream.lastIndexOf("</command>");
  if (!refused && QString::fromUtf8(stream).toUtf8() == stream)
    ZelkFuzz::CheckEqual(end < 0 ? QByteArray() : stream.left(end + 10), taken, "the messages are the stream");
  return 0;
}
