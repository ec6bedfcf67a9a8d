/*
 * Each test opens the to-do editor from the fixture, changes its widgets, runs the same handlers a
 * user's actions reach, presses OK and then reads the database afresh instead of trusting the
 * window's own object. Fresh lists or plain SQL do the reading, so a value that stayed in memory
 * would be noticed. Questions raised during a save are answered by callbacks registered
 * beforehand, because OKBtnClick returns only after the answer. The window outlives OKBtnClick, so
 * a test can still ask it for its id or its modified state afterwards.
 */
#include "ToDoDialogFixture.h"

#include "foundation/db/StatementCloser.h"
#include "foundation/ui/RBDialog2.h"
#include "model/items/Template.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/dialogs/TemplatesDialog.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"
#include "model/types/Participant.h"

#include <QRadioButton>

// What saving in the to-do editor writes: the dates and completion as the window shows them,
// reminders moved on screen, and a stored repeating to-do whose dates moved.
namespace
{
class ToDoSaveTest : public ToDoDialogTest
{
protected:
  // Every column of the to-do's row as text.
  QStringList Row(int64_t id)
  {
    // All columns are taken, so a comparison of two calls also covers columns added to the table
    // later.
    TSQL& sql = DB().ExecReadSQL(QStringLiteral("select * from ToDos where idToDo=%1").arg(QString::number(id)));
    TStatementCloser closer(sql);
    QStringList columns;
    // A missing row gives an empty list, and two empty lists are equal. The series test therefore
    // asserts that the to-do still loads before it compares rows.
    if (!sql.Eof())
      for (int i = 0; i < sql.FieldCount(); ++i)
        try
        {
          // Null becomes the word null so that it differs from an empty text. A column whose
          // AsString throws is read again in the catch below.
          columns << (sql.Fields(i).IsNull() ? QStringLiteral("null") : sql.Fields(i).AsString());
        }
        catch (const std::exception&)
        {
          // A time stamp is read as its day and time of day.
          const ISC_TIMESTAMP stamp = sql.Fields(i).AsTimestamp();
          columns << QStringLiteral("%1 %2").arg(stamp.timestamp_date).arg(stamp.timestamp_time);
        }
    return columns;
  }
  int ToDoCount() { return DB().ReadFieldAsInteger("select count(*) from ToDos"); }
  TDateTime EndTime(int64_t id) { return DB().ReadFieldAsDateTime("select EndTime from ToDos where idToDo=:P0", id); }

  // A daily to-do due on 10 March, repeating from that day, tagged, assigned to a contact and
  // with a participant.
  int64_t StoreRepeating()
  {
    TContactList contacts(DB());
    TContact* ann = contacts.AddNew();
    ann->SetFullName("Ann Lee");
    // The contact is stored before the to-do because the assignee is given by the contact's id,
    // written as text.
    ann->Store(false);
    TToDoList toDos(DB());
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Water the plants");
    toDo->SetDueDate(At(3, 10, 0, 0));
    toDo->SetTags("home");
    toDo->GetAssignees().SetText(QString::number(ann->GetidItem()));
    TParticipant* bo = toDo->GetParticipants().AddNew();
    bo->SetName("Bo");
    bo->SetEmail("bo@example.org");
    TToDoRepeatInfo& rule = toDo->GetRepeatInfo();
    // The series starts on the day the to-do is due, so moving the due date is also a question
    // about the series' start.
    rule.SetStartDate(At(3, 10, 0, 0));
    rule.SetRepeatType(rtDaily);
    rule.SetRepeatEndType(retNoEnd);
    toDo->Store(false);
    return toDo->GetidItem();
  }
};
}  // namespace

TEST_F(ToDoSaveTest, TheDueAndCompletionAreStoredAsTheWindowShowsThem)
{
  // Both dues are on 10 May. Without a time the stored end is 11 May 00:00, the end of that day;
  // with 17:30 it stays 10 May 17:30. The completion column holds the number without its percent
  // sign, or -1 for text that gives no number.
  const struct
  {
    const char* Name;
    std::optional<QTime> DueTime;  // none: a whole day
    QString Completion;
    QDateTime StoredEnd;
    int StoredCompletion;
  } cases[] = {
    {"a whole-day due is stored as the next midnight", std::nullopt, "40%", QDateTime(QDate(2026, 5, 11), QTime(0, 0)),
     40},
    {"a due with a time is stored as it is", QTime(17, 30), "100%", QDateTime(QDate(2026, 5, 10), QTime(17, 30)), 100},
    {"an empty completion is -1", QTime(17, 30), "", QDateTime(QDate(2026, 5, 10), QTime(17, 30)), -1},
    {"a completion that is no number is -1", std::nullopt, "soon", QDateTime(QDate(2026, 5, 11), QTime(0, 0)), -1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TToDoDialog* dialog = OpenNew({});
    dialog->EndDateDTP->SetChecked(true);
    dialog->EndDateDTP->setDate(QDate(2026, 5, 10));
    dialog->EndDateDTPChange();
    // A due time goes in through the time picker and its handler, while a whole day is made by the
    // button that clears the time.
    if (c.DueTime)
    {
      dialog->EndTimeDTP->SetTime(TDateTime::FromQDateTime(QDateTime(QDate(2026, 5, 10), *c.DueTime)));
      dialog->EndTimeDTPChange();
    }
    else
      dialog->EndTimeClearBtnClick();
    dialog->CompletionCB->setEditText(c.Completion);
    // A new to-do has its id before it is stored, so the id taken here finds the row written by
    // OK.
    const int64_t id = dialog->ToDoId();
    ASSERT_TRUE(dialog->OKBtnClick());
    EXPECT_EQ(EndTime(id).ToQDateTime(), c.StoredEnd);
    EXPECT_EQ(DB().ReadFieldAsInteger("select Completion from ToDos where idToDo=:P0", id), c.StoredCompletion);
    delete dialog;
  }
}

TEST_F(ToDoSaveTest, AReminderMovedWithTheStartOnScreenIsStoredAtItsNewTime)
{
  // The reminder is 15 minutes before the 9:00 start. Moving the start to 11:00 has to store
  // 10:45, still 15 minutes ahead.
  const int64_t id = StoreToDo(At(3, 5, 9, 0), {}, At(3, 5, 8, 45));
  TToDoDialog* dialog = Open(id);
  dialog->TimeDTP->SetTime(At(3, 5, 11, 0));
  dialog->TimeDTPChange();
  ASSERT_TRUE(dialog->OKBtnClick());
  TToDoList toDos(DB());
  toDos.Load(QString::number(id));
  ASSERT_EQ(toDos.Items(0)->GetReminders().Count(), 1);
  EXPECT_EQ(toDos.Items(0)->GetReminders().Items(0)->GetTime().ToQDateTime(),
            QDateTime(QDate(2026, 3, 5), QTime(10, 45)));
}

TEST_F(ToDoSaveTest, MovingTheDueOfARepeatingToDoAsksWhatMovesAndThisOneAloneLeavesTheSeriesAsItWas)
{
  const struct
  {
    const char* Name;
    int Choice;  // -1: Cancel
  } cases[] = {
    {"Cancel stores nothing and the window stays", -1},
    {"this one alone becomes a to-do of its own", 0},
    {"the series starts on the new day", 1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // Each case gets a series of its own, as two of the three choices change the database.
    const int64_t id = StoreRepeating();
    // Row and count are taken before the window opens; together they show whether the series was
    // touched and whether a to-do was added.
    const QStringList before = Row(id);
    const int count = ToDoCount();
    QPointer<TToDoDialog> dialog = Open(id);
    ASSERT_TRUE(dialog->RepeatCB->isChecked());
    // The due moves from 10 to 12 March. The new title is a second edit, which shows where the
    // window's changes end up: in the single to-do, in the series or nowhere.
    dialog->EndDateDTP->setDate(QDate(2026, 3, 12));
    dialog->EndDateDTPChange();
    dialog->TitleEd->SetText("Water the plants twice");
    int asked = 0;
    // The answer is registered before OKBtnClick, which waits on the question. The callback refers
    // to the local counter, so that has to live until the question has been answered.
    WhenShown<TRBDialog2>([&asked, &c](TRBDialog2* question) {
      ++asked;
      EXPECT_FALSE(question->ApplyToAllCB->isVisible());
      EXPECT_TRUE(question->RadioButton1->isChecked()) << "this one alone is proposed";
      if (c.Choice < 0)
        question->CancelBtn->click();
      else
      {
        question->SetChoice(c.Choice);
        question->OKBtn->click();
      }
    });
    const bool saved = dialog->OKBtnClick();
    Settle();
    EXPECT_EQ(asked, 1);
    // OKBtnClick is true for choices 0 and 1 and false after Cancel, which is how a caller learns
    // that nothing was stored.
    EXPECT_EQ(saved, c.Choice >= 0);
    TToDoList stored(DB());
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    TToDo& series = *stored.Items(0);
    ASSERT_TRUE(series.IsRepeating());
    // The rule is loaded separately before its start date is read below.
    series.GetRepeatInfo().Load();
    switch (c.Choice)
    {
    case -1:
      EXPECT_EQ(Row(id), before);
      EXPECT_EQ(ToDoCount(), count);
      EXPECT_TRUE(dialog->Modified()) << "the window keeps its edits";
      break;
    case 0:
    {
      EXPECT_EQ(Row(id), before) << "column for column";
      EXPECT_EQ(series.GetRepeatInfo().GetStartDate().ToQDateTime().date(), QDate(2026, 3, 10));
      ASSERT_EQ(ToDoCount(), count + 1);
      const int64_t single = dialog->ToDoId();
      ASSERT_NE(single, id);
      TToDoList made(DB());
      made.Load(QString::number(single));
      ASSERT_EQ(made.Count(), 1);
      TToDo& toDo = *made.Items(0);
      EXPECT_EQ(toDo.GetTitle(), "Water the plants twice");
      EXPECT_EQ(toDo.GetDueDate().ToQDateTime().date(), QDate(2026, 3, 12));
      EXPECT_EQ(toDo.GetTags(), "home");
      EXPECT_EQ(toDo.GetAssignees().Count(), 1);
      ASSERT_EQ(toDo.GetParticipants().Count(), 1);
      EXPECT_EQ(toDo.GetParticipants().Get(0)->FEmail, "bo@example.org");
      EXPECT_FALSE(toDo.IsRepeating()) << "it left the series";
      EXPECT_FALSE(dialog->RepeatCB->isChecked()) << "the window shows the to-do of its own";
      break;
    }
    case 1:
      EXPECT_EQ(ToDoCount(), count);
      EXPECT_EQ(series.GetTitle(), "Water the plants twice");
      EXPECT_EQ(series.GetRepeatInfo().GetStartDate().ToQDateTime().date(), QDate(2026, 3, 12));
      break;
    }
    // The QPointer is null if the window has already gone, and deleting null does nothing.
    delete dialog.data();
  }
}

TEST_F(ToDoSaveTest, AMonthlyRuleOnADaySomeMonthsLackIsToldOncePerSaveAndStoredAsItIs)
{
  const int64_t id = StoreToDo(At(3, 31, 9, 0), At(3, 31, 0, 0));
  {
    // The rule is stored from a list that ends with this block, so the editor opened next reads it
    // from the database.
    TToDoList toDos(DB());
    toDos.Load(QString::number(id));
    TToDoRepeatInfo& rule = toDos.Items(0)->GetRepeatInfo();
    rule.SetStartDate(At(3, 31, 0, 0));
    rule.SetRepeatType(rtMonthly1);
    rule.SetRepeatEndType(retNoEnd);
    toDos.Items(0)->Store(false);
  }
  TToDoDialog* dialog = Open(id);
  ASSERT_TRUE(dialog->RepeatTypeCB->isEnabled());
  // Raising the number to 2 makes the rule count as modified, so the save has a changed rule to
  // tell about.
  dialog->RepeatEd->setValue(2);
  dialog->RepeatInfoChange();
  ASSERT_TRUE(dialog->RepeatModified());
  // Messages from opening or editing are dropped here, so the single one expected below comes from
  // the save.
  FPrompt.Messages.clear();
  ASSERT_TRUE(dialog->OKBtnClick());
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].contains("31"));
  TToDoList stored(DB());
  stored.Load(QString::number(id));
  TToDoRepeatInfo& rule = stored.Items(0)->GetRepeatInfo();
  rule.Load();
  EXPECT_EQ(rule.GetRepeatType(), rtMonthly1);
  // The day stays 31 and is not lowered to one that every month has.
  EXPECT_EQ(rule.GetDay(), 31);
  EXPECT_EQ(rule.GetNumber(), 2);
}

TEST_F(ToDoSaveTest, TheTemplateBarSavesToDoTemplatesChoosingOneChangesNothingAndReadOnlyLocksIt)
{
  {
    // One template of each kind is stored before the window opens, so the box has one to offer and
    // one to leave out.
    TTemplateList templates(DB());
    templates.Load(ttToDo);
    templates.FindTemplate("Chores", true)->SetType(ttToDo);
    templates.Store(false);
    TTemplateList events(DB());
    events.Load(ttTask);
    events.FindTemplate("Weekly", true)->SetType(ttTask);
    events.Store(false);
  }
  TToDoDialog* dialog = Open(StoreToDo());
  QComboBox& choice = *dialog->TemplatePanelFrame1->TemplatesCB;
  EXPECT_GE(choice.findText("Chores"), 0);
  // findText gives -1 for a text that is not in the box.
  EXPECT_LT(choice.findText("Weekly"), 0) << "an event's template is not offered";
  choice.setCurrentIndex(choice.findText("Chores"));
  Settle();
  EXPECT_FALSE(dialog->Modified());
  EXPECT_EQ(dialog->TitleEd->RichViewEdit->toPlainText(), "Plan");

  // The hook answers in place of the name question and checks that the bar asks for a to-do
  // template. It is emptied after the click so that it answers nothing later.
  SetTemplateNameInput([](QWidget*, TTemplateType type, TTemplateNameAnswer& answer) {
    EXPECT_EQ(type, ttToDo);
    answer.Name = "Errands";
    return true;
  });
  dialog->TemplatePanelFrame1->SaveBtn->click();
  SetTemplateNameInput({});
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TemplateView where Name='Errands' and TemplateType=0"), 1);
  EXPECT_EQ(choice.currentText(), "Errands");

  // Read-only comes first, so the second pass shows that the panel is freed again and not merely
  // that it started enabled.
  for (const bool readOnly : {true, false})
  {
    dialog->ReadOnlyCB->setChecked(readOnly);
    dialog->ReadOnlyCBClick();
    EXPECT_EQ(dialog->TemplatePanelFrame1->isEnabled(), !readOnly) << readOnly;
  }
}
