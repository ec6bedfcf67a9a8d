// Any text as the spam filter's two stored parameters (the input up to its first NUL as the
// words, the rest as the messages): both read without a crash, and what is written from them
// reads back into the same text.
#include "FuzzSupport.h"

#include "foundation/db/DB.h"
#include "mail/spam/SpamFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString Input = ZelkFuzz::Utf8(data, size);
  const qsizetype Cut = Input.indexOf(QChar(0));
  const QString WordsText = Cut < 0 ? Input : Input.left(Cut);
  const QString MessagesText = Cut < 0 ? QString() : Input.mid(Cut + 1);

  TDB DB;
  TSpamFilter Filter(DB);
  Filter.Words().Load(WordsText);
  const QString Words = Filter.Words().Store(-1, -1);
  Filter.Words().Load(Words);
  ZelkFuzz::Check(Filter.Words().Store(-1, -1) == Words, "stored words read back the same");

  TSFMessageList& Messages = Filter.Messages();
  std::lock_guard lock(Messages.FLock);
  Messages.Load(MessagesText);
  const QString Lines = Messages.Store(-1, -1);
  Messages.Clear();
  Messages.Load(Lines);
  ZelkFuzz::Check(Messages.Store(-1, -1) == Lines, "stored messages read back the same");
  ZelkFuzz::Check(Lines.count(QStringLiteral("\r\n")) == Messages.Count(), "one line per stored message");
  return 0;
}
