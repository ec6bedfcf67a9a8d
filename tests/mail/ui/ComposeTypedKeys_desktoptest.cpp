#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <optional>

#include "ComposeDesktop.h"
#include "TestSupport.h"
#include "foundation/db/Logs.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The engine hands a typed key to the page by another way than the window's scripts: a save's
// read of the body, sent right after the last keys, could be answered before the page had
// handled them, and the draft or the message sent lacked the last words typed.
namespace
{
bool GaveUpOnKeys()
{
  return LogLines().Text().contains(QLatin1String("Compose editor: went on after"));
}

class ComposeTypedKeysOnDesktop : public TComposeDesktopTest
{
protected:
  void SetUp() override
  {
    TComposeDesktopTest::SetUp();
    LogLines().Clear();
  }

  // A new message's window, shown and active, the keyboard in its body; Saves counts the saves
  // its File > Save (Ctrl+S) made.
  TMessageEditForm* Open()
  {
    FAccount = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}});
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), FAccount.idAccount, rtNone, "bob@x.example?subject=Keys", 0, 0);
    EXPECT_NE(Form, nullptr);
    if (!Form)
      return nullptr;
    EXPECT_TRUE(Form->GetHTMLEd()->WaitReady());
    // Connected after the window's own: it runs once the save is done.
    QObject::connect(Form->SaveMI, &QAction::triggered, Form, [this] { ++Saves; });
    EXPECT_TRUE(ShowActive(Form));
    EXPECT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }));
    return Form;
  }
  // The body of the draft stored last, its text alone.
  QString StoredText()
  {
    TMessageList Stored(Vault.DB());
    Stored.LoadFromFolder(FAccount.Drafts, false);
    if (Stored.Count() != 1)
      return QStringLiteral("(%1 drafts)").arg(Stored.Count());
    return Stored.Get(0)->GetBodyHTML().remove(QRegularExpression(QStringLiteral("<[^>]*>|[\\r\\n\\x{200B}]")));
  }
  // Keys through the X server. The test serves no events meanwhile: the program takes the keys
  // of several calls at once, as it does a fast typist's on a loaded machine.
  static void Xdotool(const QStringList& Arguments) { RunTool("xdotool", Arguments); }
  static void Type(const QString& Text) { RunTool("xdotool", {"type", "--delay", "0", Text}); }
  static void Key(const QString& Chord) { RunTool("xdotool", {"key", "--delay", "0", Chord}); }

  TComposeAccount FAccount;
  int Saves = 0;
};

// Words typed and Ctrl+S at once, again and again: each draft stored holds every word typed so
// far, in its order, and no read had to give up on a key (Ctrl+S itself, taken by the window,
// never reaches the page and is not waited for).
TEST_F(ComposeTypedKeysOnDesktop, WordsTypedRightBeforeCtrlSAreInEveryDraftStored)
{
  TMessageEditForm* Form = Open();
  ASSERT_NE(Form, nullptr);
  QString Typed;
  for (int Round = 0; Round < 20; ++Round)
  {
    const QString Word = QStringLiteral("w%1.").arg(Round);
    Typed += Word;
    Type(Word);
    Key("ctrl+s");
    ASSERT_TRUE(SpinUntil([&] { return Saves > Round; }, 30000)) << "round " << Round;
    ASSERT_EQ(StoredText(), Typed) << "round " << Round;
  }
  EXPECT_FALSE(GaveUpOnKeys()) << LogLines().Text().toStdString();
}

// Keys the page never sees are not waited for, and keys it sees go in in their order, whatever
// way they came: a shortcut the window takes, a key pressed while a dialog has the keyboard and
// let go in the body, HTML pasted by the window between typed keys, an input method's text.
TEST_F(ComposeTypedKeysOnDesktop, OnlyKeysThatReachThePageAreWaitedFor)
{
  TMessageEditForm* Form = Open();
  ASSERT_NE(Form, nullptr);
  // Short, so that a key waited for in vain shows in the log rather than as a slow test.
  const int KeyWait = TComposeWebView::SetKeyWait(2000);
  const auto Restore = qScopeGuard([KeyWait] { TComposeWebView::SetKeyWait(KeyWait); });
  QWidget* Keys = EngineOf(Form->GetHTMLEd())->focusProxy();
  ASSERT_NE(Keys, nullptr);
  const struct
  {
    const char* Name;
    std::function<void()> Do;
    QString Then;
  } Cases[] = {
    {"a shortcut the window takes (Ctrl+minus zooms out)",
     [&] {
       Type("a1");
       Key("ctrl+minus");
       Type("b1");
       ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->ZoomFactor() < 1; }));
     },
     "a1b1"},
    {"a key pressed while a dialog has the keyboard and let go in the body",
     [&] {
       QDialog Dialog(Form);
       auto* Field = new QLineEdit(&Dialog);
       Dialog.open();
       ASSERT_TRUE(SpinUntil([&] { return Field->hasFocus(); }, 20000));
       Xdotool({"keydown", "x"});
       ASSERT_TRUE(SpinUntil([&] { return Field->text() == "x"; }));
       Dialog.reject();
       ASSERT_TRUE(SpinUntil([&] { return Form->GetHTMLEd()->hasFocus(); }, 20000));
       Xdotool({"keyup", "x"});
       Type("c1");
     },
     "c1"},
    {"HTML pasted by the window between typed keys",
     [&] {
       auto* Data = new QMimeData;
       Data->setHtml(QStringLiteral("<b>pasted</b>"));
       QApplication::clipboard()->setMimeData(Data);
       Type("d1");
       Key("ctrl+v");
       Type("e1");
     },
     "d1pastede1"},
    {"an input method's composition and its text",
     [&] {
       Type("f1");
       ASSERT_TRUE(SpinUntil(
         [&] { return RunInComposeEditor(*Form, "document.body.textContent").toString().contains("f1"); }));
       QInputMethodEvent Composing(QStringLiteral("ka"), {});
       QCoreApplication::sendEvent(Keys, &Composing);
       QInputMethodEvent Committed;
       Committed.setCommitString(QString::fromUtf8("\xE3\x81\x8B"));
       QCoreApplication::sendEvent(Keys, &Committed);
       Type("g1");
     },
     QString::fromUtf8("f1\xE3\x81\x8Bg1")},
  };
  QString Typed;
  for (const auto& Case : Cases)
  {
    const int Before = Saves;
    Case.Do();
    Typed += Case.Then;
    Key("ctrl+s");
    ASSERT_TRUE(SpinUntil([&] { return Saves > Before; }, 30000)) << Case.Name;
    EXPECT_EQ(StoredText(), Typed) << Case.Name;
    EXPECT_FALSE(GaveUpOnKeys()) << Case.Name << "\n" << LogLines().Text().toStdString();
    LogLines().Clear();
  }
}

// An input method's text and the ends of its compositions, a save from the menu right after
// each (no key after the text to come in behind it): every draft holds every text in its order,
// a composition given up leaves nothing, and no read had to give up on an input method's text.
TEST_F(ComposeTypedKeysOnDesktop, AnInputMethodsTextRightBeforeASaveIsInTheDraft)
{
  TMessageEditForm* Form = Open();
  ASSERT_NE(Form, nullptr);
  QWidget* Keys = EngineOf(Form->GetHTMLEd())->focusProxy();
  ASSERT_NE(Keys, nullptr);
  const auto Send = [&](const QString& Preedit, const QString& Commit) {
    QInputMethodEvent Event(Preedit, {});
    Event.setCommitString(Commit);
    QCoreApplication::sendEvent(Keys, &Event);
  };
  const QString Ka = QString::fromUtf8("\xE3\x81\x8B");
  QString Typed;
  for (int Round = 0; Round < 10; ++Round)
  {
    const QString Number = QString::number(Round);
    switch (Round % 3)
    {
      case 0:  // a text put in at once
        Send({}, Ka + Number);
        Typed += Ka + Number;
        break;
      case 1:  // composed, then put in
        Send(QStringLiteral("k"), {});
        Send(QStringLiteral("ka"), {});
        Send({}, Ka + Number);
        Typed += Ka + Number;
        break;
      default:  // composed, then given up
        Send(QStringLiteral("zz"), {});
        Send({}, {});
        break;
    }
    Form->SaveMI->trigger();
    ASSERT_EQ(Saves, Round + 1);
    ASSERT_EQ(StoredText(), Typed) << "round " << Round;
  }
  EXPECT_FALSE(GaveUpOnKeys()) << LogLines().Text().toStdString();
}

// A key the page never handled (its count of presses set back one here) holds a read up only for the
// key wait: the read then answers the body, the log tells, and later reads wait only for keys
// typed after it.
TEST_F(ComposeTypedKeysOnDesktop, AKeyThePageNeverHandledHoldsOneReadUpForTheKeyWait)
{
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  ASSERT_TRUE(ShowActive(&Edit));
  Edit.LoadBody(QStringLiteral("<p>x</p>"), {}, false);
  Edit.CaretToStart();
  Edit.FocusBody();
  ASSERT_TRUE(Edit.WaitReady());
  const int KeyWait = TComposeWebView::SetKeyWait(300);
  const auto Restore = qScopeGuard([KeyWait] { TComposeWebView::SetKeyWait(KeyWait); });
  QWidget* Keys = Edit.View()->focusProxy();
  ASSERT_NE(Keys, nullptr);
  QTest::keyClicks(Keys, QStringLiteral("ab"));
  Edit.RunScript(QStringLiteral("window.zelkKeyDowns -= 1"), [](const QVariant&) {});
  EXPECT_EQ(Edit.InnerHTML(), "<p>abx</p>");
  EXPECT_TRUE(LogLines().Text().contains(QLatin1String("(presses 1 of 2, "))) << LogLines().Text().toStdString();
  LogLines().Clear();
  EXPECT_EQ(Edit.InnerHTML(), "<p>abx</p>");
  QTest::keyClicks(Keys, QStringLiteral("c"));
  EXPECT_EQ(Edit.InnerHTML(), "<p>abcx</p>");
  EXPECT_FALSE(GaveUpOnKeys()) << LogLines().Text().toStdString();
}

// Clearing the user's change flag after a store forgets what the store read, not a change by a
// key the page handled after that read: the save cleared it, and the window closed without
// asking for words typed while it stored.
TEST_F(ComposeTypedKeysOnDesktop, ClearingTheChangeFlagForgetsOnlyWhatTheLastReadHeld)
{
  TComposeWebEdit Edit(nullptr);
  Edit.resize(600, 400);
  ASSERT_TRUE(ShowActive(&Edit));
  QWidget* Keys = nullptr;
  const auto Page = [&](const QString& Script) {
    std::optional<QVariant> Answer;
    Edit.RunScript(Script, [&](const QVariant& Value) { Answer = Value; });
    SpinUntil([&] { return Answer.has_value(); }, 10000);
    return Answer.value_or(QVariant());
  };
  const struct
  {
    const char* Name;
    QString Before, After;
    bool Inserted;
    bool Modified;
  } Cases[] = {
    {"keys typed before the read", "ab", "", false, false},
    {"keys typed after the read", "ab", "cd", false, true},
    {"the window's own insert, no key", "", "", true, false},
    {"nothing typed", "", "", false, false},
  };
  for (const auto& Case : Cases)
  {
    Edit.LoadBody(QStringLiteral("<p>x</p>"), {}, false);
    Edit.CaretToStart();
    Edit.ClearModified();
    Edit.FocusBody();
    ASSERT_TRUE(Edit.WaitReady()) << Case.Name;
    Keys = Edit.View()->focusProxy();
    ASSERT_NE(Keys, nullptr) << Case.Name;
    QTest::keyClicks(Keys, Case.Before);
    if (Case.Inserted)
      Edit.InsertHTML(QStringLiteral("<b>in</b>"));
    const QString Read = Edit.InnerHTML();
    QTest::keyClicks(Keys, Case.After);
    // The page has handled the later keys before the flag is cleared, as it had in the save.
    const QString Whole = Case.Before + Case.After;
    EXPECT_TRUE(SpinUntil([&] { return Page(QStringLiteral("document.body.textContent")).toString().startsWith(Whole); }))
      << Case.Name;
    Edit.ClearModified();
    EXPECT_EQ(Edit.Modified(), Case.Modified) << Case.Name << ", read " << Read.toStdString();
  }
}
}  // namespace
