/*
 * Renames link captions in HTML and in RTF and checks both the text and the returned flag, which
 * must be true exactly when a caption was changed. A TLinkCaptionRename holds the target, the old
 * and the new name and, where given, the kind of target; its rewrite methods edit the text in
 * place. RTFString supplies the escaped form that the RTF cases are built from, so its own test
 * underlies the later ones.
 */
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
  // Without a kind, the link's target must match and its caption must be the whole old name.
  const TLinkCaptionRename Rename{URL, "Intro", "Start"};
  const QString Link = "<a href=\"" + URL + "\">";
  // A line break inside a caption is ignored in the comparison, so "In\r\ntro" counts as "Intro",
  // and the new name is written without it.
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

// Escapes the target but inserts the caption as it is, so callers must pass it in RTF form. The
// control words ahead of the caption must survive a rename, because the expected texts are built
// here too.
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
  // If the caption were taken to end at the escaped brace, it would not equal "a}" and the rename
  // would miss it.
  QByteArray RTF = Field(URL, "a\\}");
  EXPECT_TRUE(Braced.RewriteRTF(RTF));
  EXPECT_EQ(RTF, Field(URL, "b"));
}

// The renames of an item and of a note tab, in both kinds of text: a link to the item itself,
// a link to a part of it, and a link to another item whose id begins with the same digits.
TEST(LinkCaptions, ItemAndNoteTabRenames)
{
  // Adding "3" to this address gives item 123, which shares the digits of 12 but must not count as
  // a part of it; a part begins with a slash.
  const QString Item = "zelk:///v/a.zelk/notes/12";
  const TLinkCaptionRename ItemRename(Item, "Bank", "Savings", TLinkCaptionRename::Item);
  // The last argument is the name of the note that holds the tab. Captions of a tab read "Bank
  // (Login)", and this rename touches only the bracketed half.
  const TLinkCaptionRename TabRename(Item + "/34", "Login", "Access", TLinkCaptionRename::NoteTab, "Bank");
  struct TCase
  {
    const char* Name;
    // The last row binds a temporary to this reference. It lives as long as Cases because TCase is
    // an aggregate initialised with braces; a constructor on TCase would end that and leave the
    // reference dangling.
    const TLinkCaptionRename& Rename;
    QString Target;
    QString Caption;
    QString Expected;
  } Cases[] = {
    {"the item itself", ItemRename, Item, "Bank", "Savings"},
    {"the item over a line break", ItemRename, Item, "Ba\r\nnk", "Savings"},
    {"a part of the item keeps its rest", ItemRename, Item + "/34", "Bank (Login)", "Savings (Login)"},
    {"a part without the bracket stays", ItemRename, Item + "/34", "Bank", "Bank"},
    {"another item with longer digits", ItemRename, Item + "3", "Bank", "Bank"},
    {"the item itself needs the whole name", ItemRename, Item, "Bank (Login)", "Bank (Login)"},
    {"a tab shown with its note", TabRename, Item + "/34", "Bank (Login)", "Bank (Access)"},
    {"an anchor of the tab", TabRename, Item + "/34/56", "Bank (Login)", "Bank (Access)"},
    {"the tab's name alone stays", TabRename, Item + "/34", "Login", "Login"},
    {"another tab", TabRename, Item + "/345", "Bank (Login)", "Bank (Login)"},
    {"an anchor rename needs the anchor itself", TLinkCaptionRename(Item, "Bank", "Savings"), Item + "/34", "Bank",
     "Bank"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    QString Text = "x <a href=\"" + C.Target + "\">" + C.Caption + "</a> y";
    EXPECT_EQ(C.Rename.RewriteHTML(Text), C.Caption != C.Expected);
    EXPECT_EQ(Text, "x <a href=\"" + C.Target + "\">" + (C.Caption != C.Expected ? C.Expected : C.Caption) + "</a> y");
    QByteArray RTF = Field(C.Target, RTFString(C.Caption));
    EXPECT_EQ(C.Rename.RewriteRTF(RTF), C.Caption != C.Expected);
    if (C.Caption != C.Expected)
    {
      EXPECT_EQ(RTF, Field(C.Target, RTFString(C.Expected)));
    }
  }
}
}
