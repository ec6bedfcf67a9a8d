#include "app/notes/RichEditFrame.h"

#include <QTextEdit>
#include <QTimer>

#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "richtext/RichDocument.h"

// Stores of the page whose write runs on the note tab writer's worker, and their ends.

bool TRichEditFrame::StoreInBackground()
{
  TNoteTab* tab = CurrentTab();
  if (!tab || FReadOnly)
    return true;
  const TNoteTabStore state = StoreState();
  const int64_t idTab = tab->GetidItem();
  // A page nothing happened to since the store being written has nothing more to write.
  if (FStoresRunning > 0 && FLastQueued.idTab == idTab && FLastQueued.Document == FDocument.get() &&
      FLastQueued.Edits == FEdits && FLastQueued.Caret == state.Caret)
    return true;
  TDB& db = tab->GetDB();
  // One tab has no choice to remember.
  const int64_t selectedTab = FNote->GetTabs().Count() > 1 ? idTab : 0;
  const bool selectionChanged = selectedTab != 0 && FNote->GetSelectedTab() != selectedTab;
  TNoteTabRecord record;
  try
  {
    // The text, its anchors and its RTF are taken here, where the page lives; the rest of the
    // store's work (compression, encryption, the pages written) is the worker's.
    TNoteTabContent::Take(*tab, *FDocument, state);
    if (selectionChanged)
      FNote->SetSelectedTab(selectedTab);
    record = TNoteTabRecord::Of(*tab, selectionChanged ? FNote : nullptr);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tab not stored: " + error.Message());
    if (OnStoreError)
      OnStoreError(error.Message());
    return false;
  }
  if (record.Empty())
  {
    FDocument->setModified(false);
    SaveStyles();
    return true;
  }
  // The view's undo takes the store as a step of its own, as when it committed here.
  tab->DoStore();
  if (db.OnCommitTransaction)
    db.OnCommitTransaction(db);
  TStoreJob job;
  job.idNote = FNote->GetidItem();
  job.idTab = idTab;
  job.Document = FDocument.get();
  job.Edits = FEdits;
  job.Caret = state.Caret;
  FLastQueued = job;
  ++FStoresRunning;
  FNotesStoring.insert(job.idNote);
  TNoteTabWriter::Instance().Add(
    db, record,
    [frame = QPointer<TRichEditFrame>(this), job, record, database = &db](const QString& error, TDateTime lastChanged) {
      if (frame)
        frame->BackgroundStoreDone(job, *database, record, error, lastChanged);
      else if (!error.isEmpty())
        LogAdd("Note tab not stored: " + error);
    });
  return true;
}

void TRichEditFrame::BackgroundStoreDone(const TStoreJob& job, TDB& db, const TNoteTabRecord& record,
                                         const QString& error, TDateTime lastChanged)
{
  --FStoresRunning;
  FNotesStoring.erase(FNotesStoring.find(job.idNote));
  TNoteTab* shown = CurrentTab();
  const bool onPage = shown && shown->GetidItem() == job.idTab && job.Document == FDocument.get();
  if (error.isEmpty())
  {
    // The tab's item, as long as the frame still shows its note and nothing changed it since,
    // is what the vault holds now, with the time the write gave it.
    if (FNote && FNote->GetidItem() == job.idNote)
      for (int i = 0; i < FNote->GetTabs().Count(); ++i)
      {
        TNoteTab* tab = FNote->GetTabs().Items(i);
        if (tab->GetidItem() != job.idTab || tab->GetLastChanged() != record.LastChanged)
          continue;
        tab->FLastChanged = lastChanged;
        tab->FModified = false;
        tab->FUserDataModified = false;
        tab->FIsStored = true;
        ++tab->FRevision;
      }
    // Typing since the text was taken is not stored yet.
    if (onPage && FEdits == job.Edits)
      FDocument->setModified(false);
    FUnstored.erase(job.idTab);
    SaveStyles();
  }
  else
  {
    LogAdd("Note tab not stored: " + error);
    // The page keeps the text while it shows it; else the text waits for the tab to show again,
    // and a tab showing it in another, untouched page shows it again at once.
    if (!onPage || FClosing)
      FUnstored[job.idTab] = {&db, record};
    if (!onPage && !FClosing && shown && shown->GetidItem() == job.idTab && !FDocument->isModified())
      ShowTab(FTabIndex);
    if (OnStoreError && !FClosing)
      OnStoreError(error);
  }
  if (FStoresRunning == 0 && FTabsChangedMeanwhile)
  {
    FTabsChangedMeanwhile = false;
    // Not from inside the call that waited for the stores: the strip and the page may change.
    QTimer::singleShot(0, this, [this] { UpdateNoteTabs(); });
  }
}

void TRichEditFrame::FinishBackgroundStores()
{
  TNoteTabWriter& writer = TNoteTabWriter::Instance();
  if (writer.Pending())
    writer.WaitAll();
  if (!FClosing || FUnstored.empty())
    return;
  // The frame goes: nothing could show the text again, so its write is tried once more.
  std::map<int64_t, TUnstoredTab> unstored;
  unstored.swap(FUnstored);
  for (const auto& kept : unstored)
    writer.Add(*kept.second.DB, kept.second.Record, [](const QString& error, TDateTime) {
      if (!error.isEmpty())
        LogAdd("Note tab not stored: " + error);
    });
  writer.WaitAll();
}
