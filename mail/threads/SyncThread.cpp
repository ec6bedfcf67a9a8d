#include "SyncThread.h"

#include <algorithm>
#include <vector>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "model/items/SyncInfo.h"
#include "mail/threads/SweepOrder.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

namespace Mail
{
namespace
{
constexpr int TextConnecting = /*lang*/ 8667;
constexpr int TextWaiting = /*lang*/ 6053;
}  // namespace

TSyncThread::TSyncThread(TDB& DBParam, TSyncType SyncType, int32_t idAccount)
  : TMailThread(DBParam, idAccount, mtmIMAP), FSyncType(SyncType)
{
  SetFStatus(GetLangStr(TextConnecting));
}

TSyncThread::~TSyncThread()
{
  // The loop must be gone before the members it uses are.
  Terminate();
  wait();
}

void TSyncThread::NextStep(int32_t Count)
{
  FWorkCount = 0;
  FWorkCountMax = Count;
  ++FStep;
}

double TSyncThread::GetProgress() const
{
  const int32_t Max = FWorkCountMax;
  if (Max == 0)
    return -1;
  const double Part = double(FWorkCount) / Max;
  const int32_t Steps = FStepCount;
  return Steps != 0 ? (Part + FStep) / Steps : Part;
}

void TSyncThread::Cancel(bool Force)
{
  TMailThread::Cancel(Force);
}

bool TSyncThread::IsRun() const
{
  const TIMAPAction Action = CurrentAction();
  return Action != acNone && Action != acIdle;
}

void TSyncThread::Terminate()
{
  if (!FTerminated.exchange(true))
    MailLogAdd(FidThread, "Terminate");
  requestInterruption();
  FActionEvent.Set();
}

void TSyncThread::BeginWork(bool FirstSync)
{
  // The first NextStep of the action makes this step 0, so that its progress runs from 0 to 1
  // over all its steps.
  FStep = -1;
  FStepCount = 0;
  FWorkCount = 0;
  FWorkCountMax = 0;
  FFirstSync = FirstSync;
}

int64_t TSyncThread::FolderRecordID(const QString& ServerPath)
{
  return GetStrHashInt64(ServerPath);
}

bool TSyncThread::WaitForAction(int TimeoutMs)
{
  SetFStatus(GetLangStr(TextWaiting));
  MailLogAdd(FidThread, "Suspend");
  const bool Woken = FActionEvent.Wait(TimeoutMs);
  if (!Woken && !FTerminated && CurrentAction() == acNone)
    KeepAlive();
  return !FTerminated;
}

void TSyncThread::RecordError(const std::exception& E)
{
  if (!FCancel)
    SetError(RepairedErrorText(QString::fromUtf8(E.what())));
  MailLogAdd(FidThread, GetError());
}

void TSyncThread::Execute()
{
  try
  {
    FDB = CreateDB();
    FAccounts = std::make_unique<TMailAccountList>(*FDB);
    FSyncInfo = std::make_unique<TSyncInfoList>(*FDB, FSyncType);
    while (!FTerminated)
    {
      MailLogAdd(FidThread, "Execute");
      FCancel = false;
      SetError(QString());
      // Woken with nothing handed over (the end, or a stray signal): wait again.
      while (!FTerminated && CurrentAction() == acNone)
        WaitForAction(-1);
      if (FTerminated || !Connect() || FCancel || FTerminated)
        break;
      FCurAction.Action = CurrentAction();
      try
      {
        RunAction();
      }
      catch (const std::exception& E)
      {
        RecordError(E);
      }
      // Reset before the worker counts as free, so that a hand-over after it is not lost.
      FActionEvent.Reset();
      FCurAction.Action = acNone;
      FWorkCountMax = 0;
      if (FTerminated)
        break;
      FCancel = false;
      EndAction();
      while (!FTerminated && CurrentAction() == acNone)
        WaitForAction(IdleWaitMs());
    }
    MailLogAdd(FidThread, "Execute end");
  }
  catch (const std::exception& E)
  {
    RecordError(E);
  }
  try
  {
    Disconnect();
  }
  catch (const std::exception&)
  {
    // The server connection goes with the thread anyway.
  }
  FSyncInfo.reset();
  FAccounts.reset();
  FDB.reset();
  FCurAction.Action = acNone;
  FFinished = true;
  EndAction();
}
}  // namespace Mail

void Mail::TSyncThread::StoreListedFolder(TMailAccount& Account, TMailFolder& Folder, bool FirstSync,
                                          const QString& Name)
{
  if (FirstSync || !Folder.GetModified())
    return;
  MailLogAdd(FidThread, "Folder.Modified " + Name + " " + Folder.GetName());
  if (Folder.GetType() >= 0)
    Account.Store(false);
  Account.StoreFolders(false);
}

bool Mail::TSyncThread::EndSyncFolders(TMailAccount& Account, bool FirstSync, bool Changed,
                                       const std::function<bool(TMailFolder&)>& Create,
                                       const std::function<void(int32_t idFolder)>& Queue)
{
  if (FirstSync)
  {
    Account.CreateDefaultFolders();
    Account.SortFolders();
    Account.StoreFolders(false);
    Account.Store(false);
  }
  TMailFolderList& Folders = Account.GetFolders();
  std::vector<TMailFolder*> ByLevel;
  for (int i = 0; i < Folders.Count(); ++i)
    ByLevel.push_back(Folders.Get(i));
  std::stable_sort(ByLevel.begin(), ByLevel.end(),
                   [](TMailFolder* A, TMailFolder* B) { return A->GetLevel() < B->GetLevel(); });
  const TMailFolder* Inbox = Folders.FindFolder(Account.GetSpecialFolders(mftInbox));
  for (TMailFolder* Folder : ByLevel)
  {
    if (!IsSynchronisedFolder(Folder->GetSyncType()) || SyncInfo().IndexOfSyncInfo(true, Folder->GetidItem()) >= 0)
      continue;
    if (Create(*Folder))
      Changed = true;
    else if (Inbox && Folder != Inbox && Folder->GetidParent() != Inbox->GetidItem())
    {
      // A server that takes no folder where it is takes it under the Inbox.
      Folder->SetidParent(Inbox->GetidItem());
      if (Create(*Folder))
      {
        Folder->Store(false);
        Changed = true;
      }
    }
    ++FWorkCount;
    if (FCancel)
      return false;
  }
  if (FCurAction.idFolder >= 0)
    for (const int32_t idFolder : SweepOrder(Folders))
      Queue(idFolder);
  SyncInfo().Clear();
  FWorkCount = int32_t(FWorkCountMax);
  MailLogAdd(FidThread, "SyncFolders end");
  if (Changed)
  {
    const int32_t idAccount = FidAccount;
    QMetaObject::invokeMethod(
      &Notifier(), [idAccount] { emit Notifier().MailFolderTreeChanged(idAccount); }, Qt::QueuedConnection);
  }
  return true;
}

void Mail::TSyncThread::StopAndWait()
{
  Terminate();
  if (!wait(0))
    TMailThread::Cancel(true);
  wait();
}
