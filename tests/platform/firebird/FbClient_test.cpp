#include "platform/firebird/FbClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The plain text setters write text in the code page of plain texts: every character is kept,
// or the text is refused; none is ever dropped or replaced by a look-alike.
TEST(FbClient, APageHoldsATextWholeOrNotAtAll)
{
  const QString cafe = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC");  // café €
  const QString japanese = QString::fromUtf8("/cal/\xE6\x97\xA5\xE6\x9C\xAC.ics");
  const QString cyrillic = QString::fromUtf8("\xD0\x96");  // Ж
  const QString macron = QString::fromUtf8("\xC4\x80");    // Ā, which a converter may write as "A"
  const QString loneHalf = QString("a") + QChar(0xD800);
  const struct
  {
    const char* Page;
    QString Text;
    bool Held;
    QByteArray Bytes;
  } cases[] = {
    {"UTF-8", japanese, true, japanese.toUtf8()},
    {"UTF-8", cafe, true, cafe.toUtf8()},
    {"UTF-8", loneHalf, false, {}},
    {"utf8", cyrillic, true, "\xD0\x96"},
    {"windows-1252", cafe, true, "caf\xE9 \x80"},
    {"windows-1252", japanese, false, {}},
    {"windows-1252", cyrillic, false, {}},
    {"windows-1252", macron, false, {}},
    {"windows-1251", cyrillic, true, "\xC6"},
    {"windows-1251", cafe, false, {}},
    {"KOI8-U", cyrillic, true, "\xF6"},
    {"x-no-such-page", cafe, false, {}},
    {"x-no-such-page", "plain ASCII", true, "plain ASCII"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.Page) + " " + c.Text.toStdString());
    QByteArray bytes;
    EXPECT_EQ(Fb::EncodeCodePage(c.Page, c.Text, bytes), c.Held);
    if (c.Held)
    {
      EXPECT_EQ(bytes, c.Bytes);
    }
  }
}

TEST(FbClient, TheCurrentPageRefusesWithTheInstalledMessage)
{
  const QByteArray saved = Fb::AnsiCodePage();
  const QString japanese = QString::fromUtf8("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5 \xF0\x9F\x98\x80");  // café 日本日 😀
  Fb::SetAnsiCodePage("");
  EXPECT_EQ(Fb::AnsiCodePage(), "UTF-8") << "the default";
  EXPECT_EQ(Fb::FromAnsi(Fb::ToAnsi(japanese)), japanese);

  Fb::SetAnsiCodePage("windows-1252");
  EXPECT_FALSE(Fb::AnsiCanHold(japanese));
  EXPECT_EQ(Fb::FromAnsi(Fb::ToAnsi(QString::fromUtf8("\xC3\xA9"))), QString::fromUtf8("\xC3\xA9"));
  try
  {
    Fb::ToAnsi(japanese);
    ADD_FAILURE() << "no refusal";
  }
  catch (const EFbError& e)
  {
    EXPECT_TRUE(e.Message().contains("windows-1252")) << e.Message().toStdString();
  }
  // The message names each character the page lacks once, not the text.
  Fb::SetCodePageRefusal([](const QByteArray& page, const QString& lacking) { return "lacks " + lacking + " in " + page; });
  try
  {
    Fb::ToAnsi(japanese);
    ADD_FAILURE() << "no refusal";
  }
  catch (const EFbError& e)
  {
    EXPECT_EQ(e.Message(), QString::fromUtf8("lacks \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80 in windows-1252"));
  }
  Fb::SetCodePageRefusal(nullptr);
  Fb::SetAnsiCodePage(saved);
}

// Plain texts read back under UTF-8 keep every character, also those a Windows installation
// wrote in windows-1252 before: no replacement mark is read that a store would write back.
TEST(FbClient, PlainTextsReadBackWhole)
{
  const QByteArray saved = Fb::AnsiCodePage();
  Fb::SetAnsiCodePage("UTF-8");
  const struct
  {
    QByteArray Bytes;
    QString Text;
  } cases[] = {
    {"plain", "plain"},
    {"caf\xC3\xA9 \xE6\x97\xA5", QString::fromUtf8("caf\xC3\xA9 \xE6\x97\xA5")},
    {"caf\xE9 \x80", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
    {"\xC3\xA9 and \xE9", QString::fromUtf8("\xC3\x83\xC2\xA9 and \xC3\xA9")},  // a text is read in one page, whole
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(Fb::FromAnsi(c.Bytes), c.Text) << c.Bytes.toHex().constData();
    EXPECT_FALSE(Fb::FromAnsi(c.Bytes).contains(QChar(QChar::ReplacementCharacter)));
  }
  Fb::SetAnsiCodePage(saved);
}
}
