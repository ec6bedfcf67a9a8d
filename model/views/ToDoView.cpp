/*
 * Captions, formats and orders the rows of the to-do screens and keeps their settings. Load reads
 * the stored layout through TView, then the user's parameters, and matches the columns to the
 * custom fields; Store writes the same keys back. Captions, texts and comparisons are all chosen
 * by column id, so a new built-in column has to be considered in each of them. Setters mark the
 * view modified when the setting lives in the view, and assign directly when it lives in
 * TToDoViewOptions. Comparison runs from the sort keys through fixed tie-breaks to the item id;
 * tree mode repeats it for the ancestors, level by level.
 */
#include "model/views/ToDoView.h"

#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ParamStore.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"
#include "model/views/TaskView.h"

namespace
{
constexpr int CheckBoxText = /*lang*/ 27;
constexpr int ShowInScheduleText = /*lang*/ 1941;
constexpr int FloatingText = /*lang*/ 1971;
// Column captions by field id.
const std::pair<int32_t, int> Captions[] = {
  {302, /*lang*/ 1915}, {303, /*lang*/ 1916}, {304, /*lang*/ 1918}, {305, /*lang*/ 1901}, {306, /*lang*/ 1902},
  {307, /*lang*/ 1903}, {308, /*lang*/ 1917}, {309, /*lang*/ 2304}, {310, /*lang*/ 242},  {311, /*lang*/ 1938},
  {312, /*lang*/ 838},  {313, /*lang*/ 2801}, {314, /*lang*/ 406},  {315, /*lang*/ 1914}, {316, /*lang*/ 8532},
  {317, /*lang*/ 844},  {319, /*lang*/ 1948}, {320, /*lang*/ 225},  {322, /*lang*/ 1082}, {397, /*lang*/ 4700},
  {398, /*lang*/ 1966}, {399, /*lang*/ 226},
};
// Custom fields have ids from here on.
constexpr int32_t FirstCustomField = 1000;
constexpr int32_t NewFieldWidth = 120;

// An ampersand in a Qt or Windows caption marks the shortcut letter and has no place in a column
// header. Just the first one is removed: "Show in &schedule" becomes "Show in schedule".
QString WithoutFirstAmpersand(QString Text)
{
  const qsizetype At = Text.indexOf(u'&');
  if (At >= 0)
    Text.remove(At, 1);
  return Text;
}

// One language text holds both words: part 0 is the one for true, part 1 the one for false.
QString YesNo(bool Value)
{
  return GetLangSubStr(CheckBoxText, Value ? 0 : 1);
}

// Any other text counts as false, the empty one included.
bool IsTrue(const QString& Text)
{
  return Text == QLatin1String("1");
}

// Non-numeric texts keep the current value.
int32_t IntParam(const QString& Text, int32_t Current)
{
  // toInt clears Ok for empty, non-numeric and overflowing text alike, so " 2 " gives 2 while ""
  // and "99999999999" give Current.
  bool Ok = false;
  const int32_t Value = Text.trimmed().toInt(&Ok);
  return Ok ? Value : Current;
}
}

TToDoView::TToDoView(TDB& DB, int32_t idView) : TView(DB, idView), FToDos(std::make_unique<TToDoList>(DB)) {}

// Defined here and not in the header, where TToDoList and TToDoListInfoList are only declared:
// unique_ptr needs the complete types to delete them.
TToDoView::~TToDoView() = default;

// Looks in the caption table first, then at the two captions that need their ampersand removed,
// and last among the custom fields. An id found nowhere gives an empty name.
QString TToDoView::GetFieldName(int32_t idField) const
{
  for (const auto& [ID, Text] : Captions)
    if (ID == idField)
      return GetLangStr(Text);
  if (idField == 318)
    return WithoutFirstAmpersand(GetLangStr(ShowInScheduleText));
  if (idField == 321)
    return WithoutFirstAmpersand(GetLangStr(FloatingText));
  const TBaseField* Definition = FToDos->GetFields().FindField(idField);
  return Definition ? Definition->GetName() : QString();
}

TZELKItemList& TToDoView::GetDataList()
{
  return *FToDos;
}

void TToDoView::ForgetListNames()
{
  FLists.reset();
}

// Names come from a list that is created at the first call and kept until ForgetListNames.
QString TToDoView::GetListName(int32_t idList)
{
  if (!FLists)
    FLists = std::make_unique<TToDoListInfoList>(FDB);
  TZELKItem* List = FLists->FindItem(static_cast<int64_t>(idList));
  if (!List)
  {
    // A miss may mean that the names are not loaded yet or that the to-do list is newer than them,
    // so they are read once more before giving up. An id that stays unknown causes this read at
    // each call.
    FLists->LoadAll();
    List = FLists->FindItem(static_cast<int64_t>(idList));
  }
  return List ? List->FSubject : QString();
}

// Item has to be a TToDo, since the cast is not checked. Unset values mostly give an empty text
// instead of a zero, which lets HideEmptyFields recognise a column without content.
QString TToDoView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  auto& ToDo = static_cast<TToDo&>(Item);
  using namespace TaskTexts;
  if (idField >= FirstCustomField)
    return ToDo.GetFieldByID(idField);
  switch (idField)
  {
  case 302: return ToDo.FPriority != 0 ? QString::number(ToDo.FPriority) : QString();
  case 303: return ToDo.GetCategory().FidCategory != 0 ? ToDo.GetCategory().GetName() : QString();
  case 304:
    return ToDo.FStartTime.IsNone() ? QString()
                                    : WeekdayPrefix(ToDo.FStartTime, ExportFormat) + DateTime(ToDo.FStartTime);
  case 305:
  {
    if (ToDo.FEndTime.IsNone())
      return QString();
    // FEndTime only tells whether there is a due date; the text shown comes from GetDueDate.
    // CompareToDo orders by FEndTime itself.
    const TDateTime Due = ToDo.GetDueDate();
    return WeekdayPrefix(Due, ExportFormat) + DateTime(Due);
  }
  case 306: return ToDo.GetTitle();
  // A negative completion means no text, while 0 is a real value and shows as "0%".
  case 307: return ToDo.FCompletion >= 0 ? QString::number(ToDo.FCompletion) + u'%' : QString();
  case 308: return ToDo.GetAssignedNames();
  case 309: return ToDo.GetAttachmentNames();
  case 310: return ToDo.GetStatus() != 0 ? QString::number(ToDo.GetStatus()) : QString();
  case 311: return ToDo.FLocation;
  case 312:
  {
    // A completed to-do without due date took until its completion.
    const TDateTime End = ToDo.FCompletion == 100 && ToDo.FEndTime.IsNone() ? ToDo.FCompleted : ToDo.FEndTime;
    return FormatDuration(ToDo.FStartTime, End, ExportFormat);
  }
  case 313: return OptionalDateTime(ToDo.FCreated);
  case 314: return OptionalDateTime(ToDo.FLastChanged);
  case 315: return OptionalDateTime(ToDo.FCompleted);
  case 316: return OptionalDateTime(ToDo.GetReminder().GetTime());
  // Given as a bare 1 or 0, unlike 318 and 321, which give the words from YesNo.
  case 317: return ToDo.IsRepeating() ? QStringLiteral("1") : QStringLiteral("0");
  case 318: return YesNo(ToDo.GetShowInSchedule());
  case 319: return GetListName(ToDo.GetidList());
  case 320: return ToDo.GetTags();
  case 321: return YesNo(ToDo.GetFloating());
  // The participants come one to a line. Skipping empty parts keeps a closing line break from
  // leaving a comma at the end: "A\r\nB\r\n" becomes "A, B".
  case 322:
    return ToDo.GetParticipants()
      .AsTextList(true)
      .split(QLatin1String("\r\n"), Qt::SkipEmptyParts)
      .join(QLatin1String(", "));
  case 398: return ToDo.GetPath();
  case 399: return ToDo.FText;
  }
  // Reached by ids without a case. Column 397 is one of them: it has a caption and an order but no
  // text.
  return QString();
}

// Orders two to-dos by one field, ascending. The result is negative when A comes first, and 0
// leaves the decision to the next key in CompareFlat.
int TToDoView::CompareToDo(TToDo& A, TToDo& B, int32_t K)
{
  if (K >= FirstCustomField)
  {
    const QString TextA = A.GetFieldByID(K);
    const QString TextB = B.GetFieldByID(K);
    // Date fields are stored as text but must be compared as dates: as text, a day-first
    // 02.01.2025 would come before 15.12.2024. A text that is no date counts as the default
    // TDateTime.
    const TBaseField* Definition = FToDos->GetFields().FindField(K);
    if (Definition && Definition->GetType() == ftDate)
      return CompareDateTime(ZELKStrToDateDef(TextA, TDateTime()), ZELKStrToDateDef(TextB, TDateTime()));
    return AnsiCompareText(TextA, TextB);
  }
  // In tree mode the created and last changed columns compare the times taken for the whole
  // subtree, so a parent is placed by what happened below it too.
  const bool Tree = FViewMode >= 1;
  switch (K)
  {
  case 0: return A.FIndex - B.FIndex;
  case 302: return A.FPriority - B.FPriority;
  case 303: return AnsiCompareText(A.GetCategory().GetName(), B.GetCategory().GetName());
  case 304: return CompareDateTime(A.FStartTime, B.FStartTime);
  case 305:
    // A to-do without a due date is due after every dated one.
    if (A.FEndTime.IsNone() != B.FEndTime.IsNone())
      return A.FEndTime.IsNone() ? 1 : -1;
    return CompareDateTime(A.FEndTime, B.FEndTime);
  case 307: return A.FCompletion - B.FCompletion;
  case 308: return AnsiCompareText(A.GetAssignedNames(), B.GetAssignedNames());
  case 309: return AnsiCompareText(A.GetAttachmentNames(), B.GetAttachmentNames());
  case 310: return A.GetStatus() - B.GetStatus();
  case 311: return AnsiCompareText(A.FLocation, B.FLocation);
  case 312:
    if (A.FStartTime.IsNone() || A.FEndTime.IsNone() || B.FStartTime.IsNone() || B.FEndTime.IsNone())
      return 0;
    return CompareDateTime(TDateTime(DaysBetween(A.FStartTime, A.FEndTime)), TDateTime(DaysBetween(B.FStartTime, B.FEndTime)));
  case 313:
    return Tree ? CompareDateTime(A.CreatedForTree(), B.CreatedForTree()) : CompareDateTime(A.FCreated, B.FCreated);
  case 314:
    return Tree ? CompareDateTime(A.LastChangedForTree(), B.LastChangedForTree())
                : CompareDateTime(A.FLastChanged, B.FLastChanged);
  case 315: return CompareDateTime(A.FCompleted, B.FCompleted);
  case 316: return CompareDateTime(A.GetReminder().GetTime(), B.GetReminder().GetTime());
  // Flags order false before true: 0 - 1 is -1, so the to-do that does not repeat comes first.
  case 317: return int(A.IsRepeating()) - int(B.IsRepeating());
  case 318: return int(A.GetShowInSchedule()) - int(B.GetShowInSchedule());
  case 321: return int(A.GetFloating()) - int(B.GetFloating());
  case 319: return AnsiCompareText(GetListName(A.GetidList()), GetListName(B.GetidList()));
  case 320: return AnsiCompareText(A.GetTags(), B.GetTags());
  // To-dos that follow up an item come first.
  case 397: return int(B.GetFollowUpID() > 0) - int(A.GetFollowUpID() > 0);
  case 398: return AnsiCompareText(A.GetPath(), B.GetPath());
  case 399: return AnsiCompareText(A.FText, B.FText);
  }
  // The title, 306, is compared here, as is any id without a case.
  return AnsiCompareText(A.FSubject, B.FSubject);
}

// Orders two to-dos without regard to their parents. When the user's sort keys tie, index, start,
// due date, title and creation time decide in that order, and the id comes last so that rows equal
// in everything else still have a fixed order.
int TToDoView::CompareFlat(TToDo& A, TToDo& B)
{
  // Common in tree mode, where two to-dos of one branch share ancestors and each shared one is
  // compared with itself.
  if (&A == &B)
    return 0;
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareToDo(A, B, Field); }))
    return Result;
  for (int32_t Field : {0, 304, 305, 306})
    if (const int Result = CompareToDo(A, B, Field))
      return Result;
  if (const int Result = CompareDateTime(A.FCreated, B.FCreated))
    return Result;
  // The low halves of the ids, as 32-bit numbers.
  return static_cast<int32_t>(static_cast<uint32_t>(A.GetidItem()) - static_cast<uint32_t>(B.GetidItem()));
}

int TToDoView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  return CompareItem(Item1, Item2, false);
}

// In tree mode the ancestors are compared from the root down, and the first level that differs
// decides, which keeps each branch together. OneLevel asks for the flat order whatever the view
// mode.
int TToDoView::CompareItem(TZELKItem* Item1, TZELKItem* Item2, bool OneLevel)
{
  auto* A = static_cast<TToDo*>(Item1);
  auto* B = static_cast<TToDo*>(Item2);
  if (FViewMode == 0 || OneLevel)
    return CompareFlat(*A, *B);
  const int LevelA = A->GetLevel();
  const int LevelB = B->GetLevel();
  for (int Level = 0; Level <= std::min(LevelA, LevelB); ++Level)
  {
    auto* AncestorA = static_cast<TToDo*>(GetParentItem(A, Level));
    auto* AncestorB = static_cast<TToDo*>(GetParentItem(B, Level));
    // A parent chain that ends early gives no ancestor to compare; the level difference below then
    // decides.
    if (!AncestorA || !AncestorB)
      break;
    if (const int Result = CompareFlat(*AncestorA, *AncestorB))
      return Result;
  }
  // Reached when one is an ancestor of the other. For a to-do at level 2 and its root at level 0
  // the result is 2, so the root comes first, whatever the sort keys say.
  return LevelA - LevelB;
}

// ---------------------------------------------------------------------------------------------
// Settings

int64_t TToDoView::ParamParent(int64_t idParent) const
{
  // Parent 0 holds the one set shared by all lists. Load and Store both take their key from here
  // and have to agree on it.
  return TToDoViewOptions::PerList == 1 ? idParent : 0;
}

void TToDoView::SetViewMode(int32_t Value)
{
  if (Value == FViewMode)
    return;
  FViewMode = Value;
  FModified = true;
}

// The side panel and the today list each have their own program-wide mode. The remaining view uses
// FDateMode when settings are kept per list and the shared DateMode otherwise.
int32_t TToDoView::GetDateMode() const
{
  if (FidView == SidebarViewID)
    return TToDoViewOptions::SidebarDateMode;
  if (FidView == TodayViewID)
    return TToDoViewOptions::TodayDateMode;
  return TToDoViewOptions::PerList == 1 ? FDateMode : TToDoViewOptions::DateMode;
}

// Takes the same branches as GetDateMode, so a value set is the value read back. Only FDateMode is
// written by Store, hence only that branch marks the view modified.
void TToDoView::SetDateMode(int32_t Value)
{
  if (FidView == SidebarViewID)
    TToDoViewOptions::SidebarDateMode = Value;
  else if (FidView == TodayViewID)
    TToDoViewOptions::TodayDateMode = Value;
  else if (TToDoViewOptions::PerList != 1)
    TToDoViewOptions::DateMode = Value;
  else if (Value != FDateMode)
  {
    FDateMode = Value;
    FModified = true;
  }
}

bool TToDoView::GetHideCompleted() const
{
  // For the side panel FHideCompleted is loaded and stored but has no effect on the answer.
  return FidView == SidebarViewID ? TToDoViewOptions::SidebarHideCompleted : FHideCompleted;
}

void TToDoView::SetHideCompleted(bool Value)
{
  if (FidView == SidebarViewID)
    TToDoViewOptions::SidebarHideCompleted = Value;
  else if (Value != FHideCompleted)
  {
    FHideCompleted = Value;
    FModified = true;
  }
}

void TToDoView::SetTemplateID(int32_t Value)
{
  if (FidView != ModuleViewID || Value == FTemplateID)
    return;
  FTemplateID = Value;
  FModified = true;
}

void TToDoView::SetShowCategories(const QStringList& Value)
{
  if (TaskTexts::AssignCategories(FShowCategories, Value))
    FModified = true;
}

void TToDoView::DeleteCategories()
{
  // Works on what the list holds at the moment, so the to-dos have to be loaded before.
  TaskTexts::DeleteUnshown(FShowCategories, *FToDos);
}

void TToDoView::Load(int64_t idParent)
{
  // Saved first because TView::Load overwrites FSelectedID with the stored selection, or with 0
  // when there is none.
  const int64_t Selected = FSelectedID;
  TView::Load(idParent);
  // A selection made before the load wins over the stored one.
  if (Selected != 0)
    FSelectedID = Selected;
  const int64_t P = ParamParent(idParent);
  // Each kind of view has its own key, and Store has to use the same ones. The module falls back
  // on the value in ParamView when its parameter is not a number; the other two keep the mode they
  // have.
  if (FidView == TodayViewID)
    FViewMode = IntParam(LoadParam(FDB, QStringLiteral("TodayToDosViewMode")), FViewMode);
  else if (FidView == SidebarViewID)
    FViewMode = IntParam(LoadParam(FDB, QStringLiteral("SidebarToDosViewMode")), FViewMode);
  else
    FViewMode = IntParam(LoadParam(FDB, QStringLiteral("ToDosViewMode"), P),
                         FDB.ReadFieldAsInteger(QStringLiteral("select ToDosViewMode from ParamView")));
  FHideCompleted = IsTrue(LoadParam(FDB, QStringLiteral("ToDosHideCompleted"), P));
  const QString Categories = FidView == SidebarViewID ? LoadParam(FDB, QStringLiteral("TodayToDosShowCategories"))
                                                      : LoadParam(FDB, QStringLiteral("ToDosShowCategories"), P);
  FShowCategories = TaskTexts::SortedCategories(Categories.split(u','));
  // A list without a mode of its own starts with the shared one. With shared settings FDateMode is
  // not read by GetDateMode and can stay as it is.
  if (TToDoViewOptions::PerList == 1)
    FDateMode = IntParam(LoadParam(FDB, QStringLiteral("ToDosDateMode"), P), TToDoViewOptions::DateMode);
  if (FidView == ModuleViewID)
    FTemplateID = IntParam(LoadParam(FDB, QStringLiteral("ToDosTemplateID"), P), 0);

  TTaskFieldList& Definitions = FToDos->GetFields();
  Definitions.LoadAll();
  // Gives each custom field a column unless the stored layout has one, whose width and position
  // are then kept. A new column takes the place of its field among the definitions.
  for (int I = 0; I < Definitions.Count(); ++I)
  {
    const int32_t ID = Definitions.Items(I)->GetidField();
    if (FFields->IndexOfField(ID) >= 0)
      continue;
    TField* Field = FFields->AddNew();
    Field->FidField = ID;
    Field->FWidth = NewFieldWidth;
    Field->FIndex = I;
  }
  // What was just read is no change by the user: Store leaves the parameters alone until a setter
  // alters something.
  FModified = false;
  // Has to follow the loop above, which adds columns for disabled fields too. It runs backwards
  // because a deletion moves the later columns down by one.
  for (int I = FFields->Count() - 1; I >= 0; --I)
  {
    const int32_t ID = FFields->Get(I)->FidField;
    if (ID <= 9999)
      continue;
    const TBaseField* Definition = Definitions.FindField(ID);
    if (!Definition || !Definition->GetEnabled())
      FFields->Delete(I);
  }
  ShowOnlyInLinksPanel({304, 305, 306});
}

void TToDoView::Store()
{
  // This block must come before TView::Store, which clears FModified; the other way round the
  // parameters would not be written.
  if (FModified)
  {
    {
      TWriteTransaction Transaction(FDB, false);
      // The selection is also kept under parent 0, besides the row TView::Store writes for the
      // current parent. An inserted row has no SortFields, which TView::Load reads as no sort
      // keys.
      UpdateElseInsert(FDB, QStringLiteral("update ViewParamView set SelectedItem=:P0 where idView=:P1 and idParent=0"),
                       QStringLiteral("insert into ViewParamView (SelectedItem,idView,idParent) values(:P0,:P1,0)"),
                       [&](TSQL& SQL) {
                         SQL.Params(0).SetAsInt64(FSelectedID);
                         SQL.Params(1).SetAsInteger(FidView);
                         SQL.ExecQuery();
                       });
      Transaction.Commit();
    }
    // FidParent may have been changed by SetidParent since the load; the parameters then go to the
    // new parent.
    const int64_t P = ParamParent(FidParent);
    StoreParam(FDB, QStringLiteral("ToDosHideCompleted"), FHideCompleted ? QStringLiteral("1") : QStringLiteral("0"),
               P);
    if (FidView == SidebarViewID)
      StoreParam(FDB, QStringLiteral("TodayToDosShowCategories"), FShowCategories.join(u','));
    else
      StoreParam(FDB, QStringLiteral("ToDosShowCategories"), FShowCategories.join(u','), P);
    if (FidView == TodayViewID)
      StoreParam(FDB, QStringLiteral("TodayToDosViewMode"), QString::number(FViewMode));
    else if (FidView == SidebarViewID)
      StoreParam(FDB, QStringLiteral("SidebarToDosViewMode"), QString::number(FViewMode));
    else
      StoreParam(FDB, QStringLiteral("ToDosViewMode"), QString::number(FViewMode), P);
    if (TToDoViewOptions::PerList == 1)
      StoreParam(FDB, QStringLiteral("ToDosDateMode"), QString::number(FDateMode), P);
    if (FidView == ModuleViewID)
      StoreParam(FDB, QStringLiteral("ToDosTemplateID"), QString::number(FTemplateID), P);
  }
  TView::Store();
}
