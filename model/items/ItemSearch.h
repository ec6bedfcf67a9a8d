#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"
#include "model/items/MemList.h"

class TDB;

// One hit of the quick item search.
struct TZELKSearchInfo
{
  int64_t idItem = 0;
  int64_t idParent = 0;  // an event occurrence's series, an anchor's note tab; else 0
  QString Subject;       // the plain title shown
  QString TimeStr;       // events and to-dos: their time span and two blanks; anchors: their path
  TDateTime StartTime;   // events only
};

class TZELKSearchInfoList : public TMemList<TZELKSearchInfo>
{
public:
  TZELKSearchInfo* Get(int Index) const { return (*this)[Index]; }
};

// The quick search behind the link and tag pop-ups, run at every keystroke: the live items
// whose title, lower-cased, begins with Text (which the caller lower-cases), in this order:
// events from 30 days back to 180 days ahead (at most three of one series, moving towards the
// future), to-dos open or done within the last 30 days and starting before 180 days ahead,
// notes, note anchors (also found by "\" + their name, so "\" alone lists them all), contacts
// (also by a later word of their name), contact groups, password entries. Only the types this
// edition offers are searched. Hits replaces what the list held; there is no limit.
void SearchItems(TDB& DB, const QString& Text, TZELKSearchInfoList& Hits);
// The same over the types for which Searched holds. ShouldStop, when given, is asked before each
// row: a search nobody waits for any longer ends there, with the hits found so far, and the
// answer is false.
bool SearchItems(TDB& DB, const QString& Text, TZELKSearchInfoList& Hits,
                 const std::function<bool(TItemType)>& Searched, const std::function<bool()>& ShouldStop = {});
// Whether a hit of the search for one text is still one for Text, a longer word that begins
// with it (both lower-cased): what a list may show while the search for Text runs.
bool SearchHitMatches(const TZELKSearchInfo& Hit, const QString& Text);
