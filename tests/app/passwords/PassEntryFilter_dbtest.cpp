#include "app/passwords/PassEntryFilter.h"

#include <QThread>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/settings/Params.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Five entries whose texts tell the queries apart: "bank" stands in two titles, but "my bank"
// only in one; "mail" in three user names, one of them at gmail; E's password, a masked field,
// holds a word no other field has.
class PassEntryFilterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    struct TRow
    {
      const char* Name;
      const char* Title;
      const char* User;
      const char* Password;
      const char* Tags;
    };
    for (const TRow& Row :
         {TRow{"A", "My Bank", "ann@mail.example", "pw-a", "work,Home"},
          TRow{"B", "Bank my savings", "bert", "pw-b", "work"}, TRow{"C", "Webmail", "carl@gmail.example", "pw-c", ""},
          TRow{"D", "Mail server", "dora@mail.example", "pw-d", "home"}, TRow{"E", "Forum", "eve", "zq7secret", ""}})
    {
      TPassEntry* Entry = View.GetPassEntries().AddNew();
      Entry->SetFieldByID(PassField::Title, Row.Title);
      Entry->SetFieldByID(PassField::UserName, Row.User);
      Entry->SetFieldByID(PassField::Password, Row.Password);
      Entry->SetTags(Row.Tags);
      Entry->Store(false);
      Names[Entry] = Row.Name;
    }
    View.Load(0);
  }

  // The names of the entries the filter keeps, in list order.
  QString Kept()
  {
    QString Result;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      if (TPassEntry* Entry = View.GetPassEntries().Items(I); Filter.Matches(*Entry, View))
        Result += Names[Entry];
    return Result;
  }
  TPassEntry& Entry(const char* Name)
  {
    for (auto& [Entry, Its] : Names)
      if (Its == Name)
        return *Entry;
    throw std::runtime_error("no such entry");
  }

  SettingsSandbox Sandbox;
  TModelTestVault Vault;
  TPassEntryView View{Vault.DB()};
  TPassEntryFilter Filter;
  std::map<TPassEntry*, QString> Names;
};
}

TEST_F(PassEntryFilterTest, FindKeepsExactlyTheEntriesTheQueryAndFieldChoiceMatch)
{
  struct TCase
  {
    const char* Query;
    int32_t FindField;
    const char* Expected;
  };
  const TCase Cases[] = {
    {"bank", 0, "AB"},
    {"BANK", 0, "AB"},
    {"\"my bank\"", 0, "A"},
    {"my bank", 0, "AB"},
    {"mail AND NOT gmail", 0, "AD"},
    {"bank OR forum", 0, "ABE"},
    {"zq7secret", 0, "E"},                    // masked fields count in all fields
    {"zq7secret", PassField::Title, ""},      // but not when another field is chosen
    {"zq7secret", PassField::Password, "E"},  // nor only the password field
    {"mail", PassField::Title, "CD"},         // titles only
    {"bank", 987654, "AB"},                   // a field no longer offered: all fields
    {"nothing like it", 0, ""},
    {"umeve", 0, ""},                         // E's title and user name are two fields, not one text
    {"", 0, "ABCDE"},
  };
  for (const TCase& Case : Cases)
  {
    Params::Passwords.FindField = Case.FindField;
    Filter.SetFindText(Case.Query);
    QString Got = Kept();
    std::sort(Got.begin(), Got.end());
    QString Want = Case.Expected;
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Got, Want) << Case.Query << " in field " << Case.FindField;
  }
}

// A search leaves out the entries whose texts it has not read yet once its time is spent, but
// reads a first share of them however long the machine kept its thread from running: a search
// of a few entries never comes back empty because it was set aside for a moment.
TEST_F(PassEntryFilterTest, ASearchSetAsideBeyondItsTimeStillReadsItsFirstEntries)
{
  const auto SetAside = [this] {
    Filter.SetSkipWaiting(true);
    QThread::msleep(2 * TPassEntryFilter::NewTextsBudget);
  };
  Filter.SetFindText("bank");
  SetAside();
  EXPECT_EQ(Kept(), "AB");
  EXPECT_EQ(Filter.LeftOut(), 0);

  // Past the first share the time counts: what is left is left out, and found once read.
  const int More = TPassEntryFilter::NewTextsAlways + 40;
  for (int I = 0; I < More; ++I)
    View.GetPassEntries().AddNew()->SetFieldByID(PassField::Title, QStringLiteral("Bank %1").arg(I));
  Filter.SetFindText("\"bank 2\"");
  SetAside();
  const auto Found = [this] {
    int Count = 0;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      Count += Filter.Matches(*View.GetPassEntries().Items(I), View);
    return Count;
  };
  // Bank 2, 20 to 29 and 200 to 295; those past the first share (Bank 251 on) all among them.
  const int Whole = 1 + 10 + 96;
  const int Partly = Found();
  EXPECT_GE(Filter.LeftOut(), More - TPassEntryFilter::NewTextsAlways);
  EXPECT_EQ(Partly + Filter.LeftOut(), Whole);
  EXPECT_TRUE(Filter.SetSkipWaiting(false));
  EXPECT_EQ(Found(), Whole);
}

// Letters are compared in capitals as Unicode gives them, in ASCII texts and others alike: a
// capital that is two letters ("ß", "SS") included.
TEST_F(PassEntryFilterTest, AFindComparesCapitalsOfAnyLetters)
{
  for (const auto& [Name, Title] : {std::pair<const char*, const char*>{"F", "Straße"}, {"G", "ärger mit Öl"}})
  {
    TPassEntry* Added = View.GetPassEntries().AddNew();
    Added->SetFieldByID(PassField::Title, QString::fromUtf8(Title));
    Added->Store(false);
    Names[Added] = Name;
  }
  const std::pair<const char*, const char*> Cases[] = {
    {"strasse", "F"}, {"STRASSE", "F"}, {"straße", "F"}, {"ÄRGER", "G"}, {"öl", "G"}, {"mit", "G"}, {"bANK", "AB"},
  };
  for (const auto& [Query, Expected] : Cases)
  {
    Filter.SetFindText(QString::fromUtf8(Query));
    QString Got = Kept();
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, Expected) << Query;
  }
}

// A term is found wherever it stands in a field: at its start or end, overlapping a false start
// of itself, around its rarest character met before; and not when only a part of it stands at
// the field's end.
TEST_F(PassEntryFilterTest, AFindFindsATermWhereverItStandsInAField)
{
  for (const auto& [Name, Title] :
       {std::pair<const char*, const char*>{"F", "aaab"}, {"G", "x4 account 4242z"}, {"H", "qa"}, {"I", "zzq zq"}})
  {
    TPassEntry* Added = View.GetPassEntries().AddNew();
    Added->SetFieldByID(PassField::Title, Title);
    Added->Store(false);
    Names[Added] = Name;
  }
  Params::Passwords.FindField = PassField::Title;
  const std::pair<const char*, const char*> Cases[] = {
    {"aab", "F"},   {"aaab", "F"},  {"aaaab", ""}, {"ab", "F"},   {"x4", "G"},
    {"4242z", "G"}, {"4242zz", ""}, {"4 a", "G"},  {"t 42", "G"}, {"account 4242", "G"},
    {"qa", "H"},    {"zq", "I"},    {"zzq", "I"},  {"q z", "I"},  {"zqz", ""},
  };
  for (const auto& [Query, Expected] : Cases)
  {
    Filter.SetFindText(Query);
    QString Got = Kept();
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, Expected) << Query;
  }
  Params::Passwords.FindField = 0;
}

// Texts of ASCII alone and texts with other characters are found alike: a term with a letter
// beyond ASCII is never found in an ASCII text, even where a lossy conversion of that letter (a
// "?" for "Ω", the byte 0xC9 for "É") would stand there, and ASCII terms are found in both.
TEST_F(PassEntryFilterTest, ATermIsFoundInTextsOfASCIIAndOfOtherCharactersAlike)
{
  for (const auto& [Name, Title] : {std::pair<const char*, const char*>{"F", "Cafe bleu? \xC3\x89t\xC3\xA9"},
                                    {"G", "Caf\xC3\xA9 noir"},
                                    {"H", "Cafe bleu? Ete"},
                                    {"I", "\xCE\xA9mega"}})
  {
    TPassEntry* Added = View.GetPassEntries().AddNew();
    Added->SetFieldByID(PassField::Title, QString::fromUtf8(Title));
    Added->Store(false);
    Names[Added] = Name;
  }
  Params::Passwords.FindField = PassField::Title;
  const std::pair<const char*, const char*> Cases[] = {
    {"caf", "FGH"},
    {"cafe", "FH"},
    {"caf\xC3\xA9", "G"},
    {"\xC3\xA9", "FG"},
    {"\xC3\xA9t\xC3\xA9", "F"},
    {"ete", "H"},
    {"bleu?", "FH"},
    {"\xCF\x89", "I"},
    {"?\xCF\x89", ""},
    {"ega", "I"},
    {"noir", "G"},
  };
  for (const auto& [Query, Expected] : Cases)
  {
    Filter.SetFindText(QString::fromUtf8(Query));
    QString Got = Kept();
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, Expected) << Query;
  }
  Params::Passwords.FindField = 0;
}

// A negative find field, as only the settings file can hold, counts positions among the
// searchable fields: -1 is the first of them.
// The texts of dates are kept by the date: an entry whose date changed is found by its new
// date's text and no longer by its old one.
TEST_F(PassEntryFilterTest, AFindInTheDatesFollowsAChangedDate)
{
  ASSERT_TRUE(TPassEntryFilter::SearchableFields(View).contains(TPassEntryView::LastChangedField));
  Params::Passwords.FindField = TPassEntryView::LastChangedField;
  for (const char* Name : {"A", "B", "C", "D", "E"})
    Entry(Name).FLastChanged = TDateTime::FromQDate(QDate(2022, 1, 10));
  Entry("A").FLastChanged = TDateTime::FromQDate(QDate(2021, 5, 6));
  Filter.SetFindText(View.GetFieldText(Entry("A"), TPassEntryView::LastChangedField, false));
  EXPECT_EQ(Kept(), "A");
  Entry("C").FLastChanged = Entry("A").FLastChanged;
  EXPECT_EQ(Kept(), "AC");
  Entry("A").FLastChanged = TDateTime::FromQDate(QDate(2022, 1, 10));
  EXPECT_EQ(Kept(), "C");
}

// The texts of fields are kept too: an entry whose value changed in place, also to a text of
// the same length, is found by its new text and no longer by its old one.
TEST_F(PassEntryFilterTest, AFindFollowsAValueChangedInPlace)
{
  Filter.SetFindText("bert");
  EXPECT_EQ(Kept(), "B");
  Entry("C").SetFieldByID(PassField::UserName, "bert2");
  EXPECT_EQ(Kept(), "BC");
  Entry("B").SetFieldByID(PassField::UserName, "bart");
  EXPECT_EQ(Kept(), "C");
  Filter.SetFindText("bart");
  EXPECT_EQ(Kept(), "B");
}

// The kept texts follow the entries: tags changed in place, an entry joining the list, one
// leaving it, and the whole list read again from the vault after another list stored a change.
TEST_F(PassEntryFilterTest, AFindFollowsTagsAndEntriesComingGoingAndReadAgain)
{
  ASSERT_TRUE(TPassEntryFilter::SearchableFields(View).contains(PassPseudoField::Tags));
  Filter.SetFindText("travel");
  EXPECT_EQ(Kept(), "");
  Entry("E").SetTags("travel");
  EXPECT_EQ(Kept(), "E");

  TPassEntry* New = View.GetPassEntries().AddNew();
  New->SetFieldByID(PassField::Title, "Travel agent");
  Names[New] = "F";
  EXPECT_EQ(Kept(), "EF");
  View.GetPassEntries().Delete(View.GetPassEntries().IndexOf(&Entry("E")));
  Names.erase(&Entry("E"));
  EXPECT_EQ(Kept(), "F");

  const int64_t Changed = Entry("A").FidItem;
  {
    TPassEntryList Other(Vault.DB());
    Other.Load(QString::number(Changed));
    ASSERT_EQ(Other.Count(), 1);
    Other.Items(0)->SetFieldByID(PassField::UserName, "travel desk");
    Other.Items(0)->Store(false);
  }
  View.GetPassEntries().LoadAll();
  Names.clear();
  for (int I = 0; I < View.GetPassEntries().Count(); ++I)
    Names[View.GetPassEntries().Items(I)] = View.GetPassEntries().Items(I)->FidItem == Changed ? "A" : "x";
  EXPECT_EQ(Kept(), "A");
}

// Tags and group names are shown as made from what the entry holds (tags sorted or not, the
// names of its groups): a find follows the tag order setting from the next list update on, and a
// group renamed once the list read its group names again, also to a name of the same length.
TEST_F(PassEntryFilterTest, AFindFollowsTheTagOrderAndRenamedGroups)
{
  ASSERT_TRUE(TPassEntryFilter::SearchableFields(View).contains(PassPseudoField::Tags));
  ASSERT_TRUE(TPassEntryFilter::SearchableFields(View).contains(PassPseudoField::GroupNames));
  const auto KeptInUpdate = [this] {
    TPassEntryFilter::TUpdate Update(Filter, View);
    return Kept();
  };
  // A's tags "work,Home" show as "work, Home", sorted as "Home, work": only then a comma
  // follows "home".
  Params::Tags.Sort = false;
  Filter.SetFindText("home,");
  EXPECT_EQ(KeptInUpdate(), "");
  Params::Tags.Sort = true;
  EXPECT_EQ(KeptInUpdate(), "A");
  Params::Tags.Sort = false;
  EXPECT_EQ(KeptInUpdate(), "");

  TPassGroupList Groups(Vault.DB());
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle("Trip");
  Group->AddPassEntry(QString::number(Entry("B").FidItem));
  Groups.Store(false);
  Filter.SetFindText("trip");
  EXPECT_EQ(KeptInUpdate(), "");
  View.GetPassEntries().LoadGroupNames();
  EXPECT_EQ(KeptInUpdate(), "B");
  for (const char* Title : {"Tour", "Trip"})
  {
    Group->SetTitle(Title);
    Groups.Store(false);
    View.GetPassEntries().LoadGroupNames();
    Filter.SetFindText(Title);
    EXPECT_EQ(KeptInUpdate(), "B") << Title;
    Filter.SetFindText(Title == QString("Tour") ? "trip" : "tour");
    EXPECT_EQ(KeptInUpdate(), "") << Title;
  }
}

// A list update takes an entry's kept texts as they are while the entry still holds what they
// were made of where it held it. Each change below, made after an update kept and noted the
// texts, is found by the next update exactly as the entries' texts read now.
TEST_F(PassEntryFilterTest, AnUpdateFindsWhatTheEntriesHoldNowAfterEachKindOfChange)
{
  const int UserAt = View.GetPassEntries().GetFields().IndexOfField(PassField::UserName);
  ASSERT_GE(UserAt, 0);
  for (const char* Name : {"A", "B", "C", "D", "E"})
    Entry(Name).FLastChanged = TDateTime::FromQDate(QDate(2022, 1, 10));
  Entry("A").FLastChanged = TDateTime::FromQDate(QDate(2021, 5, 6));
  const QString DateOfA = View.GetFieldText(Entry("A"), TPassEntryView::LastChangedField, false);
  struct TCase
  {
    const char* What;
    const char* Term;
    int32_t FindField;
    std::function<void()> Change;
  };
  const TCase Cases[] = {
    {"a date changed", "", 0, [&] { Entry("C").FLastChanged = Entry("A").FLastChanged; }},
    {"a value set", "bert", 0, [&] { Entry("C").SetFieldByID(PassField::UserName, "bert2"); }},
    {"a value written where it lies, as a sync or import does", "bart", 0,
     [&] { Entry("B").FFields[UserAt] = "bart"; }},
    {"the values made anew", "dana", 0,
     [&] {
       QStringList Values;
       for (const QString& Value : std::as_const(Entry("D").FFields))
         Values << QString(Value.constData(), Value.size());
       Values[UserAt] = "dana";
       Entry("D").FFields = Values;
     }},
    {"another entry's values taken over", "forum", 0, [&] { Entry("A").Assign(Entry("E"), false); }},
    {"tags set", "travel", 0, [&] { Entry("E").SetTags("travel"); }},
    {"tags written where they lie", "trip", 0, [&] { Entry("D").FTags = "trip"; }},
    {"the field definitions moved", "eve", PassField::Title,
     [&] {
       View.GetPassEntries().GetFields().Move(UserAt, View.GetPassEntries().GetFields().IndexOfField(PassField::Title));
     }},
  };
  const auto KeptInUpdate = [this] {
    TPassEntryFilter::TUpdate Update(Filter, View);
    return Kept();
  };
  const auto FoundNow = [this](const QString& Term) {
    QString Result;
    for (int I = 0; I < View.GetPassEntries().Count(); ++I)
      if (TPassEntry* Entry = View.GetPassEntries().Items(I); TPassEntryFilter::Find(*Entry, View, Term.toUpper()))
        Result += Names[Entry];
    return Result;
  };
  for (const TCase& Case : Cases)
  {
    Params::Passwords.FindField = Case.FindField;
    const QString Term = *Case.Term ? QString::fromUtf8(Case.Term) : DateOfA;
    Filter.SetFindText(Term);
    const QString Before = FoundNow(Term);
    EXPECT_EQ(KeptInUpdate(), Before) << Case.What << ", before";
    EXPECT_EQ(KeptInUpdate(), Before) << Case.What << ", before, kept";
    Case.Change();
    const QString Now = FoundNow(Term);
    EXPECT_NE(Now, Before) << Case.What << ": the change must show";
    EXPECT_EQ(KeptInUpdate(), Now) << Case.What;
  }
}

// The find box's reading ahead can run within a list update, in a pulse of it: the update goes
// on with the find field it started with, not with the one the reading ahead read.
TEST_F(PassEntryFilterTest, AnUpdateGoesOnWithItsOwnFieldsAfterAReadingAheadWithinIt)
{
  std::vector<TPassEntry*> All;
  for (int I = 0; I < View.GetPassEntries().Count(); ++I)
    All.push_back(View.GetPassEntries().Items(I));
  Filter.SetFindText("mail");
  Params::Passwords.FindField = PassField::Title;
  const TPassEntryFilter::TUpdate Update(Filter, View);
  EXPECT_EQ(Kept(), "CD");
  Params::Passwords.FindField = 0;
  Filter.KeepTexts(All, View);
  EXPECT_EQ(Kept(), "CD");
  {
    const TPassEntryFilter::TUpdate Inner(Filter, View);
    EXPECT_EQ(Kept(), "ACD");
  }
  EXPECT_EQ(Kept(), "CD");
}

TEST_F(PassEntryFilterTest, ANegativeFindFieldCountsPositionsAmongTheSearchableFields)
{
  const QList<int32_t> Fields = TPassEntryFilter::SearchableFields(View);
  ASSERT_GE(Fields.size(), 3);
  EXPECT_FALSE(Fields.contains(TPassEntryView::StatusField));
  EXPECT_FALSE(Fields.contains(TPassEntryView::AttachmentsField));
  EXPECT_TRUE(Fields.contains(PassField::Password));
  EXPECT_EQ(TPassEntryFilter::ResolveFindField(View, -1), Fields[0]);
  EXPECT_EQ(TPassEntryFilter::ResolveFindField(View, -2), Fields[1]);
  EXPECT_EQ(TPassEntryFilter::ResolveFindField(View, -1 - static_cast<int>(Fields.size())), 0);
}

TEST_F(PassEntryFilterTest, TheTagFilterKeepsEntriesWithAFilteredTagOrWithoutTagsForTheUntaggedKey)
{
  struct TCase
  {
    QStringList Filter;
    const char* Expected;
  };
  const TCase Cases[] = {
    {{}, "ABCDE"},
    {{"HOME"}, "AD"},
    {{"work", "home"}, "ABD"},
    {{TPassEntryFilter::UntaggedKey}, "CE"},
    {{TPassEntryFilter::UntaggedKey, "home"}, "ACDE"},
    {{"nowhere"}, ""},
  };
  for (const TCase& Case : Cases)
  {
    Filter.SetTagsFiltered(Case.Filter);
    EXPECT_EQ(Kept(), Case.Expected) << Case.Filter.join(',').toStdString();
  }
}

// The menu shows every item checked while no tag filter is on, so unchecking one means "all
// but this one", and checking the last unchecked one means no filter again.
TEST_F(PassEntryFilterTest, TagMenuClicksToggleTagsAndAFullChoiceIsNoFilter)
{
  const QString Untagged = TPassEntryFilter::UntaggedKey;
  // Known tags: home, work; the menu: untagged, home, work.
  Filter.TagsMenuClick("home", true, {Untagged, "work"}, 2);
  EXPECT_EQ(Filter.TagsFiltered(), (QStringList{Untagged, "work"}));
  EXPECT_EQ(Kept(), "ABCE");
  Filter.TagsMenuClick("work", true, {Untagged}, 2);
  EXPECT_EQ(Filter.TagsFiltered(), (QStringList{Untagged}));
  Filter.TagsMenuClick("WORK", false, {Untagged}, 2);
  EXPECT_EQ(Filter.TagsFiltered(), (QStringList{Untagged, "WORK"}));
  Filter.TagsMenuClick("home", false, {Untagged, "work"}, 2);
  EXPECT_TRUE(Filter.TagsFiltered().isEmpty());
  EXPECT_FALSE(Filter.Active());
}

TEST_F(PassEntryFilterTest, TheAttachmentsFilterKeepsEntriesWithAttachments)
{
  WriteRow(Vault.DB(), "insert into AttachmentEditView (idAttachment,idParent,FileName) values(:P0,:P1,:P2)",
           [&](TSQL& SQL) {
             SQL.Params(0).SetAsInt64(CreateID(itAttachment));
             SQL.Params(1).SetAsInt64(Entry("D").FidItem);
             SQL.Params(2).SetAsUTF8String("scan.pdf");
           });
  Filter.SetHasAttachments(true);
  EXPECT_EQ(Kept(), "D");
  EXPECT_TRUE(Filter.Active());
  Filter.Clear();
  EXPECT_EQ(Kept(), "ABCDE");
}

// The presets count from today's midnight; "last year" is the whole calendar year before.
TEST_F(PassEntryFilterTest, DatePresetsFilterTheirRangeOfLastChanges)
{
  TTestClock Clock(QDateTime(QDate(2025, 3, 15), QTime(16, 30)));
  const auto At = [](int Y, int M, int D, int H = 0, int N = 0, int S = 0) {
    return TDateTime::FromQDateTime(QDateTime(QDate(Y, M, D), QTime(H, N, S)));
  };
  Entry("A").FLastChanged = At(2023, 12, 31, 23, 59, 59);
  Entry("B").FLastChanged = At(2024, 1, 1);
  Entry("C").FLastChanged = At(2024, 12, 31, 23, 59, 59);
  Entry("D").FLastChanged = At(2025, 1, 1);
  Entry("E").FLastChanged = At(2025, 3, 15, 23, 0);

  struct TCase
  {
    TPassEntryFilter::TModiPreset Preset;
    TDateTime After, Before;
    const char* Expected;
  };
  const TCase Cases[] = {
    {TPassEntryFilter::mpToday, At(2025, 3, 15), At(2025, 3, 16), "E"},
    {TPassEntryFilter::mpLast7Days, At(2025, 3, 8), At(2025, 3, 16), "E"},
    {TPassEntryFilter::mpLast30Days, At(2025, 2, 13), At(2025, 3, 16), "E"},
    {TPassEntryFilter::mpThisYear, At(2025, 1, 1), At(2025, 3, 16), "DE"},
    {TPassEntryFilter::mpLastYear, At(2024, 1, 1), At(2025, 1, 1), "BC"},
  };
  for (const TCase& Case : Cases)
  {
    Filter.Clear();
    Filter.ModiPresetClick(Case.Preset, Clock::Today());
    EXPECT_EQ(Filter.ModiFilterAfter(), Case.After) << Case.Preset;
    EXPECT_EQ(Filter.ModiFilterBefore(), Case.Before) << Case.Preset;
    EXPECT_EQ(Filter.CheckedPreset(Clock::Today()), Case.Preset);
    EXPECT_EQ(Kept(), Case.Expected) << Case.Preset;
    // The same preset again (now checked) switches the date filter off.
    Filter.ModiPresetClick(Case.Preset, Clock::Today());
    EXPECT_EQ(Filter.CheckedPreset(Clock::Today()), TPassEntryFilter::mpNone);
    EXPECT_EQ(Kept(), "ABCDE");
  }
}

TEST_F(PassEntryFilterTest, OnlyBothDateBoundsFilterAndOtherBoundsCountAsCustom)
{
  const QDate Today(2025, 3, 15);
  Filter.SetModiFilter(TDateTime::FromQDate(QDate(2000, 1, 1)), TDateTime());
  EXPECT_EQ(Kept(), "ABCDE");
  EXPECT_EQ(Filter.CheckedPreset(Today), TPassEntryFilter::mpNone);
  EXPECT_TRUE(Filter.Active());
  Filter.SetModiFilter(TDateTime::FromQDate(QDate(2000, 1, 1)), TDateTime::FromQDate(QDate(2000, 1, 2)));
  EXPECT_EQ(Filter.CheckedPreset(Today), TPassEntryFilter::mpCustom);
  EXPECT_EQ(Kept(), "");
  // From a custom range, a preset sets its own bounds rather than switching off.
  Filter.ModiPresetClick(TPassEntryFilter::mpToday, Today);
  EXPECT_EQ(Filter.CheckedPreset(Today), TPassEntryFilter::mpToday);
}
