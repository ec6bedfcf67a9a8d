/*
 * Checks how TIMAPThread::FindMessage pairs a server message, known by its headers, with one of a
 * list of local messages. The local ones are built in a test vault from source text, and the
 * answer is an index into that list, or -1 when none fits.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "mail/imap/IMAPThread.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
TEST(IMAPThreadFindMessageTest, AServerMessageIsTheLocalOneOfTheSameMessageIdAndSender)
{
  TModelTestVault Vault;
  TMessageList Messages(Vault.DB());
  // Local messages 0 to 3.
  const char* const Local[] = {
    "From: Ann <ann@example.test>\r\nMessage-ID: <a1@example.test>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n",
    "From: bob@example.test\r\nMessage-ID: <b1@example.test>\r\n",
    // Two without a Message-ID, of one sender, told apart by their dates.
    "From: carl@example.test\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n",
    "From: carl@example.test\r\nDate: Wed, 3 Jan 2024 10:00:00 +0000\r\n",
  };
  std::vector<TMessage*> Candidates;
  for (const char* Headers : Local)
  {
    TMessage* Message = Messages.AddNew();
    // The headers already end with a line break, so the added one makes the empty line that
    // separates them from the body.
    Message->SetSourceText(QByteArray(Headers) + "\r\nbody\r\n");
    // The order of pushing gives each message the index that Found refers to.
    Candidates.push_back(Message);
  }
  // With a Message-ID, both id and sender must agree. Without one, sender and date decide: the
  // date of 3 January picks carl's second message, index 3, while 4 January finds nothing. Bob's
  // message has an id locally, so a server message lacking one does not match it.
  const struct
  {
    const char* What;
    const char* Headers;
    int Found;
  } Cases[] = {
    {"the same id and sender", "Message-ID: <a1@example.test>\r\nFrom: ann@example.test", 0},
    {"the id's and address's letter case", "message-id: <A1@Example.Test>\r\nFROM: \"A\" <ANN@example.test>", 0},
    {"an id without brackets", "From: bob@example.test\r\nMessage-ID: b1@example.test", 1},
    {"a folded From", "Message-ID: <b1@example.test>\r\nFrom: Bob\r\n <bob@example.test>", 1},
    {"another sender", "Message-ID: <a1@example.test>\r\nFrom: eve@example.test", -1},
    {"another id", "Message-ID: <a2@example.test>\r\nFrom: ann@example.test", -1},
    {"no id, its date", "From: carl@example.test\r\nDate: Wed, 3 Jan 2024 10:00:00 +0000", 3},
    {"no id, another date", "From: carl@example.test\r\nDate: Thu, 4 Jan 2024 10:00:00 +0000", -1},
    {"no id and no date", "From: carl@example.test", -1},
    {"no id, an id-less sender of its own", "From: bob@example.test\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000", -1},
    {"an empty id against a local one", "Message-ID: <>\r\nFrom: ann@example.test", -1},
    {"nothing at all", "", -1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TIMAPThread::FindMessage(Case.Headers, 0, Candidates), Case.Found) << Case.What;
}
}  // namespace
