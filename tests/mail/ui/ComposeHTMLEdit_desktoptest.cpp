#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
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
    TComposeWebEdit Edit(nullptr);
    Edit.resize(600, 400);
    Edit.show();
    Edit.LoadBody(Case.Body, QStringLiteral("FONT-SIZE:10pt;"), false);
    ASSERT_TRUE(Edit.WaitReady()) << Case.Name;
    EXPECT_TRUE(Edit.InnerHTML().contains(Case.Holds)) << Case.Name;
    EXPECT_EQ(Edit.BodyColor(), Case.Color) << Case.Name;
    EXPECT_FALSE(Edit.Modified()) << Case.Name;
  }
}

// A large body shows its first part at once and takes the rest in slices. However it is cut, and
// whether it is read before the last slice (which takes the rest at once) or after, it ends as
// the same body read at once: the page's own parse, nodes in their places, nothing counted as
// the user's change.
TEST_F(ComposeHTMLEditOnDesktop, ABodyInPartsEndsAsTheBodyReadAtOnce)
{
  QString Rows;
  for (int Row = 0; Row < 300; ++Row)
    Rows += QStringLiteral("<tr><td><a href=\"https://x.test/%1\">Item %1</a></td><td><b>bold</b> and <i>it</i></td></tr>\r\n")
              .arg(Row);
  QString Items;
  for (int Item = 0; Item < 40; ++Item)
    Items += QStringLiteral("<li>point %1<ul><li>sub</li></ul></li>").arg(Item);
  const struct
  {
    const char* Name;
    QString Body;
  } Cases[] = {
    {"a reply's quoted table", "<div>&#8203;</div><div>On Monday, News wrote:&#8203;</div><blockquote style=\"MARGIN-LEFT:5px\">"
                               "<table>" + Rows + "</table></blockquote><br>"},
    {"text and breaks at the top level around large blocks", "top text<br><div><p>one</p><p>two</p></div>tail text"
                                                            "<table><tbody>" + Rows + "</tbody></table>after<br>"},
    {"nested tables and lists", "<table><tr><td><table>" + Rows + "</table></td><td><ol>" + Items + "</ol></td></tr></table>"},
    {"rows outside a table and a stray cell end", "<tr><td>stray</td></tr></td><div>" + Items + "</div><p>last"},
    {"comments, entities and a pre's first line", "<!-- note --><pre>\nkept line</pre><div>&lt;b&gt; &amp; &nbsp;</div>" +
                                                    Rows},
    {"a whole page with its body tag", "<html><body bgcolor=\"#ffe0c0\"><table>" + Rows + "</table><p>end</p></body></html>"},
  };
  const std::pair<qsizetype, int> Sizes = TComposeWebView::SetPartSizes(0, 0);
  const auto Restore = qScopeGuard([Sizes] { TComposeWebView::SetPartSizes(Sizes.first, Sizes.second); });
  for (const auto& Case : Cases)
  {
    const auto Loaded = [&](qsizetype FromChars, int FirstPart, bool ReadAtOnce, bool* InParts) {
      TComposeWebView::SetPartSizes(FromChars, FirstPart);
      TComposeWebEdit Edit(nullptr);
      Edit.resize(600, 400);
      Edit.show();
      Edit.LoadBody(Case.Body, QStringLiteral("FONT-SIZE:10pt;"), false);
      EXPECT_TRUE(Edit.WaitReady()) << Case.Name;
      if (InParts)
        *InParts = !Edit.Whole();
      if (!ReadAtOnce)
      {
        EXPECT_TRUE(Edit.WaitWhole()) << Case.Name;
      }
      const QString Html = Edit.InnerHTML() + QStringLiteral("|") + Edit.BodyColor();
      EXPECT_FALSE(Edit.Modified()) << Case.Name;
      return Html;
    };
    const QString AtOnce = Loaded(1 << 30, 0, false, nullptr);
    bool InParts = false;
    EXPECT_EQ(Loaded(0, 5, false, &InParts), AtOnce) << Case.Name << ", after the last slice";
    EXPECT_TRUE(InParts) << Case.Name;
    EXPECT_EQ(Loaded(0, 5, true, nullptr), AtOnce) << Case.Name << ", read before the last slice";
  }
}

TEST_F(ComposeHTMLEditOnDesktop, ABodyLoadedWhileTheLastIsOnItsWayReplacesIt)
{
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  Edit.show();
  Edit.LoadBody(QStringLiteral("<p>first</p>"), {}, false);
  Edit.LoadBody(QStringLiteral("<p>second</p>"), {}, false);
  ASSERT_TRUE(Edit.WaitReady());
  // Whatever the first load still delivers comes too late to change the page.
  QTest::qWait(300);
  EXPECT_EQ(Edit.InnerHTML(), "<p>second</p>");
}

// A read waits for a page that works for longer than the quiet wait (a large quote laid out on
// a loaded machine) and answers its body, never an empty one a save would store; a page that
// never loads is given up once the quiet wait has passed.
TEST_F(ComposeHTMLEditOnDesktop, AReadWaitsWhileThePageWorksAndGivesUpOnAPageThatNeverLoads)
{
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  Edit.show();
  Edit.LoadBody(QStringLiteral("<p>kept</p>"), {}, false);
  ASSERT_TRUE(Edit.WaitReady());
  // Short from here: the engine's first page may take long to start on a loaded machine.
  const int Quiet = TComposeWebView::SetQuietWait(1000);
  const auto Restore = qScopeGuard([Quiet] { TComposeWebView::SetQuietWait(Quiet); });
  Edit.RunScript(QStringLiteral("(function(){var t=performance.now();while(performance.now()-t<4000){}})()"),
                 [](const QVariant&) {});
  EXPECT_EQ(Edit.InnerHTML(), "<p>kept</p>");

  TComposeWebEdit Never(nullptr);
  QElapsedTimer Waited;
  Waited.start();
  EXPECT_FALSE(Never.WaitReady());
  EXPECT_LT(Waited.elapsed(), 10000);
}

// A wait for a body in parts to be whole goes on while the page's process works, though no slice
// comes meanwhile (a loaded machine gives that process a share of a core now and then); given
// up then, a caller took a body still coming for the whole one.
TEST_F(ComposeHTMLEditOnDesktop, AWaitForTheWholeBodyGoesOnWhileThePageWorks)
{
  const std::pair<qsizetype, int> Sizes = TComposeWebView::SetPartSizes(0, 5);
  const auto RestoreSizes = qScopeGuard([Sizes] { TComposeWebView::SetPartSizes(Sizes.first, Sizes.second); });
  QString Rows;
  // More elements than the first slice takes: the rest comes in later ones.
  for (int Row = 0; Row < 3000; ++Row)
    Rows += QStringLiteral("<tr><td>Item %1</td></tr>").arg(Row);
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  Edit.show();
  Edit.LoadBody("<table>" + Rows + "</table>", {}, false);
  ASSERT_TRUE(Edit.WaitReady());
  ASSERT_FALSE(Edit.Whole()) << "the body did not go in by parts";
  // Short from here: the page then works for four times as long, and the slices wait behind it.
  const int Quiet = TComposeWebView::SetQuietWait(1000);
  const auto RestoreQuiet = qScopeGuard([Quiet] { TComposeWebView::SetQuietWait(Quiet); });
  Edit.RunScript(QStringLiteral("(function(){var t=performance.now();while(performance.now()-t<4000){}})()"),
                 [](const QVariant&) {});
  EXPECT_TRUE(Edit.WaitWhole());
  EXPECT_TRUE(Edit.Whole());
}

// Keys typed while the page does not take them yet (its body still on its way, or come but the
// caret the window asked for not yet placed) are kept and reach the new body once it does: in
// their order, where the window put the caret (above the quote, as a reply has them), counted as
// the user's change, and read by a save that comes right after them. Keys typed meanwhile went
// into the body being replaced, or where no caret was, and were lost.
TEST_F(ComposeHTMLEditOnDesktop, KeysTypedBeforeThePageTakesThemReachTheNewBodyInOrder)
{
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  ASSERT_TRUE(ShowActive(&Edit));
  // A first body gives the view the engine's widget that the keys go to.
  Edit.LoadBody(QStringLiteral("<p>earlier</p>"), {}, false);
  ASSERT_TRUE(Edit.WaitReady());
  const QString Reply = QStringLiteral("<div>&#8203;</div><div>Ann wrote:</div><blockquote><p>quoted</p></blockquote>");
  const QString Typed = QStringLiteral("<div>Thanks") + QChar(0x200B) +
                        QStringLiteral("</div><div>Ann wrote:</div><blockquote><p>quoted</p></blockquote>");
  const struct
  {
    const char* Name;
    bool AfterReady;
  } Cases[] = {
    {"typed while the body is on its way", false},
    {"typed as soon as the body has come", true},
  };
  for (const auto& Case : Cases)
  {
    Edit.LoadBody(Reply, {}, false);
    Edit.CaretToStart();
    Edit.ClearModified();
    Edit.FocusBody();
    if (Case.AfterReady)
    {
      ASSERT_TRUE(Edit.WaitReady()) << Case.Name;
    }
    QWidget* Keys = Edit.View()->focusProxy();
    ASSERT_NE(Keys, nullptr) << Case.Name;
    QTest::keyClicks(Keys, QStringLiteral("Thanks"));
    // Read at once, as a save right after the typing reads it.
    EXPECT_EQ(Edit.InnerHTML(), Typed) << Case.Name;
    EXPECT_TRUE(Edit.Modified()) << Case.Name;
  }
}
}  // namespace
