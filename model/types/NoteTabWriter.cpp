#include "model/types/NoteTabWriter.h"

#include <QMetaObject>
#include <memory>

#include "foundation/db/DB.h"
#include "model/items/Anchor.h"
#include "model/items/Link.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"

// ---------------------------------------------------------------------------------------------
// TNoteTabRecord

TNoteTabRecord TNoteTabRecord::Of(TNoteTab& Tab, const TNote* Note)
{
  TNoteTabRecord Record;
  Record.idTab = Tab.FidItem;
  Record.idNote = Tab.GetidParent();
  Record.IsStored = Tab.FIsStored;
  Record.Modified = Tab.FModified;
  Record.UserDataModified = Tab.FUserDataModified;
  Record.Subject = Tab.FSubject;
  Record.Text = Tab.FText;
  Record.FormatedText = Tab.FFormatedText.data();
  Record.Color = Tab.FColor;
  Record.BackColor = Tab.FBackColor;
  Record.ReadAccess = Tab.FReadAccess;
  Record.WriteAccess = Tab.FWriteAccess;
  Record.idEditor = Tab.FidEditor;
  Record.Created = Tab.FCreated;
  Record.LastChanged = Tab.FLastChanged;
  Record.ResizedImages = Tab.FResizedImages;
  std::copy(std::begin(Tab.FMargins), std::end(Tab.FMargins), std::begin(Record.Margins));
  Record.CarPos = Tab.FCarPos;
  Record.Index = Tab.FIndex;
  if (Tab.HasAnchors())
  {
    const TAnchorList& Anchors = Tab.GetAnchors();
    Record.Anchors.emplace();
    for (int I = 0; I < Anchors.Count(); ++I)
    {
      const TAnchor& Anchor = *Anchors.Get(I);
      Record.Anchors->push_back({Anchor.FidAnchor, Anchor.FName, Anchor.FItemNo, Anchor.FIsStored});
    }
    Record.AnchorsModified = Anchors.FModified;
  }
  if (Note)
    Record.Note = TNoteUserData{Note->FExpanded, Note->FSelectedTab, Note->FIndex,
                                Note->FFavorite,  Note->FLastViewed,  Note->FidTree};
  return Record;
}

TDateTime TNoteTabRecord::Write(TDB& DB) const
{
  // The note and the tab as items of this connection, holding what the main thread's had, so
  // that they are written exactly as a store there writes them.
  TNoteList Notes(DB);
  auto* Owner = static_cast<TNote*>(Notes.Add(std::make_unique<TNote>(&Notes, TZELKItem::TFromRow{})));
  Owner->SetidItem(idNote);
  Owner->FIsStored = true;
  Owner->FModified = false;
  Owner->FUserDataModified = Note.has_value();
  if (Note)
  {
    Owner->FExpanded = Note->Expanded;
    Owner->FSelectedTab = Note->SelectedTab;
    Owner->FIndex = Note->Index;
    Owner->FFavorite = Note->Favorite;
    Owner->FLastViewed = Note->LastViewed;
    Owner->FidTree = Note->idTree;
  }
  TNoteTabList& Tabs = Owner->GetTabs();
  auto* Tab = static_cast<TNoteTab*>(Tabs.Add(std::make_unique<TNoteTab>(&Tabs, TZELKItem::TFromRow{})));
  Tab->SetidItem(idTab);
  Tab->FIsStored = IsStored;
  Tab->FSubject = Subject;
  Tab->FSubjectOrig = Subject;
  Tab->FText = Text;
  Tab->FFormatedText.buffer() = FormatedText;
  Tab->FColor = Color;
  Tab->FBackColor = BackColor;
  Tab->FReadAccess = ReadAccess;
  Tab->FWriteAccess = WriteAccess;
  Tab->FidEditor = idEditor;
  Tab->FCreated = Created;
  Tab->FLastChanged = LastChanged;
  Tab->FResizedImages = ResizedImages;
  std::copy(std::begin(Margins), std::end(Margins), std::begin(Tab->FMargins));
  Tab->FCarPos = CarPos;
  Tab->FIndex = Index;
  if (Anchors)
  {
    TAnchorList& List = Tab->GetAnchors();
    for (const TAnchorValue& Value : *Anchors)
    {
      TAnchor* Anchor = List.AddNew();
      Anchor->SetidAnchor(Value.idAnchor);
      Anchor->FName = Value.Name;
      Anchor->FItemNo = Value.ItemNo;
      Anchor->FIsStored = Value.IsStored;
    }
    List.FModified = AnchorsModified;
  }
  // The text links are made again from the formatted text: those stored now are replaced, also
  // when the text holds none any more.
  if (Modified && IsStored)
    Tab->GetLinks().Load();
  Tab->FModified = Modified;
  Tab->FUserDataModified = UserDataModified;

  TWriteTransaction Transaction(DB, false);
  Tab->Store(true);
  Owner->Store(true);
  Transaction.Commit();
  return Tab->FLastChanged;
}

// ---------------------------------------------------------------------------------------------
// TNoteTabWriter

TNoteTabWriter& TNoteTabWriter::Instance()
{
  static TNoteTabWriter Writer;
  return Writer;
}

TNoteTabWriter::TNoteTabWriter() : FReceiver(new QObject) {}

TNoteTabWriter::~TNoteTabWriter()
{
  // The program ends: what is queued is still written, without anybody left to tell.
  if (FThread.joinable())
    FThread.join();
  delete FReceiver;
}

void TNoteTabWriter::Add(TDB& DB, TNoteTabRecord Record, TDone Done)
{
  TJob Job;
  Job.Login = {DB.DatabaseName(), DB.DBParams(), DB.Password(), DB.CryptoAlg()};
  Job.Record = std::move(Record);
  Job.Done = std::move(Done);
  std::unique_lock Lock(FLock);
  FQueue.push_back(std::move(Job));
  ++FUndelivered;
  if (FRunning)
    return;
  FRunning = true;
  // A worker that found the queue empty has ended or is about to.
  if (FThread.joinable())
  {
    Lock.unlock();
    FThread.join();
    Lock.lock();
  }
  FThread = std::thread([this] { Run(); });
}

bool TNoteTabWriter::Pending() const
{
  return FUndelivered > 0;
}

void TNoteTabWriter::WaitAll()
{
  {
    std::unique_lock Lock(FLock);
    FIdle.wait(Lock, [this] { return !FRunning; });
  }
  Deliver();
}

void TNoteTabWriter::Run()
{
  std::unique_ptr<TDB> DB;
  TLogin Opened;
  for (;;)
  {
    TJob* Job = nullptr;
    {
      std::unique_lock Lock(FLock);
      if (FQueue.empty())
      {
        if (!DB)
        {
          FRunning = false;
          FIdle.notify_all();
          return;
        }
      }
      else
        Job = &FQueue.front();  // only this thread removes it; new jobs go behind it
    }
    if (!Job)
    {
      // The connection closes before anybody waiting hears that the writes are over.
      DB.reset();
      continue;
    }
    try
    {
      if (!DB || !(Opened == Job->Login))
      {
        DB.reset();
        auto Own = std::make_unique<TDB>();
        Own->DBParams() = Job->Login.Params;
        Own->Open(Job->Login.Name);
        Own->SetPassword(Job->Login.Password, Job->Login.CryptoAlg);
        // A row the window's connection holds makes the write fail after a while, never hang.
        Own->GetWriteTR(1).Params = {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                     QStringLiteral("wait"), QStringLiteral("lock_timeout=%1").arg(LockTimeout)};
        DB = std::move(Own);
        Opened = Job->Login;
      }
      Job->LastChanged = Job->Record.Write(*DB);
    }
    catch (const std::exception& Error)
    {
      const auto* Own = dynamic_cast<const Exception*>(&Error);
      Job->Error = Own ? Own->Message() : QString::fromLocal8Bit(Error.what());
      // The next write starts on a fresh connection, whatever this one's state.
      DB.reset();
    }
    catch (...)
    {
      // Nothing may leave the worker: the write is reported as failed like any other.
      Job->Error = QStringLiteral("unexpected exception");
      DB.reset();
    }
    {
      std::unique_lock Lock(FLock);
      FFinished.push_back(std::move(FQueue.front()));
      FQueue.pop_front();
    }
    QMetaObject::invokeMethod(FReceiver, [this] { Deliver(); }, Qt::QueuedConnection);
  }
}

void TNoteTabWriter::Deliver()
{
  // One at a time: a Done call may add writes or wait for them.
  for (;;)
  {
    TJob Job;
    {
      std::unique_lock Lock(FLock);
      if (FFinished.empty())
        return;
      Job = std::move(FFinished.front());
      FFinished.pop_front();
      --FUndelivered;
    }
    if (Job.Done)
      Job.Done(Job.Error, Job.LastChanged);
  }
}
