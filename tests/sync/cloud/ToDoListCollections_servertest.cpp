#include <gtest/gtest.h>

#include <map>

#include "CollectionProfiles.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDCollection.h"

using namespace ZelkTest;

// Profiles that map each to-do list of their own account to a CalDAV collection of its own:
// the lists and their to-dos travel through an own server (apache in front of Radicale) between
// vaults, with another client renaming a collection.
namespace
{
class ToDoListCollectionsTest : public TCollectionProfiles
{
protected:
  ToDoListCollectionsTest() : TCollectionProfiles(ItemTypeBit(itToDo)) {}

  // The id of the account's list of that name; 0 when there is none.
  int64_t ListID(TModelTestVault& In, const QString& Name)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.LoadAccount(Account(In));
    for (int I = 0; I < Lists.Count(); ++I)
      if (Lists.Items(I)->GetName() == Name)
        return Lists.Items(I)->GetidItem();
    return 0;
  }
  void AddList(TModelTestVault& In, const QString& Name)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.LoadAccount(Account(In));
    TTreeInfo* New = Lists.AddNew();
    New->SetidAccount(Account(In));
    New->SetName(Name);
    Lists.Store(false);
  }
  void RenameList(TModelTestVault& In, const QString& Name, const QString& NewName)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.LoadAccount(Account(In));
    auto* List = static_cast<TTreeInfo*>(Lists.FindItem(ListID(In, Name)));
    ASSERT_NE(List, nullptr) << Name.toStdString();
    List->SetName(NewName);
    Lists.Store(false);
  }
  void DeleteList(TModelTestVault& In, const QString& Name)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.LoadAccount(Account(In));
    Lists.DeleteItems(QString::number(ListID(In, Name)), true, false);
  }
  // A to-do of that title in the list of that name, under the to-do titled Parent.
  void AddToDo(TModelTestVault& In, const QString& ListName, const QString& Title, const QString& Parent = {})
  {
    const int64_t List = ListID(In, ListName);
    ASSERT_NE(List, 0) << ListName.toStdString();
    TToDoList ToDos(In.DB());
    TToDo* New = ToDos.AddNew();
    New->SetidList(static_cast<int32_t>(List));
    New->SetTitle(Title);
    if (!Parent.isEmpty())
      New->SetidParent(ToDoID(In, Parent));
    ToDos.Store(false);
  }
  int64_t ToDoID(TModelTestVault& In, const QString& Title)
  {
    TToDoList ToDos(In.DB());
    ToDos.LoadAccount(Account(In));
    for (int I = 0; I < ToDos.Count(); ++I)
      if (ToDos.Items(I)->GetTitle() == Title)
        return ToDos.Items(I)->GetidItem();
    return 0;
  }
  void MoveToDo(TModelTestVault& In, const QString& Title, const QString& ListName)
  {
    TToDoList ToDos(In.DB());
    ToDos.LoadAccount(Account(In));
    auto* ToDo = static_cast<TToDo*>(ToDos.FindItem(ToDoID(In, Title)));
    ASSERT_NE(ToDo, nullptr) << Title.toStdString();
    ToDo->SetidList(static_cast<int32_t>(ListID(In, ListName)));
    ToDo->Store(false);
  }
  // The account's lists with their live to-dos, a sub-to-do after its parent's title and ">":
  // "Home: Pay, Plan, Plan>Draft | Work: Report".
  QString Shown(TModelTestVault& In)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.LoadAccount(Account(In));
    TToDoList ToDos(In.DB());
    ToDos.LoadAccount(Account(In));
    std::map<QString, QStringList> ByName;
    for (int I = 0; I < Lists.Count(); ++I)
    {
      QStringList& Titles = ByName[Lists.Items(I)->GetName()];
      for (int J = 0; J < ToDos.Count(); ++J)
        if (const TToDo* ToDo = ToDos.Items(J); ToDo->GetidList() == Lists.Items(I)->GetidItem())
        {
          const auto* Parent = static_cast<const TToDo*>(ToDo->FidParent ? ToDos.FindItem(ToDo->FidParent) : nullptr);
          Titles << (Parent ? Parent->GetTitle() + u'>' : QString()) + ToDo->GetTitle();
        }
      Titles.sort();
    }
    return Listing(ByName);
  }
  // The titles of the vault's to-dos in the trash.
  static QStringList Trashed(TModelTestVault& In)
  {
    return TCollectionProfiles::Trashed(In, QStringLiteral("ToDoEditView"));
  }
  // The server's to-do collections with the titles of their to-dos, as another client reads
  // them: "Home: Pay | Work: Report".
  QString InCloud()
  {
    TCDCalendar Root;
    Peer(Root);
    std::map<QString, QStringList> ByName;
    for (const auto& Collection : Root.Calendars())
    {
      if (!Collection->FSupportVTODO)
        continue;
      TCDCalendar Client;
      Peer(Client);
      Client.SetBaseURL(Collection->FURL);
      Client.LoadTasks(TDateTime(), 1, 50);
      QStringList& Titles = ByName[Collection->FName];
      for (const auto& Task : Client.Tasks())
        Titles << Task->FTitle;
      Titles.sort();
    }
    return Listing(ByName);
  }
  void RenameCollection(const QString& Name, const QString& NewName)
  {
    TCDCalendar Root;
    Peer(Root);
    for (const auto& Collection : Root.Calendars())
      if (Collection->FName == Name)
      {
        TCDCalendar Client;
        Peer(Client);
        Client.SetBaseURL(Collection->FURL);
        Client.RenameCalendar(NewName);
        return;
      }
    ADD_FAILURE() << "no collection " << Name.toStdString();
  }

  TModelTestVault A, B;
};
}

TEST_F(ToDoListCollectionsTest, TwoListsTravelAsCollectionsWithTheirToDoTreesAndRenamesGoBothWays)
{
  Profile(A);
  Profile(B);
  AddList(A, "Home");
  AddList(A, "Work");
  AddToDo(A, "Home", "Pay");
  AddToDo(A, "Home", "Plan");
  AddToDo(A, "Home", "Draft", "Plan");
  AddToDo(A, "Work", "Report");
  const QString Sent = "Home: Pay, Plan, Plan>Draft | Work: Report";
  ASSERT_EQ(Shown(A), Sent);
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Home: Draft, Pay, Plan | Work: Report");
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Shown(B), Sent);

  // A renames its list, another client the other collection.
  RenameList(A, "Home", "House");
  RenameCollection("Work", "Office");
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");
  const QString Renamed = "House: Pay, Plan, Plan>Draft | Office: Report";
  EXPECT_EQ(Shown(A), Renamed);
  EXPECT_EQ(Shown(B), Renamed);
  EXPECT_EQ(InCloud(), "House: Draft, Pay, Plan | Office: Report");
  EXPECT_TRUE(Answers->Asked.isEmpty()) << Answers->Asked.join('|').toStdString();
  EXPECT_TRUE(Trashed(A).isEmpty() && Trashed(B).isEmpty());

  // Nothing changed: no collection is listed, and nothing is written.
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");
  const qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");
  for (const QString& Request : DavRequests(Server, Mark))
    EXPECT_TRUE(Request.startsWith("PROPFIND ")) << Request.toStdString();
}

TEST_F(ToDoListCollectionsTest, AToDoMovedToAnotherListMovesItsResourceAndStaysTheSameToDoOnBothSides)
{
  Profile(A);
  Profile(B);
  AddList(A, "Home");
  AddList(A, "Work");
  AddToDo(A, "Home", "Pay");
  AddToDo(A, "Work", "Report");
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");
  const int64_t PayB = ToDoID(B, "Pay"), ReportA = ToDoID(A, "Report");

  MoveToDo(A, "Pay", "Work");
  MoveToDo(B, "Report", "Home");
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");
  ASSERT_EQ(Run(A), "");
  const QString Moved = "Home: Report | Work: Pay";
  EXPECT_EQ(Shown(A), Moved);
  EXPECT_EQ(Shown(B), Moved);
  EXPECT_EQ(InCloud(), Moved);
  // Followed, not deleted and made anew.
  EXPECT_EQ(ToDoID(B, "Pay"), PayB);
  EXPECT_EQ(ToDoID(A, "Report"), ReportA);
  EXPECT_TRUE(Trashed(A).isEmpty() && Trashed(B).isEmpty());
}

TEST_F(ToDoListCollectionsTest, AListDeletedOnOneSideTakesItsToDosOnlyOnceTheUserAgreesOnEachSide)
{
  Profile(A);
  Profile(B);
  AddList(A, "Home");
  AddList(A, "Work");
  AddToDo(A, "Home", "Pay");
  AddToDo(A, "Work", "Report");
  AddToDo(A, "Work", "Slides");
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(B), "");

  // Deleted in A: its collection goes only with a yes, asked at every run until then.
  DeleteList(A, "Work");
  Answers->Yes = false;
  EXPECT_NE(Run(A), "");
  EXPECT_EQ(InCloud(), "Home: Pay | Work: Report, Slides");
  EXPECT_EQ(Answers->Asked, QStringList{"Work 2 cloud"});
  Answers->Yes = true;
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Home: Pay");

  // Gone from the cloud: B's list and its to-dos go to the trash only with a yes.
  Answers->Asked.clear();
  Answers->Yes = false;
  EXPECT_NE(Run(B), "");
  EXPECT_EQ(Shown(B), "Home: Pay | Work: Report, Slides");
  Answers->Yes = true;
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Answers->Asked, (QStringList{"Work 2 here", "Work 2 here"}));
  EXPECT_EQ(Shown(B), "Home: Pay");
  EXPECT_EQ(Trashed(B), (QStringList{"Report", "Slides"}));
}
