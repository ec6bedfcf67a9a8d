/*
 * Runs CheckSpelling over a text editor and answers its dialogs from a timer, since the call
 * returns only when the check is over. Each test queues one step per expected dialog before
 * starting the check, then compares the words asked about, the text left in the editor and the
 * result, which is false after a cancel. The fixture's text has one misspelling twice and another
 * between, so a choice meant for all occurrences shows in whether the last word is asked about.
 */
#include "foundation/ui/ZELKSpellForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <functional>

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "SpellSandbox.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"

using namespace ZelkTest;

namespace
{
// Answers each check dialog that shows with the next step, noting the word it asked about.
class TAnswers
{
public:
  explicit TAnswers(std::deque<std::function<void(TZELKSpellFrm&)>> Steps) : FSteps(std::move(Steps))
  {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Form = qobject_cast<TZELKSpellFrm*>(Window);
            Form && Form->isVisible() && !Form->property("answered").toBool())
        {
          // One dialog after the other may take the same address: each is marked instead.
          Form->setProperty("answered", true);
          Words << Form->txtWrongWord->text();
          // A dialog beyond the planned steps is cancelled so that the test cannot hang; its word
          // is already in Words, where the comparison reveals it.
          if (FSteps.empty())
            Form->btnCancel->click();
          else
          {
            // Copied first, because pop_front destroys the queued function.
            auto Step = FSteps.front();
            FSteps.pop_front();
            Step(*Form);
          }
        }
    });
    FTimer.start(5);
  }
  QStringList Words;

private:
  std::deque<std::function<void(TZELKSpellFrm&)>> FSteps;
  QTimer FTimer;
};

class ZELKSpellFormTest : public ::testing::Test
{
protected:
  ZELKSpellFormTest()
  {
    // The program's English texts, so that the screenshot shows the dialog finished.
    EXPECT_TRUE(InitLang());
    Editor.setPlainText("helo wrld helo");
  }

  SettingsSandbox Settings;
  TSpellSandbox Sandbox;
  QTextEdit Editor;
};

TEST_F(ZELKSpellFormTest, ChangeAllReplacesEveryLaterOccurrence)
{
  TAnswers Answers({[](TZELKSpellFrm& F) {
                      EXPECT_TRUE(F.SuggestionsLB->findItems("hello", Qt::MatchExactly).size() == 1);
                      F.cmb->setText("hello");
                      F.btnChangeAll->click();
                    },
                    [](TZELKSpellFrm& F) { F.btnIgnore->click(); }});
  EXPECT_TRUE(CheckSpelling(Editor));
  EXPECT_EQ(Editor.toPlainText(), "hello wrld hello");
  // Two words, not three: the last "helo" was replaced without a dialog.
  EXPECT_EQ(Answers.Words, QStringList({"helo", "wrld"}));
}

TEST_F(ZELKSpellFormTest, IgnoreAllSkipsLaterOccurrencesAndCancelLeavesTheRest)
{
  TAnswers Answers({[](TZELKSpellFrm& F) { F.btnIgnoreAll->click(); }, [](TZELKSpellFrm& F) { F.btnCancel->click(); }});
  EXPECT_FALSE(CheckSpelling(Editor));
  EXPECT_EQ(Editor.toPlainText(), "helo wrld helo");
  EXPECT_EQ(Answers.Words, QStringList({"helo", "wrld"}));
  // The cancel at "wrld" ends the check before the last "helo" is reached, so the word list alone
  // cannot prove that it would be skipped.
  EXPECT_TRUE(Spell().IsIgnored("helo"));
}

TEST_F(ZELKSpellFormTest, AddWritesTheUserDictionaryAndChangeIsOneUndoStep)
{
  TAnswers Answers({[](TZELKSpellFrm& F) { F.btnAdd->click(); },
                    [](TZELKSpellFrm& F) {
                      F.cmb->setText("world");
                      F.btnChange->click();
                    }});
  EXPECT_TRUE(CheckSpelling(Editor));
  EXPECT_EQ(Answers.Words, QStringList({"helo", "wrld"}));
  EXPECT_EQ(Editor.toPlainText(), "helo world helo");
  // The file holds a UTF-8 byte order mark, then one word per line ending in CRLF. The escape \xBF
  // ends before "helo" because h is no hex digit.
  EXPECT_EQ(ReadFile(Sandbox.Folder() + "userdic.dat"), "\xEF\xBB\xBFhelo\r\n");
  Editor.undo();
  EXPECT_EQ(Editor.toPlainText(), "helo wrld helo");
}

TEST_F(ZELKSpellFormTest, TheDialogReopensWhereItWasClosed)
{
  QPoint Moved;
  TAnswers Answers({[&Moved](TZELKSpellFrm& F) {
                      F.move(F.pos() + QPoint(37, 23));
                      // Read back after the move rather than calculated, so the later comparisons
                      // use the position the window really took.
                      Moved = F.frameGeometry().topLeft();
                      EXPECT_TRUE(F.grab().save(ArtifactPath("spell-check-dialog.png")));
                      F.btnIgnore->click();
                    },
                    [&Moved](TZELKSpellFrm& F) {
                      EXPECT_EQ(F.frameGeometry().topLeft(), Moved);
                      F.btnCancel->click();
                    }});
  EXPECT_FALSE(CheckSpelling(Editor));
  // The second dialog was not moved, so closing it must leave the same position in the settings.
  EXPECT_EQ(QPoint(Params::MainForm.SpellFormLeft, Params::MainForm.SpellFormTop), Moved);
}
}
