// The type and id both servers read from every message before it is admitted, read from the
// text without building it, as the readers of the kinds read them from the built command.
#include <gtest/gtest.h>

#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/PhoneSession.h"

namespace
{
struct TEnvelopeCase
{
  const char* Text;
  int Type;
  int Id;
  // Refused: the message is not read at all.
  bool Refused;
};

TEST(PhoneSessionEnvelope, TheTypeAndIdAreThoseOfTheCommandsTop)
{
  const TEnvelopeCase cases[] = {
    {"<command><type>11</type><id>1</id><passwords/></command>", 11, 1, false},
    {"<?xml version=\"1.0\"?>\n<!-- phone -->\n<command>\n <id> 3 </id>\n <type>\n4\n</type></command>", 4, 3, false},
    {"<command><type><![CDATA[12]]></type></command>", 12, -1, false},
    {"<command><type>1<!-- c -->2</type><id>x</id></command>", 1, -1, false},
    {"<command><type/><id></id></command>", -1, -1, false},
    {"<command/>", -1, -1, false},
    // Only the command's own children count, not nested ones nor those of later elements.
    {"<command><page><type>8</type></page><id>0</id></command><command><type>11</type></command>", -1, 0, false},
    {"<command><type a=\"1\">11<id>5</id></type></command>", 11, -1, false},
    {"text before <command><type>11</type></command> text after", 11, -1, false},
    // A message that is no readable command is refused.
    {"<command><type>11</type><type>8</type></command>", 0, 0, true},
    {"<command><id>1</id><type>11</type><id>0</id></command>", 0, 0, true},
    {"<commands><type>11</type></commands>", 0, 0, true},
    {"<other/><command><type>11</type></command>", 0, 0, true},
    {"no element at all", 0, 0, true},
    {"", 0, 0, true},
    {"<command><type>11</type><passwords><password></command>", 0, 0, true},
    {"<command><type>11</type></command><after>", 0, 0, true},
  };
  for (const TEnvelopeCase& test : cases)
  {
    SCOPED_TRACE(test.Text);
    int type = -2, id = -2;
    if (test.Refused)
    {
      EXPECT_THROW(TPhoneSession::ReadEnvelope(QString::fromUtf8(test.Text), type, id), EPhoneRefused);
      continue;
    }
    ASSERT_NO_THROW(TPhoneSession::ReadEnvelope(QString::fromUtf8(test.Text), type, id));
    EXPECT_EQ(type, test.Type);
    EXPECT_EQ(id, test.Id);
    // The built command reads alike.
    TXMLDocument document;
    document.LoadFromXML(QString::fromUtf8(test.Text));
    int builtType = -2, builtId = -2;
    TPhoneSession::ReadEnvelope(*document.DocumentElement(), builtType, builtId);
    EXPECT_EQ(builtType, type);
    EXPECT_EQ(builtId, id);
  }
}

TEST(PhoneSessionEnvelope, AMessageNestedTooDeepIsRefused)
{
  QString text = QStringLiteral("<command><type>11</type>");
  for (int i = 0; i < TXMLDocument::MaxDepth; ++i)
    text += QStringLiteral("<a>");
  for (int i = 0; i < TXMLDocument::MaxDepth; ++i)
    text += QStringLiteral("</a>");
  int type = 0, id = 0;
  EXPECT_THROW(TPhoneSession::ReadEnvelope(text + QStringLiteral("</command>"), type, id), EPhoneRefused);
}
}
