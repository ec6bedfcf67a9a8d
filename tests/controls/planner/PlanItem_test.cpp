/*
 * Checks plan items and the source that owns them: what the setters keep in order, which changes
 * are announced, and what saving, reverting, copying and deleting leave behind. Most source tests
 * go through a helper that records every event the source raises, so they can compare exact
 * counts. Adding a meeting raises a change itself, which is why tests often read the counter again
 * before the step they are about.
 */
#include "controls/planner/PlannerSource.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace
{
const TDateTime Nine = EncodeDateTime(2026, 12, 14, 9, 0, 0, 0);
const TDateTime Ten = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
const TDateTime Eleven = EncodeDateTime(2026, 12, 14, 11, 0, 0, 0);

// A source that counts what it tells its owner.
struct TCountingSource
{
  // The handlers below capture the address of this object, so it has to stay where it was made and
  // must not be copied or moved.
  TSPPlannerSource Source;
  int Changes = 0;
  std::vector<TSPPlanItem*> ChangedItems;
  std::vector<TSPPlanItem*> DeletedItems;
  std::vector<TSPPlanItem*> SavedItems;

  TCountingSource()
  {
    Source.OnChange = [this](QObject*) { ++Changes; };
    Source.OnItemChange = [this](QObject*, TSPPlanItem* item) { ChangedItems.push_back(item); };
    Source.OnItemDelete = [this](QObject*, TSPPlanItem* item) { DeletedItems.push_back(item); };
    Source.OnItemSave = [this](QObject*, TSPPlanItem* item) { SavedItems.push_back(item); };
  }

  TSPPlanItem* AddMeeting(const QString& title = QStringLiteral("Meeting"), TColor color = clRed)
  {
    // The fixed values matter to other tests: 10:00 to 11:00, busy, completion -1. Setting one of
    // them again must count as no change.
    return Source.AddItem(QStringLiteral("Room"), title, QStringLiteral("Here"), QString(), Ten, Eleven, false, false,
                          color, bsBusy, -1, QString());
  }
};
}

TEST(TSPPlanItemTest, StartAndEndNeverCross)
{
  struct TCase
  {
    const char* Name;
    bool MoveStart;
    TDateTime Value;
    TDateTime WantStart;
    TDateTime WantEnd;
  };
  // A start moved past the end takes the end with it instead of keeping the length: 12:00 leaves
  // an item from 12:00 to 12:00. An end set before the start is pulled up to it, so the length is
  // 0 there too and never negative.
  const TCase cases[] = {
    {"start after the end drags the end along", true, EncodeDateTime(2026, 12, 14, 12, 0, 0, 0),
     EncodeDateTime(2026, 12, 14, 12, 0, 0, 0), EncodeDateTime(2026, 12, 14, 12, 0, 0, 0)},
    {"start before the end leaves the end", true, Nine, Nine, Eleven},
    {"end before the start becomes the start", false, Nine, Ten, Ten},
    {"end after the start is kept", false, EncodeDateTime(2026, 12, 14, 12, 0, 0, 0), Ten,
     EncodeDateTime(2026, 12, 14, 12, 0, 0, 0)},
  };
  for (const TCase& c : cases)
  {
    TSPPlanItem item;
    // Start first, then end: a default item's times are not relied on, and in this order neither
    // setter corrects the other.
    item.SetStartTime(Ten);
    item.SetEndTime(Eleven);
    if (c.MoveStart)
      item.SetStartTime(c.Value);
    else
      item.SetEndTime(c.Value);
    EXPECT_EQ(item.StartTime(), c.WantStart) << c.Name;
    EXPECT_EQ(item.EndTime(), c.WantEnd) << c.Name;
    EXPECT_DOUBLE_EQ(item.Duration(), (c.WantEnd - c.WantStart)) << c.Name;
  }
}

TEST(TSPPlanItemTest, NoColourIsStoredAsTheWindowColourOnlyWhenSet)
{
  TCountingSource owner;
  EXPECT_EQ(owner.AddMeeting(QStringLiteral("Added"), clNone)->Color(), clWindow);

  TSPPlanItem made;
  // A new item keeps clNone until a colour is set; setting clNone itself is what turns it into
  // clWindow.
  EXPECT_EQ(made.Color(), clNone);
  made.SetColor(clNone);
  EXPECT_EQ(made.Color(), clWindow);
  made.SetColor(clRed);
  EXPECT_EQ(made.Color(), clRed);
}

TEST(TSPPlanItemTest, SettersTellTheSourceOnlyOfRealChanges)
{
  TCountingSource owner;
  TSPPlanItem* item = owner.AddMeeting();
  // Adding the item raised one change but does not leave it marked as modified.
  ASSERT_EQ(owner.Changes, 1);
  ASSERT_FALSE(item->Modified());

  item->SetTitle(QStringLiteral("Meeting"));
  item->SetLocation(QStringLiteral("Here"));
  item->SetBusyStatus(bsBusy);
  item->SetCompletion(-1);
  item->MoveBy(0);
  EXPECT_EQ(owner.Changes, 1);
  EXPECT_FALSE(item->Modified());

  item->SetTitle(QStringLiteral("Review"));
  item->SetIsPrivate(true);
  item->MoveBy(1.0 / 24);
  // One change from adding plus one from each of the three setters. MoveBy moves start and end yet
  // is announced once.
  EXPECT_EQ(owner.Changes, 4);
  // Exactly three entries: adding an item raises the general change but not the item change.
  EXPECT_EQ(owner.ChangedItems, std::vector<TSPPlanItem*>(3, item));
  EXPECT_TRUE(item->Modified());
  // Compared with CompareDateTime because 1.0 / 24 has no exact binary value.
  EXPECT_EQ(CompareDateTime(item->StartTime(), Eleven), 0);
}

TEST(TSPPlanItemTest, RevertBringsBackTheAcceptedValuesButNotLocationOrCompletion)
{
  TCountingSource owner;
  TSPPlanItem* item = owner.AddMeeting();
  item->SetTitle(QStringLiteral("Moved"));
  item->SetStartTime(Nine);
  item->SetResource(QStringLiteral("Hall"));
  item->SetLocation(QStringLiteral("There"));
  item->SetCompletion(50);
  // Read after the edits, so the check at the end sees only what Revert raises.
  const int before = owner.Changes;

  item->Revert();

  // Title, start and resource return to the values the item was added with. Location and
  // completion keep their edits, although the item no longer counts as modified.
  EXPECT_EQ(item->Title(), QStringLiteral("Meeting"));
  EXPECT_EQ(item->StartTime(), Ten);
  EXPECT_EQ(item->Resource(), QStringLiteral("Room"));
  EXPECT_EQ(item->Location(), QStringLiteral("There"));
  EXPECT_EQ(item->Completion(), 50);
  EXPECT_FALSE(item->Modified());
  EXPECT_EQ(owner.Changes, before + 1);
}

TEST(TSPPlanItemTest, SaveRaisesTheSaveEventThenAccepts)
{
  TCountingSource owner;
  TSPPlanItem* item = owner.AddMeeting();
  item->SetTitle(QStringLiteral("Saved"));
  item->Save();
  EXPECT_EQ(owner.SavedItems, std::vector<TSPPlanItem*>{item});
  // Saving made the new title the accepted one, so Revert has nothing older to return to.
  item->Revert();
  EXPECT_EQ(item->Title(), QStringLiteral("Saved"));
}

TEST(TSPPlanItemTest, AssignCopiesTheItemButNotTheCallersData)
{
  TSPPlanItem from;
  from.SetTitle(QStringLiteral("Copy me"));
  from.SetStartTime(Nine);
  from.SetEndTime(Ten);
  from.SetLocation(QStringLiteral("Lab"));
  from.SetIsToDo(true);
  from.SetForcedOrder(3);
  from.SetHint(QStringLiteral("hint"));
  from.AddCategory(QStringLiteral("Work"), clBlue);
  from.Icons().Add(4);
  int data = 0;
  from.SetData(&data);

  TSPPlanItem to;
  to.Assign(&from);
  // Assigning null is ignored and must not clear what was just copied.
  to.Assign(nullptr);

  EXPECT_EQ(to.Title(), QStringLiteral("Copy me"));
  EXPECT_EQ(to.StartTime(), Nine);
  EXPECT_EQ(to.EndTime(), Ten);
  EXPECT_EQ(to.Location(), QStringLiteral("Lab"));
  EXPECT_TRUE(to.IsToDo());
  EXPECT_TRUE(to.Icons().HasIcon(4));
  // Forced order, hint, categories and the data pointer stay at their defaults, while the icons
  // are copied.
  EXPECT_EQ(to.ForcedOrder(), 0);
  EXPECT_TRUE(to.Hint().isEmpty());
  EXPECT_EQ(to.CategoriesCount(), 0);
  EXPECT_EQ(to.Data(), nullptr);
  EXPECT_FALSE(to.Modified());
}

// A hint given by a source is made once, when it is first asked for; a plain hint set later
// replaces the source.
TEST(TSPPlanItemTest, AHintSourceIsAskedOnlyWhenTheHintIsShown)
{
  TSPPlanItem item;
  int asked = 0;
  item.SetHintSource([&asked] {
    ++asked;
    return QStringLiteral("Standup\r\n\r\nStart: 9:00");
  });
  // Setting the source does not call it; the text is made at the first Hint() and kept for the
  // second.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(item.Hint(), QStringLiteral("Standup\r\n\r\nStart: 9:00"));
  EXPECT_EQ(item.Hint(), QStringLiteral("Standup\r\n\r\nStart: 9:00"));
  EXPECT_EQ(asked, 1);

  item.SetHintSource([&asked] {
    ++asked;
    return QStringLiteral("never");
  });
  // Replaces the source before it was ever asked, so the count stays at 1.
  item.SetHint(QStringLiteral("Lunch"));
  EXPECT_EQ(item.Hint(), QStringLiteral("Lunch"));
  EXPECT_EQ(asked, 1);
}

TEST(TSPPlanIconsTest, CapacityMovesInStepsOfEightAndChangesAreAnnounced)
{
  TSPPlanIcons icons;
  int changes = 0;
  icons.OnChange = [&changes] { ++changes; };
  EXPECT_EQ(icons.Capacity(), 8);
  // Add returns the new icon's index. The ninth icon does not fit into eight slots and adds
  // another step of eight.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(icons.Add(100 + i), i);
  EXPECT_EQ(icons.Capacity(), 16);

  icons.Delete(0);
  EXPECT_EQ(icons.Item(0), 101);
  // Eight icons are left in 16 slots, a full step unused, so one step is given back.
  EXPECT_EQ(icons.Capacity(), 8) << "16 slots for 8 icons shrink by a step";
  icons.Delete(0);
  EXPECT_EQ(icons.Capacity(), 8) << "never below one step";
  EXPECT_EQ(icons.Count(), 7);
  EXPECT_TRUE(icons.HasIcon(108));
  EXPECT_FALSE(icons.HasIcon(100));
  // Valid indexes run from 0 to Count() - 1; with seven icons, 7 is already outside and throws.
  EXPECT_THROW(icons.Item(7), Exception);

  icons.Clear();
  const int afterClear = changes;
  icons.Clear();
  EXPECT_EQ(changes, afterClear) << "clearing an empty list changes nothing";
  // Nine additions, two deletions and one clear that had something to remove.
  EXPECT_EQ(changes, 9 + 2 + 1);
}

TEST(TSPCustomSourceTest, UpdatesHoldNotificationsUntilAnEndUpdate)
{
  TCountingSource owner;
  owner.Source.EndUpdate();
  EXPECT_EQ(owner.Source.UpdateCount(), 0) << "an EndUpdate without BeginUpdate does nothing";
  EXPECT_EQ(owner.Changes, 0);

  owner.Source.BeginUpdate();
  owner.Source.BeginUpdate();
  owner.AddMeeting();
  EXPECT_EQ(owner.Changes, 0);
  // Only the first of two nested updates is closed here, so a caller with an outer update still
  // open can already be notified.
  owner.Source.EndUpdate();
  EXPECT_EQ(owner.Changes, 1) << "the first EndUpdate already tells of the pending change";
  owner.Source.EndUpdate();
  EXPECT_EQ(owner.Changes, 1) << "nothing is pending any more";
}

TEST(TSPCustomSourceTest, DeletingAnItemTellsTheOwnerBeforeItGoes)
{
  TCountingSource owner;
  TSPPlanItem* first = owner.AddMeeting(QStringLiteral("First"));
  TSPPlanItem* second = owner.AddMeeting(QStringLiteral("Second"));
  // Replaces the helper's recording handler, so it has to fill DeletedItems itself.
  owner.Source.OnItemDelete = [&owner](QObject*, TSPPlanItem* item) {
    // Still in the list while the owner hears of it.
    EXPECT_GE(owner.Source.IndexOf(item), 0);
    owner.DeletedItems.push_back(item);
  };
  const int before = owner.Changes;

  // Deleting through the item raises the delete event and then a single change.
  second->Delete();
  EXPECT_EQ(owner.DeletedItems, std::vector<TSPPlanItem*>{second});
  EXPECT_EQ(owner.Source.Count(), 1);
  EXPECT_EQ(owner.Changes, before + 1);

  owner.Source.Remove(first);
  EXPECT_EQ(owner.DeletedItems.size(), 1u) << "Remove frees without the delete event";
  EXPECT_EQ(owner.Source.Count(), 0);
  EXPECT_THROW(owner.Source.Items(0), Exception);
}

TEST(TSPCustomSourceTest, ClearNotifiesOnceAndRevertRunsInOneUpdate)
{
  TCountingSource owner;
  for (int i = 0; i < 3; ++i)
    owner.AddMeeting()->SetTitle(QStringLiteral("Changed %1").arg(i));
  // Read after the three titles were changed, so only the notifications of Revert are counted.
  int changes = owner.Changes;
  owner.Source.Revert();
  // Three items go back to their accepted titles, but the owner hears of it once.
  EXPECT_EQ(owner.Changes, changes + 1);
  EXPECT_EQ(owner.Source.Items(2)->Title(), QStringLiteral("Meeting"));

  changes = owner.Changes;
  owner.Source.Clear();
  EXPECT_EQ(owner.Changes, changes + 1);
  EXPECT_EQ(owner.Source.Count(), 0);
}

TEST(TSPCustomSourceTest, LinksHearOfChangesUntilTheyGo)
{
  TCountingSource owner;
  auto link = std::make_unique<TSPPlannerLink>();
  std::vector<TSPCustomSource*> heard;
  link->OnChange = [&heard](TSPCustomSource* sender) { heard.push_back(sender); };
  // The source gets a bare pointer and the test keeps ownership. Registering also makes the source
  // the link's sender.
  owner.Source.RegisterChanges(link.get());
  EXPECT_EQ(link->Sender(), &owner.Source);

  owner.AddMeeting();
  EXPECT_EQ(heard, std::vector<TSPCustomSource*>{&owner.Source});

  // If the link did not unregister when freed, the next change would call into a dead object.
  link.reset();
  owner.AddMeeting();
  EXPECT_EQ(heard.size(), 1u) << "a freed link unregistered itself";
}

TEST(TSPCustomSourceTest, RequestItemsAsksTheOwnerForTheRange)
{
  TSPPlannerSource source;
  std::vector<std::pair<TDateTime, TDateTime>> asked;
  source.OnRequestItems = [&asked](QObject*, TDateTime start, TDateTime end) { asked.emplace_back(start, end); };
  source.RequestItems(Nine, Eleven);
  source.RequestAllItems();
  // Only the call with a range reached the handler; RequestAllItems does not raise this event.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, Nine);
  EXPECT_EQ(asked[0].second, Eleven);
}

TEST(TSPCustomSourceTest, AReadOnlySourceRefusesChanges)
{
  TSPPlannerSource source;
  EXPECT_TRUE(source.CanModify());
  source.SetReadOnly(true);
  EXPECT_FALSE(source.CanModify());
}

TEST(TSPCustomSourceTest, ItemsOfADerivedClassAreMadeByTheItemClass)
{
  struct TTaggedItem : TSPPlanItem
  {
    int Tag = 7;
  };
  TSPPlannerSource source;
  // The source makes its items through this function, so callers can hang their own fields on an
  // item.
  source.SetPlanItemClass([] { return std::make_unique<TTaggedItem>(); });
  // Add returns the base type; the cast gives null if the source made a plain item instead.
  auto* item = dynamic_cast<TTaggedItem*>(source.Add());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Source(), &source);
}
