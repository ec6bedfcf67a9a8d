#include "CalendarEditorFixture.h"
#include "TestSupport.h"
#include "app/calendar/RemindersForm.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"

#include <QTreeWidget>

// The calendar module runs the open vault's reminders: the window comes up with the reminders
// that came due, and a reminder without a message, which has no row, is done once its actions ran.
namespace
{
class CalendarModuleRemindersTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    OpenVault("reminders.zelk");
  }
  // An event at 10:30 reminded at 10:04 with that message kind; the reminder's id.
  int64_t Reminded(TTaskList& Events, const QString& Title, int8_t MessageType)
  {
    TTask* Event = Events.AddNew();
    Event->SetTitle(Title);
    Event->SetStartTime(At(3, 4, 10, 30));
    Event->SetEndTime(At(3, 4, 11, 0));
    TReminder* Reminder = Event->GetReminders().AddNew();
    Reminder->SetTime(At(3, 4, 10, 4));
    Reminder->SetMessageType(MessageType);
    Event->Store(false);
    return Reminder->GetidReminder();
  }
  static TRemindersForm* Window()
  {
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* Form = qobject_cast<TRemindersForm*>(Widget))
        return Form;
    return nullptr;
  }
};
}

TEST_F(CalendarModuleRemindersTest, TheWindowComesUpWithWhatCameDueAndAReminderWithoutAMessageIsDone)
{
  TTaskList Events(DB());
  Reminded(Events, "Standup", 1);
  const int64_t Silent = Reminded(Events, "Silent", 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_FALSE(Window()->isVisible());

  FClock.Advance(60000);
  ASSERT_TRUE(WaitUntil([] { return Window() && Window()->isVisible(); }, 5000));
  ASSERT_EQ(Window()->List->topLevelItemCount(), 1);
  EXPECT_EQ(Window()->List->topLevelItem(0)->text(0), "Standup");
  EXPECT_TRUE(WaitUntil(
    [&] {
      return DB().ReadFieldAsInteger("select Status from ReminderUserDataView where idReminder=:P0", Silent) == 2;
    },
    5000));

  // Closing the vault takes the window with it.
  FForm->DBClose(true);
  Settle();
  EXPECT_EQ(Window(), nullptr);
}
