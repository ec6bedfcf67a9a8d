#include <benchmark/benchmark.h>

#include "BenchKeystrokes.h"
#include "BenchMemory.h"
#include "BenchVault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/contacts/ContactsForm.h"
#include "controls/SearchEdit.h"
#include "foundation/core/Picture.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "relations/dialogs/FieldsGrid.h"
#include "model/types/Account.h"
#include "model/types/ContactList.h"
#include "sync/threads/SyncThread.h"

// The contacts view over a vault of 10,000 (or 50,000) contacts in 50 groups of two accounts,
// one in twenty with a photo: from the view's making to its painted list, in the list layout
// and in card mode, with the resident memory once it shows; the find box's keystrokes; a jump
// by the letter index.
namespace
{
const QStringList FirstNames{"Albert", "Anna",  "Boris", "Clara", "Dmitri", "Eva",  "Felix", "Greta", "Hugo", "Ines",
                             "Jonas",  "Karla", "Lars",  "Mia",   "Nils",   "Olga", "Paul",  "Rosa",  "Sven", "Tilda"};
const QStringList LastNames{"Adams", "Baker", "Cole", "Dunn", "Ellis", "Ford",  "Grant", "Hale", "Irwin", "Jones",
                            "Kent",  "Lowe",  "Moss", "Nash", "Owen",  "Price", "Quinn", "Reed", "Shaw",  "Todd"};

void MakeContactsVault(const QString& File, int Count, int GroupCount = 50)
{
  TDatabase Database;
  CreateAndOpenBenchVault(Database, File);
  TAccountList Accounts(Database, itContact);
  Accounts.Load();
  TAccount* Work = Accounts.AddNew();
  Work->FidAccount = 2;
  Work->SetName("Work");
  Accounts.Store(false);
  TPicture Photo;
  QImage Image(120, 160, QImage::Format_RGB32);
  Image.fill(QColor(90, 140, 200));
  Photo.SetImage(Image);
  TContactList Contacts(Database);
  for (int I = 0; I < Count; ++I)
  {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, FirstNames[I % FirstNames.size()]);
    Contact->SetFieldByID(2, LastNames[(I / FirstNames.size()) % LastNames.size()] + QString::number(I));
    Contact->SetFieldByID(3, QStringLiteral("+49 30 %1").arg(1000000 + I));
    Contact->SetFieldByID(5, QStringLiteral("c%1@example.test").arg(I));
    Contact->SetidAccount(I % 10 == 0 ? 2 : 1);
    if (I % 20 == 0)
      Contact->SetPicture(&Photo);
  }
  Contacts.Store(false);
  TContactList Groups(Database, 0, false, true);
  // Nine groups in ten are the first account's.
  const int FirstAccountGroups = GroupCount - GroupCount / 10;
  for (int G = 0; G < GroupCount; ++G)
  {
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(80, QStringLiteral("Group %1").arg(G));
    Group->SetidAccount(G < FirstAccountGroups ? 1 : 2);
    Group->Store(false);
    QStringList Members;
    for (int I = G; I < Count; I += GroupCount)
      if ((Contacts.Items(I)->GetidAccount() == 2) == (G >= FirstAccountGroups))
        Members << QString::number(Contacts.Items(I)->GetidItem());
    Group->SetContacts(Members);
  }
  Database.Close();
}

const QString& ContactsFile(int Count, int GroupCount = 50)
{
  static ZelkTest::TempDir Dir;
  static std::map<std::pair<int, int>, QString> Files;
  QString& File = Files[{Count, GroupCount}];
  if (File.isEmpty())
  {
    File = Dir.File(QStringLiteral("contacts%1-%2.zelk").arg(Count).arg(GroupCount));
    MakeContactsVault(File, Count, GroupCount);
  }
  return File;
}

void OpenContacts(TDatabase& Database, int Count, int GroupCount = 50)
{
  QString Name = ContactsFile(Count, GroupCount);
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the benchmark vault does not open");
}

void CloseContacts(TDatabase& Database)
{
  Database.Close();
  TDBEvents::DoEvent(dbeAfterClose);
}

// Makes the view, fills it and paints its list, as the main window's Ctrl+4 does.
std::unique_ptr<TContactsForm> ShowContacts(TDatabase& Database)
{
  auto Form = std::make_unique<TContactsForm>(Database);
  Form->resize(1300, 700);
  Form->show();
  Form->UpdateData();
  while (Form->Loading())
    QApplication::processEvents();
  Form->ContactsVT->viewport()->repaint();
  return Form;
}

// Ctrl+4 to the painted list: range 0 the count, range 1 the split mode (0 list, 3 cards).
void BM_ContactsViewShow(benchmark::State& State)
{
  const int Count = static_cast<int>(State.range(0));
  ContactsFile(Count);
  // Making the vault leaves some 55 MB of freed blocks with the allocator (10,000 contacts in
  // one list, 500 decoded photos, the store's buffers); the program that shows the view never
  // made them, so they go back to the system before anything is measured.
  ResetPeak();
  Params::Contacts.SplitMode = static_cast<int>(State.range(1));
  TDatabase Database;
  OpenContacts(Database, Count);
  const double OpenMB = StatusKB("VmRSS:") / 1024.0;
  int Shown = 0;
  double ResidentMB = 0;
  for (auto _ : State)
  {
    // Every view starts as the first of a run: nothing loaded yet.
    TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    Shown = Form->GetContCount();
    State.PauseTiming();
    ResidentMB = StatusKB("VmRSS:") / 1024.0;
    Form.reset();
    State.ResumeTiming();
  }
  // The first account is chosen: its nine contacts in ten.
  if (Shown != Count - Count / 10)
    State.SkipWithError("the list does not show the first account's contacts");
  State.counters["resident_MB"] = ResidentMB;
  // What the view adds to the open vault.
  State.counters["view_MB"] = ResidentMB - OpenMB;
  CloseContacts(Database);
  Params::Contacts.SplitMode = 0;
}
BENCHMARK(BM_ContactsViewShow)
  ->Args({10000, 0})
  ->Args({10000, 3})
  ->Args({50000, 0})
  ->Args({50000, 3})
  ->Unit(benchmark::kMillisecond)
  ->Iterations(5);

// A name typed into the find box a letter at a time and taken back the same way; each
// keystroke until the list is painted again. The counters give the mean and the worst.
void BM_ContactsViewFindKeystroke(benchmark::State& State)
{
  const int Count = static_cast<int>(State.range(0));
  ContactsFile(Count);
  TDatabase Database;
  OpenContacts(Database, Count);
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    // The user reaches the find box a moment after the list shows.
    QElapsedTimer Reaching;
    Reaching.start();
    while (Reaching.elapsed() < 300)
      QApplication::processEvents();
    TimeKeystrokes(State, TypedAndTakenBack(QStringLiteral("greta hale")), [&Form](const QString& Text) {
      Form->FindCB->setText(Text);
      while (Form->Loading())
        QApplication::processEvents();
      Form->ContactsVT->viewport()->repaint();
    });
    if (Form->GetContCount() != Count - Count / 10)
      State.SkipWithError("the find did not clear");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsViewFindKeystroke)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 contacts of the list dropped on a group of the tree, from the drop to the list painted
// again; each round drops them on another group.
void BM_ContactsDropOnGroup(benchmark::State& State)
{
  ContactsFile(10000);
  TDatabase Database;
  OpenContacts(Database, 10000);
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    std::vector<TTreeNode*> Targets;
    for (const auto& Row : Form->GroupsVT->Model().Root().Children.front()->Children)
      Targets.push_back(Row.get());
    size_t Next = 0;
    int Members = 0;
    for (auto _ : State)
    {
      State.PauseTiming();
      QItemSelectionModel& Selection = *Form->ContactsVT->selectionModel();
      Selection.clearSelection();
      const auto& Rows = Form->ContactsVT->Model().Root().Children;
      for (size_t I = 1; I < Rows.size() && I <= 1000; ++I)
        Selection.select(Form->ContactsVT->Model().IndexOf(Rows[I].get()),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
      TTreeNode* Target = Targets[Next++ % Targets.size()];
      State.ResumeTiming();
      Form->DropContacts(Target, false);
      while (Form->Loading())
        QApplication::processEvents();
      Form->ContactsVT->viewport()->repaint();
      State.PauseTiming();
      Members =
        static_cast<int>(static_cast<TContactGroup*>(static_cast<TZELKItem*>(Target->Item))->GetContacts().size());
      State.ResumeTiming();
    }
    if (Members < 1000)
      State.SkipWithError("the contacts did not join the group");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsDropOnGroup)->Unit(benchmark::kMillisecond)->Iterations(5);

// The counts switched on in a tree of 500 groups: every row's count, as a tree tall enough to
// show them all paints them.
void BM_ContactsGroupCounts(benchmark::State& State)
{
  ContactsFile(10000, 500);
  TDatabase Database;
  OpenContacts(Database, 10000, 500);
  Params::Contacts.ShowCount = false;
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    int Counted = 0;
    for (auto _ : State)
    {
      Form->ShowNumberExecute();
      Counted = 0;
      Form->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) { Counted += !Form->GroupCountText(Node).isEmpty(); });
      Form->GroupsVT->viewport()->repaint();
      State.PauseTiming();
      Form->ShowNumberExecute();
      State.ResumeTiming();
    }
    // A group takes the contacts of its own account only: one in ten of the first account's
    // groups and nine in ten of the second's stay empty.
    if (Counted < 400)
      State.SkipWithError("the groups with members do not show their counts");
  }
  Params::Contacts.ShowCount = false;
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsGroupCounts)->Unit(benchmark::kMillisecond)->Iterations(5);

// The preview filled for the next contact of the list and painted, once the focus rests on it:
// range 0 the split mode (0 the grid below the list, 3 the card beside it).
void BM_ContactsPreviewNextContact(benchmark::State& State)
{
  ContactsFile(10000);
  Params::Contacts.SplitMode = static_cast<int>(State.range(0));
  TDatabase Database;
  OpenContacts(Database, 10000);
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    const auto& Rows = Form->ContactsVT->Model().Root().Children;
    size_t Next = 1;
    int64_t Shown = 0;
    for (auto _ : State)
    {
      State.PauseTiming();
      const QModelIndex Row = Form->ContactsVT->Model().IndexOf(Rows[Next++ % Rows.size()].get());
      State.ResumeTiming();
      Form->ContactsVT->setCurrentIndex(Row);
      Form->UpdateContVertTable(false);
      // The card's replaced controls go as the event loop's next turn frees them.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      Form->PreviewPnl->repaint();
      State.PauseTiming();
      Shown = Form->ShownContactID();
      State.ResumeTiming();
    }
    const bool Card = State.range(0) == TContactsForm::ModeCards;
    if (Shown == 0 || (Card ? Form->CardBuilds() < 50 : Form->AllSG->FieldRowCount() < 4))
      State.SkipWithError("the preview shows no contact");
  }
  CloseContacts(Database);
  Params::Contacts.SplitMode = 0;
}
BENCHMARK(BM_ContactsPreviewNextContact)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(50);

// A letter of the index clicked in the list of 10,000 sorted by first name: from the click until
// the row is selected and the list painted. Range 0 the sort (1 ascending, -1 descending), range
// 1 the letter: "b" stops early, "z" walks every row (no first name starts there).
void BM_ContactsLetterJump(benchmark::State& State)
{
  ContactsFile(10000);
  TDatabase Database;
  OpenContacts(Database, 10000);
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    Form->QSortMIClick(static_cast<int32_t>(State.range(0)));
    while (Form->Loading())
      QApplication::processEvents();
    const QChar Letter(static_cast<char16_t>(State.range(1)));
    for (auto _ : State)
    {
      State.PauseTiming();
      Form->ContactsVT->selectionModel()->clear();
      State.ResumeTiming();
      Form->OnLetterBtnClick(Letter);
      Form->ContactsVT->viewport()->repaint();
    }
    if (!Form->GetSelectedContact())
      State.SkipWithError("the letter selected no contact");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsLetterJump)
  ->Args({1, 'b'})
  ->Args({1, 'z'})
  ->Args({-1, 'b'})
  ->Args({-1, 'z'})
  ->Unit(benchmark::kMillisecond)
  ->Iterations(30);

// A name typed into the new-contact row and the row left: from the commit until the list shows
// the new contact focused and is painted.
void BM_ContactsAddNewCommit(benchmark::State& State)
{
  ContactsFile(10000);
  TDatabase Database;
  OpenContacts(Database, 10000);
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    int Added = 0;
    QString Focused;
    for (auto _ : State)
    {
      State.PauseTiming();
      const QString Name = QStringLiteral("Bench %1").arg(++Added);
      TContact* Pending = Form->AddNewContact();
      if (!Pending)
      {
        State.SkipWithError("the list has no new-contact row");
        break;
      }
      Pending->SetFieldByID(1, Name);
      const auto Shown = [&Form, &Name] {
        TContact* Contact = Form->GetSelectedContact();
        return Contact && Contact->GetFieldByID(1) == Name;
      };
      QElapsedTimer Waited;
      Waited.start();
      State.ResumeTiming();
      Form->CommitAddNew(false);
      while ((!Shown() || Form->Loading()) && Waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      Form->ContactsVT->viewport()->repaint();
      State.PauseTiming();
      Focused = Shown() ? Name : QString();
      State.ResumeTiming();
    }
    if (Focused.isEmpty())
      State.SkipWithError("the new contact is not the focused one");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsAddNewCommit)->Unit(benchmark::kMillisecond)->Iterations(10);

// Selects the first Count contacts of the list, the focus on the first.
void SelectFirstContacts(TContactsForm& Form, int Count)
{
  QItemSelectionModel& Selection = *Form.ContactsVT->selectionModel();
  Selection.clearSelection();
  int Taken = 0;
  for (const auto& Node : Form.ContactsVT->Model().Root().Children)
  {
    if (Node->Kind != 0)
      continue;
    const QModelIndex Index = Form.ContactsVT->Model().IndexOf(Node.get());
    if (Taken == 0)
      Selection.setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
    Selection.select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (++Taken == Count)
      break;
  }
}

// Copying 1,000 of 10,000 contacts: their text and their own format (photos and all) on the
// clipboard.
void BM_ContactsCopy1000(benchmark::State& State)
{
  TDatabase Database;
  OpenContacts(Database, 10000);
  TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    SelectFirstContacts(*Form, 1000);
    for (auto _ : State)
      if (!Form->CopyContToClipboard())
        State.SkipWithError("nothing was copied");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsCopy1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Pasting those 1,000 into the list of 10,000: named against every stored contact, stored, and
// the list shows them selected. Each run adds 1,000 more.
void BM_ContactsPaste1000(benchmark::State& State)
{
  ResetPeak();
  TDatabase Database;
  // A vault of its own: the pastes grow it.
  static ZelkTest::TempDir Dir;
  QString File = Dir.File(QStringLiteral("paste.zelk"));
  if (!QFile::exists(File))
    QFile::copy(ContactsFile(10000), File);
  if (!Database.Open(File, QString()))
    throw std::runtime_error("the benchmark vault does not open");
  TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    SelectFirstContacts(*Form, 1000);
    Form->CopyContToClipboard();
    int Selected = 0;
    for (auto _ : State)
    {
      Form->PasteMIClick();
      while (Form->Loading())
        QApplication::processEvents();
      Form->ContactsVT->viewport()->repaint();
      State.PauseTiming();
      Selected = static_cast<int>(Form->ContactsVT->SelectedNodes().size());
      State.ResumeTiming();
    }
    if (Selected != 1000)
      State.SkipWithError("the pasted contacts are not the selection");
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsPaste1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times the view's handling of a background refresh's message on the main thread, in place of
// the view's own, adding up the calls of a round (the contacts and the collected addresses each
// send one).
class TMergeTimer : public QObject
{
public:
  explicit TMergeTimer(TContactsForm& Form) : FForm(Form) { Form.installEventFilter(this); }
  qint64 MergeNs = 0;
  // Started as the round's first message is handled.
  QElapsedTimer SinceFirst;
  void NewRound()
  {
    MergeNs = 0;
    SinceFirst.invalidate();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Watched != &FForm || Event->type() != SyncThreadEvent)
      return false;
    if (!SinceFirst.isValid())
      SinceFirst.start();
    QElapsedTimer Timer;
    Timer.start();
    FForm.WMSyncFinished();
    MergeNs += Timer.nsecsElapsed();
    return true;
  }

private:
  TContactsForm& FForm;
};

// One contact of 10,000 changed by another connection: the main thread's time from the refresh's
// message until the list shows the change (range 0: the merge, and the fill it starts, up to
// the painted list), the merge's own calls apart, and the refresh thread's comparison of the
// list with the vault (from the write's commit to the merge).
void BM_ContactsMergeOneChanged(benchmark::State& State)
{
  InstallContactItemListMakers();
  TDatabase Database;
  OpenContacts(Database, 10000);
  TContactsForm::FieldsChanged = TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = true;
  double RefreshMs = 0, MergeMs = 0;
  {
    std::unique_ptr<TContactsForm> Form = ShowContacts(Database);
    TDB Other;
    Other.DBParams() = Database.DBParams();
    Other.Open(Database.DatabaseName());
    // The engine reports a listener's events only after its first answer: without this the
    // first change was never heard of.
    ZelkTest::ArmEventAlerts(Database, Other);
    // The refreshes the show started are over before the first change.
    QElapsedTimer Settle;
    Settle.start();
    while (Settle.elapsed() < 500 || Form->Loading())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    TMergeTimer Merge(*Form);
    auto* Changed = static_cast<TContact*>(Form->Contacts().Get(Form->Contacts().Count() / 2));
    const int64_t idChanged = Changed->GetidItem();
    const auto Shows = [&](const QString& Name) {
      auto* Shown = static_cast<TContact*>(Form->Contacts().FindItem(idChanged));
      return !Form->Loading() && Shown && Shown->GetFieldByID(1) == Name;
    };
    int Round = 0;
    const int FillsBefore = Form->FillsDone();
    for (auto _ : State)
    {
      State.PauseTiming();
      Merge.NewRound();
      const QString Name = QStringLiteral("Changed %1").arg(++Round);
      {
        TContactList Contacts(Other);
        Contacts.Load(QString::number(idChanged));
        Contacts.Items(0)->SetFieldByID(1, Name);
        Contacts.Items(0)->Store(false);
      }
      QElapsedTimer Since;
      Since.start();
      while (!Shows(Name) && Since.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      if (!Shows(Name) || !Merge.SinceFirst.isValid())
      {
        State.SkipWithError("the change was not merged");
        break;
      }
      Form->ContactsVT->viewport()->repaint();
      const qint64 MainNs = Merge.SinceFirst.nsecsElapsed();
      RefreshMs = (Since.nsecsElapsed() - MainNs) / 1e6;
      State.SetIterationTime(MainNs / 1e9);
      MergeMs = Merge.MergeNs / 1e6;
      State.ResumeTiming();
    }
    State.counters["merge_calls_ms"] = MergeMs;
    State.counters["refresh_thread_ms"] = RefreshMs;
    State.counters["full_loads"] = Form->FullLoads();
    // Fills of the whole list the merges started (none while the changed rows move in place).
    State.counters["fills"] = Form->FillsDone() - FillsBefore;
  }
  CloseContacts(Database);
}
BENCHMARK(BM_ContactsMergeOneChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
