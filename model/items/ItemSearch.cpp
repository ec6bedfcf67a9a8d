/*
 * Runs the quick search: reads each kind of item from the database, compares the lower-cased
 * titles in memory and appends the hits to the caller's list. SearchItems clears the list, builds
 * one TSearch and calls its methods for the types asked for; they share the list, the day taken as
 * today and the stop flag. Stopped is asked before each row, and once it is true the later
 * searches add nothing. SearchHitMatches applies the title rule again to a hit already found.
 */
#include "model/items/ItemSearch.h"

#include <QLocale>
#include <map>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/TagText.h"
#include "model/items/Anchor.h"

namespace
{
constexpr double DaysBack = 30;
constexpr double DaysAhead = 180;
// Hits of one event series at most; more would crowd out everything else.
constexpr int SeriesHits = 3;

bool HasTimeOfDay(TDateTime Time)
{
  return Time.ToQTime() != QTime(0, 0);
}

// An event's time span as lists show it: the start's date and, unless both ends fall at
// midnight, the span of the times.
QString FormatTaskTime(TDateTime Start, TDateTime End)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  if (Start.IsNone() || End.IsNone())
    return FormatTimeInterval(Settings.ShortDateFormat + u' ' + Settings.ShortTimeFormat, Start, End, Settings);
  QString Text = DateForm(Settings.ShortDateFormat, Start, Settings);
  if (HasTimeOfDay(Start) || HasTimeOfDay(End))
    Text += u' ' + FormatTimeInterval(Settings.ShortTimeFormat, Start, End, Settings);
  return Text;
}

// A title, lower-cased, found by Text: by its beginning; an anchor also by "\" and its name, a
// contact also by a later word of its name.
bool TitleMatches(TItemType Type, const QString& Lower, const QString& Text)
{
  if (Lower.startsWith(Text))
    return true;
  if (Type == itAnchor)
    return (u'\\' + Lower).startsWith(Text);
  // The blank in front ties the match to the start of a word: "smi" finds "anna smith", "mith"
  // does not.
  return Type == itContact && Lower.contains(u' ' + Text);
}

class TSearch
{
public:
  // Text, Hits and ShouldStop are kept as references, so the object must not outlive them. Today
  // is read once, which gives all searches of one run the same window even across midnight.
  TSearch(TDB& DB, const QString& Text, TZELKSearchInfoList& Hits, const std::function<bool()>& ShouldStop)
    : FDB(DB), FText(Text), FHits(Hits), FToday(TDateTime::FromQDate(Clock::Today())), FShouldStop(ShouldStop)
  {
  }
  // Asked before each row; once true it stays true.
  bool Stopped()
  {
    // An empty FShouldStop never stops the search. After its first true the function is not called
    // again.
    if (!FStopped && FShouldStop && FShouldStop())
      FStopped = true;
    return FStopped;
  }

  void Events();
  void ToDos();
  void Notes();
  void Anchors();
  void Contacts();
  void Groups();
  void PassEntries();

private:
  bool Matches(const QString& Title) const { return FLocale.toLower(Title).startsWith(FText); }
  TZELKSearchInfo* Add(int64_t idItem, const QString& Subject)
  {
    auto Hit = std::make_unique<TZELKSearchInfo>();
    Hit->idItem = idItem;
    Hit->Subject = Subject;
    return FHits[FHits.Add(std::move(Hit))];
  }
  // Calls Visit(row) for every row of the statement.
  template <typename TVisit>
  void ForEachRow(const QString& SQLText, TVisit&& Visit)
  {
    TSQL& SQL = FDB.ExecReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof() && !Stopped(); SQL.Next())
      Visit(SQL);
  }
  // Adds the rows (id, title as shown) whose title matches.
  void ByTitle(const QString& SQLText)
  {
    ForEachRow(SQLText, [this](TSQL& SQL) {
      const QString Subject = SQL.Fields(1).AsUTF8String();
      if (Matches(Subject))
        Add(SQL.Fields(0).AsInt64(), Subject);
    });
  }
  // The plain title of an event or to-do: its title, or its text when it has none.
  static QString TaskTitle(TSQL& SQL, int TitleColumn)
  {
    // The text must stand right after the title in the select, as it is read from TitleColumn + 1.
    // Tag text becomes plain text here, before it is compared or shown.
    const QString Title = SQL.Fields(TitleColumn).AsUTF8String();
    return TagTextToText(Title.isEmpty() ? SQL.Fields(TitleColumn + 1).AsUTF8String() : Title);
  }

  TDB& FDB;
  const QString& FText;
  TZELKSearchInfoList& FHits;
  const TDateTime FToday;
  const QLocale FLocale;
  const std::function<bool()>& FShouldStop;
  bool FStopped = false;
};

void TSearch::Events()
{
  std::map<int64_t, int> SeriesCount;
  // The trimming of series below relies on the order by StartTime: the first hit of a series in
  // the list is its earliest.
  TSQL& SQL = FDB.PrepareReadSQL(
    QStringLiteral("select idTask,idParent,Title,Text,StartTime,EndTime from TaskEditView "
                   "where StartTime>:P0 and StartTime<:P1 and Status=0 order by StartTime"));
  TStatementCloser Closer(SQL);
  SetAsDateTime(SQL.Params(0), FToday - DaysBack);
  SetAsDateTime(SQL.Params(1), FToday + DaysAhead);
  SQL.ExecQuery();
  for (; !SQL.Eof() && !Stopped(); SQL.Next())
  {
    const QString Title = TaskTitle(SQL, 2);
    if (!Matches(Title))
      continue;
    TZELKSearchInfo* Hit = Add(SQL.Fields(0).AsInt64(), Title);
    Hit->idParent = SQL.Fields(1).AsInt64();
    Hit->StartTime = AsDateTime(SQL.Fields(4));
    Hit->TimeStr = FormatTaskTime(Hit->StartTime, AsDateTime(SQL.Fields(5))) + QLatin1String("  ");
    // Events without a series are not trimmed, and the first three hits of a series pass. The
    // count is not lowered on a delete, so each further hit drops one and the series stays at
    // three.
    if (Hit->idParent == 0 || ++SeriesCount[Hit->idParent] <= SeriesHits)
      continue;
    // Past occurrences give way to later ones; once none is past, later ones are left out.
    int First = 0;
    // Ends at the latest on the hit just added, which has this idParent.
    while (FHits.Get(First)->idParent != Hit->idParent)
      ++First;
    // With today at day 100 and occurrences on days 90, 97, 104, 111, 118 and 125, day 111 pushes
    // out 90 and day 118 pushes out 97. Then 104 is the earliest and not past, so 125 itself, the
    // last in the list, is removed. An event earlier today does not count as past, since FToday is
    // midnight. Hit must not be used after this line.
    FHits.Delete(FToday > FHits.Get(First)->StartTime ? First : FHits.Count() - 1);
  }
}

void TSearch::ToDos()
{
  // A to-do needs no due date or one at most 30 days back, so one due 40 days ago is left out even
  // while open. One that is done must also have been completed within those 30 days.
  TSQL& SQL = FDB.PrepareReadSQL(
    QStringLiteral("select idToDo,Title,Text,StartTime,EndTime from ToDoEditView "
                   "where (EndTime>=:P0 or EndTime=:P1) and StartTime<:P2 and (Completed=:P3 or Completed>:P4) "
                   "and Status=0 order by StartTime"));
  TStatementCloser Closer(SQL);
  SetAsDateTime(SQL.Params(0), FToday - DaysBack);
  SetAsDateTime(SQL.Params(1), TDateTime());  // no due date
  SetAsDateTime(SQL.Params(2), FToday + DaysAhead);
  SetAsDateTime(SQL.Params(3), TDateTime());  // not completed
  SetAsDateTime(SQL.Params(4), FToday - DaysBack);
  SQL.ExecQuery();
  for (; !SQL.Eof() && !Stopped(); SQL.Next())
  {
    const QString Title = TaskTitle(SQL, 1);
    if (Matches(Title))
      Add(SQL.Fields(0).AsInt64(), Title)->TimeStr =
        FormatTaskTime(AsDateTime(SQL.Fields(3)), AsDateTime(SQL.Fields(4))) + QLatin1String("  ");
  }
}

void TSearch::Notes()
{
  ForEachRow(QStringLiteral("select idNote,Title from NoteEditView where Status=0"), [this](TSQL& SQL) {
    // Turned into plain text before the comparison, which ByTitle does not do.
    const QString Title = TagTextToText(SQL.Fields(1).AsUTF8String());
    if (Matches(Title))
      Add(SQL.Fields(0).AsInt64(), Title);
  });
}

void TSearch::Anchors()
{
  // LoadAll runs before the loop, so a stop asked for meanwhile takes effect once it has returned.
  TAnchorList List(FDB, 0);
  List.LoadAll();
  for (int i = 0; i < List.Count() && !Stopped(); ++i)
  {
    const TAnchor* Anchor = List.Get(i);
    if (!TitleMatches(itAnchor, FLocale.toLower(Anchor->FName), FText))
      continue;
    TZELKSearchInfo* Hit = Add(Anchor->FidAnchor, Anchor->FName);
    Hit->idParent = Anchor->FidParent;
    Hit->TimeStr = Anchor->GetPath();
  }
}

void TSearch::Contacts()
{
  ForEachRow(QStringLiteral("select idContact,Subject from ContactEditView where Status=0 and CollAdr=0"),
             [&](TSQL& SQL) {
               const QString Subject = SQL.Fields(1).AsUTF8String();
               if (TitleMatches(itContact, FLocale.toLower(Subject), FText))
                 Add(SQL.Fields(0).AsInt64(), Subject);
             });
}

void TSearch::Groups()
{
  ByTitle(QStringLiteral("select idContact,Subject from GroupFullView where Status=0 and CollAdr=0"));
}

void TSearch::PassEntries()
{
  ByTitle(QStringLiteral("select idPassEntry,Subject from PassEntryEditView where Status=0"));
}
}

void SearchItems(TDB& DB, const QString& Text, TZELKSearchInfoList& Hits)
{
  SearchItems(DB, Text, Hits, Params::IsItemEnabled);
}

bool SearchItems(TDB& DB, const QString& Text, TZELKSearchInfoList& Hits,
                 const std::function<bool(TItemType)>& Searched, const std::function<bool()>& ShouldStop)
{
  Hits.Clear();
  TSearch Search(DB, Text, Hits, ShouldStop);
  // Events runs first, on the list just cleared, so its look-up by idParent meets event hits
  // alone; anchors set idParent too.
  if (Searched(itTask))
    Search.Events();
  if (Searched(itToDo) && !Search.Stopped())
    Search.ToDos();
  if (Searched(itNote) && !Search.Stopped())
  {
    Search.Notes();
    Search.Anchors();
  }
  if (Searched(itContact) && !Search.Stopped())
  {
    Search.Contacts();
    Search.Groups();
  }
  if (Searched(itPassEntry) && !Search.Stopped())
    Search.PassEntries();
  // Asks ShouldStop once more, so a stop that comes after the last row also gives false.
  return !Search.Stopped();
}

bool SearchHitMatches(const TZELKSearchInfo& Hit, const QString& Text)
{
  return TitleMatches(GetItemType(Hit.idItem), QLocale().toLower(Hit.Subject), Text);
}
