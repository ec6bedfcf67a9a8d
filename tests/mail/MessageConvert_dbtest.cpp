/*
 * Stores messages in a test vault and checks the title, the text and the note body derived from
 * them. The messages are stored first because the title's link is built from the stored id.
 * Whether a message has an HTML body decides what ConvertText and ConvertNoteBody return.
 */
#include <gtest/gtest.h>

#include "AccountInboxTest.h"
#include "mail/MessageConvert.h"
#include "model/items/ItemURL.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// What an event, a to-do or a note made from a message starts with.
namespace
{
class MessageConvertTest : public AccountInboxTest
{
protected:
  // The reference is to an entry of Messages, which lives as long as the fixture, so a test can
  // hold several at once.
  TMessage& Stored(const QByteArray& Source)
  {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText(Source);
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->Store(false, true, true);
    return *Message;
  }

public:
  TMessageList Messages{Vault.DB()};
};

// The subject is the sender's text: markup, ampersands and quotes in it read as written and
// cannot end the link or add elements.
TEST_F(MessageConvertTest, TheTitleLinksToTheMessageWithItsSubjectEscaped)
{
  const struct
  {
    const char* Subject;
    const char* Shown;
  } Cases[] = {
    {"Invoice 7", "Invoice 7"},
    {"<b>Q&A</b>", "&lt;b&gt;Q&amp;A&lt;/b&gt;"},
    {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
    {"", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Subject);
    TMessage& Message = Stored(QByteArray("From: a@example.test\r\nSubject: ") + Case.Subject + "\r\n\r\nbody\r\n");
    // The link goes into the href as it is; only the subject is escaped.
    const QString Link = GetItemLink(Vault.DB(), itMessage, Message.GetidItem(), 0);
    EXPECT_EQ(ConvertTitle(Message), "<a href=\"" + Link + "\">" + QString::fromUtf8(Case.Shown) + "</a>");
  }
}

TEST_F(MessageConvertTest, TheTextIsTheHTMLBodyAsTextElseTheTextBodyAndANoteKeepsTheHTMLFromItsBody)
{
  TMessage& Plain = Stored("From: a@example.test\r\nSubject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                           "Line one\r\nLine two\r\n");
  bool PlainText = false;
  EXPECT_TRUE(ConvertText(Plain).contains("Line one"));
  EXPECT_TRUE(ConvertNoteBody(Plain, PlainText).contains("Line two"));
  EXPECT_TRUE(PlainText);

  TMessage& Html = Stored("From: a@example.test\r\nSubject: s\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<html><head><title>T</title></head>\r\n<BODY class=x><p>Hello\r\n<b>there</b></p></BODY></html>\r\n");
  const QString Text = ConvertText(Html);
  EXPECT_TRUE(Text.contains("Hello")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("<b>")) << Text.toStdString();
  const QString Body = ConvertNoteBody(Html, PlainText);
  // PlainText is still true from the plain message, so the call itself must have set it to false.
  EXPECT_FALSE(PlainText);
  // The head with its title is cut off, while the body tag is found in capitals and keeps its
  // attribute.
  EXPECT_TRUE(Body.startsWith("<BODY class=x>")) << Body.toStdString();
  // The source has a line break between "Hello" and the bold text; the note body must come without
  // it.
  EXPECT_FALSE(Body.contains("\r\n")) << Body.toStdString();
  EXPECT_TRUE(Body.contains("<b>there</b>")) << Body.toStdString();
}
}  // namespace
