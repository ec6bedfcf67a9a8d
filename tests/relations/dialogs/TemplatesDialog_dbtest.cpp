/*
 * Exercises the template bar, the save-as prompt and the templates dialog against a test vault.
 * Templates are put in through a list of their own, the widgets are then driven through their
 * handlers, and the outcome is read back with plain SQL, so that a change held only in memory is
 * not mistaken for a stored one. The name prompt is a global hook that the fixture fills with
 * queued answers, while message boxes take theirs from the test prompt. Both have to be set before
 * the action that asks.
 */
#include "relations/dialogs/TemplatesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "relations/dialogs/TemplatePanelFrame.h"

using namespace ZelkTest;

// The template bar and the templates dialog: the bar's entries and its one change event for the
// default, saving under a name, and the dialog's changes reaching the vault on OK only.
namespace
{
class TemplatesTest : public ::testing::Test
{
protected:
  // The hook is global and its lambda captures this fixture, so it must be cleared before the
  // fixture is gone.
  ~TemplatesTest() override { SetTemplateNameInput(nullptr); }

  // Stores templates of the kind by name; the name starting with "*" is the default.
  void Store(TTemplateType type, std::initializer_list<const char*> names)
  {
    TTemplateList list(FVault.DB());
    // Loading first lets a name that is already stored be found and changed; the true passed to
    // FindTemplate adds a missing one.
    list.Load(type);
    for (QString name : names)
    {
      // Read before the star is removed, because remove changes the name in place.
      const bool isDefault = name.startsWith('*');
      TTemplate* t = list.FindTemplate(name.remove('*'), true);
      t->SetType(type);
      // Also clears the flag: storing "Daily" again without the star takes the default away from
      // it.
      t->SetDefault(isDefault);
    }
    list.Store(false);
  }
  // The names the prompt gives in turn, with the default box as given; counts the prompts.
  void Answer(QStringList names, bool isDefault = false, bool box2 = false, bool box3 = false)
  {
    // The lambda owns its copy of the names and uses them up, hence mutable. Once they run out it
    // returns false, which the callers treat as Cancel.
    SetTemplateNameInput(
      [this, names, isDefault, box2, box3](QWidget*, TTemplateType, TTemplateNameAnswer& answer) mutable
      {
        // Recorded before the answer overwrites it, so FProposed holds what the prompt was offered
        // and not what was typed.
        FProposed << answer.Name;
        if (names.isEmpty())
          return false;
        answer.Name = names.takeFirst();
        answer.Default = isDefault;
        answer.Box2 = box2;
        answer.Box3 = box3;
        return true;
      });
  }
  QStringList Column(const QString& sql)
  {
    QStringList values;
    TSQL& q = FVault.DB().ExecReadSQL(sql);
    for (; !q.Eof(); q.Next())
      values << q.Fields(0).AsUTF8String();
    q.Close();
    return values;
  }

  TTestLanguage FLanguage{10, 11, 13, 43, 44, 652, 1300, 1301, 1302, 1303, 1304, 1305, 1306, 1308, 1309, 6428, 6429};
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  TTestPrompt FPrompt;
  QStringList FProposed;
};

TEST_F(TemplatesTest, WithoutTemplatesTheDropDownIsDisabledWithTheNoneEntryAlone)
{
  TTemplatePanelFrame bar;
  QSignalSpy changes(&bar, &TTemplatePanelFrame::TemplateChanged);
  bar.Load(FVault.DB(), ttTask, false, true);
  EXPECT_FALSE(bar.TemplatesCB->isEnabled());
  // With no templates the entry that opens the dialog is missing too; with two templates the bar
  // has four entries.
  ASSERT_EQ(bar.TemplatesCB->count(), 1);
  EXPECT_EQ(bar.TemplatesCB->itemText(0), "T1308");
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(bar.GetIgnoreChanges());
  EXPECT_EQ(bar.GetSelected(), nullptr);
}

TEST_F(TemplatesTest, ApplyDefaultSelectsTheDefaultWithOneChangeEvent)
{
  Store(ttTask, {"Weekly", "*Daily"});
  // A default of another kind, which must neither be listed nor selected for ttTask.
  Store(ttToDo, {"*Chores"});
  struct TCase
  {
    const char* name;
    TTemplateType type;
    bool applyDefault;
    const char* selected;
    int events;
  };
  const TCase cases[] = {
    {"default of events", ttTask, true, "Daily", 1},
    {"not asked for", ttTask, false, "T1308", 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    TTemplatePanelFrame bar;
    int ignoredEvents = 0;
    int events = 0;
    // A lambda and not a signal spy, because GetIgnoreChanges has to be read while the signal is
    // being sent.
    QObject::connect(&bar, &TTemplatePanelFrame::TemplateChanged,
                     [&]
                     {
                       ++events;
                       ignoredEvents += bar.GetIgnoreChanges();
                     });
    bar.Load(FVault.DB(), c.type, false, c.applyDefault);
    EXPECT_EQ(bar.TemplatesCB->currentText(), c.selected);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(ignoredEvents, 0) << "the default is the host's to apply";
    ASSERT_EQ(bar.TemplatesCB->count(), 4) << "none, two templates of the kind, the dialog entry";
    EXPECT_EQ(bar.TemplatesCB->itemText(3), "T1309");
  }
  // Leaves both templates in the vault but neither as default, so asking for the default selects
  // nothing.
  Store(ttTask, {"Daily"});
  TTemplatePanelFrame bar;
  QSignalSpy changes(&bar, &TTemplatePanelFrame::TemplateChanged);
  bar.Load(FVault.DB(), ttTask, false, true);
  EXPECT_EQ(changes.count(), 0) << "no default, no event";
}

TEST_F(TemplatesTest, TheProposedNameCountsUpFromTheHighestNumberInUse)
{
  struct TCase
  {
    std::initializer_list<const char*> names;
    const char* proposed;
  };
  // Only names made of the base text and a number count. With 1, 7 and "Other 9" the next is 8:
  // the gap is not filled and the 9 is ignored. A bare "T1303" or "T1303 x" adds no number.
  const TCase cases[] = {
    {{}, "T1303 1"},
    {{"T1303 1", "T1303 7", "Other 9"}, "T1303 8"},
    {{"T1303"}, "T1303 1"},
    {{"T1303 x", "T1303 2"}, "T1303 3"},
  };
  for (const auto& c : cases)
  {
    // Never loaded or stored, so each case sees just its own names.
    TTemplateList list(FVault.DB());
    for (const char* name : c.names)
      list.AddNew()->SetName(name);
    EXPECT_EQ(ProposeTemplateName(list), c.proposed);
  }
}

TEST_F(TemplatesTest, AnExistingNameAnsweredNoIsAskedAgain)
{
  Store(ttTask, {"Weekly"});
  TTemplateList list(FVault.DB());
  list.Load(ttTask);
  // "Weekly" is taken, and the No to message T1304 brings the prompt back with the refused name in
  // it. "Monthly" is then free and ends the loop.
  Answer({"Weekly", "Monthly"});
  FPrompt.MessageAnswers = {IDNO};
  // Filled by the call with the id of the saved template, which is looked up below.
  int32_t id = -1;
  ASSERT_TRUE(TemplateSaveAs(nullptr, list, ttTask, id));
  EXPECT_EQ(FProposed, (QStringList{"T1303 1", "Weekly"}));
  EXPECT_EQ(FPrompt.Messages, QStringList{"T1304"});
  EXPECT_EQ(list.FindTemplate(id)->FName, "Monthly");
  EXPECT_EQ(Column("select Name from TemplateView where TemplateType=1 order by Name"),
            (QStringList{"Monthly", "Weekly"}));
}

TEST_F(TemplatesTest, SavingAsDefaultLeavesOneDefaultOfTheKindWithTheTickedOptionLines)
{
  Store(ttTask, {"*Weekly"});
  Store(ttToDo, {"*Chores"});
  TTemplatePanelFrame bar;
  bar.Load(FVault.DB(), ttTask, false, false);
  // All three boxes are ticked. For this kind the second and third add the StartTime and Duration
  // lines, while for a to-do the second adds idList.
  Answer({"Review"}, true, true, true);
  ASSERT_TRUE(bar.SaveAs());
  EXPECT_EQ(bar.TemplatesCB->currentText(), "Review") << "the bar shows what it saved";
  EXPECT_EQ(Column("select Name from TemplateView where TemplateType=1 and TemplateDefault=1"),
            QStringList{"Review"});
  // The default is kept per kind: "Review" takes it from "Weekly", and the to-do default stays.
  EXPECT_EQ(Column("select Name from TemplateView where TemplateType=0 and TemplateDefault=1"),
            QStringList{"Chores"});
  const TNotifyStringList& lines = bar.GetSelected()->FText;
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "StartTime=0");
  EXPECT_EQ(lines[1], "Duration=0");

  TTemplatePanelFrame todoBar;
  todoBar.Load(FVault.DB(), ttToDo, false, false);
  Answer({"Errands"}, false, true);
  ASSERT_TRUE(todoBar.SaveAs());
  ASSERT_EQ(todoBar.GetSelected()->FText.Count(), 1);
  EXPECT_EQ(todoBar.GetSelected()->FText[0], "idList=0");
  // No names are queued, so the prompt is still shown once and then cancelled.
  Answer({});
  EXPECT_FALSE(todoBar.SaveAs()) << "Cancel saves nothing";
  EXPECT_EQ(FProposed.last(), "Errands") << "the selected template's own name is offered";
}

TEST_F(TemplatesTest, TheDialogStoresRenamesOrderAndDefaultOnOKOnly)
{
  Store(ttTask, {"One", "Two", "*Three"});
  {
    TTemplatesDialog dialog(nullptr, FVault.DB(), ttTask);
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(dialog.TemplatesSG->count(), 3);
    // Row 2 is the current default, so it can only be unset.
    dialog.TemplatesSG->setCurrentRow(2);
    EXPECT_FALSE(dialog.SetDefBtn->isEnabled());
    EXPECT_TRUE(dialog.UnsetDefBtn->isEnabled());
    dialog.TemplatesSG->setCurrentRow(0);
    dialog.SetDefBtnClick(true);
    dialog.TemplatesSG->item(0)->setText("First");
    // False moves the row down: "First", renamed from "One", goes below "Two".
    dialog.MoveBtnClick(false);
    EXPECT_EQ(Column("select Name from TemplateView where TemplateType=1 order by TemplateIndex"),
              (QStringList{"One", "Two", "Three"}))
      << "nothing before OK";
    dialog.OKBtnClick();
  }
  EXPECT_EQ(Column("select Name from TemplateView where TemplateType=1 order by TemplateIndex"),
            (QStringList{"Two", "First", "Three"}));
  // Asks for no kind, and finds that "Three" has lost the flag.
  EXPECT_EQ(Column("select Name from TemplateView where TemplateDefault=1"), QStringList{"First"});
}

TEST_F(TemplatesTest, DeletingTheOnlyTemplateAndOKRemovesItFromTheVault)
{
  Store(ttTask, {"Only"});
  TTemplatesDialog dialog(nullptr, FVault.DB(), ttTask);
  dialog.show();
  QApplication::processEvents();
  // No row is picked beforehand, so the button acts on the row the dialog opened with.
  dialog.DeleteBtnClick();
  EXPECT_EQ(dialog.TemplatesSG->count(), 0);
  EXPECT_FALSE(dialog.TemplatesSG->isEnabled());
  EXPECT_FALSE(dialog.DeleteBtn->isEnabled());
  EXPECT_EQ(Column("select Name from TemplateView"), QStringList{"Only"});
  // An emptied list still has to be stored, or the deleted template would stay in the vault.
  dialog.OKBtnClick();
  EXPECT_TRUE(Column("select Name from TemplateView").isEmpty());
}

TEST_F(TemplatesTest, TheSavedViewsUseStoresEachConfirmedDelete)
{
  Store(ttContactsView, {"Wide", "Narrow"});
  // The last argument selects the saved views use, which hides the default button and needs no OK.
  TTemplatesDialog dialog(nullptr, FVault.DB(), ttContactsView, true);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.SetDefBtn->isHidden());
  // Taken in order: the No keeps both rows, and the Yes removes "Wide" from the vault at once.
  FPrompt.MessageAnswers = {IDNO, IDYES};
  dialog.DeleteBtnClick();
  EXPECT_EQ(dialog.TemplatesSG->count(), 2);
  dialog.DeleteBtnClick();
  EXPECT_EQ(Column("select Name from TemplateView"), QStringList{"Narrow"});
}

TEST_F(TemplatesTest, Screenshots)
{
  Store(ttTask, {"Weekly", "*Daily"});
  QWidget host;
  // Owned by the host widget. The host has no layout, so the bar is sized by hand to fill it.
  auto* bar = new TTemplatePanelFrame(&host);
  bar->Load(FVault.DB(), ttTask, false, true);
  host.resize(320, bar->sizeHint().height());
  bar->resize(host.size());
  TTemplatesDialog dialog(nullptr, FVault.DB(), ttTask);
  host.show();
  dialog.show();
  QApplication::processEvents();
  const qreal scale = dialog.devicePixelRatioF();
  const QString suffix = scale == 1 ? QString(".png") : QString("@%1x.png").arg(scale);
  EXPECT_TRUE(host.grab().save(ArtifactPath("template-bar" + suffix)));
  EXPECT_TRUE(dialog.grab().save(ArtifactPath("templates-dialog" + suffix)));
}
}  // namespace
