/*
 * Runs RunReminderActions on hand-built due reminders and checks what reaches the sound player,
 * the mailer and the program starter. The fixture swaps recording doubles in for those hooks, so a
 * test sets the answers it wants, runs the actions against the test vault's database and reads the
 * recorded lists. A prompt double answers the question asked before a program starts. The last
 * test puts the default starter back, so it launches a real script and waits for its trace on
 * disk.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QThread>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "app/calendar/ReminderActions.h"
#include "foundation/core/ItemType.h"
#include "model/types/ReminderQueue.h"
#include "services/sendmail/MeetingInvites.h"

using namespace ZelkTest;

// What a reminder does when it comes due: its sound, its e-mail and its program.
namespace
{
class TRecordingPlayer : public ISoundPlayer
{
public:
  void Play(const QString& FileName) override { Played << FileName; }
  QStringList Played;
};

class ReminderActionsTest : public ::testing::Test
{
protected:
  ReminderActionsTest()
  {
    // SetSoundPlayer hands back the player it replaces; the destructor reinstalls it, since Player
    // dies with the fixture.
    Before = SetSoundPlayer(&Player);
    // The hooks read CanSend and MailerAnswer when they are called, so a test can change the
    // answers between two runs.
    SetCanSendMail([this](TDB&) { return CanSend; });
    SetReminderMailer([this](TDB&, const TDueReminder& Due) {
      Mailed << Due.Email;
      return MailerAnswer;
    });
    SetProgramStarter([this](const QString& Program) {
      Started << Program;
      return true;
    });
  }
  ~ReminderActionsTest() override
  {
    SetSoundPlayer(Before);
    // The lambdas capture this, so they must be dropped here, while the members they use still
    // exist.
    SetCanSendMail(nullptr);
    SetReminderMailer(nullptr);
    SetProgramStarter(nullptr);
  }

  static TDueReminder Reminder(int8_t SoundType, const QString& SoundFile = QString(), int8_t MessageType = 1)
  {
    TDueReminder Due;
    Due.idReminder = 7;
    Due.idItem = 8;
    Due.ItemType = itTask;
    Due.Title = QStringLiteral("Standup");
    Due.SoundType = SoundType;
    Due.SoundFile = SoundFile;
    Due.MessageType = MessageType;
    return Due;
  }

  TTestLanguage Language{{}, {{9470, "T9470 %s"}, {9471, "T9471 %s %s"}}};
  TModelTestVault Vault;
  // After the vault, which answers prompts of its own while it opens.
  TTestPrompt Prompt;
  TRecordingPlayer Player;
  ISoundPlayer* Before = nullptr;
  bool CanSend = true;
  bool MailerAnswer = true;
  QStringList Mailed;
  QStringList Started;
};
}

TEST_F(ReminderActionsTest, TheSoundIsTheFixedOneTheFileOrNone)
{
  TempDir Dir;
  const QString Chime = Dir.File("chime.wav");
  WriteFile(Chime, "RIFF");
  struct TCase
  {
    const char* Name;
    TDueReminder Due;
    QString Played;  // empty: no sound
  };
  // gone.wav is never written, so that row has a path but no file and falls back to the fixed
  // sound, as an empty name does.
  const TCase Cases[] = {
    {"the default sound", Reminder(0), FixedReminderSound()},
    {"no sound", Reminder(1), QString()},
    {"a file", Reminder(2, Chime), Chime},
    {"a file that is gone", Reminder(2, Dir.File("gone.wav")), FixedReminderSound()},
    {"a file without a name", Reminder(2), FixedReminderSound()},
    {"no message, so no sound", Reminder(0, QString(), 0), QString()},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Player.Played.clear();
    RunReminderActions(Vault.DB(), {Case.Due});
    EXPECT_EQ(Player.Played, Case.Played.isEmpty() ? QStringList() : QStringList{Case.Played});
  }
  // The table compares against FixedReminderSound() itself and would also pass if that path led to
  // no file.
  EXPECT_TRUE(QFile::exists(FixedReminderSound()));
}

TEST_F(ReminderActionsTest, ManyRemindersAtOnceMakeOneSound)
{
  // The silent reminder comes first, so it must not suppress the sound, and the second default one
  // must not add another.
  RunReminderActions(Vault.DB(), {Reminder(1), Reminder(0), Reminder(0)});
  EXPECT_EQ(Player.Played, QStringList{FixedReminderSound()});
}

TEST_F(ReminderActionsTest, AnEMailGoesWhenAnAccountCanSendElseTheRowNamesTheAddress)
{
  struct TCase
  {
    const char* Name;
    bool CanSend;
    bool Handed;
    QStringList Mailed;
    bool Note;
  };
  // The second row would have a willing mailer, yet nothing is mailed: the account is asked first.
  // In the third the address is recorded although the mailer then refuses, so both the mail
  // attempt and the note are expected.
  const TCase Cases[] = {
    {"an account can send", true, true, {"ann@example.com"}, false},
    {"no account can send", false, true, {}, true},
    {"the sender refuses", true, false, {"ann@example.com"}, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    CanSend = Case.CanSend;
    MailerAnswer = Case.Handed;
    Mailed.clear();
    TDueReminder Due = Reminder(1);
    Due.Email = QStringLiteral("ann@example.com");
    // The reminder without an address goes first to show that notes match reminders by position:
    // Notes[0] stays empty and Notes[1] belongs to Due.
    const std::vector<QString> Notes = RunReminderActions(Vault.DB(), {Reminder(1), Due});
    EXPECT_EQ(Mailed, Case.Mailed);
    ASSERT_EQ(Notes.size(), 2u);
    EXPECT_TRUE(Notes[0].isEmpty());
    EXPECT_EQ(Notes[1].contains(QStringLiteral("ann@example.com")), Case.Note);
  }
}

TEST_F(ReminderActionsTest, AProgramStartsOnlyWhenTheUserSaysYes)
{
  TDueReminder Due = Reminder(1);
  Due.RunProgram = QStringLiteral("/usr/bin/backup --now");
  Prompt.MessageAnswers = {IDNO};
  RunReminderActions(Vault.DB(), {Due});
  EXPECT_TRUE(Started.isEmpty());
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].contains(Due.RunProgram));

  Prompt.MessageAnswers = {IDYES};
  RunReminderActions(Vault.DB(), {Due});
  EXPECT_EQ(Started, QStringList{Due.RunProgram});
}

// The program's own starter: the stored text is one program, never a command line for a shell.
TEST_F(ReminderActionsTest, TheStoredTextStartsAsOneProgramThatASemicolonDoesNotSplit)
{
  // Null selects the default starter; with the fixture's hook in place the program would only be
  // recorded.
  SetProgramStarter(nullptr);
  TempDir Dir;
  const QString Started = Dir.File("started");
  // A program whose very name holds "; touch …": run by a shell it would also touch a file in
  // the working folder.
  const QString Split = QDir::current().filePath(QStringLiteral("reminder-split-%1").arg(QCoreApplication::applicationPid()));
  // Only the file name of Split goes in, because a slash would turn the program's name into a
  // path. A shell would resolve that bare name in the working folder, which is where Split points.
  const QString Program = Dir.File(QStringLiteral("remind; touch %1").arg(QFileInfo(Split).fileName()));
  WriteFile(Program, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(Started).toUtf8());
  QFile::setPermissions(Program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TDueReminder Due = Reminder(1);
  Due.RunProgram = Program;
  Prompt.MessageAnswers = {IDYES};
  RunReminderActions(Vault.DB(), {Due});
  // The program runs in a process of its own, so its file is polled for up to ten seconds and the
  // loop ends as soon as it appears.
  const QDeadlineTimer Deadline(10000);
  while (!QFile::exists(Started) && !Deadline.hasExpired())
    QThread::msleep(20);
  EXPECT_TRUE(QFile::exists(Started));
  EXPECT_FALSE(QFile::exists(Split));
  // Split would lie in the working folder, outside TempDir, so a failed check must not leave it
  // behind for later runs.
  QFile::remove(Split);
}
