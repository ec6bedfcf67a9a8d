/*
 * Decides what one status bar panel shows, out of texts kept per thread, a list of failed profiles
 * and a clipboard countdown. StatusbarText stores a text under FLock and has the main thread start
 * a one-second timer, whose ticks pick a stored line or, when none is left, bring back the error
 * notice or clear the panel. The countdown has its own timer, and while FCountdownRunning is set
 * the other two leave the panel alone. The caption is shared state too: a warning sign in it tells
 * the tick that an error notice is up.
 */
#include "app/shell/StatusNotices.h"

#include "app/shell/MainStatusBar.h"
#include "foundation/core/Clock.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QMutexLocker>
#include <QRandomGenerator>

namespace
{
constexpr int CopiedText = /*lang*/ 6829;
constexpr int ClearedInText = /*lang*/ 6816;
constexpr int ClipboardClearedText = /*lang*/ 6803;
constexpr int SeveralFailedText = /*lang*/ 8661;
constexpr int ProfileFailedText = /*lang*/ 8665;
constexpr int ShowThreadsHintText = /*lang*/ 8666;
constexpr int ConnectingText = /*lang*/ 8667;
constexpr int NoticePanel = 3;
constexpr int MailTag = -2;
constexpr int SyncTag = -3;
const QString Indent = QStringLiteral("     ");
const QString WarningSign = QStringLiteral("⚠");
// The cleared notice stays this many seconds before the panel is free again.
constexpr int ClearedNoticeSeconds = 10;
// The last texts of the sync runs stay this long after the last run ended: a run the user
// started shows what it did (a cloud run's counts) rather than vanishing with the run.
constexpr qint64 EndedRunTextsMs = 10000;
}

TStatusNotices::TStatusNotices(TMainStatusBar* bar, QObject* parent) : QObject(parent), FBar(bar)
{
  CanShow = [] { return true; };
  ThreadsRunning = [] { return false; };
  PickLine = [](int count) { return static_cast<int>(QRandomGenerator::global()->bounded(count)); };
  ProfileName = [](int32_t) { return std::optional<QString>(); };
  FStatusTimer.setInterval(1000);
  connect(&FStatusTimer, &QTimer::timeout, this, &TStatusNotices::StatusTextTimerTimer);
  FClearCBTimer.setSingleShot(true);
  FClearCBTimer.setTimerType(Qt::PreciseTimer);
  connect(&FClearCBTimer, &QTimer::timeout, this, &TStatusNotices::OnClearCBTimer);
  connect(&FClipboardWatch, &TClipboardWatch::Changed, this, &TStatusNotices::ClipboardChanged);
}

TStatusNotices::~TStatusNotices() = default;

void TStatusNotices::StatusbarText(const QString& text, uint32_t threadId, bool ofMail)
{
  {
    QMutexLocker lock(&FLock);
    const QString connecting = GetLangStr(ConnectingText);
    const qsizetype at = connecting.isEmpty() ? -1 : text.indexOf(connecting);
    // "Title: connecting…": the title is what stands before ": ".
    if (at > 1)
    {
      // If the language text is "connecting", then "Home: connecting" is found at 6 and gives the
      // title "Home".
      const QString title = text.left(at - 2);
      if (FConnectingShowedFor.contains(title))
        return;
      FConnectingShowedFor << title;
    }
    const QString name = (ofMail ? "M" : "S") + QString::number(threadId);
    if (FStatusTexts.size() > 1 || !text.isEmpty())
    {
      const QString value = text.trimmed();
      // Empty texts do not count, so FLastSyncText goes on naming the sync thread that last had
      // something to say.
      if (!ofMail && !value.isEmpty())
        FLastSyncText = name;
      qsizetype index = 0;
      while (index < FStatusTexts.size() && FStatusTexts[index].first != name)
        ++index;
      if (value.isEmpty())
      {
        if (index < FStatusTexts.size())
          FStatusTexts.removeAt(index);
      }
      else if (index < FStatusTexts.size())
        FStatusTexts[index].second = value;
      else
        FStatusTexts.append({name, value});
    }
  }
  // The timer belongs to the main thread; a worker asks it there.
  QMetaObject::invokeMethod(this, [this] {
    // Starting a running QTimer begins its interval anew, so frequent texts would keep putting the
    // tick off.
    if (!FStatusTimer.isActive())
      FStatusTimer.start();
  });
}

QStringList TStatusNotices::StatusTexts() const
{
  QMutexLocker lock(&FLock);
  QStringList lines;
  for (const auto& [name, value] : FStatusTexts)
    lines << name + "=" + value;
  return lines;
}

void TStatusNotices::StatusTextTimerTimer()
{
  if (!CanShow())
    return;
  QString name, value;
  bool picked = false;
  bool ended = false;
  {
    QMutexLocker lock(&FLock);
    // Called with FLock held, as PickLine is below: neither may call StatusbarText or StatusTexts,
    // since QMutex is not recursive and the thread would deadlock.
    if (ThreadsRunning())
      FRunsEndedAt = QDateTime();
    else
    {
      const QDateTime now = Clock::CurrentDateTime();
      if (!FRunsEndedAt.isValid())
      {
        // Only the runs' last words stay: the text a sync thread gave last (a run ends with its
        // counts, after its workers' texts).
        FRunsEndedAt = now;
        FStatusTexts.removeIf([this](const QPair<QString, QString>& line) { return line.first != FLastSyncText; });
      }
      // FRunsEndedAt stays set until sync threads run again or StatusTextClear resets it, so a
      // text that arrives after the ten seconds is dropped here too.
      if (FRunsEndedAt.msecsTo(now) >= EndedRunTextsMs)
        FStatusTexts.clear();
      ended = true;
    }
    if (!FStatusTexts.isEmpty())
    {
      const auto& line = FStatusTexts[PickLine(FStatusTexts.size())];
      name = line.first;
      value = line.second;
      picked = true;
    }
  }
  // Tested only after the bookkeeping above, so the texts go on ageing while a countdown or an
  // error notice holds the panel.
  if (FCountdownRunning || FBar->Caption(NoticePanel).contains(WarningSign))
    return;
  if (picked)
  {
    // A text of a run still under way ends in "...", the last words of one that ended do not.
    FBar->SetCaption(NoticePanel,
                     Indent + value + (ended || value.endsWith("...") ? QString() : QStringLiteral("...")));
    FBar->SetHint(NoticePanel, GetLangStr(ShowThreadsHintText));
    FBar->SetTag(name.startsWith(u'M') ? MailTag : SyncTag);
    FBar->Arrange();
  }
  else if (!ProfilesInError())
  {
    // The next StatusbarText starts the timer again, and forgetting the titles lets their
    // connecting texts appear once more.
    FStatusTimer.stop();
    {
      QMutexLocker lock(&FLock);
      FConnectingShowedFor.clear();
    }
    ClearPanel();
  }
  else
    ShowAccountError(-1);
}

void TStatusNotices::StatusTextClear()
{
  FStatusTimer.stop();
  ClearPanel();
  {
    QMutexLocker lock(&FLock);
    FConnectingShowedFor.clear();
    FStatusTexts.clear();
    FRunsEndedAt = QDateTime();
  }
  FErrorAccounts.clear();
}

bool TStatusNotices::ProfilesInError() const
{
  for (int entry : FErrorAccounts)
    if (entry < 0)
      return true;
  return false;
}

void TStatusNotices::ClearPanel()
{
  FBar->SetCaption(NoticePanel, QString());
  FBar->SetHint(NoticePanel, QString());
  FBar->SetTag(0);
}

// The item is both entry and request: profile 12 comes in as -12, while -1 to -3 are requests, so
// a profile's id has to be above 3 to be recorded.
void TStatusNotices::ShowAccountError(int item)
{
  if (FCountdownRunning)
    return;
  if (item == -1 && ProfilesInError())
  {
    for (qsizetype i = FErrorAccounts.size() - 1; i >= 0; --i)
      if (FErrorAccounts[i] < -3)
      {
        item = FErrorAccounts[i];
        break;
      }
  }
  if (item < -3)
  {
    const std::optional<QString> name = ProfileName(-item);
    if (name)
    {
      // Removed and appended again, a profile that fails twice is counted once and becomes the
      // latest.
      FErrorAccounts.removeAll(item);
      FErrorAccounts.append(item);
    }
    int failed = 0;
    for (int entry : FErrorAccounts)
      failed += entry < 0 ? 1 : 0;
    // The entry -12 alone gives the text with the profile's name; -12 and -15 make failed 2 and
    // give the general text, as does a profile whose name is not found.
    const QString text =
      name && failed <= 1 ? FormatText(GetLangStr(ProfileFailedText), {*name}) : GetLangStr(SeveralFailedText);
    FBar->SetCaption(NoticePanel, Indent + WarningSign + " " + text);
    FBar->SetTag(SyncTag);
    FBar->SetHint(NoticePanel, GetLangStr(ShowThreadsHintText));
    FBar->Arrange();
    return;
  }
  if (item >= -3 && item <= -1)
  {
    if (item == -2)
      FErrorAccounts.removeIf([](int entry) { return entry > 0; });
    else if (item == -3)
      FErrorAccounts.removeIf([](int entry) { return entry < 0; });
    // The last test rests on MailTag and SyncTag having the same numbers as the requests -2 and
    // -3. So -3 takes a sync notice away even if other entries remain, while -2 leaves it up as
    // long as a profile's entry is in the list.
    if (FBar->Caption(NoticePanel).contains(WarningSign) &&
        (item == -1 || FErrorAccounts.isEmpty() || item == FBar->Tag()))
      ClearPanel();
    return;
  }
  FBar->Arrange();
}

void TStatusNotices::Panel3Click()
{
  if (!FErrorAccounts.isEmpty())
  {
    if (std::any_of(FErrorAccounts.cbegin(), FErrorAccounts.cend(), [](int entry) { return entry > 0; }))
      ShowAccountError(-2);
    if (ProfilesInError())
    {
      if (ShowThreadsWindow)
        ShowThreadsWindow(true);
      // During a countdown this returns at once, so the click opens the window but the entries
      // stay.
      ShowAccountError(-3);
    }
  }
  else if (!FBar->Hint(NoticePanel).isEmpty() && FBar->Tag() == SyncTag && ShowThreadsWindow)
    ShowThreadsWindow(false);
}

void TStatusNotices::StartClearCBTimer()
{
  const int seconds = Params::Passwords.ClearCBSecondsAfter;
  if (seconds <= 0)
    return;
  // Membership counts from here: the copy that led here is not a change to react to.
  FClipboardWatch.Join();
  FCountdownStart = Clock::CurrentDateTime();
  FCountdownSeconds = seconds;
  FCountdownRunning = true;
  FClipboardCleared = false;
  OnClearCBTimer();
}

void TStatusNotices::OnClearCBTimer()
{
  if (!FCountdownRunning)
    return;
  const qint64 elapsed = std::max<qint64>(0, FCountdownStart.msecsTo(Clock::CurrentDateTime()));
  // With 10 seconds set and 3,400 ms gone the counter is 7 and the next tick comes in 601 ms; at
  // 10,000 ms it is 0 and the clipboard is emptied; at 20,000 ms it is -10 and the notice goes.
  const int counter = FCountdownSeconds - static_cast<int>(elapsed / 1000);
  if (counter > 0)
    ShowCountdownStep(counter);
  else if (!FClipboardCleared)
  {
    // Checked by the time that passed, not by ticks: a late tick still empties the clipboard.
    FClipboardWatch.Leave();
    ClearClipboard();
    // Later ticks skip this branch, so what is copied while the cleared notice stands is not
    // emptied as well.
    FClipboardCleared = true;
    FBar->SetCaption(NoticePanel, GetLangStr(ClipboardClearedText));
    FBar->Arrange();
  }
  if (counter <= -ClearedNoticeSeconds)
  {
    // The flag has to fall first, since ShowAccountError does nothing while the countdown runs.
    StopCountdown();
    FBar->SetCaption(NoticePanel, QString());
    if (ProfilesInError())
      ShowAccountError(-1);
    return;
  }
  // The next tick at the next whole second of the countdown.
  FClearCBTimer.start(static_cast<int>(1000 - elapsed % 1000) + 1);
}

void TStatusNotices::ShowCountdownStep(int counter)
{
  FBar->SetCaption(NoticePanel,
                   FormatText(GetLangStr(CopiedText) + ". " + GetLangStr(ClearedInText), {QString::number(counter)}));
  FBar->Arrange();
}

void TStatusNotices::ClipboardChanged()
{
  FBar->SetCaption(NoticePanel, QString());
  StopCountdown();
}

void TStatusNotices::StopCountdown()
{
  FClearCBTimer.stop();
  FClipboardWatch.Leave();
  FCountdownRunning = false;
}

void TStatusNotices::FinishCountdown()
{
  // Read before StopCountdown, which resets FCountdownRunning.
  const bool pending = FCountdownRunning && !FClipboardCleared;
  StopCountdown();
  if (pending)
    ClearClipboard();
}
