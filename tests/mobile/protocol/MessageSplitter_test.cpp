/*
 * Feeds the splitter chunks as a socket would and checks which messages come out, what stays
 * waiting, and how the size limit treats unfinished and whole messages.
 */
#include <gtest/gtest.h>

#include "mobile/protocol/MessageSplitter.h"

namespace
{
QStringList TakeAll(TMessageSplitter& splitter)
{
  QStringList messages;
  QString message;
  while (splitter.TakeMessage(message))
    messages << message;
  return messages;
}

TEST(MessageSplitter, TheEndTagSplitBetweenReadsIsFound)
{
  TMessageSplitter splitter;
  splitter.Append("<command><id>1</id></comm");
  EXPECT_TRUE(TakeAll(splitter).isEmpty());
  splitter.Append("and><command>");
  EXPECT_EQ(TakeAll(splitter), QStringList{"<command><id>1</id></command>"});
  // The nine bytes are the opening tag of the next command, still without its end.
  EXPECT_EQ(splitter.Waiting(), 9);
}

TEST(MessageSplitter, AWaitingPartOverTheLimitIsRefusedAndForgotten)
{
  TMessageSplitter splitter(16);
  splitter.Append("<command>1234567");
  // The first 9 + 7 = 16 bytes just fit the limit; the seventeenth is refused.
  EXPECT_THROW(splitter.Append("8"), EMessageTooLarge);
  EXPECT_EQ(splitter.Waiting(), 0);
}

TEST(MessageSplitter, AWholeMessageOverTheLimitIsRefusedAndTheNextOneStays)
{
  TMessageSplitter splitter(40);
  splitter.Append("<command>" + QByteArray(40, 'x') + "</command><command></command>");
  QString message;
  EXPECT_THROW(splitter.TakeMessage(message), EMessageTooLarge);
  EXPECT_EQ(TakeAll(splitter), QStringList{"<command></command>"});
}
}
