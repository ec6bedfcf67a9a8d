#pragma once

#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/calendar/CalendarModule.h"
#include "app/calendar/TaskDialog.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateUtils.h"
#include "model/mail/MailAccount.h"
#include "model/types/Participant.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ZelkTest;

// What the event and to-do editor tests stand on: the main window of a new vault with the
// calendar offered, at 10:03 on Wednesday 4 March 2026.
namespace
{
// Lets the windows' queued work and deferred deletions run.
inline void Settle()
{
  for (int i = 0; i < 3; ++i)
  {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

inline TDateTime At(int month, int day, int hour, int minute)
{
  return EncodeDateTime(2026, month, day, hour, minute, 0, 0);
}

// The main window, recording each quick print it is asked for as "module id 'params' type";
// its own quick print prints nothing in this edition.
class TPrintRecordingForm : public TMainForm
{
public:
  using TMainForm::TMainForm;
  void QuickPrint(int module, const QString& idText, const QString& params, int itemType) override
  {
    Printed << QStringLiteral("%1 %2 '%3' %4").arg(module).arg(idText, params).arg(itemType);
  }
  QStringList Printed;
};

class CalendarEditorTest : public ::testing::Test
{
protected:
  // The settings of a run past its first, the calendar offered.
  void SetUpSettings()
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mCalendar] = true;
    // The event editor keeps some choices for the run, and the to-do editor hosts it: every test
    // starts from a run's first editor, whichever test came before.
    TTaskDialog::LastRepeatEndType.reset();
    TTaskDialog::KeepDurationOn = true;
    TTaskDialog::KeptBounds = TKeptBounds();
    TParticipantsBox::NoSendingAccountWarned = false;
    TTaskDialog::MoreOptionsOpen = false;
  }

  // The main window with the calendar and what `install` adds, on a new vault of that name.
  void OpenVault(const QString& file, const std::function<void(TMainForm&)>& install = {})
  {
    FForm = std::make_unique<TPrintRecordingForm>(QStringList{"zelkvault"});
    InstallCalendarModule(*FForm);
    if (install)
      install(*FForm);
    FForm->AppIdle();
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/" + file))));
  }

  TDB& DB() { return FForm->DB(); }
  // A stored event of the default calendar.
  int64_t AddEvent(const QString& Title, TDateTime Start, TDateTime End, bool AllDay = false)
  {
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetTitle(Title);
    Task->SetAllDay(AllDay);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->Store(false);
    return Task->GetidItem();
  }
  // A daily series of five from 2 March at 9:00, a quarter of an hour each.
  void AddDailySeries(const QString& Title)
  {
    TTaskList List(DB());
    TTask* Master = List.AddNew();
    Master->SetTitle(Title);
    Master->SetStartTime(At(3, 2, 9, 0));
    Master->SetEndTime(At(3, 2, 9, 15));
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(rtDaily);
    Rule.SetOccurCount(5);
    DB().StartTransaction(1);
    Rule.Store(true);
    Master->Store(true);
    DB().CommitTransaction(1);
  }

  // A sending account and a sender that records each mail ("cancel " before a cancellation's
  // recipients), or fails while FSendFails is set.
  void RecordMails()
  {
    SetCanSendMail([](TDB&) { return true; });
    TTaskDialog::MailSender = [this](TDB&, const QString&, const QString& recipients, bool,
                                     TParticipantList* cancel) {
      if (FSendFails)
        throw Exception("The mail program cannot be started.");
      FSent << (cancel ? "cancel " : "") + recipients;
    };
  }
  // The user's account with two addresses (me@example.com, other@example.com) and a composer
  // that records each reply as "recipients subject" in FSent.
  void RecordReplies()
  {
    TMailAccountList accounts(DB());
    TMailAccount* account = accounts.AddNew();
    account->GetDefIdentity()->SetUserName("Me");
    account->GetDefIdentity()->SetEmail("me@example.com");
    account->GetIdentities().AddNew()->SetEmail("other@example.com");
    account->Store(false);
    account->GetIdentities().Store(false);
    SetCanSendMail([](TDB&) { return true; });
    SetComposeMail([this](const QString& subject, const QString&, bool, const QString& recipients, TAttachmentList*,
                          int64_t) { FSent << recipients + " " + subject; });
  }
  QStringList FSent;
  bool FSendFails = false;

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  TTestClock FClock{QDateTime(QDate(2026, 3, 4), QTime(10, 3))};
  TTestLanguage FLanguage;
  std::unique_ptr<TPrintRecordingForm> FForm;
  // The mail hooks and the run's invitation answers a test set go back once it ended.
  struct TMailHooksReset
  {
    ~TMailHooksReset()
    {
      TTaskDialog::MailSender = nullptr;
      SetCanSendMail(nullptr);
      SetCancelSender(nullptr);
      SetComposeMail(nullptr);
      SendEventInvites = 0;
      SendToDoInvites = 0;
      Params::Mail.Offline = false;
    }
  } FMailHooksReset;
};
}  // namespace
