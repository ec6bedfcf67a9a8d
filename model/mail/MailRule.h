#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class QIODevice;
class TMessage;
class TMailRuleList;

// What a condition looks at.
enum TMailRuleField : int32_t
{
  mrfFrom,
  mrfTo,
  mrfSubject,
  mrfBody,
  mrfAccount,
  mrfCc,
  mrfAttachments,
  mrfCustomHeader
};

// What a rule does with a message that matched.
enum TMailRuleActionKind : int32_t
{
  mraMove,
  mraCopy,
  mraDelete,
  mraSetRead,
  mraAddTags,
  mraSubjectPrefix,
  mraPriority,
  mraSetUnread,
  mraFlag,
  mraForward,
  mraSaveAttachments,
  mraNoNotification,
  mraCategory
};

// One test of a rule. Text fields compare upper-cased: 0 contains, 1 does not contain, 2
// equals, 3 differs, 4 names an address of a contact, 5 names none. The custom-header text is
// the header name, "&!&!&" and the text to test.
class TMailRuleCondition
{
public:
  TMailRuleCondition();
  void Assign(const TMailRuleCondition& Other);
  QString GetCustomHeaderName() const;
  QString GetCustomHeaderText() const;
  // With NewIDs the read id is replaced by a new random one.
  void LoadFromStream(QIODevice& Stream, bool NewIDs);
  void StoreToStream(QIODevice& Stream) const;

  int32_t idCondition;
  int32_t Field = 0;
  int32_t Check = 0;
  QString Text;
};

class TMailRuleAction
{
public:
  void Assign(const TMailRuleAction& Other);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  int32_t Action = 0;
  int32_t idFolder = 0;
  QString Text;
};

// A message filter: conditions that all (ApplyAll) or any must hold, and the actions then run.
// Outgoing rules and rules of the pass before the spam filter keep their flags as prefixes of
// the stored name ("^^^^^", then "~~~~~").
class TMailRule
{
public:
  explicit TMailRule(TMailRuleList* List);

  int32_t GetidRule() const { return FidRule; }
  TDateTime GetLastChanged() const { return FLastChanged; }
  // The time of the version this one copies: a merge's copy is no change of its own. Flags
  // the record modified.
  void SetLastChanged(TDateTime Value)
  {
    FLastChanged = Value;
    FModified = true;
  }
  const QString& GetName() const { return FName; }
  bool GetEnabled() const { return FEnabled; }
  bool GetApplyAll() const { return FApplyAll; }
  int32_t GetIndex() const { return FIndex; }
  bool GetApplyToOutMessages() const { return FApplyToOut; }
  bool GetApplySpamFilter() const { return FApplySpamFilter; }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  void SetName(const QString& Value);
  void SetEnabled(bool Value);
  void SetApplyAll(bool Value);
  void SetApplyToOut(bool Value);
  void SetIndex(int32_t Value);
  void SetApplySpamFilter(bool Value);

  TMailRuleCondition* AddNewCondition();
  TMailRuleAction* AddNewAction();
  TMailRuleCondition* GetCondition(int Index) const { return FConditions.Get(Index); }
  TMailRuleAction* GetAction(int Index) const { return FActions.Get(Index); }
  int ConditionsCount() const { return FConditions.Count(); }
  int ActionsCount() const { return FActions.Count(); }
  void ConditionsClear() { FConditions.Clear(); }
  void ActionsClear() { FActions.Clear(); }
  bool HasAttachmentsAction() const;
  // False without actions, or when a move or copy names no folder, a missing one or one
  // directly inside Deleted Items.
  bool IsValid() const;
  // Some address of the text is a field value of a contact, a contact group or a collected
  // address (upper-cased).
  bool IsInContacts(const QString& Text) const;
  // Copies the flags and name, and the other rule's stored conditions and actions.
  void Assign(TMailRule& Other);

  // True when the rule matched; then its actions have run (with SaveAttachmentsOnly only the
  // save-attachments actions).
  bool ProcessMessage(TMessage& Message, bool SaveAttachmentsOnly);

  void LoadFromSQL(TFbSQL& Row);
  // The rule row when modified, in write transaction 1 (its own unless InTransaction).
  void Store(bool InTransaction);
  void LoadCondActions();
  // Conditions and actions replace the stored ones as a whole.
  void StoreCondActions(bool InTransaction);
  // A stream that ends early or whose counts do not fit raises EReadError.
  void LoadFromStream(QIODevice& Stream, bool NewIDs);
  void StoreToStream(QIODevice& Stream) const;

  // The stored name: the flags as prefixes, then the name.
  QString StoredName() const;

private:
  template <typename T>
  void Set(T& Field, const T& Value);
  bool Matches(TMessage& Message, const TMailRuleCondition& Condition) const;
  void RunAction(TMessage& Message, const TMailRuleAction& Action, bool& SubjectChanged);
  void CopyMessage(TMessage& Message, int32_t idFolder);
  void SaveAttachments(TMessage& Message, const QString& Folder);

  TMailRuleList* FList;
  int32_t FidRule;
  TDateTime FLastChanged;
  QString FName;
  bool FEnabled = true;
  bool FApplyAll = false;
  int32_t FIndex = 0;
  bool FModified = false;
  TObjectList<TMailRuleCondition> FConditions;
  TObjectList<TMailRuleAction> FActions;
  bool FApplyToOut = false;
  bool FApplySpamFilter = true;
};

// The rules of the vault. The changes a mail server must see are handed to the mail engine
// through the events, which it fills before running the rules; an unset event is skipped.
class TMailRuleList : public TObjectList<TMailRule>
{
public:
  using TOnCopyMessageEvent = std::function<void(TMessage& Message, int32_t FromFolder, int32_t ToFolder)>;
  using TOnMessageEvent = std::function<void(TMessage& Message)>;
  using TOnForwardMessageEvent = std::function<void(TMessage& Message, const QString& Recipients)>;

  explicit TMailRuleList(TDB& DB) : FDB(DB) {}
  TDB& GetDB() const { return FDB; }

  int IndexOfRule(int32_t idRule) const;
  TMailRule* FindRule(int32_t idRule) const;
  TMailRule* AddNew();
  void DeleteRule(int32_t idRule, bool InTransaction);
  void LoadAll();
  void LoadEnabled();
  // A comma list of rule ids; anything but an integer raises Exception and changes nothing.
  void Load(const QString& IDs);
  void LoadCondActions();
  void Store(bool InTransaction);
  void StoreCondActions(bool InTransaction);

  // The Inbox passes: AApplySpamFilter false is the pass before the spam filter (meeting
  // replies first). The first rule that matches ends the pass.
  bool ProcessMessage(TMessage& Message, bool AApplySpamFilter, bool SaveAttachmentsOnly);
  bool ProcessOutMessage(TMessage& Message);
  bool ProcessInOutMessage(TMessage& Message);

  // Each rule read is stored at once (conditions and actions) and left modified for its row.
  void LoadFromStream(QIODevice& Stream, bool NewIDs);
  void StoreToStream(QIODevice& Stream) const;

  TOnCopyMessageEvent OnCopyMessage;
  TOnCopyMessageEvent OnMoveMessage;
  TOnMessageEvent OnMarkRead;
  TOnMessageEvent OnDeleteMessage;
  TOnMessageEvent OnTagMessage;
  TOnMessageEvent OnMarkUnRead;
  TOnMessageEvent OnChangedMessage;
  TOnMessageEvent OnFlagMessage;
  TOnForwardMessageEvent OnForwardMessage;
  TOnMessageEvent OnLoadMessage;
  // The meeting-reply check of the pass before the spam filter.
  TOnMessageEvent OnCheckInvite;

  // The message's body is here, fetched through OnLoadMessage when it is not.
  bool CanLoad(TMessage& Message);

private:
  void LoadRows(TSQL& SQL);

  TDB& FDB;
};
