#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ComposeDesktop.h"
#include "TestSupport.h"
#include "mail/ui/ComposeHTMLEdit.h"

using namespace ZelkTest;

// The editor's page takes its body after an empty document has loaded: the body must arrive
// whole, with what page tags inside it say, and a body loaded while another is on its way wins.
namespace
{
class ComposeHTMLEditOnDesktop : public TComposeDesktopTest
{
};

TEST_F(ComposeHTMLEditOnDesktop, TheBodyArrivesWholeWithTheAttributesItsPageTagsGive)
{
  QString Rows;
  for (int Row = 0; Row < 8000; ++Row)
    Rows += QStringLiteral("<tr><td>Item %1</td><td><b>bold</b> and <i>italic</i></td></tr>").arg(Row);
  const struct
  {
    const char* Name;
    QString Body;
    QString Holds, Color;
  } Cases[] = {
    {"a short body", "<div>Hello</div>", "<div>Hello</div>", ""},
    {"a newsletter of 8,000 rows", "<table>" + Rows + "</table>", "<td>Item 7999</td>", ""},
    {"a stored page's own body tag", "<html><body bgcolor=\"#ffe0c0\"><p>Dear Ann</p></body></html>",
     "<p>Dear Ann</p>", "#ffe0c0"},
    {"page tags in capitals", "<BODY BGCOLOR=\"#c0e0ff\">Hi</BODY>", "Hi", "#c0e0ff"},
  };
  for (const auto& Case : Cases)
  {
    TComposeHTMLEdit Edit(nullptr);
    Edit.resize(600, 400);
    Edit.show();
    Edit.LoadBody(Case.Body, QStringLiteral("FONT-SIZE:10pt;"), false);
    ASSERT_TRUE(Edit.WaitReady()) << Case.Name;
    EXPECT_TRUE(Edit.InnerHTML().contains(Case.Holds)) << Case.Name;
    EXPECT_EQ(Edit.BodyColor(), Case.Color) << Case.Name;
    EXPECT_FALSE(Edit.Modified()) << Case.Name;
  }
}

TEST_F(ComposeHTMLEditOnDesktop, ABodyLoadedWhileTheLastIsOnItsWayReplacesIt)
{
  TComposeHTMLEdit Edit(nullptr);
  Edit.resize(600, 400);
  Edit.show();
  Edit.LoadBody(QStringLiteral("<p>first</p>"), {}, false);
  Edit.LoadBody(QStringLiteral("<p>second</p>"), {}, false);
  ASSERT_TRUE(Edit.WaitReady());
  // Whatever the first load still delivers comes too late to change the page.
  QTest::qWait(300);
  EXPECT_EQ(Edit.InnerHTML(), "<p>second</p>");
}
}  // namespace
