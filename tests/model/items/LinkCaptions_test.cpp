#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/items/LinkCaptions.h"
#include "model/items/RTFString.h"

// Hyperlink captions rewritten for a renamed target, in formatted texts and in RTF.
namespace
{
const QString URL = "zelk:///v/a.zelk/notes/1/2/268435457";

TEST(LinkCaptions, FormattedTexts)
{
  const TLinkCaptionRename Rename{URL, "Intro", "Start"};
  const QString Link = "<a href=\"" + URL + "\">";
  struct TCase
  {
    const char* Name;
    QString Text;
    QString Expected;
  } Cases[] = {
    {"the caption is the old name", "see " + Link + "Intro</a>.", "see " + Link + "Start</a>."},
    {"every link to the target", Link + "Intro</a> and <b>" + Link + "Intro</a></b>",
     Link + "Start</a> and <b>" + Link + "Start</a></b>"},
    {"a caption wrapped over a line break", Link + "In\r\ntro</a>", Link + "Start</a>"},
    {"a caption the user changed stays", Link + "the intro</a>", Link + "the intro</a>"},
    {"a link to another target stays", "<a href=\"https://example.org\">Intro</a>",
     "<a href=\"https://example.org\">Intro</a>"},
    {"a link without its end stays", Link + "Intro", Link + "Intro"},
    {"an empty caption is no old name", Link + "</a>", Link + "</a>"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    QString Text = C.Text;
    EXPECT_EQ(Rename.RewriteHTML(Text), C.Text != C.Expected);
    EXPECT_EQ(Text, C.Expected);
  }
}

TEST(LinkCaptions, RTFForms)
{
  struct TCase
  {
    QString Text;
    QByteArray RTF;
  } Cases[] = {
    {"plain text 1", "plain text 1"},
    {"a\\b{c}", "a\\\\b\\{c\\}"},
    {"tab\there", "tab\\tab here"},
    {QString::fromUtf8("caf\u00e9 \u20ac"), "caf\\u233? \\u8364?"},
    {QString::fromUtf8("\uffe0"), "\\u-32?"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(RTFString(C.Text), C.RTF) << C.RTF.constData();
}

QByteArray Field(const QString& Target, const QByteArray& Caption)
{
  return "{\\field{\\*\\fldinst HYPERLINK \"" + RTFString(Target) + "\"}{\\fldrslt \\plain \\f1\\fs20 " + Caption +
         "}}";
}

TEST(LinkCaptions, RichText)
{
  const TLinkCaptionRename Rename{URL, QString::fromUtf8("Einf\u00fchrung {1}"), "Start"};
  const QByteArray Old = RTFString(Rename.OldName);
  struct TCase
  {
    const char* Name;
    QByteArray RTF;
    QByteArray Expected;
  } Cases[] = {
    {"the caption is the old name", "{\\rtf1 x " + Field(URL, Old) + " y}", "{\\rtf1 x " + Field(URL, "Start") + " y}"},
    {"every field to the target", Field(URL, Old) + Field(URL, Old), Field(URL, "Start") + Field(URL, "Start")},
    {"a caption the user changed stays", Field(URL, "Intro"), Field(URL, "Intro")},
    {"a field to another target stays", Field("https://example.org", Old), Field("https://example.org", Old)},
    {"an escaped brace before the end belongs to the caption", Field(URL, "a\\}"), Field(URL, "a\\}")},
    {"a field without its caption stays", "{\\field{\\*\\fldinst HYPERLINK \"" + RTFString(URL) + "\"}",
     "{\\field{\\*\\fldinst HYPERLINK \"" + RTFString(URL) + "\"}"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    QByteArray RTF = C.RTF;
    EXPECT_EQ(Rename.RewriteRTF(RTF), C.RTF != C.Expected);
    EXPECT_EQ(RTF, C.Expected);
  }

  // A caption ending in an escaped brace is compared whole.
  const TLinkCaptionRename Braced{URL, "a}", "b"};
  QByteArray RTF = Field(URL, "a\\}");
  EXPECT_TRUE(Braced.RewriteRTF(RTF));
  EXPECT_EQ(RTF, Field(URL, "b"));
}
}
