/*
 * Implements the state that task-like items share: times, texts, completion, custom field values,
 * category, reminders and participants. The setters for times, texts, priority and completion
 * refuse an edit when the item is read-only or the value is the same; otherwise they call
 * DoBeforeChange, write the value with its dependent fields, and call Changed. Custom values sit
 * in two parallel lists, plain and HTML, indexed by the positions of the owning list's field
 * definitions, so those two lists must grow together. Reminder and participant lists are created
 * and read on first request. Stream reading first gathers everything in a holder and then moves it
 * into the item.
 */
#include "model/types/BaseTask.h"

#include <QIODevice>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/PackedFields.h"
#include "model/items/StampedRecord.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/Template.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/ContactDate.h"
#include "model/types/Participant.h"
#include "model/types/PassEntry.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"

namespace
{
constexpr int CheckBoxText = /*lang*/ 27;
// "The field %s holds more than 65,535 bytes …"
constexpr int FieldTooLongText = /*lang*/ 3450;
// Counted in UTF-8 bytes of the stored form, not in characters: a text of 40,000 letters "ä" takes
// 80,000 bytes and is refused by GetFields.
constexpr qsizetype MaxFieldBytes = 0xFFFF;
// What GetCalendarColor returns when no calendar is found for the item.
constexpr int32_t NoColor = 0x1FFFFFFF;

// An integer line of a template; Default when absent or not a number.
int TemplateInt(const TTemplate& Template, const QString& Name, int Default = 0)
{
  // The number must fill the whole line: "15" gives 15, while "15 min" or "2.5" leaves Ok false
  // and gives Default.
  bool Ok = false;
  const int Value = Template.FText.Value(Name).toInt(&Ok);
  return Ok ? Value : Default;
}

// "a, b" gives "a" and "b". An empty value still gives one empty piece, because split keeps empty
// parts; the callers keep only pieces found among a field's allowed values.
QStringList SplitTrimmed(const QString& Value)
{
  QStringList Pieces = Value.split(u',');
  for (QString& Piece : Pieces)
    Piece = Piece.trimmed();
  return Pieces;
}
}

// Defined here, where the category, reminder list and participant list types are complete, because
// destroying the owning pointers needs the full types.
TBaseTask::TTaskStreamRows::TTaskStreamRows() = default;
TBaseTask::TTaskStreamRows::~TTaskStreamRows() = default;

TBaseTask::TBaseTask(TBaseTaskList* List, TItemType ItemType) : TZELKItem(List, ItemType)
{
  Init();
}

TBaseTask::TBaseTask(TBaseTaskList* List, TFromRow Row) : TZELKItem(List, Row)
{
  Init();
}

// Both constructors end here, so the category and the own reminder exist from the start and are
// used without a null check. The reminder and participant lists stay null until GetReminders or
// GetParticipants is called.
void TBaseTask::Init()
{
  FCategory = std::make_unique<TCategory>(nullptr);
  FReminder = std::make_unique<TReminder>(this);
}

TBaseTask::~TBaseTask()
{
  // The lists drop their reference to this item before their reminders go.
  FReminders.reset();
  FParticipants.reset();
}

TBaseTaskList* TBaseTask::GetTaskList() const
{
  // The cast is unchecked. It holds because both constructors accept only a TBaseTaskList as the
  // owner.
  return static_cast<TBaseTaskList*>(FList);
}

TTaskFieldList& TBaseTask::GetFieldDefs() const
{
  return GetTaskList()->GetFields();
}

// Returns the UTF-8 form of Text, or throws rather than cut it when it exceeds Bytes. The limit is
// in bytes: "Müller" has 6 characters but needs 7. ItemText is the message and WordText the word
// put into it, both as language text numbers.
QByteArray FittingColumn(const QString& Text, qsizetype Bytes, int ItemText, int WordText)
{
  QByteArray Value = Text.toUtf8();
  if (Value.size() > Bytes)
    throw ETaskValueTooLong(FormatText(GetLangStr(ItemText), {GetLangStr(WordText), QString::number(Bytes)}));
  return Value;
}

// ---------------------------------------------------------------------------------------------
// Access and calendar

bool TBaseTask::GetNetworkReadOnly() const
{
  // One lock is enough: the item's own, its category's or its calendar's. The setters ask this
  // before they change a value.
  return TZELKItem::GetNetworkReadOnly() || FCategory->GetReadOnly() || GetCalendarReadOnly();
}

bool TBaseTask::GetStatusReadOnly() const
{
  return TZELKItem::GetStatusReadOnly() || FCategory->GetReadOnly() || GetCalendarReadOnly();
}

TCalendar* TBaseTask::GetCalendar()
{
  // The calendar is looked up on first use and the pointer kept; a failed search is repeated on
  // the next call. Code that writes FidCalendar directly must also clear FCalendar, as Assign
  // does, or the old calendar stays in effect.
  if (!FCalendar && GetTaskList()->GetCalendars() && FidCalendar != 0)
  {
    TZELKItem* Found = GetTaskList()->GetCalendars()->FindItem(static_cast<int64_t>(GetidCalendar()));
    FCalendar = static_cast<TCalendar*>(Found);
  }
  return FCalendar;
}

bool TBaseTask::GetCalendarReadOnly() const
{
  // The lookup may fill the cached pointer, hence the cast. An item without a calendar is not
  // restricted by one, and a subscription calendar is read-only whatever its own flag says.
  TCalendar* Calendar = const_cast<TBaseTask*>(this)->GetCalendar();
  return Calendar && (Calendar->FReadOnly || Calendar->FType == ctSubscription);
}

int32_t TBaseTask::GetCalendarColor()
{
  TCalendar* Calendar = GetCalendar();
  return Calendar ? Calendar->FColor : NoColor;
}

int32_t TBaseTask::GetColor()
{
  // Tasks and to-dos take the colour of their category; other kinds take that of their calendar,
  // which can be NoColor.
  const TItemType Type = GetListItemType();
  if (Type == itTask || Type == itToDo)
    return static_cast<int32_t>(FCategory->FColor);
  return GetCalendarColor();
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TBaseTask::GetTitle() const
{
  return FSubject.isEmpty() ? FirstLine(FText, 1) : FSubject;
}

QString TBaseTask::GetTitleHTML()
{
  const QString Subject = GetSubjectHTML();
  return Subject.isEmpty() ? FirstLine(GetTextHTML(), 1) : Subject;
}

QString TBaseTask::GetTextHTML()
{
  // The links are converted on the first read only. Code that stores HTML already in converted
  // form must set the flag, or the next read would convert it again.
  if (!FTextHTMLLinksLoaded)
  {
    FTextHTML = LoadLinksToURL(FTextHTML);
    FTextHTMLLinksLoaded = true;
  }
  return FTextHTML;
}

QString TBaseTask::GetShortText() const
{
  const TFormatSettings Settings = DefaultFormatSettings();
  // The trim removes the line break again when the interval text or the title is empty.
  return (FormatTimeInterval(Settings.ShortDateFormat + u' ' + Settings.ShortTimeFormat, FStartTime, FEndTime) +
          QLatin1String("\r\n") + GetTitle())
    .trimmed();
}

QString TBaseTask::PlainOf(const QString& HTML)
{
  // Without "<" or "&" there can be no tag or entity, so the text is returned as it is and the
  // conversion is saved.
  if (!HTML.contains(u'<') && !HTML.contains(u'&'))
    return HTML;
  return TagTextToText(HTML);
}

// ---------------------------------------------------------------------------------------------
// Reminders and participants

TReminderList& TBaseTask::GetReminders()
{
  if (!FReminders)
  {
    FReminders = std::make_unique<TReminderList>(this);
    // Only a stored item has rows to read; a new one starts with an empty list, which takes the
    // own reminder below if that has a time.
    if (GetIsStored())
      FReminders->Load(false);
    // The own reminder read with the item is the earliest pending one, which the list holds
    // as it is: only an edit of it not yet stored is carried over, so reading is no change.
    if (!FReminder->GetTime().IsNone() && (!GetIsStored() || FReminder->FModified))
    {
      // The carried-over edit goes into the first entry, so an empty list needs one to receive it.
      if (FReminders->Count() == 0)
        FReminders->AddNew();
      FReminders->Items(0)->Assign(*FReminder, false);
    }
  }
  return *FReminders;
}

TParticipantList& TBaseTask::GetParticipants()
{
  if (!FParticipants)
  {
    FParticipants = std::make_unique<TParticipantList>(this);
    if (GetIsStored())
      FParticipants->Load();
  }
  return *FParticipants;
}

bool TBaseTask::TaskPartsModified() const
{
  // Looks only at lists that already exist: one never requested holds no edit, so this test causes
  // no loading.
  return (FReminders && FReminders->FModified) || (FParticipants && FParticipants->FModified);
}

void TBaseTask::StoreTaskParts()
{
  // Once the list exists it has taken over any edit of the own reminder, so only the list is
  // stored. Without a list the own reminder is stored by itself.
  if (FReminders)
    FReminders->Store(true);
  else
    FReminder->Store(true);
  if (FParticipants)
    FParticipants->Store(true);
}

bool TBaseTask::GetOrganizerCancelled()
{
  // Called for its effect: the organizer fields are read only after the participants have been
  // loaded.
  GetParticipants();
  return FOrganizerCancelled;
}

QString TBaseTask::GetOrganizerEMail()
{
  GetParticipants();
  return FOrganizerEMail;
}

QString TBaseTask::GetOrganizerName()
{
  GetParticipants();
  return FOrganizerName.isEmpty() ? FOrganizerEMail : FOrganizerName;
}

void TBaseTask::SetOrganizerCancelled(bool Value)
{
  // The organizer setters do not go through DoBeforeChange and Changed. They stamp the change time
  // themselves and mark both the item and the participant list, which makes TaskPartsModified
  // report the edit.
  if (!AssignChanged(FOrganizerCancelled, Value))
    return;
  FLastChanged = Clock::Now();
  GetParticipants().FModified = true;
  FModified = true;
}

void TBaseTask::SetOrganizerEMail(const QString& Value)
{
  if (!AssignChanged(FOrganizerEMail, Value))
    return;
  FLastChanged = Clock::Now();
  GetParticipants().FModified = true;
  FModified = true;
}

void TBaseTask::SetOrganizerName(const QString& Value)
{
  if (!AssignChanged(FOrganizerName, Value))
    return;
  FLastChanged = Clock::Now();
  GetParticipants().FModified = true;
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// Setters

void TBaseTask::SetStartTime(TDateTime Value)
{
  if (GetNetworkReadOnly() || Value == FStartTime)
    return;
  DoBeforeChange();
  FStartTime = Value;
  // The end is pulled along, the duration is not kept: with 9:00 to 10:00, a start of 11:00 gives
  // 11:00 to 11:00. An item without an end stays without one.
  if (!FEndTime.IsNone() && IsBefore(FEndTime, FStartTime))
    FEndTime = FStartTime;
  Changed();
}

void TBaseTask::SetEndTime(TDateTime Value)
{
  if (GetNetworkReadOnly() || Value == FEndTime)
    return;
  DoBeforeChange();
  FEndTime = Value;
  // The mirror case: with 9:00 to 10:00, an end of 8:00 moves the start to 8:00 too. Clearing the
  // end leaves the start alone.
  if (!FEndTime.IsNone() && IsBefore(FEndTime, FStartTime))
    FStartTime = FEndTime;
  Changed();
}

void TBaseTask::SetTitle(const QString& Value)
{
  // Adjusted before the comparison, so a value that differs from the subject only in what
  // CheckChar changes counts as no edit.
  const QString Title = CheckChar(Value);
  if (GetNetworkReadOnly() || Title == FSubject)
    return;
  DoBeforeChange();
  FSubject = Title;
  // Plain and HTML forms are always written as a pair, since readers use either one without
  // checking it against the other.
  FSubjectHTML = TextToHTML(Title);
  FSubjectHTMLLinksLoaded = true;
  Changed();
}

void TBaseTask::SetTitleHTML(const QString& Value)
{
  // Compared with the converted form, which is also the form a caller gets when reading, so
  // writing back what was read changes nothing.
  if (GetNetworkReadOnly() || Value == GetSubjectHTML())
    return;
  DoBeforeChange();
  FSubjectHTML = Value;
  FSubjectHTMLLinksLoaded = true;
  FSubject = TagTextToText(Value);
  Changed();
}

void TBaseTask::SetText(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == FText)
    return;
  DoBeforeChange();
  FText = Value;
  FTextHTML = TextToHTML(Value);
  FTextHTMLLinksLoaded = true;
  Changed();
}

void TBaseTask::SetTextHTML(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == GetTextHTML())
    return;
  DoBeforeChange();
  FTextHTML = Value;
  FText = TagTextToText(Value);
  FTextHTMLLinksLoaded = true;
  Changed();
}

void TBaseTask::SetLocation(const QString& Value)
{
  const QString Location = CheckChar(Value);
  if (GetNetworkReadOnly() || Location == FLocation)
    return;
  DoBeforeChange();
  FLocation = Location;
  Changed();
}

void TBaseTask::SetPriority(int Value)
{
  // Limited before narrowing: 300 becomes 3, whereas casting it straight to 8 bits would give 44.
  const auto Priority = static_cast<int8_t>(std::clamp(Value, -3, 3));
  if (GetNetworkReadOnly() || Priority == FPriority)
    return;
  DoBeforeChange();
  FPriority = Priority;
  Changed();
}

void TBaseTask::SetCompletion(int Value)
{
  // Values outside -1 to 100 are pulled to the nearer end, so 200 becomes 100 and counts as
  // completed.
  const auto Completion = static_cast<int8_t>(std::clamp(Value, -1, 100));
  if (GetNetworkReadOnly() || Completion == FCompletion)
    return;
  DoBeforeChange();
  FCompletion = Completion;
  // Only 100 completes the item and stamps the current time. Any other new value clears the
  // completion time, for example going from 100 to 99.
  if (Completion == 100)
  {
    FCompleted = Clock::Now();
    // A completed item reminds of nothing: its reminder rows go with the next store.
    FReminder->SetTime(TDateTime());
    FReminder->FModified = true;
    FReminders.reset();
  }
  else
    FCompleted = TDateTime();
  Changed();
}

void TBaseTask::SetCompleted(TDateTime Value)
{
  if (GetNetworkReadOnly() || Value == FCompleted)
    return;
  // Completion is adjusted first because SetCompletion writes FCompleted itself, with the current
  // time or none; the given time must overwrite that afterwards. Clearing the time turns 100 into
  // 0 but leaves a partial value such as 40 as it is.
  if (!Value.IsNone())
    SetCompletion(100);
  else if (FCompletion == 100)
    SetCompletion(0);
  DoBeforeChange();
  FCompleted = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Custom field values

QString TBaseTask::GetField(int Index) const
{
  TTaskFieldList& Fields = GetFieldDefs();
  TBaseField* Field = Index >= 0 && Index < Fields.Count() ? Fields.Items(Index) : nullptr;
  // Reached for -1, which IndexOfField gives for an unknown id, and for positions that hold no
  // value yet.
  if (Index < 0 || Index >= FFields.size())
  {
    // A yes/no field without a value reads as its second text: with the values "Yes" and "No" the
    // result is "No".
    if (Field && Field->GetType() == ftYesNo && Field->GetValues().Count() > 1)
      return Field->GetValues()[1];
    return QString();
  }
  const QString& Value = FFields[Index];
  if (!Field)
    return Value;
  const TNotifyStringList& Values = Field->GetValues();
  switch (Field->GetType())
  {
  case ftYesNo:
  {
    // Stored as "1" for the first text; anything else, including an empty value, shows the second.
    const int Which = Value == QLatin1String("1") ? 0 : 1;
    return Which < Values.Count() ? Values[Which] : QString();
  }
  case ftCheckBox: return Value.isEmpty() ? QString() : GetLangSubStr(CheckBoxText, 0);
  // A value no longer among the choices shows as empty, but the stored value is left untouched.
  case ftComboBox: return Values.Lines().contains(Value) ? Value : QString();
  case ftCheckList:
  {
    // Shows only the pieces still among the choices: a stored "a,x,b" with choices a and b gives
    // "a, b". The stored value keeps all three.
    QStringList Kept;
    for (const QString& Piece : SplitTrimmed(Value))
      if (Values.Lines().contains(Piece))
        Kept << Piece;
    return Kept.join(QLatin1String(", "));
  }
  default: return Value;
  }
}

QString TBaseTask::GetFieldByID(int32_t idField) const
{
  return GetField(GetFieldDefs().IndexOfField(idField, false));
}

QString TBaseTask::GetFieldHTML(int Index)
{
  TTaskFieldList& Fields = GetFieldDefs();
  // Only a text field in use has HTML of its own to show; everything else, including an invalid
  // index, gets the plain display text from GetField.
  if (Index < 0 || Index >= Fields.EnabledCount() || Fields.Items(Index)->GetType() != ftText)
    return GetField(Index);
  if (Index >= FFieldsHTML.size())
    return QString();
  // One flag covers the whole list, so all values are converted together. Converting only the
  // requested one would leave the flag wrong for the others.
  if (!FFieldsHTMLLinksLoaded)
  {
    FFieldsHTMLLinksLoaded = true;
    for (QString& Value : FFieldsHTML)
      Value = LoadLinksToURL(Value);
  }
  return FFieldsHTML[Index];
}

QString TBaseTask::GetFieldByIDHTML(int32_t idField)
{
  return GetFieldHTML(GetFieldDefs().IndexOfField(idField, false));
}

// Pads both lists with empty values until Index is valid in each. Callers must rule out negative
// indexes first and call this before they index either list.
void TBaseTask::Reach(int Index)
{
  while (FFields.size() <= Index)
    FFields << QString();
  while (FFieldsHTML.size() <= Index)
    FFieldsHTML << QString();
}

// Turns an entered or displayed value into the form that is stored. Filter is set for plain input
// and off for HTML, where check list pieces are not compared with the choices.
QString TBaseTask::NormalizeValue(int Index, const QString& Value, bool Filter) const
{
  TTaskFieldList& Fields = GetFieldDefs();
  const TBaseField* Field = Index < Fields.Count() ? Fields.Items(Index) : nullptr;
  QString Result = Value;
  if (Field)
  {
    const TNotifyStringList& Values = Field->GetValues();
    switch (Field->GetType())
    {
    case ftDate:
      // A date that cannot be parsed is stored as empty rather than as unreadable text.
      if (StrToContactDate(Value).IsNone())
        Result.clear();
      break;
    case ftYesNo:
      // Turns the shown text back into the stored digit: with "Yes" and "No", "Yes" gives "1" and
      // any other text "0". An empty value stays empty, meaning not set.
      if (!Value.isEmpty())
        Result = Values.Count() > 0 && Value == Values[0] ? QStringLiteral("1") : QStringLiteral("0");
      break;
    case ftCheckList:
      // Drops pieces that are not among the choices and joins the rest without spaces: "a, x, b"
      // with choices a and b becomes "a,b".
      if (Filter)
      {
        QStringList Kept;
        for (const QString& Piece : SplitTrimmed(Value))
          if (Values.Lines().contains(Piece))
            Kept << Piece;
        Result = Kept.join(u',');
      }
      break;
    default: break;
    }
  }
  return CheckChar(Result);
}

void TBaseTask::SetField(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  Reach(Index);
  const QString Result = NormalizeValue(Index, Value, true);
  // The normalized value is compared, so entering "Yes" when "1" is stored is no change.
  if (Result == FFields[Index])
    return;
  DoBeforeChange();
  FFields[Index] = Result;
  FFieldsHTML[Index] = TextToHTML(Result);
  Changed();
}

void TBaseTask::SetFieldHTML(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  Reach(Index);
  const QString Result = NormalizeValue(Index, Value, false);
  if (Result == FFieldsHTML[Index])
    return;
  DoBeforeChange();
  FFieldsHTML[Index] = Result;
  FFields[Index] = TagTextToText(Result);
  Changed();
  FFieldsHTMLLinksLoaded = true;
}

void TBaseTask::SetFieldByID(int32_t idField, const QString& Value)
{
  if (GetNetworkReadOnly())
    return;
  const int Index = GetFieldDefs().IndexOfField(idField, false);
  if (Index >= 0)
    SetField(Index, Value);
}

void TBaseTask::SetFieldByIDHTML(int32_t idField, const QString& Value)
{
  if (GetNetworkReadOnly())
    return;
  const int Index = GetFieldDefs().IndexOfField(idField, false);
  if (Index >= 0)
    SetFieldHTML(Index, Value);
}

// Writes the value as given: no read-only check, no normalizing and no change notice, which suits
// reading stored data. Returns whether the value differed; the caller keeps the HTML list in step
// with its own call.
bool TBaseTask::InternalTrySetField(int Index, const QString& Value)
{
  if (Index < 0)
    return false;
  Reach(Index);
  return AssignChanged(FFields[Index], Value);
}

bool TBaseTask::InternalTrySetFieldHTML(int Index, const QString& Value)
{
  if (Index < 0)
    return false;
  Reach(Index);
  return AssignChanged(FFieldsHTML[Index], Value);
}

QByteArray TBaseTask::GetFields()
{
  // When the list is of another kind than the item's id, the list's definitions do not describe
  // this item's fields, so the bytes kept by SetFields are handed back unchanged.
  if (GetListItemType() != GetItemType(FidItem))
    return FFieldsText;
  TTaskFieldList& Fields = GetFieldDefs();
  std::vector<TPackedField> Records;
  // Positions without a definition or without a value list entry are left out, and empty values
  // produce no record.
  for (int I = 0; I < Fields.Count() && I < FFieldsHTML.size(); ++I)
  {
    if (FFieldsHTML[I].isEmpty())
      continue;
    const TBaseField* Field = Fields.Items(I);
    QByteArray Value;
    // A date is stored as its whole day number, independent of the display format: 45000.75
    // becomes "45000". SetFields turns it back into date text.
    if (Field->GetType() == ftDate)
      Value = QByteArray::number(static_cast<qint64>(std::trunc(StrToContactDate(FFields[I]).Value())));
    else
    {
      // The stored value: GetFieldHTML shows the other kinds as their display texts ("Yes"),
      // which would not read back as the value.
      Value = StoreURLToLinks(Field->GetType() == ftText ? GetFieldHTML(I) : FFieldsHTML[I]).toUtf8();
      // A value cut silently would be lost at the next store; the user shortens it instead.
      if (Value.size() > MaxFieldBytes)
        throw ETaskValueTooLong(FormatText(GetLangStr(FieldTooLongText), {Field->GetName()}));
    }
    // Records carry the field's id, not its position, so they still fit after the definitions are
    // reordered.
    Records.push_back({Field->GetidField(), Value});
  }
  return PackFields(Records);
}

void TBaseTask::SetFields(const QByteArray& Data)
{
  // The counterpart of the test in GetFields: data of another item kind is kept as raw bytes and
  // not taken apart.
  if (GetListItemType() != GetItemType(FidItem))
  {
    FFieldsText = Data;
    return;
  }
  FFieldsText.clear();
  TTaskFieldList& Fields = GetFieldDefs();
  for (const TPackedField& Record : UnpackFields(Data))
  {
    const int Index = Fields.IndexOfField(Record.idField, false);
    // Records of unknown definitions and of those out of use are not taken over.
    if (Index < 0 || Index >= Fields.EnabledCount())
      continue;
    QString Value = QString::fromUtf8(Record.Value);
    if (Fields.Items(Index)->GetType() == ftDate)
      Value = FormatContactDate(TDateTime(static_cast<double>(Record.Value.toLongLong())));
    InternalTrySetFieldHTML(Index, Value);
    InternalTrySetField(Index, TagTextToText(Value));
  }
  // The values just read hold links in their stored form, so the first GetFieldHTML of a text
  // field has to convert them.
  FFieldsHTMLLinksLoaded = false;
}

// ---------------------------------------------------------------------------------------------
// Copies and stream form

void TBaseTask::Assign(const TZELKItem& Item, bool FullCopy)
{
  // A full copy passes this check even on a read-only item.
  if (GetNetworkReadOnly() && !FullCopy)
    return;
  // The const is cast away because the getters below may convert links or load lists in the
  // source. The result is null for an item that is no task, and then only the base part is copied.
  auto* Source = const_cast<TBaseTask*>(dynamic_cast<const TBaseTask*>(&Item));
  if (!Source || Source == this)
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  FSubject = Source->FSubject;
  FSubjectHTML = Source->GetSubjectHTML();
  FSubjectHTMLLinksLoaded = true;
  FText = Source->FText;
  FTextHTML = Source->GetTextHTML();
  FTextHTMLLinksLoaded = true;
  FStartTime = Source->FStartTime;
  FEndTime = Source->FEndTime;
  FLocation = Source->FLocation;
  FPriority = Source->FPriority;
  FCompletion = Source->FCompletion;
  FCompleted = Source->FCompleted;
  FCategory->Assign(Source->FCategory.get(), FullCopy);
  FReminder->Assign(*Source->FReminder, FullCopy);
  // When neither side has opened its list, copying the own reminder is enough. Otherwise both
  // lists are loaded and copied whole.
  if (FReminders || Source->FReminders)
    GetReminders().Assign(Source->GetReminders(), FullCopy);
  GetParticipants().Assign(Source->GetParticipants(), FullCopy);
  FOrganizerName = Source->FOrganizerName;
  FOrganizerEMail = Source->FOrganizerEMail;
  FOrganizerCancelled = Source->FOrganizerCancelled;
  if (FullCopy)
  {
    // A full copy takes the id directly and forgets the cached calendar, which the next
    // GetCalendar looks up again.
    FidCalendar = Source->GetidCalendar();
    FCalendar = nullptr;
  }
  else
    SetidCalendar(Source->GetidCalendar());
  FFields.clear();
  FFieldsHTML.clear();
  TTaskFieldList& Mine = GetFieldDefs();
  TTaskFieldList& Theirs = Source->GetFieldDefs();
  for (int I = 0; I < Theirs.Count(); ++I)
  {
    const TBaseField* Field = Theirs.Items(I);
    int32_t idField = Field->GetidField();
    // The two lists can order and number their fields differently, so values are matched by id. A
    // definition missing here is added only for a value worth keeping and only if the user may
    // edit definitions.
    if (!Mine.FindField(idField))
    {
      if (Source->GetField(I).isEmpty() || Access::NoEditContField)
        continue;
      const int Position = Mine.AddField(*Field);
      if (Position < 0)
        continue;
      // AddField matches a user field by name, so the definition found can have a different id
      // here than in the source.
      idField = Mine.Items(Position)->GetidField();
    }
    // The position is looked up afresh for each value because adding a definition can shift the
    // others. The shown text is passed, which SetFieldHTML turns back into the stored form.
    SetFieldHTML(Mine.IndexOfField(idField, false), Source->GetFieldHTML(I));
  }
  FFieldsText = Source->FFieldsText;
  TZELKItem::Assign(Item, FullCopy);
}

void TBaseTask::StoreToStream(QIODevice& Stream)
{
  // The order and width of everything written here must match ReadStreamRows followed by
  // ReadTaskStreamRows; there are no markers to resynchronize on.
  TZELKItem::StoreToStream(Stream);
  StoreDateTimeToStream(Stream, FStartTime.Value());
  StoreDateTimeToStream(Stream, FEndTime.Value());
  StoreStrToStream(Stream, GetTextHTML());
  StoreStrToStream(Stream, FLocation);
  StoreValueToStream<int8_t>(Stream, FPriority);
  StoreValueToStream<int8_t>(Stream, FCompletion);
  StoreDateTimeToStream(Stream, FCompleted.Value());
  QString Plain;
  for (const QString& Value : FFields)
    Plain += Value + QLatin1String("\r\n");
  StoreStrToStream(Stream, Plain);
  GetFieldHTML(0);
  StoreStrToStream(Stream, FFieldsHTML.isEmpty() ? QString() : PassFieldsToDelimitedText(FFieldsHTML));
  StoreStrToStream(Stream, QString::fromLocal8Bit(FFieldsText));
  StoreStrToStream(Stream, FOrganizerName);
  StoreStrToStream(Stream, FOrganizerEMail);
  StoreValueToStream<uint8_t>(Stream, FOrganizerCancelled ? 1 : 0);
  FCategory->StoreToStream(Stream);
  GetReminders().StoreToStream(Stream);
  GetParticipants().StoreToStream(Stream);
}

std::unique_ptr<TBaseTask::TTaskStreamRows> TBaseTask::ReadTaskStreamRows(QIODevice& Stream)
{
  // Fills a separate holder instead of the item's fields, so a read that ends in an exception does
  // not leave the item half replaced by these values.
  auto Rows = std::make_unique<TTaskStreamRows>();
  Rows->Start = TDateTime(LoadDateTimeFromStream(Stream));
  Rows->End = TDateTime(LoadDateTimeFromStream(Stream));
  Rows->TextHTML = LoadStrFromStream(Stream);
  Rows->Location = LoadStrFromStream(Stream);
  Rows->Priority = LoadValueFromStream<int8_t>(Stream);
  Rows->Completion = LoadValueFromStream<int8_t>(Stream);
  Rows->Completed = TDateTime(LoadDateTimeFromStream(Stream));
  // Read to move past it in the stream; the plain values are rebuilt from the HTML ones when the
  // rows are taken.
  Rows->Fields = LoadStrFromStream(Stream);
  Rows->FieldsHTML = LoadStrFromStream(Stream);
  Rows->FieldsText = LoadStrFromStream(Stream);
  Rows->OrganizerName = LoadStrFromStream(Stream);
  Rows->OrganizerEMail = LoadStrFromStream(Stream);
  Rows->OrganizerCancelled = LoadValueFromStream<uint8_t>(Stream) != 0;
  Rows->Category = std::make_unique<TCategory>(nullptr);
  Rows->Category->LoadFromStream(Stream);
  Rows->Reminders = std::make_unique<TReminderList>(this);
  Rows->Reminders->LoadFromStream(Stream);
  Rows->Participants = std::make_unique<TParticipantList>(this);
  Rows->Participants->LoadFromStream(Stream);
  return Rows;
}

void TBaseTask::TakeTaskStreamRows(TTaskStreamRows& Rows)
{
  FStartTime = Rows.Start;
  FEndTime = Rows.End;
  FTextHTML = Rows.TextHTML;
  FText = TagTextToText(FTextHTML);
  FTextHTMLLinksLoaded = true;
  FLocation = Rows.Location;
  FPriority = Rows.Priority;
  FCompletion = Rows.Completion;
  FCompleted = Rows.Completed;
  // An empty text stands for no values at all, matching what StoreToStream writes for an empty
  // list.
  FFieldsHTML = Rows.FieldsHTML.isEmpty() ? QStringList() : DelimitedTextToPassFields(Rows.FieldsHTML);
  FFields.clear();
  for (const QString& Value : FFieldsHTML)
    FFields << TagTextToText(Value);
  FFieldsHTMLLinksLoaded = true;
  FFieldsText = Rows.FieldsText.toLocal8Bit();
  FOrganizerName = Rows.OrganizerName;
  FOrganizerEMail = Rows.OrganizerEMail;
  FOrganizerCancelled = Rows.OrganizerCancelled;
  FCategory->Assign(Rows.Category.get(), true);
  // Category, reminders and participants came from a stream, not from the vault, so each is marked
  // as changed to be written with the next store.
  FCategory->FModified = true;
  // The list's own reminder becomes the item's: the earliest one with a time.
  FReminders = std::move(Rows.Reminders);
  // Reset first, so the own reminder stays without a time when no reminder in the list has one.
  FReminder->Reset();
  for (int I = 0; I < FReminders->Count(); ++I)
    if (!FReminders->Items(I)->GetTime().IsNone())
    {
      FReminder->Assign(*FReminders->Items(I), true);
      break;
    }
  FReminders->FModified = true;
  FParticipants = std::move(Rows.Participants);
  FParticipants->FModified = true;
  FModified = true;
}

void TBaseTask::LoadFromStream(QIODevice& Stream)
{
  // Both parts are read completely before either is applied, base part first as it was written.
  TStreamRows Base = ReadStreamRows(Stream);
  std::unique_ptr<TTaskStreamRows> Rows = ReadTaskStreamRows(Stream);
  TakeStreamRows(Base);
  TakeTaskStreamRows(*Rows);
}

void TBaseTask::StoreLinkToStream(QIODevice& Stream)
{
  const QString Title = GetTitle();
  // An item with neither subject nor text to name it uses the base form of the link.
  if (Title.isEmpty())
  {
    TZELKItem::StoreLinkToStream(Stream);
    return;
  }
  StoreStrToStream(Stream, GetItemLink());
  StoreStrToStream(Stream, Title);
}

// ---------------------------------------------------------------------------------------------
// Templates

void TBaseTask::AssignTemplateTexts(const TTemplate& Template)
{
  const TNotifyStringList& Lines = Template.FText;
  SetTitleHTML(Lines.Value(QStringLiteral("Title")));
  // Line breaks within the text are written as <br> in the template and become real ones here.
  SetTextHTML(Lines.Value(QStringLiteral("Text")).replace(QLatin1String("<br>"), QLatin1String("\r\n")));
  SetPriority(TemplateInt(Template, QStringLiteral("Priority")));
  const int Status = TemplateInt(Template, QStringLiteral("Status"));
  // A status of 2 or more in the template leaves the item's status as it is; a missing line counts
  // as 0.
  if (Status < 2)
    SetStatus(static_cast<uint8_t>(Status));
  SetStatusReadOnly(TemplateInt(Template, QStringLiteral("StatusReadOnly")) != 0);
  SetLocation(Lines.Value(QStringLiteral("Location")));
  // The list lives only in this method, so the category found is copied into the item's own rather
  // than referenced. An unknown id keeps the present category.
  TCategoryList Categories(GetDB());
  Categories.Load(CategoryTypeBit(ctCategory));
  if (TCategory* Category = Categories.FindCategory(TemplateInt(Template, QStringLiteral("Category"))))
    FCategory->Assign(Category, true);
}

void TBaseTask::AssignTemplateReminders(const TTemplate& Template)
{
  const TNotifyStringList& Lines = Template.FText;
  TReminderList& Reminders = GetReminders();
  // Cleared before the time check, so an item with neither a start nor an end finishes without
  // reminders.
  Reminders.Clear();
  if (FStartTime.IsNone() && FEndTime.IsNone())
    return;
  QString Name = QStringLiteral("Reminder");
  // The names run "Reminder", "Reminder1", "Reminder2" and so on. The first missing or empty one
  // ends the loop, so entries after a gap are ignored.
  while (!Lines.Value(Name).isEmpty())
  {
    TReminder* Reminder = Reminders.AddNew();
    // The template gives minutes before the start, and a day has 1440: 90 is 0.0625 days, so a
    // start at 10:00 reminds at 8:30.
    Reminder->SetTime(IncDays(FStartTime, -TemplateInt(Template, Name) / 1440.0));
    Reminder->SetSoundType(static_cast<int8_t>(TemplateInt(Template, Name + QLatin1String(".SoundType"))));
    Reminder->SetSoundFile(Lines.Value(Name + QLatin1String(".SoundFile")));
    Reminder->SetMessageType(static_cast<int8_t>(TemplateInt(Template, Name + QLatin1String(".MessageType"))));
    Reminder->SetMessageText(Lines.Value(Name + QLatin1String(".MessageText")));
    Reminder->SetRunProgram(Lines.Value(Name + QLatin1String(".RunProgram")));
    Name = QStringLiteral("Reminder") + QString::number(Reminders.Count());
  }
}

void TBaseTask::AssignTemplateRule(TRepeatInfo& Rule, const TTemplate& Template)
{
  const auto Int = [&](const char* Name) { return TemplateInt(Template, QLatin1String(Name)); };
  // Reset first, so a template without a repeat type leaves no trace of an earlier rule.
  Rule.Reset();
  if (Template.FText.IndexOfName(QStringLiteral("RepeatInfo.RepeatType")) < 0)
    return;
  Rule.SetStartDate(TDateTime(Int("RepeatInfo.StartDate")));
  Rule.SetRepeatType(static_cast<TRepeatType>(Int("RepeatInfo.RepeatType")));
  const int EndType = Int("RepeatInfo.RepeatEndType");
  Rule.SetRepeatEndType(static_cast<TRepeatEndType>(EndType));
  // The end type decides which limit is read: a number of occurrences or an end date. With other
  // types neither is set.
  if (EndType == retOccurrence)
    Rule.SetOccurCount(Int("RepeatInfo.OccurCount"));
  else if (EndType == retDate)
    Rule.SetEndDate(TDateTime(Int("RepeatInfo.EndDate")));
  Rule.SetNumber(static_cast<uint8_t>(Int("RepeatInfo.Number")));
  Rule.SetDay(static_cast<uint8_t>(Int("RepeatInfo.Day")));
  Rule.SetWeekMask(static_cast<uint8_t>(Int("RepeatInfo.WeekMask")));
  Rule.SetWeekNumber(static_cast<uint8_t>(Int("RepeatInfo.WeekNumber")));
  Rule.SetWeekDay(static_cast<uint8_t>(Int("RepeatInfo.WeekDay")));
  Rule.SetMonth(static_cast<uint8_t>(Int("RepeatInfo.Month")));
  Rule.FRegenerate = Int("RepeatInfo.Regenerate");
}
