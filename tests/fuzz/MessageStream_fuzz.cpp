// The stream form of a mail message (undo, the clipboard): any input is read or refused with
// EReadError, and a refused stream leaves the message as it was.
#include "FuzzSupport.h"

#include "TestDevices.h"
#include "foundation/db/DB.h"
#include "model/items/StreamValue.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

#include <QBuffer>

namespace
{
QByteArray StreamOf(TMessage& Message)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Message.StoreToStream(Buffer);
  return Buffer.data();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TDB DB;  // never connected: nothing here reaches the vault
  TMessageList List(DB);
  TMessage Message(&List, TZELKItem::TFromRow{});
  Message.SetSourceText("Subject: before\r\n\r\nbody");
  const QByteArray Before = StreamOf(Message);
  ZelkTest::TReadBuffer Input(ZelkFuzz::Bytes(data, size));
  try
  {
    Message.LoadFromStream(Input);
  }
  catch (const EReadError&)
  {
    ZelkFuzz::CheckEqual(Before, StreamOf(Message), "a refused stream changes nothing");
  }
  return 0;
}
