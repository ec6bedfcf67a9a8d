/*
 * Opens the source window with known bytes and compares what it displays with independent readings
 * of the same bytes, then checks how its place is remembered. Most tests go through WhileShown,
 * which runs their checks from inside the modal window. The large-text test builds the form itself
 * because it needs to watch the filling in progress, and the charset test calls MessageSourceText
 * with no window. Place and state live in statics that outlast a window, so the fixture resets
 * them around each test.
 */
#include "mail/ui/MessageSourceForm.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "mail/ui/MessageForm.h"

using namespace ZelkTest;

// A message's source in its window: the text as another reader decodes it, and the window's
// place and state kept for the run apart from the message windows'.
namespace
{
class MessageSourceFormTest : public ::testing::Test
{
protected:
  // Statics survive from one test to the next in the same process, so a test starts from cleared
  // values whatever ran before it.
  MessageSourceFormTest()
  {
    TMessageSourceForm::SourceBounds = {};
    TMessageSourceForm::SourceMaximized = false;
    TMessageForm::MailWindowMaximized = false;
  }
  ~MessageSourceFormTest() override
  {
    TMessageSourceForm::SourceBounds = {};
    TMessageSourceForm::SourceMaximized = false;
  }

  // Opens the window on Source, runs Look while it is shown, then closes it.
  void WhileShown(const QByteArray& Source, const std::function<void(TMessageSourceForm&)>& Look)
  {
    bool Looked = false;
    // Queued before ShowMessageSource because that call stays in the window's own event loop until
    // reject() ends it. The zero timer fires inside that loop, when the window is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto* Form = qobject_cast<TMessageSourceForm*>(QApplication::activeModalWidget());
      EXPECT_NE(Form, nullptr);
      if (!Form)
        return;
      Look(*Form);
      Looked = true;
      Form->reject();
    });
    ShowMessageSource(nullptr, Source);
    // Look's checks would be skipped unnoticed if no window came up; this makes that a failure.
    EXPECT_TRUE(Looked);
  }

  TTestLanguage Language;
  TempDir Dir;
};

TEST_F(MessageSourceFormTest, AUtf8SourceShowsTheTextPythonReads)
{
  // The encoded Subject must stay as written, since source is not decoded as a header. The body
  // mixes two-, three- and four-byte sequences, and the last line holds a lone CR.
  const QByteArray Source = "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nFrom: a@example.test\r\n\r\n"
                            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x82\xac \xf0\x9f\x98\x80\r\n"
                            "lone\rcarriage return\r\n";
  const QString File = Dir.File("utf8.eml");
  WriteFile(File, Source);
  QProcess Python;
  // Python's text mode turns both CRLF and a lone CR into LF, so "lone\rcarriage return" becomes
  // two lines. Writing through stdout.buffer keeps the locale out of the output.
  Python.start("/usr/bin/python3", {"-c",
                                    "import sys\n"
                                    "sys.stdout.buffer.write(open(sys.argv[1], encoding='utf-8').read().encode('utf-8'))\n",
                                    File});
  ASSERT_TRUE(Python.waitForFinished(30000));
  const QString Read = QString::fromUtf8(Python.readAllStandardOutput());
  // A failed script leaves no output, which must not become the expected text.
  ASSERT_FALSE(Read.isEmpty());
  WhileShown(Source, [&](TMessageSourceForm& Form) {
    EXPECT_EQ(Form.Memo1->toPlainText(), Read);
    EXPECT_TRUE(Form.Memo1->isReadOnly());
    EXPECT_TRUE(QFontInfo(Form.Memo1->font()).fixedPitch());
  });
}

// A large source shows its start at once; the rest follows in whole lines while the window
// answers, until the text is whole.
TEST_F(MessageSourceFormTest, ALargeSourceFillsInPartsToTheWholeText)
{
  QString Text;
  for (int I = 0; Text.size() < 3 * 1024 * 1024; ++I)
    Text += QStringLiteral("line %1 of a long source\n").arg(I);
  // Without a final line break, this tail would be lost by a filler that passes on complete lines
  // only.
  Text += QStringLiteral("last line without an end");
  TMessageSourceForm Form(nullptr);
  Form.SetSource(Text);
  EXPECT_TRUE(Form.Filling());
  const QString Start = Form.Memo1->toPlainText();
  EXPECT_GT(Start.size(), 0);
  EXPECT_LT(Start.size(), Text.size());
  EXPECT_TRUE(Start.endsWith(u'\n')) << "whole lines";
  // qWaitFor runs the event loop, which lets the remaining parts arrive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form.Filling(); }, 20000));
  EXPECT_EQ(Form.Memo1->toPlainText(), Text);
}

TEST_F(MessageSourceFormTest, BytesOfAnotherCharsetShowACharacterEach)
{
  // Bytes that form no valid UTF-8 become the character of the same number, while valid sequences
  // beside them still decode: C3 A9 gives one character, the lone E9 gives U+00E9. The overlong C0
  // AF gives two characters, not a slash.
  const struct
  {
    const char* Name;
    QByteArray Source;
    QString Text;
  } Cases[] = {
    {"windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2\r\n", QString::fromLatin1("\xcf\xf0\xe8\xe2\xe5\xf2\n")},
    {"UTF-8 beside Latin-1", "\xc3\xa9 \xe9", QString::fromUtf8("\xc3\xa9 ") + QChar(0xe9)},
    {"a cut sequence at the end", "ab\xe2\x82", QString("ab") + QChar(0xe2) + QChar(0x82)},
    {"an overlong form", "\xc0\xaf", QString(QChar(0xc0)) + QChar(0xaf)},
    {"a surrogate", "\xed\xa0\x80", QString(QChar(0xed)) + QChar(0xa0) + QChar(0x80)},
  };
  for (const auto& Case : Cases)
  {
    const QString Text = MessageSourceText(Case.Source);
    EXPECT_EQ(Text, Case.Text) << Case.Name;
  }
}

TEST_F(MessageSourceFormTest, TheWindowOpensAsItWasLastLeftInTheRun)
{
  QRect Placed;
  WhileShown("a", [&](TMessageSourceForm& Form) {
    // Left and top move by 10 and 20, right and bottom by 30 and 40, so both position and size
    // differ from the default.
    Form.setGeometry(Form.geometry().adjusted(10, 20, 30, 40));
    Placed = Form.geometry();
  });
  WhileShown("a", [&](TMessageSourceForm& Form) {
    EXPECT_EQ(Form.geometry(), Placed);
    Form.showMaximized();
  });
  EXPECT_TRUE(TMessageSourceForm::SourceMaximized);
  EXPECT_FALSE(TMessageForm::MailWindowMaximized) << "the message windows open as before";
  WhileShown("a", [&](TMessageSourceForm& Form) {
    EXPECT_TRUE(Form.isMaximized());
    Form.showNormal();
  });
  EXPECT_FALSE(TMessageSourceForm::SourceMaximized);

  // A place off the present screens is brought back onto them.
  const QRect Screen = QGuiApplication::primaryScreen()->virtualGeometry();
  // On a 1920 by 1080 screen at the origin, right() is 1919, so the left edge is put at 2419,
  // wholly out of sight.
  TMessageSourceForm::SourceBounds = {Screen.right() + 500, Screen.bottom() + 500, Screen.right() + 900,
                                      Screen.bottom() + 800};
  WhileShown("a", [&](TMessageSourceForm& Form) {
    EXPECT_TRUE(Screen.contains(Form.geometry())) << Form.geometry().x() << "," << Form.geometry().y();
  });
}
}
