#include "richtext/LinkOpener.h"

#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Shell.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextDocument.h"

#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{
// The home folder is another one while it lives.
class THome
{
public:
  explicit THome(const QString& path) : FOld(qgetenv("HOME")) { qputenv("HOME", path.toUtf8()); }
  ~THome() { qputenv("HOME", FOld); }

private:
  const QByteArray FOld;
};

// A document with one link after "x " (or, when target is empty, the caption as a run of
// plain text of its own between bold words).
struct TJumpDocument
{
  TRichDocument Document;

  explicit TJumpDocument(const QString& caption, const QString& target = QString())
  {
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCursor cursor(&Document);
    cursor.insertText("x ", bold);
    cursor.setCharFormat(QTextCharFormat());
    RVInsertLink(cursor, caption, target);
    cursor.insertText(" y", bold);
  }
};

TEST(rvJump, OpensLinksAndAddressesWithoutAsking)
{
  const struct
  {
    const char* Caption;
    const char* Target;
    const char* Opened;  // "" for nothing
  } cases[] = {
    {"site", "https://x.org/a%20b?c=1&d=2", "https://x.org/a%20b?c=1&d=2"},
    {"mail", "mailto:me@x.org", "mailto:me@x.org"},
    {"item", "zelk:///v.zelk/passwords/12", "zelk:///v.zelk/passwords/12"},
    {"www.x.org", "", "https://www.x.org"},
    {"me@x.org", "", "mailto:me@x.org"},
    {"plain words", "", ""},
    {"see www.x.org", "", ""},
    {"host", "x.org:8080/path", "x.org:8080/path"},
  };
  for (const auto& c : cases)
  {
    ZelkTest::TTestPrompt prompt;
    TShellOpenRecorder opened;
    TJumpDocument page(c.Caption, c.Target);
    rvJump(page.Document, 3);
    EXPECT_EQ(opened.Names.join('|'), c.Opened) << c.Caption;
    EXPECT_TRUE(prompt.Messages.isEmpty()) << c.Caption;
  }
}

TEST(rvJump, AMissingFileAsksWhetherToRemoveTheLink)
{
  ZelkTest::TTestLanguage language({2321});
  ZelkTest::TempDir dir;
  // The first word of the name is a folder that is there: the name is handed over whole.
  ASSERT_TRUE(QDir(dir.Path()).mkdir("My"));
  const QString missing = dir.File("My Documents/gone.pdf");
  for (const int answer : {IDNO, IDYES})
  {
    ZelkTest::TTestPrompt prompt;
    prompt.MessageAnswers = {answer};
    TShellOpenRecorder opened;
    TJumpDocument page("report", missing);
    rvJump(page.Document, 3);
    ASSERT_EQ(prompt.Messages.size(), 1);
    EXPECT_TRUE(prompt.Messages[0].startsWith("T2321")) << prompt.Messages[0].toStdString();
    EXPECT_EQ(opened.Names.join('|'), answer == IDYES ? missing : QString()) << "Yes hands the target over";
    const QString expected = answer == IDYES ? QString("<b>x </b>report<b> y</b>")
                                             : "<b>x </b><a href=\"" + missing + "\">report</a><b> y</b>";
    EXPECT_EQ(DocumentToTagText(page.Document), expected) << answer;
  }
}

// Stored text never runs a program: a program or script opens only after the user agreed, and
// never with the parameters stored after its name; an address of a scheme the desktop would
// hand to some other program asks the same way. A file linked by its bare name from the
// program's folder opens by the same rules.
TEST(rvJump, AsksBeforeProgramsAndUnknownSchemes)
{
  ZelkTest::TTestLanguage language({3430, 3431});
  ZelkTest::TempDir dir;
  const QString script = dir.File("run me.sh");
  ZelkTest::WriteFile(script, "#!/bin/sh\n");
  const QString binary = dir.File("tool");
  ZelkTest::WriteFile(binary, "\x7F"
                              "ELF");
  QFile(binary).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString document = dir.File("notes.txt");
  ZelkTest::WriteFile(document, "text");

  const struct
  {
    QString Target;
    int Answer;         // 0: no question expected
    const char* Asked;  // the text asked
    QString Opened;
  } cases[] = {
    {document, 0, "", document},
    {QUrl::fromLocalFile(document).toString(), 0, "", document},
    {script, IDNO, "T3430", ""},
    {script, IDYES, "T3430", script},
    {binary + " --delete-everything", IDYES, "T3430", binary},
    {binary + " --delete-everything", IDNO, "T3430", ""},
    {"ms-settings:privacy", IDNO, "T3431", ""},
    {"vnc-x:host", IDYES, "T3431", "vnc-x:host"},
    // A name in the home folder is a local file like any other.
    {"~/run me.sh", IDNO, "T3430", ""},
    {"~/notes.txt", 0, "", document},
    // A bare name is the file of that name in the program's folder, a script there too.
    {"notes.txt", 0, "", document},
    {"run me.sh", IDNO, "T3430", ""},
    {"gone.txt", 0, "", "gone.txt"},
  };
  const THome home(dir.Path());
  const QString savedFolder = Params::ProgramFolder;
  Params::ProgramFolder = dir.Path() + "/";
  for (const auto& c : cases)
  {
    ZelkTest::TTestPrompt prompt;
    if (c.Answer)
      prompt.MessageAnswers = {c.Answer};
    TShellOpenRecorder opened;
    TJumpDocument page("link", c.Target);
    rvJump(page.Document, 3);
    EXPECT_EQ(opened.Names.join('|'), c.Opened) << c.Target.toStdString();
    if (c.Answer)
    {
      ASSERT_EQ(prompt.Messages.size(), 1) << c.Target.toStdString();
      EXPECT_TRUE(prompt.Messages[0].startsWith(c.Asked)) << prompt.Messages[0].toStdString();
    }
    else
      EXPECT_TRUE(prompt.Messages.isEmpty()) << c.Target.toStdString();
  }
  Params::ProgramFolder = savedFolder;
}
}
