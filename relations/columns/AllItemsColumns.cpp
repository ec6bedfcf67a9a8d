/*
 * Gives a caption, a text and an order to items of mixed kinds by passing each column id to the
 * module view that knows it. The range an id falls in picks the module, the item's runtime class
 * has to agree, and ids above 2999 are looked up among the fields of the contact, to-do and
 * password views. Those views, like the mail accounts, are built on first use and then shared by
 * captions, texts and comparisons. Sorting enters at CompareNodes, which takes the all-items
 * view's keys in turn and passes module keys to CompareAllItemsItem.
 */
#include "relations/columns/AllItemsColumns.h"

#include <QRegularExpression>

#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/types/Contact.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/Task.h"
#include "model/types/ToDo.h"
#include "model/views/ContactView.h"
#include "model/views/Field.h"
#include "model/views/MessageView.h"
#include "model/views/PassEntryView.h"
#include "model/views/SearchView.h"
#include "model/views/TaskView.h"
#include "model/views/ToDoView.h"

namespace
{
constexpr int NotesCaptionText = /*lang*/ 123;
constexpr int TagsCaptionText = /*lang*/ 225;
constexpr int NoteTextCaptionText = /*lang*/ 8552;
constexpr int BodyCaptionText = /*lang*/ 6010;

// The view ids of the module views.
constexpr int32_t ContactsViewID = 1;
constexpr int32_t EventsViewID = 2;
constexpr int32_t ToDosViewID = 3;
constexpr int32_t NotesViewID = 5;
constexpr int32_t MailViewID = TMessageView::ViewID;
constexpr int32_t PasswordsViewID = 8;

// Both ends count as inside, so In(id, 1000, 1098) takes 1098 and leaves 1099 to a later test.
bool In(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// These tests share one signature so that CompareAllItemsItem can hold the right one in a function
// pointer. They go by runtime class: a derived class passes too, and a null pointer gives false.
bool IsContact(const TZELKItem* item) { return dynamic_cast<const TContact*>(item); }
bool IsEvent(const TZELKItem* item) { return dynamic_cast<const TTask*>(item); }
bool IsToDo(const TZELKItem* item) { return dynamic_cast<const TToDo*>(item); }
bool IsPassEntry(const TZELKItem* item) { return dynamic_cast<const TPassEntry*>(item); }
bool IsMessage(const TZELKItem* item)
{
  return dynamic_cast<const TMessage*>(item);
}
bool IsNote(const TZELKItem* item)
{
  return dynamic_cast<const TNote*>(item);
}

// A note's text for its column: every tab's text after one blank, as one line. Tabs are read
// when the note has none in memory.
QString NoteText(TZELKItem& item)
{
  // The cast is unchecked, so callers must have asked IsNote first.
  auto& note = static_cast<TNote&>(item);
  // A note that has no tabs and was never stored has nothing to read, so its text stays empty.
  if (note.GetTabs().Count() == 0 && note.GetIsStored())
    note.LoadTabs(false);
  QString text;
  for (int i = 0; i < note.GetTabs().Count(); ++i)
    text += u' ' + note.GetTabs().Items(i)->GetText();
  return Linearize(text);
}

QString TimeText(TDateTime value) { return value.IsNone() ? QString() : DateTimeText(value); }
}  // namespace

TAllItemsColumns::TAllItemsColumns(TDB& db, int64_t idParent) : FDB(db), FidParent(idParent) {}

// Defined here because the unique_ptr members need the complete view classes to delete them, and
// the header only declares those classes.
TAllItemsColumns::~TAllItemsColumns() = default;

// Builds and loads the view on the first call and returns the same object afterwards. The other
// view getters work alike, and all load with FidParent, which keeps this owner's layouts apart.
TContactView& TAllItemsColumns::GetContactView()
{
  if (!FContactView)
  {
    FContactView = std::make_unique<TContactView>(FDB, 0, false);
    FContactView->Load(FidParent);
  }
  return *FContactView;
}

TTaskView& TAllItemsColumns::GetTasksView()
{
  if (!FTasksView)
  {
    FTasksView = std::make_unique<TTaskView>(FDB);
    FTasksView->Load(FidParent);
  }
  return *FTasksView;
}

TToDoView& TAllItemsColumns::GetToDosView()
{
  if (!FToDosView)
  {
    FToDosView = std::make_unique<TToDoView>(FDB, ToDosViewID);
    FToDosView->Load(FidParent);
  }
  return *FToDosView;
}

TPassEntryView& TAllItemsColumns::GetPassView()
{
  if (!FPassView)
  {
    FPassView = std::make_unique<TPassEntryView>(FDB);
    FPassView->Load(FidParent);
  }
  return *FPassView;
}

TMessageView& TAllItemsColumns::GetMailsView()
{
  if (!FMailsView)
  {
    FMailsView = std::make_unique<TMessageView>(FDB);
    FMailsView->Load(FidParent);
  }
  return *FMailsView;
}

TMailAccountList& TAllItemsColumns::GetMailAccounts()
{
  if (!FMailAccounts)
  {
    FMailAccounts = std::make_unique<TMailAccountList>(FDB);
    // Both loads are needed: Location and MessageText find a folder by its id and then read the
    // account from that folder.
    FMailAccounts->LoadAll();
    FMailAccounts->LoadFolders();
  }
  return *FMailAccounts;
}

QString TAllItemsColumns::Location(TZELKItem& item)
{
  if (!IsMessage(&item))
    return ItemLocation(item);
  // A message takes its place from its mail folder and that folder's account; if either is missing
  // the location is empty, not a partial path.
  TMailFolder* folder = GetMailAccounts().FindFolder(static_cast<TMessage&>(item).GetidFolder());
  if (!folder || !folder->GetAccount())
    return QString();
  return MailLocation(folder->GetAccount()->GetName(), folder->GetPath(), folder->GetName());
}

TSearchView& TAllItemsColumns::GetAllItemsView()
{
  if (!FAllItemsView)
  {
    FAllItemsView = std::make_unique<TSearchView>(FDB);
    FAllItemsView->Load(FidParent);
  }
  return *FAllItemsView;
}

int32_t TAllItemsColumns::GetFieldID(int32_t idView, int32_t idField)
{
  struct TPair
  {
    int32_t view;
    int32_t field;
    int32_t common;
  };
  // Fields that several modules have in common share one id here, so that a mixed list needs a
  // single column for them: to-do field 306 and mail field 706 both become 1002.
  static constexpr TPair Mapped[] = {
    {EventsViewID, 201, 1001},    {EventsViewID, 203, 1005},    {EventsViewID, 206, 1002},
    {EventsViewID, 209, 1006},    {EventsViewID, 213, 1003},    {EventsViewID, 214, 1008},
    {EventsViewID, 218, 1010},    {ToDosViewID, 303, 1005},     {ToDosViewID, 306, 1002},
    {ToDosViewID, 309, 1006},     {ToDosViewID, 313, 1003},     {ToDosViewID, 314, 1008},
    {ToDosViewID, 320, 1010},     {NotesViewID, 501, 1001},     {NotesViewID, 506, 1002},
    {NotesViewID, 511, 1004},     {NotesViewID, 513, 1003},     {NotesViewID, 514, 1008},
    {NotesViewID, 520, 1010},     {ContactsViewID, 92, 1006},   {ContactsViewID, 93, 1003},
    {ContactsViewID, 94, 1008},   {ContactsViewID, 95, 1010},   {MailViewID, 702, 1006},
    {MailViewID, 706, 1002},      {MailViewID, 710, 1003},      {MailViewID, 713, 1010},
    {PasswordsViewID, 801, 1002}, {PasswordsViewID, 892, 1006}, {PasswordsViewID, 893, 1003},
    {PasswordsViewID, 894, 1008}, {PasswordsViewID, 895, 1010},
  };
  // The table is searched before the shift, so contact field 92 gives 1006 and not 2192.
  for (const TPair& pair : Mapped)
    if (pair.view == idView && pair.field == idField)
      return pair.common;
  if (idView == NotesViewID || idView == TSearchView::ViewID)
    return idField;
  // A field that only its module has moves up by 2100: contact field 91 becomes 2191 and mail
  // field 701 becomes 2801. Subtracting ModuleShift gives the module's own id back, which the text
  // and compare routines rely on.
  if (idView == ContactsViewID || idView == EventsViewID || idView == ToDosViewID || idView == MailViewID ||
      idView == PasswordsViewID)
    return idField + ModuleShift;
  return idField;
}

QString TAllItemsColumns::MailLocation(const QString& account, const QString& folderPath, const QString& folderName)
{
  // The expression matches a backslash followed by [gmail], brackets included. Being static, it is
  // built only once.
  static const QRegularExpression Gmail(QStringLiteral("\\\\\\[gmail\\]"), QRegularExpression::CaseInsensitiveOption);
  QString location = u'\\' + account + folderPath + folderName;
  return location.remove(Gmail);
}

bool TAllItemsColumns::FieldIsOfContacts(int32_t idField)
{
  // The range is tested first, so an id from 0 to 99 is answered without building the contact
  // view. Any other id loads that view to search its fields, as the two tests below do with
  // theirs.
  return In(idField, 0, 99) || GetContactView().GetFields().IndexOfField(idField) >= 0;
}

bool TAllItemsColumns::FieldIsOfToDos(int32_t idField)
{
  return In(idField, 300, 399) || GetToDosView().GetFields().IndexOfField(idField) >= 0;
}

bool TAllItemsColumns::FieldIsOfPasswords(int32_t idField)
{
  return In(idField, 800, 899) || GetPassView().GetFields().IndexOfField(idField) >= 0;
}

QString TAllItemsColumns::GetAllItemsFieldName(int32_t id)
{
  // The id in the module's own numbering, as its view expects it: 2302 becomes 202.
  const int32_t f = id - ModuleShift;
  if (In(id, 1000, 1098))
    return GetAllItemsView().GetName(id);
  if (id == 2199 || id == 2399 || id == 2499 || id == 2999 || id == 1099)
    return GetLangStr(NotesCaptionText);
  if (In(id, 2100, 2198))
    return GetContactView().GetFieldName(f);
  if (In(id, 2300, 2398))
    return GetTasksView().GetFieldName(f);
  if (In(id, 2400, 2498))
    return GetToDosView().GetFieldName(f);
  // This has to come before the mail range below, which would otherwise take 2813.
  if (id == 2610 || id == 2813)
    return GetLangStr(TagsCaptionText);
  if (id == 2699)
    return GetLangStr(NoteTextCaptionText);
  if (id == 2899)
    return GetLangStr(BodyCaptionText);
  if (In(id, 2800, 2898))
    return GetMailsView().GetFieldName(f);
  if (In(id, 2900, 2998))
    return GetPassView().GetFieldName(f);
  // What is left can be a user-defined field, known only to the view that holds it. An id that
  // none of the three views has gets an empty caption.
  if (FieldIsOfContacts(f))
    return GetContactView().GetFieldName(f);
  if (FieldIsOfToDos(f))
    return GetToDosView().GetFieldName(f);
  if (FieldIsOfPasswords(f))
    return GetPassView().GetFieldName(f);
  return QString();
}

QString TAllItemsColumns::PassText(TZELKItem& item, int32_t idField)
{
  QString text = GetPassView().GetFieldText(item, idField, false);
  // An empty value is returned before masking, so the asterisks appear only where there is
  // something to hide.
  if (text.isEmpty())
    return text;
  // Every masked field hides its value here as the password does, user-defined ones included.
  const auto* field = dynamic_cast<const TPassEntryField*>(static_cast<TPassEntry&>(item).GetFieldDefs().FindField(idField));
  // The field definition comes from the entry itself. An id without one, or with one of another
  // class, leaves field null, and then only the two fixed ids are masked.
  if (idField == PassField::Password || idField == 804 || (field && field->GetMasked()))
    return MaskedText;
  return text;
}

QString TAllItemsColumns::MessageText(TMessage& message, int32_t id)
{
  if (id == 2899)
    return Linearize(message.GetBodyText());
  // Both columns come from the message's folder: 2890 shows the folder's name, 2811 the name of
  // its account. A folder that is not found leaves the cell empty.
  if (id == 2811 || id == 2890)
  {
    TMailFolder* folder = GetMailAccounts().FindFolder(message.GetidFolder());
    if (!folder)
      return QString();
    if (id == 2890)
      return folder->GetName();
    return folder->GetAccount() ? folder->GetAccount()->GetName() : QString();
  }
  return GetMailsView().GetFieldText(message, id - ModuleShift, false);
}

QString TAllItemsColumns::GetAllItemsFieldText(TZELKItem& item, int32_t id)
{
  const int32_t f = id - ModuleShift;
  QString text;
  switch (id)
  {
  case 1002:
    // A message shows its own subject. A contact whose subject is empty or only blanks falls back
    // to its short text, so that the row still has a title.
    if (IsMessage(&item))
      text = static_cast<TMessage&>(item).GetSubject();
    else
      text = IsContact(&item) && item.FSubject.trimmed().isEmpty() ? item.GetShortText() : ItemSubj(item);
    break;
  case 1003:
    text = TimeText(item.FCreated);
    break;
  case 1004: text = Location(item); break;
  case 1005:
    text = ItemCategory(item);
    break;
  case 1008:
    text = TimeText(item.FLastChanged);
    break;
  case 1010:
    text = item.GetTagsHTML();
    break;
  default:
    // Range and class must both fit, so a to-do stays empty in a contact column such as 2150. Ids
    // 1001 and 1006 match nothing here and give no text; the tree draws icons for them.
    if (id == 2610 && IsNote(&item))
      text = item.GetTagsHTML();
    else if (id == 2699 && IsNote(&item))
      text = NoteText(item);
    else if (In(id, 2800, 2899) && IsMessage(&item))
      text = MessageText(static_cast<TMessage&>(item), id);
    else if (In(id, 2100, 2198) && IsContact(&item))
      text = GetContactView().GetFieldText(item, f, false);
    else if ((id == 2199 && IsContact(&item)) || (id == 2399 && IsEvent(&item)) || (id == 2499 && IsToDo(&item)) ||
             (id == 2999 && IsPassEntry(&item)))
      text = ItemNotes(item);
    else if (In(id, 2300, 2398) && IsEvent(&item))
      text = GetTasksView().GetFieldText(item, f, false);
    else if (In(id, 2400, 2498) && IsToDo(&item))
      text = GetToDosView().GetFieldText(item, f, false);
    else if (In(id, 2900, 2998) && IsPassEntry(&item))
      text = PassText(item, f);
  }
  // Ids up to 2999 are settled above, so an empty value there does not lead to a search that may
  // load a view. The item's class is tested before the field, so only the view of its own kind is
  // asked.
  if (text.isEmpty() && id > 2999)
  {
    // User-defined fields lie outside the fixed ranges.
    if (IsContact(&item) && FieldIsOfContacts(f))
      text = GetContactView().GetFieldText(item, f, false);
    else if (IsToDo(&item) && FieldIsOfToDos(f))
      text = GetToDosView().GetFieldText(item, f, false);
    else if (IsPassEntry(&item) && FieldIsOfPasswords(f))
      text = PassText(item, f);
  }
  return text;
}

// Picks the class test and the view that belong to the column, lets the class test place foreign
// items last, and compares two items of the module by the view or by their long text.
int TAllItemsColumns::CompareAllItemsItem(TZELKItem* item1, TZELKItem* item2, int32_t key)
{
  const int32_t m = std::abs(key);
  const int32_t f = m - ModuleShift;
  bool (*of)(const TZELKItem*) = nullptr;
  TView* view = nullptr;
  // For an id outside 0 to 99 this test loads the contact view, even when the key turns out to be
  // another module's, as with 2300, where f is 200.
  if (FieldIsOfContacts(f))
  {
    of = IsContact;
    view = &GetContactView();
  }
  else if (In(m, 2300, 2399))
  {
    of = IsEvent;
    view = &GetTasksView();
  }
  else if (In(m, 2800, 2899))
  {
    of = IsMessage;
    view = &GetMailsView();
  }
  else if (In(m, 2600, 2699))
  {
    // Notes compare by their text, whatever the note column.
    if (IsNote(item1) != IsNote(item2))
      return IsNote(item1) ? -1 : 1;
    if (!IsNote(item1))
      return 0;
    const int result = AnsiCompareText(NoteText(*item1), NoteText(*item2));
    return key < 0 ? -result : result;
  }
  else if (FieldIsOfToDos(f))
  {
    of = IsToDo;
    view = &GetToDosView();
  }
  else if (FieldIsOfPasswords(f))
  {
    of = IsPassEntry;
    view = &GetPassView();
  }
  else
    return 0;
  const bool first = of(item1);
  const bool second = of(item2);
  // The column's own items come first, whichever the direction.
  if (first != second)
    return first ? -1 : 1;
  // Neither item has this column, so 0 lets the next sort key decide.
  if (!first)
    return 0;
  int result = 0;
  // 799 is column 2899, the message body, and the casts need both items to be messages. The long
  // texts are compared here directly and not through the view.
  if (f == 799)
    result = AnsiCompareText(Linearize(static_cast<TMessage*>(item1)->GetBodyText()),
                             Linearize(static_cast<TMessage*>(item2)->GetBodyText()));
  else if (f == 99 || f == 299 || f == 399 || f == 899)
    result = AnsiCompareText(ItemNotes(*item1), ItemNotes(*item2));
  else
  {
    // The view gets the id without a sign, because the direction is applied once, in the return
    // below. With key -2302 the view sorts by 202 and its result is negated.
    view->SetSortField(f);
    result = view->CompareItem(item1, item2);
  }
  return key < 0 ? -result : result;
}

int TAllItemsColumns::CompareNodes(TZELKItem* item1, TZELKItem* item2)
{
  if (!item1 || !item2)
    return 0;
  TSearchView& view = GetAllItemsView();
  // Each key is a number as text, negative for descending. An earlier key outweighs a later one:
  // the first that tells the items apart ends the comparison.
  const QStringList keys = view.GetSortFields();
  if (keys.isEmpty())
  {
    if (FidParent != TView::LinksPanelParent)
      return 0;
    // By type for this comparison only; the default field empties the keys again.
    const int32_t byDefault = view.GetSortField();
    view.SetSortField(TSearchView::KindField);
    const int result = view.CompareItem(item1, item2);
    view.SetSortField(byDefault);
    return result;
  }
  for (const QString& text : keys)
  {
    const int32_t key = text.trimmed().toInt();
    const int32_t m = std::abs(key);
    int result = 0;
    // Keys outside 1000 to 1099 belong to a module. Text that is not a number turns into 0 and
    // goes the same way.
    if (!In(m, 1000, 1099))
      result = CompareAllItemsItem(item1, item2, key);
    else if (m == TSearchView::LocationField)
    {
      result = AnsiCompareText(Location(*item1), Location(*item2));
      if (key < 0)
        result = -result;
    }
    else
      result = view.CompareItem(item1, item2);
    if (result != 0)
      return result;
  }
  return 0;
}
