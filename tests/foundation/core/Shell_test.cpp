/*
 * Exercises the helpers that reach outside the program: splitting command lines, opening files and
 * addresses, running programs, downloading and using the clipboard. OpenedUrls stands in as the
 * desktop's URL handler, so the opening test reads its list instead of launching anything, and
 * ThrownMessage turns an exception into text that can be compared. The first clipboard test is one
 * sequence in which later checks depend on what earlier copies left behind. WithHeader builds
 * input for the fragment test.
 */
#include "foundation/core/Shell.h"

#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QDesktopServices>
#include <QDir>
#include <QTcpServer>
#include <QUrl>
#include <gtest/gtest.h>

// Receives what the desktop would have opened.
class OpenedUrls : public QObject
{
  Q_OBJECT

public:
  OpenedUrls()
  {
    // Qt calls the handler by method name, so Open must remain a slot with exactly this spelling.
    // A scheme missing here would go to the real desktop.
    for (const char* scheme : {"file", "https", "http", "mailto"})
      QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  // The registrations are process-wide and refer to this object, so the same schemes are withdrawn
  // before it goes.
  ~OpenedUrls() override
  {
    for (const char* scheme : {"file", "https", "http", "mailto"})
      QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> Urls;

public slots:
  void Open(const QUrl& url) { Urls << url; }
};

namespace
{
// A fragment behind a header that gives its offsets.
QByteArray WithHeader(const QByteArray& fragment)
{
  // 14 + 8 + 2 characters for the first line and 12 + 8 + 2 for the second make 46. The
  // zero-padded width of 8 keeps that length fixed whatever the offsets are: a 19-byte fragment
  // gives 00000046 and 00000065.
  const int start = 46;  // the length of the header below
  const QByteArray header = QString("StartFragment:%1\r\nEndFragment:%2\r\n")
                              .arg(start, 8, 10, QChar(u'0'))
                              .arg(start + fragment.size(), 8, 10, QChar(u'0'))
                              .toLatin1();
  return header + fragment + "<!--EndFragment-->";
}

QString ThrownMessage(const std::function<void()>& action)
{
  try
  {
    action();
  }
  catch (const Exception& e)
  {
    return e.Message();
  }
  // A marker rather than an empty string, so a missing exception shows plainly in the failed
  // comparison.
  return "nothing thrown";
}
}

TEST(Shell, CommandLineParts)
{
  struct Case
  {
    const char* CommandLine;
    const char* Params;
    const char* File;
  };
  // A space inside a path does not end the program name when an extension follows later, as in
  // "/opt/my app/tool.bin". Without a countable extension the first space divides, so "run now"
  // gives "run" and "now".
  const Case cases[] = {
    {"notepad.exe c:\\a.txt", "c:\\a.txt", "notepad.exe"},
    {"run now", "now", "run"},
    {"app", "", "app"},
    {"/opt/my app/tool.bin -x y", "-x y", "/opt/my app/tool.bin"},
    {"a.b c d", "c d", "a.b"},  // a one-letter extension does not count
    {"program.exe", "", "program.exe"},
    {"v1.2 x", "x", "v1.2"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(ExtractFileParams(c.CommandLine), c.Params) << c.CommandLine;
    EXPECT_EQ(ExtractFullFileName(c.CommandLine), c.File) << c.CommandLine;
  }
}

TEST(Shell, OpenGoesToTheHookOrTheDesktop)
{
  ZelkTest::SettingsSandbox sandbox;
  // The prompt texts compared below come from the language table, so it has to be loaded first.
  ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
  OpenedUrls opened;
  const QString existing = sandbox.Path("data/doc.txt");
  ZelkTest::WriteFile(existing, "x");

  ShellOpen("");
  ShellOpen("https://example.invalid/page", "--ignored");
  ShellOpen(existing, {}, true);
  ShellOpen("file://" + existing);
  ShellOpen(sandbox.Path("data/missing.txt"));  // not asked to check: opened as given
  // Five calls but four addresses, because the empty name opens nothing. The assertion stops the
  // test before the indexing below could run past the list.
  ASSERT_EQ(opened.Urls.size(), 4);
  EXPECT_EQ(opened.Urls[0], QUrl("https://example.invalid/page"));
  EXPECT_EQ(opened.Urls[1], QUrl::fromLocalFile(existing));
  EXPECT_EQ(opened.Urls[2], QUrl::fromLocalFile(existing));

  // A missing file is reported; the answer tells the caller what to do with the link.
  const QString missing = sandbox.Path("data/missing.txt");
  {
    ZelkTest::TTestPrompt yes;
    yes.MessageAnswers = {IDYES};
    EXPECT_EQ(ThrownMessage([&] { ShellOpen(missing, {}, true); }), "remove");
    ASSERT_EQ(yes.Messages.size(), 1);
    EXPECT_EQ(yes.Messages[0], GetLangStr(2321).replace("%s", missing));
    EXPECT_EQ(yes.MessageCaptions[0], GetLangStr(80));
    EXPECT_EQ(yes.MessageFlags[0], MB_YESNO | MB_ICONERROR);
  }
  {
    ZelkTest::TTestPrompt no;
    no.MessageAnswers = {IDNO};
    EXPECT_EQ(ThrownMessage([&] { ShellOpen("file://" + missing, {}, true); }), "dontremove");
  }
  // Web addresses are never checked as files.
  ShellOpen("https://example.invalid/missing.txt", {}, true);
  // Four from before plus the web address: neither call for the missing file reached the desktop,
  // whichever answer the prompt gave.
  EXPECT_EQ(opened.Urls.size(), 5);

  // The application's hook takes what it knows; the rest still reaches the desktop.
  QStringList hooked;
  // Returning true means the hook has dealt with the name. Here the mailto address stops at the
  // hook, while the https one is seen by it and then opened as well, raising the count from 5 to
  // 6.
  SetShellOpenHook([&](const QString& name) {
    hooked << name;
    return name.startsWith("mailto:");
  });
  ShellOpen("mailto:someone@example.invalid");
  ShellOpen("https://example.invalid/");
  // The hook captures the local list by reference, so it must be removed before the test returns.
  SetShellOpenHook({});
  EXPECT_EQ(hooked, QStringList({"mailto:someone@example.invalid", "https://example.invalid/"}));
  EXPECT_EQ(opened.Urls.size(), 6);
}

TEST(Shell, ProgramsRunWithArgumentLists)
{
  ZelkTest::TempDir dir;
  const QByteArray output = GetDosOutput("sh", {"-c", "echo out; echo err >&2; pwd"}, dir.Path());
  // Both output streams arrive in one result, in the order written. The canonical path is compared
  // because the temporary folder may be reached through a symbolic link.
  EXPECT_EQ(output, "out\nerr\n" + QDir(dir.Path()).canonicalPath().toUtf8() + "\n");
  // Arguments are never read by a shell.
  EXPECT_EQ(GetDosOutput("echo", {"a; touch hacked", "$(id)"}, dir.Path()), "a; touch hacked $(id)\n");
  // The program runs in this folder, so a shell acting on the semicolon would have created the
  // file here.
  EXPECT_FALSE(QFile::exists(dir.File("hacked")));
  EXPECT_EQ(GetDosOutput("/no/such/program", {}, dir.Path()), "");
  // A helper that floods its output is cut off at the bound.
  EXPECT_EQ(GetDosOutput("yes", {}, dir.Path(), 100000).size(), 100000);
}

TEST(Shell, DownloadsRespectTheOfflineSwitch)
{
  // Listening briefly makes the system pick a free port, which then refuses connections once the
  // server is closed.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString url = QString("http://127.0.0.1:%1/").arg(closed.serverPort());
  closed.close();  // nobody answers there now
  QByteArray stream = "unchanged";
  EXPECT_FALSE(HTTPLoadToStream(url, stream));
  // A failed download leaves the caller's buffer as it was.
  EXPECT_EQ(stream, "unchanged");
  WorkOffline = true;
  EXPECT_FALSE(HTTPLoadToStream("http://127.0.0.1:1/", stream));
  WorkOffline = false;
}

TEST(Clipboard, FormatsTextAndHtml)
{
  EXPECT_TRUE(CopyToClipboard(QString::fromUtf8("Grüße")));
  EXPECT_EQ(ClipboardAsString(), QString::fromUtf8("Grüße"));
  const QString itemFormat = "application/x-zelk-passentry";
  // The last argument decides whether the earlier contents go: false keeps the text beside the new
  // format, while true further down leaves no text to read.
  EXPECT_TRUE(CopyToClipboard(QByteArray("\x01\x02", 2), itemFormat, false));
  QByteArray data;
  EXPECT_TRUE(LoadFromClipboard(data, itemFormat));
  EXPECT_EQ(data, QByteArray("\x01\x02", 2));
  EXPECT_EQ(ClipboardAsString(), QString::fromUtf8("Grüße"));  // kept beside it
  EXPECT_TRUE(CopyToClipboard(QByteArray("x"), itemFormat, true));
  EXPECT_EQ(ClipboardAsString(), "");
  // The markup comes back cleaned, not byte for byte: the double space and the line break each
  // become one space.
  EXPECT_TRUE(CopyToClipboard(QByteArray("<b>a  b</b>\n<p>c"), CF_HTML));
  EXPECT_EQ(LoadHTMLFromClipboard(), "<b>a b</b> <p>c");
  EXPECT_TRUE(ClearClipboard());
  EXPECT_FALSE(LoadFromClipboard(data, itemFormat));
  EXPECT_EQ(LoadHTMLFromClipboard(), "");
}

TEST(Clipboard, HtmlFragments)
{
  // The Windows HTML format: a header giving the fragment's byte offsets.
  QByteArray windows = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\nStartFragment:157\r\nEndFragment:200\r\n";
  // Pads the header so that the fragment begins exactly at byte 157, the offset it declares.
  windows += QByteArray(157 - windows.size(), ' ');
  // The offsets count bytes, and the accented letter takes two in UTF-8. Cutting after decoding to
  // characters would take in one character too many at the end.
  windows += "<i>caf\xC3\xA9</i>  und   Kuchen &09;x"
             "12345678901";  // 43 bytes from offset 157
  windows += "<!--EndFragment--> trailing";
  const QString fragment = CleanClipboardHTML(windows);
  EXPECT_EQ(fragment, QString::fromUtf8("<i>café</i> und Kuchen &nbsp;&nbsp;&nbsp;&nbsp;x12345678901"));

  struct Case
  {
    const char* What;
    QByteArray Data;
    const char* Expected;
  };
  // Line breaks are treated differently by source: plain text turns "one\r\ntwo" into "one two",
  // while word processor markup joins "a\r\nb" to "ab". An end offset beyond the data yields
  // nothing rather than a shortened fragment.
  const Case cases[] = {
    {"rows get a table", WithHeader("<TR><td>1</td></TR>"), "<table><TR><td>1</td></TR></table>"},
    {"rows in a table stay", WithHeader("<table><tr><td>1</td></tr></table>"), "<table><tr><td>1</td></tr></table>"},
    {"offsets outside the data", "StartFragment:15\r\nEndFragment:999\r\n<b>x</b>", ""},
    {"no header: the whole text", "<p>one\r\ntwo</p>\n <P class=x>three", "<p>one two</p> <p class=x>three"},
    {"word processor", "<meta name=Generator content=\"Microsoft Word 15\">\r\n<p>a\r\nb <p c", "<meta name=Generator content=\"Microsoft Word 15\"><p>ab <p c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CleanClipboardHTML(c.Data), c.Expected) << c.What;
}

#include "Shell_test.moc"
