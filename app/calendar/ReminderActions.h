#pragma once

#include <QString>
#include <functional>
#include <vector>

struct TDueReminder;
class TDB;

// What reminders do when they come due besides their row in the reminders window: a sound, an
// e-mail, a program. The program installs the sound player and may replace the mail sender and
// the program starter; tests install fakes.

// Plays a sound file (a resource path ":/…" or a file on disk), without waiting for it.
class ISoundPlayer
{
public:
  virtual ~ISoundPlayer() = default;
  virtual void Play(const QString& FileName) = 0;
};
// Installs the player (not owned; nullptr: no sound) and returns the one before.
ISoundPlayer* SetSoundPlayer(ISoundPlayer* Player);

// The sound shipped with the program, for the default sound choice and for a sound file that
// is gone.
QString FixedReminderSound();
// What a reminder plays: kind 0 the fixed sound, kind 2 its file (the fixed sound when the
// file is not there), kind 1 ("no sound") and a reminder without message nothing: empty.
QString ReminderSound(const TDueReminder& Due);

// Hands a reminder's mail to the mail sender; false when it could not be handed over.
using TReminderMailer = std::function<bool(TDB& DB, const TDueReminder& Due)>;
void SetReminderMailer(TReminderMailer Mailer);
// Starts a program without a shell: the whole text is the program, nothing splits it.
using TProgramStarter = std::function<bool(const QString& Program)>;
void SetProgramStarter(TProgramStarter Starter);

// The reminders that came due at one look: one sound (the first reminder that has one), then
// each one's e-mail and program. The program is stored text that sync or another user of the
// vault may have set, so it starts only when the user answers Yes to a question that shows it.
// Returns, per reminder, the note its row shows (the address it could not mail), or empty.
std::vector<QString> RunReminderActions(TDB& DB, const std::vector<TDueReminder>& Added);
