/*
 * Writes templates through one list and mostly reads them back through another on the same
 * database, so that the values compared come from the vault and not from memory. Each test runs
 * once per vault kind on a vault of its own, which is why exact counts can be expected. Templates
 * made by Add reach the database only when the list is stored; Load then brings back one kind and
 * LoadAll every kind.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "model/items/Template.h"

using namespace ZelkTest;

// Templates kept per user: stored and loaded by kind, one default per kind, deleted.
namespace
{
class TemplateTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  TemplateTest() : Vault(GetParam()) {}

  // The type is set before the default flag because a default is exclusive within its type. The
  // text gets a character outside ASCII, so a loss in encoding would show when it is loaded.
  TTemplate* Add(TTemplateList& List, TTemplateType Type, const QString& Name, bool Default = false)
  {
    TTemplate* Template = List.AddNew();
    Template->SetType(Type);
    Template->SetName(Name);
    Template->FText.SetValue("Subject", Name + QString::fromUtf8(" \u2713"));
    Template->SetDefault(Default);
    return Template;
  }

  TModelTestVault Vault;
};

TEST_P(TemplateTest, TemplatesLoadBackByKindInTheirOrderWithTheirStoredTime)
{
  TTemplateList List(Vault.DB());
  Add(List, ttSearch, "s1");
  TTemplate* Task = Add(List, ttTask, QString::fromUtf8("R\u00e9union"), true);
  Add(List, ttSearch, "s2");
  Task->FText.Add("Line without a name");
  // The unit is days, so .25 is six in the morning. The fraction is exact in binary, so the time
  // can be compared for equality.
  Task->SetLastChanged(TDateTime(45000.25));
  List.Store(false);
  EXPECT_FALSE(Task->FModified);

  TTemplateList Tasks(Vault.DB());
  Tasks.Load(ttTask);
  ASSERT_EQ(Tasks.Count(), 1);
  EXPECT_EQ(Tasks[0]->FidTemplate, Task->FidTemplate);
  EXPECT_EQ(Tasks[0]->FName, Task->FName);
  EXPECT_EQ(Tasks[0]->FText.Lines(), Task->FText.Lines());
  // Line names are matched without regard to case: the value was set under "Subject".
  EXPECT_EQ(Tasks[0]->FText.Value("subject"), QString::fromUtf8("R\u00e9union \u2713"));
  EXPECT_TRUE(Tasks[0]->FDefault);
  // The index is the place in the list that was stored (s1 0, Task 1, s2 2), not the position 0 it
  // has here.
  EXPECT_EQ(Tasks[0]->FIndex, 1);
  // Filling the lines does not stamp a new time on a loaded template.
  EXPECT_EQ(Tasks[0]->FLastChanged, TDateTime(45000.25));
  EXPECT_FALSE(Tasks[0]->FModified);

  TTemplateList Searches(Vault.DB());
  Searches.Load(ttSearch);
  ASSERT_EQ(Searches.Count(), 2);
  EXPECT_EQ(Searches[0]->FName, "s1");
  EXPECT_EQ(Searches[1]->FName, "s2");
  // Loading replaces what the list holds: 3 templates, not 2 + 3.
  Searches.LoadAll();
  EXPECT_EQ(Searches.Count(), 3);
}

TEST_P(TemplateTest, OneDefaultPerKind)
{
  TTemplateList List(Vault.DB());
  TTemplate* A = Add(List, ttMailFilter, "a", true);
  TTemplate* B = Add(List, ttMailFilter, "b");
  TTemplate* Other = Add(List, ttToDo, "other", true);
  List.Store(false);

  // Setting the flag on B clears it on A, which has the same type, and leaves the default of the
  // other type untouched.
  B->SetDefault(true);
  EXPECT_FALSE(A->FDefault);
  EXPECT_TRUE(A->FModified);  // written by the next store
  EXPECT_TRUE(Other->FDefault);
  EXPECT_FALSE(Other->FModified);
  List.Store(false);

  TTemplateList Loaded(Vault.DB());
  Loaded.Load(ttMailFilter);
  ASSERT_EQ(Loaded.Count(), 2);
  EXPECT_FALSE(Loaded[Loaded.IndexOfTemplate(QString("a"))]->FDefault);
  EXPECT_TRUE(Loaded[Loaded.IndexOfTemplate(QString("b"))]->FDefault);
}

TEST_P(TemplateTest, FindingANameCanAddATemplateThatTheNextStoreWrites)
{
  TTemplateList List(Vault.DB());
  Add(List, ttCannedResponse, "Thanks");
  EXPECT_EQ(List.FindTemplate("", true), nullptr);
  EXPECT_EQ(List.FindTemplate("thanks", false), nullptr);  // names are case-sensitive
  EXPECT_EQ(List.FindTemplate("Thanks", true), List[0]);
  TTemplate* New = List.FindTemplate("Sorry", true);
  ASSERT_NE(New, nullptr);
  EXPECT_TRUE(New->FModified);
  EXPECT_EQ(New->FIndex, 1);
  List.Store(false);
  List.LoadAll();
  EXPECT_GE(List.IndexOfTemplate(QString("Sorry")), 0);
}

TEST_P(TemplateTest, DeletingAllOfAListLoadedForOneKindKeepsTheOtherKinds)
{
  TTemplateList List(Vault.DB());
  Add(List, ttTasksView, "v1");
  Add(List, ttTasksView, "v2");
  // The id is given on adding, before the store, and the row keeps it.
  const int32_t Kept = Add(List, ttContactsView, "c")->FidTemplate;
  List.Store(false);

  TTemplateList Views(Vault.DB());
  Views.Load(ttTasksView);
  Views.DeleteTemplate(12, false);  // unknown: nothing
  Views.DeleteTemplate(Views[0]->FidTemplate, false);
  EXPECT_EQ(Views.Count(), 1);
  Views.DeleteAllTemplates();
  EXPECT_EQ(Views.Count(), 0);

  List.LoadAll();
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FidTemplate, Kept);
}

INSTANTIATE_TEST_SUITE_P(Vaults, TemplateTest, BothVaultKinds(), VaultKindName);
}
