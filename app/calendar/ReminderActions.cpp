/*
 * Carries out what due reminders ask for apart from being listed. RunReminderActions plays at most
 * one sound, then mails and starts programs reminder by reminder, and returns a note for each. The
 * player, mailer and starter are shared by the whole program and replaced through the Set
 * functions; without a player there is no sound, while the other two fall back to defaults.
 */
#include "app/calendar/ReminderActions.h"

#include <QFileInfo>
#include <QProcess>

#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/text/DateTexts.h"
#include "model/types/ReminderQueue.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

namespace
{
constexpr int MailNotSentText = /*lang*/ 9470;
constexpr int StartProgramText = /*lang*/ 9471;
constexpr int RemindersCaptionText = /*lang*/ 8532;

ISoundPlayer* GPlayer = nullptr;

// Tasks and to-dos are sent as items by their id, anything else as a short message with the title
// and the start.
bool DefaultMailer(TDB& DB, const TDueReminder& Due)
{
  if (Due.ItemType == itTask || Due.ItemType == itToDo)
    SendTasksByEMail(DB, QString::number(Due.idItem), Due.Email, false, false, nullptr);
  else
    SendMail(&DB, Due.Title, Due.Title + QLatin1Char('\n') + DateTimeText(Due.Start), Due.Email, 0);
  return true;
}

bool DefaultStarter(const QString& Program)
{
  return QProcess::startDetached(Program, {});
}

// A static inside the function is made at first use, so it is ready however early
// SetReminderMailer is called.
TReminderMailer& Mailer()
{
  static TReminderMailer Installed = DefaultMailer;
  return Installed;
}

TProgramStarter& Starter()
{
  static TProgramStarter Installed = DefaultStarter;
  return Installed;
}
}

ISoundPlayer* SetSoundPlayer(ISoundPlayer* Player)
{
  ISoundPlayer* Before = GPlayer;
  GPlayer = Player;
  return Before;
}

void SetReminderMailer(TReminderMailer Value)
{
  // An empty function brings the default back, so the stored one can be called without a check.
  Mailer() = Value ? std::move(Value) : DefaultMailer;
}

void SetProgramStarter(TProgramStarter Value)
{
  Starter() = Value ? std::move(Value) : DefaultStarter;
}

QString FixedReminderSound()
{
  // A static library's resources are registered only by a call.
  static const bool Registered = [] {
    Q_INIT_RESOURCE(sounds);
    return true;
  }();
  (void)Registered;
  return QStringLiteral(":/sounds/reminder.wav");
}

QString ReminderSound(const TDueReminder& Due)
{
  if (!Due.HasMessage())
    return QString();
  switch (Due.SoundType)
  {
    case 0:
      return FixedReminderSound();
    case 2:
      return !Due.SoundFile.isEmpty() && QFileInfo(Due.SoundFile).isFile() ? Due.SoundFile : FixedReminderSound();
    default:
      return QString();
  }
}

std::vector<QString> RunReminderActions(TDB& DB, const std::vector<TDueReminder>& Added)
{
  // Sized at once, so that Notes[I] belongs to Added[I] even where there is nothing to note.
  std::vector<QString> Notes(Added.size());
  // Many reminders at once make one sound, not a chord.
  for (const TDueReminder& Due : Added)
  {
    const QString Sound = ReminderSound(Due);
    if (Sound.isEmpty())
      continue;
    if (GPlayer)
      GPlayer->Play(Sound);
    break;
  }
  for (size_t I = 0; I < Added.size(); ++I)
  {
    const TDueReminder& Due = Added[I];
    if (!Due.Email.isEmpty())
    {
      // A missing account, a false result and a standard exception all end in the same note, and
      // the reminders after it still get their turn.
      bool Sent = false;
      if (MailCanBeSent(DB))
      {
        try
        {
          Sent = Mailer()(DB, Due);
        }
        catch (const std::exception&)
        {
          Sent = false;
        }
      }
      if (!Sent)
        Notes[I] = FormatText(GetLangStr(MailNotSentText), {Due.Email});
    }
    // A blank program asks nothing. The second button, No, is the default, so a stray Enter starts
    // nothing.
    if (!Due.RunProgram.trimmed().isEmpty() &&
        PromptMessageBox(FormatText(GetLangStr(StartProgramText), {Due.Title, Due.RunProgram}),
                         GetLangStr(RemindersCaptionText), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
      Starter()(Due.RunProgram);
  }
  return Notes;
}
