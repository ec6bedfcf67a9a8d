/*
 * Holds mail rules, tests messages against their conditions and carries out their actions. A list
 * walks its rules in order and stops at the first that applies. The rule runs its other actions
 * first and settles move or delete last. Conditions and actions are loaded and stored apart from
 * the rule's row, so LoadCondActions must run before a stored rule can apply. Loading a body,
 * forwarding and announcing changes go through the list's callbacks.
 */
#include "model/mail/MailRule.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/text/StringUtils.h"
#include "model/items/Attachment.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRecord.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/Category.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"

namespace
{
// LoadFromSQL reads these by position, 0 to 5; keep both in step.
const QString LoadFields = QStringLiteral("idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex");
// Marks in front of the stored name carry two flags that have no column: "^^^^^~~~~~Bills" is the
// rule "Bills" with FApplyToOut true and FApplySpamFilter false.
const QString OutPrefix = QStringLiteral("^^^^^");
const QString BeforeSpamPrefix = QStringLiteral("~~~~~");
// Parts the header's name from the wanted text in a custom header condition: "X-List&!&!&news"
// looks for "news" in X-List.
const QString HeaderSeparator = QStringLiteral("&!&!&");

// The mask clears the sign bit, so an id lies between 0 and 2147483647.
int32_t NewConditionID()
{
  return int32_t(GetRandInt() & 0x7FFFFFFF);
}

void StoreBool(QIODevice& Stream, bool Value)
{
  StoreValueToStream<uint8_t>(Stream, Value ? 1 : 0);
}

// Any byte other than 0 reads as true.
bool LoadBool(QIODevice& Stream)
{
  return LoadValueFromStream<uint8_t>(Stream) != 0;
}

// An integer of a rule's text; false when the text is none.
bool RuleInteger(const QString& Text, int64_t& Value)
{
  bool Ok = false;
  // A failed conversion puts 0 into Value, so a default the caller set beforehand is lost and must
  // be set again.
  Value = Text.trimmed().toLongLong(&Ok);
  return Ok;
}

// The smallest stream forms of a condition and an action: their integers and an empty string.
constexpr qint64 MinConditionSize = 16;
constexpr qint64 MinActionSize = 12;
// In stream order: id, empty name, two flags, index, two flags and the two counts, 24 bytes in
// all. Whoever changes a stream form must change its minimum too.
constexpr qint64 MinRuleSize = 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4 + 4;
}

TMailRuleCondition::TMailRuleCondition() : idCondition(NewConditionID()) {}

void TMailRuleCondition::Assign(const TMailRuleCondition& Other)
{
  // The id is copied as well; TMailRule::LoadFromStream relies on this when it hands over
  // conditions with the ids it read or drew.
  idCondition = Other.idCondition;
  Field = Other.Field;
  Check = Other.Check;
  Text = Other.Text;
}

QString TMailRuleCondition::GetCustomHeaderName() const
{
  // The first separator splits the text. Without one, name and wanted text are both empty.
  const qsizetype At = Text.indexOf(HeaderSeparator);
  return At < 0 ? QString() : Text.left(At);
}

QString TMailRuleCondition::GetCustomHeaderText() const
{
  const qsizetype At = Text.indexOf(HeaderSeparator);
  return At < 0 ? QString() : Text.mid(At + HeaderSeparator.size());
}

void TMailRuleCondition::LoadFromStream(QIODevice& Stream, bool NewIDs)
{
  // The id is read even when a new one replaces it, or the values after it would be read from the
  // wrong place.
  const int32_t ReadID = LoadValueFromStream<int32_t>(Stream);
  const int32_t ReadField = LoadValueFromStream<int32_t>(Stream);
  const int32_t ReadCheck = LoadValueFromStream<int32_t>(Stream);
  Text = LoadStrFromStream(Stream);
  idCondition = NewIDs ? NewConditionID() : ReadID;
  Field = ReadField;
  Check = ReadCheck;
}

void TMailRuleCondition::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream(Stream, idCondition);
  StoreValueToStream(Stream, Field);
  StoreValueToStream(Stream, Check);
  StoreStrToStream(Stream, Text);
}

void TMailRuleAction::Assign(const TMailRuleAction& Other)
{
  Action = Other.Action;
  idFolder = Other.idFolder;
  Text = Other.Text;
}

void TMailRuleAction::LoadFromStream(QIODevice& Stream)
{
  // The order is that of StoreToStream: action, folder, text.
  Action = LoadValueFromStream<int32_t>(Stream);
  idFolder = LoadValueFromStream<int32_t>(Stream);
  Text = LoadStrFromStream(Stream);
}

void TMailRuleAction::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream(Stream, Action);
  StoreValueToStream(Stream, idFolder);
  StoreStrToStream(Stream, Text);
}

TMailRule::TMailRule(TMailRuleList* List) : FList(List), FidRule(CreateID(100)), FLastChanged(Clock::Now()) {}

// An equal value neither stamps nor flags the rule. Edits of conditions and actions bypass this
// template, so they leave LastChanged and FModified alone and need StoreCondActions to be saved.
template <typename T>
void TMailRule::Set(T& Field, const T& Value)
{
  if (Field == Value)
    return;
  Field = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

void TMailRule::SetName(const QString& Value)
{
  Set(FName, Value);
}
void TMailRule::SetEnabled(bool Value)
{
  Set(FEnabled, Value);
}
void TMailRule::SetApplyAll(bool Value)
{
  Set(FApplyAll, Value);
}
void TMailRule::SetApplyToOut(bool Value)
{
  Set(FApplyToOut, Value);
}
void TMailRule::SetIndex(int32_t Value)
{
  Set(FIndex, Value);
}
void TMailRule::SetApplySpamFilter(bool Value)
{
  Set(FApplySpamFilter, Value);
}

TMailRuleCondition* TMailRule::AddNewCondition()
{
  // The list owns the condition; the pointer is good until the conditions are cleared, as Assign,
  // LoadCondActions and LoadFromStream do.
  return FConditions.Get(FConditions.Add(std::make_unique<TMailRuleCondition>()));
}

TMailRuleAction* TMailRule::AddNewAction()
{
  return FActions.Get(FActions.Add(std::make_unique<TMailRuleAction>()));
}

// Looks at the actions in memory, so the answer is false until they are loaded. The list picks the
// rules of a save-attachments-only run by it.
bool TMailRule::HasAttachmentsAction() const
{
  for (int I = 0; I < FActions.Count(); ++I)
    if (FActions.Get(I)->Action == mraSaveAttachments)
      return true;
  return false;
}

namespace
{
// A folder a message may be moved or copied into: it exists and does not lie directly inside
// its account's Deleted Items.
bool IsValidFolder(TDB& DB, int32_t idFolder)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idParent,idAccount from MailFolderView where idFolder=:P0"));
  SQL.Params(0).SetAsInteger(idFolder);
  bool Found = false;
  int32_t idParent = 0;
  int32_t idAccount = 0;
  // Keeps the first row's values and passes over further ones, which leaves ForEachRow to read to
  // the end and close the statement.
  MailRecord::ForEachRow(SQL, [&](TSQL& Row) {
    if (Found)
      return;
    Found = true;
    idParent = Row.Fields(0).AsInteger();
    idAccount = Row.Fields(1).AsInteger();
  });
  if (!Found)
    return false;
  // A folder at the top level passes without a look at Deleted Items; a negative parent is refused
  // below.
  if (idParent == 0)
    return true;
  return idParent > 0 && idParent != GetidFolder(DB, idAccount, mftDeletedItems);
}
}

// One move or copy into an invalid folder disables the whole rule, not just that action. Each such
// action costs a query, repeated for each message the rule is tried on.
bool TMailRule::IsValid() const
{
  if (FActions.Count() == 0)
    return false;
  for (int I = 0; I < FActions.Count(); ++I)
  {
    const TMailRuleAction& Action = *FActions.Get(I);
    if ((Action.Action == mraMove || Action.Action == mraCopy) && !IsValidFolder(FList->GetDB(), Action.idFolder))
      return false;
  }
  return true;
}

bool TMailRule::IsInContacts(const QString& Text) const
{
  const QList<TMailAddress> Addresses = ParseMailAddresses(Text);
  if (Addresses.isEmpty())
    return false;
  QStringList Wanted;
  // Upper case on both sides makes the comparison with the contact fields ignore letter case.
  for (const TMailAddress& Address : Addresses)
    Wanted.append(Address.Address.toUpper());
  struct TKind
  {
    bool Collected;
    bool Group;
  };
  // Three lists are loaded in turn: neither flag, groups, then collected contacts. A hit returns
  // at once and spares loading the rest.
  for (const TKind Kind : {TKind{false, false}, TKind{false, true}, TKind{true, false}})
  {
    TContactList Contacts(FList->GetDB(), 0, Kind.Collected, Kind.Group);
    Contacts.LoadAll();
    for (int I = 0; I < Contacts.Count(); ++I)
    {
      const TContact& Contact = *Contacts.Items(I);
      // Every field is tried, not just those meant for addresses. QStringList::contains compares
      // whole strings, so a field that holds more than the address does not count.
      for (int F = 0; F < Contact.FieldCount(); ++F)
        if (Wanted.contains(Contact.GetField(F).toUpper()))
          return true;
    }
  }
  return false;
}

// Other is not const because its conditions and actions are read from the database first,
// replacing those it held in memory. This rule keeps its own id and index, while the copied
// conditions keep the ids of Other's.
void TMailRule::Assign(TMailRule& Other)
{
  SetName(Other.FName);
  SetEnabled(Other.FEnabled);
  SetApplyAll(Other.FApplyAll);
  SetApplyToOut(Other.FApplyToOut);
  SetApplySpamFilter(Other.FApplySpamFilter);
  Other.LoadCondActions();
  FConditions.Clear();
  FActions.Clear();
  for (int I = 0; I < Other.ConditionsCount(); ++I)
    AddNewCondition()->Assign(*Other.GetCondition(I));
  for (int I = 0; I < Other.ActionsCount(); ++I)
    AddNewAction()->Assign(*Other.GetAction(I));
}

namespace
{
// A field without a case gives an empty text; Matches sends only the six text fields here.
QString FieldText(TMessage& Message, int32_t Field, const TMailRuleCondition& Condition)
{
  switch (Field)
  {
  case mrfFrom: return Message.GetFromFull();
  case mrfTo: return Message.GetRecipientFull();
  case mrfSubject: return Message.GetSubject();
  case mrfBody: return Message.GetBodyText();
  case mrfCc: return Message.GetCC();
  case mrfCustomHeader: return Message.HeaderValue(Condition.GetCustomHeaderName());
  default: return QString();
  }
}

// The attachments of the message: those it holds, else the stored ones, else those of its
// source.
TAttachmentList& MessageAttachments(TMessage& Message, bool WithData)
{
  TAttachmentList& Attachments = Message.GetAttachments();
  if (Attachments.Count() == 0 && Message.GetIsStored())
    Attachments.Load(WithData);
  if (Attachments.Count() == 0)
    Message.LoadAttachmentsFromMessage();
  return Message.GetAttachments();
}
}

// What Check means depends on the field. For attachments: 0 a name contains the text, 1 no name
// does, 2 larger than, 3 smaller than. For the account: 0 the same, else different. For texts: 0
// contains, 1 does not, 2 equals, 3 differs, 4 in the contacts, 5 not in them.
bool TMailRule::Matches(TMessage& Message, const TMailRuleCondition& Condition) const
{
  switch (Condition.Field)
  {
  case mrfAttachments:
  {
    // A message whose body cannot be had shows no attachment to test: no match.
    if (!FList->CanLoad(Message))
      return false;
    TAttachmentList& Attachments = MessageAttachments(Message, false);
    const QString Wanted = Condition.Text.toLower();
    int64_t KB = 0;
    // The same text serves as part of a name or as a size in KB: "500" stands for 512000 bytes. A
    // text that is no number matches no size.
    const bool IsNumber = RuleInteger(Condition.Text, KB);
    // Beyond these the product with 1024 leaves 64 bits: no size is above, every size below.
    const int64_t Limit = std::numeric_limits<int64_t>::max() / 1024;
    const int64_t Bytes = KB > Limit    ? std::numeric_limits<int64_t>::max()
                          : KB < -Limit ? std::numeric_limits<int64_t>::min()
                                        : KB * 1024;
    // Checks 0 and 1 run the same test and 1 is inverted after the loop. A message without
    // attachments therefore passes check 1 and fails 0, 2 and 3.
    bool Any = false;
    for (int I = 0; I < Attachments.Count(); ++I)
    {
      TAttachment& Attachment = *Attachments.Get(I);
      switch (Condition.Check)
      {
      case 0:
      case 1: Any = Any || Attachment.GetFileName().toLower().contains(Wanted); break;
      case 2: Any = Any || (IsNumber && Attachment.GetSize() > Bytes); break;
      case 3: Any = Any || (IsNumber && Attachment.GetSize() < Bytes); break;
      default: break;
      }
    }
    if (Condition.Check == 1)
      return !Any;
    // An unknown check holds for attachments, unlike the text fields below, where it fails.
    if (Condition.Check < 0 || Condition.Check > 3)
      return true;
    return Any;
  }
  case mrfAccount:
  {
    // Ids are compared as text, so "7" matches account 7 while "07" or " 7" does not.
    const bool Same = Condition.Text == QString::number(Message.GetidAccount());
    return Condition.Check == 0 ? Same : !Same;
  }
  case mrfFrom:
  case mrfTo:
  case mrfSubject:
  case mrfBody:
  case mrfCc:
  case mrfCustomHeader:
  {
    // The answer is not used: when the body cannot be loaded, the test goes on with whatever
    // GetBodyText returns.
    if (Condition.Field == mrfBody)
      FList->CanLoad(Message);
    // Both sides are upper-cased, so checks 0 to 3 ignore letter case.
    const QString Text = FieldText(Message, Condition.Field, Condition).toUpper();
    const QString Compared =
      (Condition.Field == mrfCustomHeader ? Condition.GetCustomHeaderText() : Condition.Text).toUpper();
    switch (Condition.Check)
    {
    // QString::contains is true for an empty argument. The tests for empty keep a condition
    // without text from matching every message here, and make its opposite below hold for each.
    case 0: return !Compared.isEmpty() && Text.contains(Compared);
    case 1: return Compared.isEmpty() || !Text.contains(Compared);
    // An empty wanted text has a use here: it finds messages whose field is empty.
    case 2: return Text == Compared;
    case 3: return Text != Compared;
    case 4: return IsInContacts(Text);
    case 5: return !IsInContacts(Text);
    default: return false;
    }
  }
  default:
    // A field this program does not know tests nothing it could match.
    return false;
  }
}

// True means the rule applied, which ends the list's walk. A rule without conditions applies to
// nothing, and a disabled or invalid one is refused before any condition is tested.
bool TMailRule::ProcessMessage(TMessage& Message, bool SaveAttachmentsOnly)
{
  if (!FEnabled || FConditions.Count() == 0 || !IsValid())
    return false;
  bool Matched = false;
  // With FApplyAll the first failure leaves; without it the first match ends the loop. So Matched,
  // the last result, is true afterwards when all conditions held or when one did.
  for (int I = 0; I < FConditions.Count(); ++I)
  {
    Matched = Matches(Message, *FConditions.Get(I));
    if (FApplyAll && !Matched)
      return false;
    if (!FApplyAll && Matched)
      break;
  }
  if (!Matched)
    return false;

  // These actions run while the message is still in its old folder, so copies, forwards and saved
  // attachments are made before it moves or goes.
  bool SubjectChanged = false;
  for (int I = 0; I < FActions.Count(); ++I)
  {
    const TMailRuleAction& Action = *FActions.Get(I);
    if (!SaveAttachmentsOnly || Action.Action == mraSaveAttachments)
      RunAction(Message, Action, SubjectChanged);
  }
  // A save-only run ends before the message itself is stored, moved or deleted.
  if (SaveAttachmentsOnly)
    return true;

  // The last move that names a folder wins, and a move outranks a delete wherever it stands: move
  // to 12, delete, move to 15 puts the message into 15 and deletes nothing.
  int32_t MoveTo = 0;
  bool Delete = false;
  for (int I = 0; I < FActions.Count(); ++I)
  {
    const TMailRuleAction& Action = *FActions.Get(I);
    if (Action.Action == mraMove && Action.idFolder != 0)
      MoveTo = Action.idFolder;
    Delete = Delete || Action.Action == mraDelete;
  }
  if (MoveTo != 0)
  {
    // Taken before SetidFolder overwrites it, as OnMoveMessage is told both folders.
    const int32_t FromFolder = Message.GetidFolder();
    Message.SetidFolder(MoveTo);
    Message.Store(false, true, true);
    if (FList->OnMoveMessage)
      FList->OnMoveMessage(Message, FromFolder, MoveTo);
  }
  else if (Delete)
  {
    // The message is marked changed and read in memory and then handed to OnDeleteMessage; this
    // branch does not call Store.
    Message.SetChangeState(Clock::Now(), true);
    Message.SetUnread(false);
    if (FList->OnDeleteMessage)
      FList->OnDeleteMessage(Message);
  }
  else
  {
    Message.Store(false, true, true);
    // Read, unread, flag and tag changes were announced by their own callbacks in RunAction; here
    // a changed subject is.
    if (SubjectChanged && FList->OnChangedMessage)
      FList->OnChangedMessage(Message);
  }
  return true;
}

namespace
{
// Tags of a rule added to the message's: its own first, the new ones after, letter case
// ignored; the comma text when something was added.
QString AddedTags(const QString& Current, const QString& RuleText)
{
  QStringList Tags = CommaTextToStrings(Current);
  // Semicolons separate like commas: "Work;urgent" added to a message tagged "work" adds just
  // "urgent". A tag given twice in the rule is added once, since Tags grows as the loop runs.
  const QStringList New = CommaTextToStrings(RuleText.trimmed().replace(u';', u','));
  for (const QString& Tag : New)
    if (!Tags.contains(Tag, Qt::CaseInsensitive))
      Tags.append(Tag);
  return StringsToCommaTextQuoted(Tags);
}

// A forward a rule of this program sent: it carries the mark the compose window sets.
bool IsSilentForward(TMessage& Message)
{
  return Message.HeaderValue(QStringLiteral("X-ZELK-SILENT-FORWARD")).trimmed() == u"1";
}

// True when the message's From names an identity of any account of the vault.
bool FromOwnIdentity(TMessage& Message, TDB& DB)
{
  const QString From = Message.GetFromAddress();
  if (From.isEmpty())
    return false;
  // The accounts are read anew on each call. RunAction keeps this rare by asking only about
  // messages with the forward mark, under rules for incoming mail.
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  for (int I = 0; I < Accounts.Count(); ++I)
    if (Accounts.Get(I)->GetIdentities().IndexOfIdentity(From) >= 0)
      return true;
  return false;
}
}

// Changes the message in memory and calls the matching callback; ProcessMessage stores the message
// later. Move and delete fall to the default case because ProcessMessage settles them at the end,
// and unknown actions are ignored there too.
void TMailRule::RunAction(TMessage& Message, const TMailRuleAction& Action, bool& SubjectChanged)
{
  switch (Action.Action)
  {
  case mraCopy:
    // A copy into the message's present folder is skipped. CanLoad comes last, so a message is
    // loaded only when a copy is really due.
    if (Action.idFolder != 0 && Action.idFolder != Message.GetidFolder() && FList->CanLoad(Message))
      CopyMessage(Message, Action.idFolder);
    break;
  case mraSetRead:
    // The test keeps OnMarkRead for a real change; the unread and flag actions below do the same.
    if (Message.GetUnread())
    {
      Message.SetUnread(false);
      if (FList->OnMarkRead)
        FList->OnMarkRead(Message);
    }
    break;
  case mraAddTags:
  {
    if (Action.Text.trimmed().isEmpty())
      break;
    // The present tags pass through the same parsing and quoting as the result, so a difference
    // means an added tag and not merely another way of writing the same list.
    const QString Current = StringsToCommaTextQuoted(CommaTextToStrings(Message.GetTags()));
    const QString Tags = AddedTags(Message.GetTags(), Action.Text);
    if (Tags != Current)
    {
      Message.SetTags(Tags);
      if (FList->OnTagMessage)
        FList->OnTagMessage(Message);
    }
    break;
  }
  case mraSubjectPrefix:
    if (!Action.Text.isEmpty())
    {
      Message.SetSubject(Action.Text + Message.GetSubject());
      // Lets ProcessMessage announce the new subject after the message is stored, when it stays in
      // its folder.
      SubjectChanged = true;
    }
    break;
  case mraPriority:
    if (!Action.Text.isEmpty())
    {
      int64_t Priority = 2;
      // RuleInteger leaves 0 behind for a text that is no number, so the 2 is set again. Numbers
      // are clamped: "9" gives 4 and "-1" gives 0.
      if (!RuleInteger(Action.Text, Priority))
        Priority = 2;
      Message.SetMailPriority(int(std::clamp<int64_t>(Priority, 0, 4)));
    }
    break;
  case mraSetUnread:
    if (!Message.GetUnread())
    {
      Message.SetUnread(true);
      if (FList->OnMarkUnRead)
        FList->OnMarkUnRead(Message);
    }
    break;
  case mraFlag:
    if (!Message.GetFlagged())
    {
      Message.SetFlagged(true);
      if (FList->OnFlagMessage)
        FList->OnFlagMessage(Message);
    }
    break;
  case mraForward:
    if (Action.Text.isEmpty())
      break;
    // A rule's forward is not forwarded again by rules on outgoing mail; on incoming mail only
    // when this vault sent it, for a forward to an address that delivers back into one of its
    // inboxes would otherwise go round for ever. Others' forwards still go on.
    if (IsSilentForward(Message) && (FApplyToOut || FromOwnIdentity(Message, FList->GetDB())))
      break;
    if (FList->CanLoad(Message) && FList->OnForwardMessage)
      FList->OnForwardMessage(Message, Action.Text);
    break;
  case mraSaveAttachments:
    // The folder must exist; it is not created. The check precedes CanLoad, so a missing folder
    // causes no loading.
    if (!Action.Text.isEmpty() && QFileInfo(Action.Text).isDir() && FList->CanLoad(Message))
      SaveAttachments(Message, Action.Text);
    break;
  case mraNoNotification: Message.FDoNotNotify = true; break;
  case mraCategory:
  {
    int64_t idCategory = 0;
    // The range is tested before the cast to 32 bits, where 4294967301 would turn into 5. A text
    // that is no number, or a number out of range, gives category 0.
    if (!RuleInteger(Action.Text, idCategory) || idCategory < 0 || idCategory > std::numeric_limits<int32_t>::max())
      idCategory = 0;
    Message.GetCategory().SetidCategory(int32_t(idCategory));
    Message.SetChangeState(Clock::Now(), true);
    break;
  }
  default: break;
  }
}

// Builds the copy as a new entry of the message's own list, stores it, and takes the entry out
// again when the method ends.
void TMailRule::CopyMessage(TMessage& Message, int32_t idFolder)
{
  TMessageList& Messages = *Message.GetMessageList();
  if (Message.GetIsStored())
  {
    // The attachments are loaded with their data, for the copy takes them over below.
    Message.GetAttachments().Load(true);
  }
  TMessage* Copy = Messages.AddNew();
  Copy->Assign(Message);
  if (Message.HasAttachmentList())
    Copy->GetAttachments().Assign(Message.GetAttachments(), false, false);
  Copy->SetidFolder(idFolder);
  // The copy gets a Message-ID that differs from the original's.
  Copy->SetHeaderValue("Message-ID", QStringLiteral("<__") + Message.GetMessageID().mid(1) + u'>');
  // The copy is the server's business from here on: it leaves the list, its row stays.
  struct TDropCopy
  {
    TMessageList& Messages;
    int64_t idItem;
    // Runs however the method ends, also when Store or the callback raises. The entry is looked up
    // by item id because its index may have changed by then.
    ~TDropCopy()
    {
      const int Index = Messages.IndexOfItem(idItem);
      if (Index >= 0)
        Messages.Delete(Index);
    }
  } Drop{Messages, Copy->GetidItem()};
  Copy->Store(false, true, true);
  // The callback gets the original message, not the copy, which is still in the list at this
  // point.
  if (FList->OnCopyMessage)
    FList->OnCopyMessage(Message, Message.GetidFolder(), idFolder);
}

void TMailRule::SaveAttachments(TMessage& Message, const QString& Folder)
{
  // The message source comes first and the stored attachments are loaded only if the list is still
  // empty, the reverse of MessageAttachments.
  Message.LoadAttachmentsFromMessage();
  TAttachmentList& Attachments = Message.GetAttachments();
  if (Attachments.Count() == 0 && Message.GetIsStored())
    Attachments.Load(true);
  const QString Target = IncludeTrailingPathDelimiter(Folder);
  for (int I = 0; I < Attachments.Count(); ++I)
  {
    TAttachment& Attachment = *Attachments.Get(I);
    if (!Attachment.FCID.isEmpty())
      continue;
    // The name comes from the sender: only its safe last component, inside the folder, never
    // over a file already there.
    Attachment.StoreToNewFile(Target);
  }
}

QString TMailRule::StoredName() const
{
  // LoadFromSQL strips the marks in this order. Written the other way round, the outgoing mark
  // would stay in the name and its flag would be lost.
  return (FApplyToOut ? OutPrefix : QString()) + (FApplySpamFilter ? QString() : BeforeSpamPrefix) + FName;
}

void TMailRule::LoadFromSQL(TFbSQL& Row)
{
  // Direct assignment keeps the stored LastChanged, which the setters would overwrite with the
  // current time.
  FidRule = Row.Fields(0).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(1));
  QString Name = Row.Fields(2).AsUTF8String();
  FApplyToOut = Name.startsWith(OutPrefix);
  if (FApplyToOut)
    Name.remove(0, OutPrefix.size());
  // The flag is stored inverted: the mark means false, so a name without it has the flag on.
  FApplySpamFilter = !Name.startsWith(BeforeSpamPrefix);
  if (!FApplySpamFilter)
    Name.remove(0, BeforeSpamPrefix.size());
  FName = Name;
  FEnabled = Row.Fields(3).AsInteger() == 1;
  FApplyAll = Row.Fields(4).AsInteger() == 1;
  FIndex = Row.Fields(5).AsInteger();
  FModified = false;
}

void TMailRule::Store(bool InTransaction)
{
  // Covers the rule's own row; conditions and actions are written by StoreCondActions, whatever
  // this flag says.
  if (!FModified)
    return;
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  const auto Bind = [this](TSQL& SQL) {
    SetAsDateTime(SQL.Params(0), FLastChanged);
    SQL.Params(1).SetAsUTF8String(StoredName());
    SQL.Params(2).SetAsInteger(FEnabled ? 1 : 0);
    SQL.Params(3).SetAsInteger(FApplyAll ? 1 : 0);
    SQL.Params(4).SetAsInteger(FIndex);
    SQL.Params(5).SetAsInteger(FidRule);
    SQL.ExecQuery();
  };
  // An update that touches no row means the rule is new or its row has gone, and the insert
  // follows. Both statements number their parameters alike, with the id last, so one binder serves
  // them.
  TSQL& Update = DB.PrepareWriteSQL(
    1, QStringLiteral(
         "update MailRuleView set LastChanged=:P0,Name=:P1,Enabled=:P2,ApplyAll=:P3,RuleIndex=:P4 where idRule=:P5"));
  Bind(Update);
  if (Update.RowsAffected() == 0)
    Bind(DB.PrepareWriteSQL(1, QStringLiteral("insert into MailRuleView (LastChanged,Name,Enabled,ApplyAll,RuleIndex,"
                                              "idRule) values(:P0,:P1,:P2,:P3,:P4,:P5)")));
  Transaction.Commit();
  // After the commit, so a failed write leaves the rule flagged for the next Store.
  FModified = false;
}

// Replaces both lists with the stored rows, dropping edits not yet saved. Loading the rule's row
// alone leaves it without conditions, and such a rule applies to nothing.
void TMailRule::LoadCondActions()
{
  FConditions.Clear();
  FActions.Clear();
  TDB& DB = FList->GetDB();
  TSQL& Conditions = DB.PrepareReadSQL(
    QStringLiteral("select idCondition,Field,NCheck,Text from MailRuleConditionView where idRule=:P0"));
  Conditions.Params(0).SetAsInteger(FidRule);
  MailRecord::ForEachRow(Conditions, [this](TSQL& Row) {
    TMailRuleCondition* Condition = AddNewCondition();
    Condition->idCondition = Row.Fields(0).AsInteger();
    Condition->Field = Row.Fields(1).AsInteger();
    Condition->Check = Row.Fields(2).AsInteger();
    Condition->Text = Row.Fields(3).AsUTF8String();
  });
  TSQL& Actions =
    DB.PrepareReadSQL(QStringLiteral("select NAction,idFolder,Text from MailRuleActionView where idRule=:P0"));
  Actions.Params(0).SetAsInteger(FidRule);
  MailRecord::ForEachRow(Actions, [this](TSQL& Row) {
    TMailRuleAction* Action = AddNewAction();
    Action->Action = Row.Fields(0).AsInteger();
    Action->idFolder = Row.Fields(1).AsInteger();
    Action->Text = Row.Fields(2).AsUTF8String();
  });
}

// Deletes the stored conditions and actions and inserts those in memory, all in one transaction.
// The lists must be loaded or filled beforehand: called on a rule that has just its row, this
// would erase its stored conditions and actions.
void TMailRule::StoreCondActions(bool InTransaction)
{
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  for (const QString& Delete : {QStringLiteral("delete from MailRuleConditionView where idRule=:P0"),
                                QStringLiteral("delete from MailRuleActionView where idRule=:P0")})
    DB.ExecWriteSQL(1, Delete, FidRule, true);
  // Prepared once and run again for each condition with new values.
  TSQL& InsertCondition = DB.PrepareWriteSQL(
    1, QStringLiteral(
         "insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) values(:P0,:P1,:P2,:P3,:P4)"));
  for (int I = 0; I < FConditions.Count(); ++I)
  {
    const TMailRuleCondition& Condition = *FConditions.Get(I);
    InsertCondition.Params(0).SetAsInteger(FidRule);
    InsertCondition.Params(1).SetAsInteger(Condition.idCondition);
    InsertCondition.Params(2).SetAsInteger(Condition.Field);
    InsertCondition.Params(3).SetAsInteger(Condition.Check);
    InsertCondition.Params(4).SetAsUTF8String(Condition.Text);
    InsertCondition.ExecQuery();
  }
  TSQL& InsertAction = DB.PrepareWriteSQL(
    1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(:P0,:P1,:P2,:P3)"));
  for (int I = 0; I < FActions.Count(); ++I)
  {
    const TMailRuleAction& Action = *FActions.Get(I);
    InsertAction.Params(0).SetAsInteger(FidRule);
    InsertAction.Params(1).SetAsInteger(Action.Action);
    InsertAction.Params(2).SetAsInteger(Action.idFolder);
    InsertAction.Params(3).SetAsUTF8String(Action.Text);
    InsertAction.ExecQuery();
  }
  Transaction.Commit();
}

void TMailRule::LoadFromStream(QIODevice& Stream, bool NewIDs)
{
  // Read whole before anything changes, so a short stream leaves the rule as it was.
  const int32_t ReadID = LoadValueFromStream<int32_t>(Stream);
  const QString Name = LoadStrFromStream(Stream);
  const bool Enabled = LoadBool(Stream);
  const bool ApplyAll = LoadBool(Stream);
  const int32_t Index = LoadValueFromStream<int32_t>(Stream);
  const bool ApplyToOut = LoadBool(Stream);
  const bool ApplySpamFilter = LoadBool(Stream);
  TObjectList<TMailRuleCondition> Conditions;
  // The count is read once, when the loop starts; zero or a negative count reads nothing. The
  // conditions gather in a local list, so an exception here leaves the rule's own untouched.
  for (int32_t I = LoadCountFromStream(Stream, MinConditionSize); I > 0; --I)
    Conditions.Get(Conditions.Add(std::make_unique<TMailRuleCondition>()))->LoadFromStream(Stream, NewIDs);
  TObjectList<TMailRuleAction> Actions;
  for (int32_t I = LoadCountFromStream(Stream, MinActionSize); I > 0; --I)
    Actions.Get(Actions.Add(std::make_unique<TMailRuleAction>()))->LoadFromStream(Stream);
  // Neither FLastChanged nor FModified is set here; the list's LoadFromStream flags the rule
  // itself.
  FidRule = NewIDs ? CreateID(100) : ReadID;
  FName = Name;
  FEnabled = Enabled;
  FApplyAll = ApplyAll;
  FIndex = Index;
  FApplyToOut = ApplyToOut;
  FApplySpamFilter = ApplySpamFilter;
  FConditions.Clear();
  FActions.Clear();
  // The pointers come from this rule's own lists; the local lists free their objects on return.
  for (int I = 0; I < Conditions.Count(); ++I)
    AddNewCondition()->Assign(*Conditions.Get(I));
  for (int I = 0; I < Actions.Count(); ++I)
    AddNewAction()->Assign(*Actions.Get(I));
}

// The order is that of LoadFromStream. The name goes without its marks because both flags have a
// byte of their own here, and LastChanged is not written.
void TMailRule::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream(Stream, FidRule);
  StoreStrToStream(Stream, FName);
  StoreBool(Stream, FEnabled);
  StoreBool(Stream, FApplyAll);
  StoreValueToStream(Stream, FIndex);
  StoreBool(Stream, FApplyToOut);
  StoreBool(Stream, FApplySpamFilter);
  StoreValueToStream(Stream, int32_t(FConditions.Count()));
  for (int I = 0; I < FConditions.Count(); ++I)
    FConditions.Get(I)->StoreToStream(Stream);
  StoreValueToStream(Stream, int32_t(FActions.Count()));
  for (int I = 0; I < FActions.Count(); ++I)
    FActions.Get(I)->StoreToStream(Stream);
}

int TMailRuleList::IndexOfRule(int32_t idRule) const
{
  return LastIndexOf([&](const TMailRule& Rule) { return Rule.GetidRule() == idRule; });
}

TMailRule* TMailRuleList::FindRule(int32_t idRule) const
{
  const int Index = IndexOfRule(idRule);
  return Index < 0 ? nullptr : Get(Index);
}

TMailRule* TMailRuleList::AddNew()
{
  // Taken before the append, so the first rule gets index 0 and a new one goes to the end.
  const int32_t Index = Count();
  TMailRule* Rule = Append(std::make_unique<TMailRule>(this));
  Rule->SetIndex(Index);
  // A new rule that nobody edits is not written by Store; the first setter that changes something
  // flags it again.
  Rule->SetModified(false);
  return Rule;
}

void TMailRuleList::DeleteRule(int32_t idRule, bool InTransaction)
{
  // The row goes before the entry, so a failed delete leaves the list as it was. Pointers to the
  // rule are dead once it is erased.
  FDB.ExecWriteSQL(1, QStringLiteral("delete from MailRuleView where idRule=:P0"), idRule, InTransaction);
  const int Index = IndexOfRule(idRule);
  if (Index >= 0)
    Erase(Index);
}

void TMailRuleList::LoadRows(TSQL& SQL)
{
  MailRecord::ForEachRow(SQL, [this](TSQL& Row) { Append(std::make_unique<TMailRule>(this))->LoadFromSQL(Row); });
}

void TMailRuleList::LoadAll()
{
  Clear();
  // The order decides the outcome, since the first rule that applies ends the processing of a
  // message.
  LoadRows(FDB.PrepareReadSQL(QStringLiteral("select %1 from MailRuleView order by RuleIndex").arg(LoadFields)));
}

void TMailRuleList::LoadEnabled()
{
  Clear();
  LoadRows(FDB.PrepareReadSQL(
    QStringLiteral("select %1 from MailRuleView where Enabled>0 order by RuleIndex").arg(LoadFields)));
}

void TMailRuleList::Load(const QString& IDs)
{
  // An empty text returns before Clear and leaves the list as it is; so does a bad id, which
  // raises before anything is cleared.
  if (IDs.trimmed().isEmpty())
    return;
  // The ids are bound, never pasted into the statement.
  QList<int32_t> Values;
  QStringList Params;
  for (const QString& Piece : IDs.split(u','))
  {
    bool Ok = false;
    const int32_t Value = Piece.trimmed().toInt(&Ok);
    if (!Ok)
      throw Exception(QStringLiteral("\"%1\" is not a rule id.").arg(Piece.trimmed()));
    // "4, 9" gives "idRule in(:P0,:P1)" with 4 and 9 bound below. An empty piece, as in "4,,9", is
    // no number and raises.
    Params.append(QStringLiteral(":P%1").arg(Values.size()));
    Values.append(Value);
  }
  Clear();
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1 from MailRuleView where idRule in(%2) order by RuleIndex")
                                   .arg(LoadFields, Params.join(u',')));
  for (qsizetype I = 0; I < Values.size(); ++I)
    SQL.Params(int(I)).SetAsInteger(Values[I]);
  LoadRows(SQL);
}

// Belongs after LoadAll, LoadEnabled or Load, which read the rules' rows alone.
void TMailRuleList::LoadCondActions()
{
  for (int I = 0; I < Count(); ++I)
    Get(I)->LoadCondActions();
}

void TMailRuleList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

void TMailRuleList::StoreCondActions(bool InTransaction)
{
  if (Count() == 0)
    return;
  // One transaction spans all the rules; each is told true so that it joins this one instead of
  // opening its own.
  TWriteTransaction Transaction(FDB, InTransaction);
  for (int I = 0; I < Count(); ++I)
    Get(I)->StoreCondActions(true);
  Transaction.Commit();
}

// Asks the message again after the callback, so a load that failed or did nothing gives false.
// Nothing remembers the failure: the next call tries again.
bool TMailRuleList::CanLoad(TMessage& Message)
{
  if (Message.FullLoaded())
    return true;
  if (!OnLoadMessage)
    return false;
  OnLoadMessage(Message);
  return Message.FullLoaded();
}

// For incoming mail. With AApplySpamFilter false it tries the rules whose flag is off, with true
// the others, so both calls are needed to cover them all. Each call ends at the first rule that
// applies.
bool TMailRuleList::ProcessMessage(TMessage& Message, bool AApplySpamFilter, bool SaveAttachmentsOnly)
{
  // Comes before any rule, and also when the list is empty.
  if (!AApplySpamFilter && OnCheckInvite)
    OnCheckInvite(Message);
  for (int I = 0; I < Count(); ++I)
  {
    TMailRule& Rule = *Get(I);
    // A save-only run picks rules by their save action alone, rules for outgoing mail included.
    // Otherwise outgoing rules and those of the other pass are skipped.
    if (SaveAttachmentsOnly ? !Rule.HasAttachmentsAction()
                            : Rule.GetApplyToOutMessages() || Rule.GetApplySpamFilter() != AApplySpamFilter)
      continue;
    if (Rule.ProcessMessage(Message, SaveAttachmentsOnly))
      return true;
  }
  return false;
}

// The spam filter flag plays no part for outgoing mail.
bool TMailRuleList::ProcessOutMessage(TMessage& Message)
{
  for (int I = 0; I < Count(); ++I)
    if (Get(I)->GetApplyToOutMessages() && Get(I)->ProcessMessage(Message, false))
      return true;
  return false;
}

// Tries every rule of the list whatever its direction or spam filter flag; disabled and invalid
// ones are still refused by the rule itself.
bool TMailRuleList::ProcessInOutMessage(TMessage& Message)
{
  for (int I = 0; I < Count(); ++I)
    if (Get(I)->ProcessMessage(Message, false))
      return true;
  return false;
}

void TMailRuleList::LoadFromStream(QIODevice& Stream, bool NewIDs)
{
  // Rules are appended to those already in the list.
  for (int32_t I = LoadCountFromStream(Stream, MinRuleSize); I > 0; --I)
  {
    TMailRule* Rule = AddNew();
    try
    {
      Rule->LoadFromStream(Stream, NewIDs);
    }
    catch (...)
    {
      // AddNew put the unfinished rule at the end, so the last entry is the one to drop. Rules
      // read before it stay, their conditions and actions already stored.
      Erase(Count() - 1);
      throw;
    }
    // Conditions and actions are written at once in a transaction of their own, while the rule's
    // row waits for the list's Store.
    Rule->StoreCondActions(false);
    // AddNew took the flag off and the stream load does not set it; without this line Store would
    // pass the rule over.
    Rule->SetModified(true);
  }
}

// Writes what is in memory: rules whose conditions and actions were not loaded go out with counts
// of 0.
void TMailRuleList::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream(Stream, int32_t(Count()));
  for (int I = 0; I < Count(); ++I)
    Get(I)->StoreToStream(Stream);
}
