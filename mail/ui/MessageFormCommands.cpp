/*
 * Builds the message window's command menu and carries out its commands: replying, moving,
 * marking, tagging, deleting and saving. CreateCommands makes the actions, and UpdateCommands sets
 * their state from FMessage, FKey and the account. Handlers that change the message call
 * UpdateCommands again and stop if their action is disabled, since a shortcut can fire without the
 * menu having been opened. Most then pass the message to shared operations with a freshly loaded
 * account list, and end by refreshing the window if the message stays on show or closing it if
 * not.
 */
#include "mail/ui/MessageForm.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <functional>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "mail/MessageOperations.h"
#include "mail/runs/Outbox.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MailRuleEditDialog.h"
#include "mail/ui/MailView.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/ReportedStep.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/items/Attachment.h"
#include "model/items/Attachment.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/tags/SelectTagsDialog.h"

namespace
{
constexpr int NewMessageText = /*lang*/ 6200;
constexpr int ReplyText = /*lang*/ 6036;
constexpr int ReplyAllText = /*lang*/ 6019;
constexpr int ForwardText = /*lang*/ 6020;
constexpr int DeleteText = /*lang*/ 6254;
constexpr int MarkUnreadText = /*lang*/ 6252;
constexpr int StarText = /*lang*/ 6253;
constexpr int MoveToText = /*lang*/ 6255;
constexpr int CopyToText = /*lang*/ 6256;
constexpr int MarkAsSpamText = /*lang*/ 6142;
constexpr int NotSpamText = /*lang*/ 6143;
constexpr int PreviousText = /*lang*/ 6261;
constexpr int NextText = /*lang*/ 6262;
constexpr int RuleFromMessageText = /*lang*/ 6632;
constexpr int SaveText = /*lang*/ 103;
constexpr int SaveAttachmentsText = /*lang*/ 16960;
constexpr int SaveAsText = /*lang*/ 17269;
constexpr int SaveAsFileText = /*lang*/ 6676;
constexpr int SaveAsTemplateText = /*lang*/ 1303;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int ChooseTagsText = /*lang*/ 7130;
// The commands' rows in the shortcut table.
constexpr int32_t NewMessageCommand = 801, ReplyCommand = 802, ReplyAllCommand = 803, ForwardCommand = 804,
                  SpamCommand = 808;
// Reads the shortcut table at each call. UpdateCommands asks again for the spam key, while the
// other commands keep the key read when they were created.
QKeySequence CommandKey(int32_t Command)
{
  return ShortCutToKeySequence(Params::GetShortCut(Command, true));
}
}  // namespace

// Order matters here: the menu comes first because later steps append to it, and the closing
// UpdateCommands comes last because it uses the actions and submenus made before it.
void TMessageForm::CreateCommands()
{
  CommandsPM = new QMenu(this);
  CommandsPM->setObjectName("CommandsPM");
  const auto add = [this](const char* Name, int Text, const QKeySequence& Key, auto Slot) {
    auto* Action = new QAction(this);
    Action->setObjectName(Name);
    SetLangTag(Action, Text);
    Action->setShortcut(Key);
    connect(Action, &QAction::triggered, this, [Slot] { Reported([Slot] { Slot(); }); });
    // Adding the action to the form as well as to the menu makes its shortcut work while the menu
    // is closed.
    addAction(Action);
    CommandsPM->addAction(Action);
    return Action;
  };
  NewA = add("NewA", NewMessageText, CommandKey(NewMessageCommand),
             [this] { EditMailMessage(FDB, GetidAccount(), rtNone, QString(), 0, 0); });
  ReplyA = add("ReplyA", ReplyText, CommandKey(ReplyCommand), [this] { ReplyMIClick(rtReply); });
  ReplyAllA = add("ReplyAllA", ReplyAllText, CommandKey(ReplyAllCommand), [this] { ReplyMIClick(rtReplyToAll); });
  ForwardA = add("ForwardA", ForwardText, CommandKey(ForwardCommand), [this] { ReplyMIClick(rtForward); });
  CommandsPM->addSeparator();
  MarkUnreadA = add("MarkUnreadA", MarkUnreadText, QKeySequence(Qt::CTRL | Qt::Key_U), [this] { MarkUnreadExecute(); });
  MarkStarA = add("MarkStarA", StarText, QKeySequence(), [this] { MarkStarExecute(); });
  MarkStarA->setCheckable(true);
  MoveToSMI = CommandsPM->addMenu(QString());
  MoveToSMI->setObjectName("MoveToSMI");
  SetLangTag(MoveToSMI->menuAction(), MoveToText);
  // Both folder menus are filled as they open, from accounts loaded at that moment, so they need
  // no upkeep when folders change.
  connect(MoveToSMI, &QMenu::aboutToShow, this, [this] { FillFolderMenu(MoveToSMI, false); });
  CopyToSMI = CommandsPM->addMenu(QString());
  CopyToSMI->setObjectName("CopyToSMI");
  SetLangTag(CopyToSMI->menuAction(), CopyToText);
  connect(CopyToSMI, &QMenu::aboutToShow, this, [this] { FillFolderMenu(CopyToSMI, true); });
  RuleFromMessageA = add("RuleFromMessageA", RuleFromMessageText, QKeySequence(), [this] {
    if (FMessage)
      EditRuleFromMessage(FDB, FMessage->GetidItem());
  });
  SpamA = add("SpamA", MarkAsSpamText, CommandKey(SpamCommand), [this] { SpamExecute(true); });
  NotSpamA = add("NotSpamA", NotSpamText, QKeySequence(), [this] { SpamExecute(false); });
  // Del in the subject field, while it is editable, stays the field's: the field takes the key
  // before the window's shortcut sees it.
  DeleteA = add("DeleteA", DeleteText, QKeySequence(Qt::Key_Delete), [this] { DeleteMIClick(); });
  CommandsPM->addSeparator();
  CategorySMI = CommandsPM->addMenu(QString());
  CategorySMI->setObjectName("CategorySMI");
  SetLangTag(CategorySMI->menuAction(), CategoryText);
  connect(CategorySMI, &QMenu::aboutToShow, this, [this] { FillCategoryMenu(); });
  SelectTagsA = add("SelectTagsA", ChooseTagsText, QKeySequence(), [this] { SelectTagsExecute(); });
  CreateFollowUp();
  CommandsPM->addSeparator();
  SaveA = add("SaveA", SaveText, QKeySequence::Save, [this] { SaveExecute(); });
  SaveAsSMI = CommandsPM->addMenu(QString());
  SaveAsSMI->setObjectName("SaveAsSMI");
  SetLangTag(SaveAsSMI->menuAction(), SaveAsText);
  SaveAsFileA = add("SaveAsFileA", SaveAsFileText, QKeySequence(), [this] { SaveAsFileMIClick(); });
  SaveAsTemplateA = add("SaveAsTemplateA", SaveAsTemplateText, QKeySequence(), [this] { SaveAsTemplateMIClick(); });
  // add() has put these two into the main menu, so they are moved to the submenu. removeAction
  // does not delete them, and they stay registered on the form.
  for (QAction* Action : {SaveAsFileA, SaveAsTemplateA})
  {
    CommandsPM->removeAction(Action);
    SaveAsSMI->addAction(Action);
  }
  SaveAttachmA = add("SaveAttachmA", SaveAttachmentsText, QKeySequence(), [this] { FileSaveAttachmMIClick(); });
  CommandsPM->addSeparator();
  ViewPrevA = add("ViewPrevA", PreviousText, QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { ViewNextExecute(false); });
  ViewNextA = add("ViewNextA", NextText, QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { ViewNextExecute(true); });
  CreateBodyCommands();

  // The header buttons trigger the menu's actions, so both ways end in the same ReplyMIClick.
  connect(ReplyHMI, &QToolButton::clicked, ReplyA, &QAction::trigger);
  connect(ReplyAllHMI, &QToolButton::clicked, ReplyAllA, &QAction::trigger);
  connect(ForwardHMI, &QToolButton::clicked, ForwardA, &QAction::trigger);
  // Save follows the subject field as the user edits it, so that its key works at once.
  connect(SubjectEd, &QLineEdit::textChanged, this, [this] { SaveA->setEnabled(SubjectChanged()); });
  OtherHMI->setMenu(CommandsPM);
  OtherHMI->setPopupMode(QToolButton::InstantPopup);
  OtherHMI->setEnabled(true);
  // Enabled states are worked out just before the menu shows, so they fit the message loaded by
  // then.
  connect(CommandsPM, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
  UpdateCommands();
}

// True only for a stored message whose subject field differs from its subject. Typing the old
// subject back makes it false again, and a message from a file has no subject to save.
bool TMessageForm::SubjectChanged() const
{
  return FMessage && !FKey.isEmpty() && FMessage->GetidAccount() != 0 && FMessage->GetSubject() != SubjectEd->text();
}

// Loads a new list each time and keeps it in a member so the reference outlives the call. The
// previous list is destroyed, so a handler should call this once and not hold a reference from an
// earlier call.
TMailAccountList& TMessageForm::CommandAccounts()
{
  FCommandAccounts = std::make_unique<TMailAccountList>(FDB);
  FCommandAccounts->LoadAll();
  FCommandAccounts->LoadFolders();
  return *FCommandAccounts;
}

void TMessageForm::UpdateCommands()
{
  // Stored is the condition for most commands: a message is loaded, it has a key, and it belongs
  // to an account. It also guards the uses of FMessage further down.
  const bool Stored = FMessage && !FKey.isEmpty() && FMessage->GetidAccount() != 0;
  // A message from a file answers through the default account's Drafts; without one it cannot.
  const bool CanReply = FMessage && (Stored || GetDefMailAccount(FDB) != 0);
  NewA->setEnabled(GetidAccount() != 0);
  for (QAction* Action : {ReplyA, ReplyAllA, ForwardA})
    Action->setEnabled(CanReply);
  for (QToolButton* Button : {ReplyHMI, ReplyAllHMI, ForwardHMI})
    Button->setEnabled(CanReply);
  for (QAction* Action : {DeleteA, MarkUnreadA, MarkStarA, SpamA, NotSpamA, RuleFromMessageA})
    Action->setEnabled(Stored);
  MoveToSMI->setEnabled(Stored);
  CopyToSMI->setEnabled(Stored);
  CategorySMI->setEnabled(Stored);
  SelectTagsA->setEnabled(Stored);
  SaveA->setEnabled(SubjectChanged());
  // SaveMessageAsFile is a callable that may be unset, in which case the command is disabled. A
  // message from a file qualifies too.
  SaveAsFileA->setEnabled(FMessage && SaveMessageAsFile);
  SaveAsTemplateA->setEnabled(Stored);
  TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
  SaveAttachmA->setEnabled(FMessage && Attachments && Attachments->RealAttachmentsCount() > 0);
  // setChecked does not emit triggered, so updating the mark does not run MarkStarExecute.
  MarkStarA->setChecked(Stored && FMessage->GetFlagged());
  // In the Spam folder the spam key says Not spam.
  const bool InSpam = Stored && GetHighFolderType(LoadAccount(), FMessage->GetidFolder()) == mftSpam;
  SpamA->setVisible(!InSpam);
  NotSpamA->setVisible(InSpam);
  // The key is taken from one action as it is given to the other, because Qt runs neither of two
  // enabled actions that share a shortcut in one window.
  SpamA->setShortcut(InSpam ? QKeySequence() : CommandKey(SpamCommand));
  NotSpamA->setShortcut(InSpam ? CommandKey(SpamCommand) : QKeySequence());
  IMailView* View = MailView();
  // A result of 0 means there is no neighbour in that direction. The view can be null, so it is
  // tested before being dereferenced.
  ViewPrevA->setEnabled(Stored && View && GetMessage(*View, FMessage->GetidFolder(), false, FMessage->GetidItem()) != 0);
  ViewNextA->setEnabled(Stored && View && GetMessage(*View, FMessage->GetidFolder(), true, FMessage->GetidItem()) != 0);
}

// Serves reply, reply to all and forward. Testing ReplyA is enough, since UpdateCommands gives the
// three the same state.
void TMessageForm::ReplyMIClick(int Mode)
{
  UpdateCommands();
  if (!FMessage || !ReplyA->isEnabled())
    return;
  int32_t idAccount = FMessage->GetidAccount();
  if (FKey.isEmpty() || idAccount == 0)
  {
    // From a file: drafted into the default account first, so the reply has its source.
    idAccount = GetDefMailAccount(FDB);
    const int32_t Drafts = GetidFolder(FDB, idAccount, mftDrafts);
    if (idAccount == 0 || Drafts == 0)
      return;
    FMessage->SetidAccount(idAccount);
    FMessage->SetidFolder(Drafts);
    FMessage->SetidParent(TMessageEditForm::TemporaryCopyParent);
    FMessage->Store(false, true, true);
  }
  LogAdd("MessageReply");
  // Read after the branch above, because a message from a file is stored there first. The ids are
  // kept in locals, so FMessage is not used once close() has run.
  const int64_t idMessage = FMessage->GetidItem();
  // What the quick-reply panel holds goes into the window for editing, and is no longer kept.
  TQuickReply Reply;
  TAttachmentList Files(FDB, 0);
  // isVisibleTo looks at the panel's own state within the form, not at whether the window is on
  // screen. If TakeQuickReply returns false, the ordinary reply below is opened instead.
  if (QuickReplyPnl->isVisibleTo(this) && TakeQuickReply(Reply.Text, Files))
  {
    // Reply only points to Files, so Files has to live until QuickReplyMailMessage returns.
    Reply.Files = &Files;
    close();
    QuickReplyMailMessage(FDB, idAccount, TReplyType(Mode), Reply, idMessage);
    return;
  }
  close();
  EditMailMessage(FDB, idAccount, TReplyType(Mode), QString(), 0, idMessage);
}

void TMessageForm::DeleteMIClick()
{
  UpdateCommands();
  if (!DeleteA->isEnabled())
    return;
  // Stopped before the deletion, so a pending timeout does not come in for a message that is gone.
  ShowBodyTimer.stop();
  DeleteMessages(CommandAccounts(), {FMessage});
  close();
}

void TMessageForm::MarkStarExecute()
{
  UpdateCommands();
  if (!MarkStarA->isEnabled())
    return;
  // The new state is taken from the message, not from the action: the click has already flipped
  // the action's mark, and UpdateCommands has set it back.
  SetMessagesFlagged(CommandAccounts(), {FMessage}, !FMessage->GetFlagged());
  UpdateMessage();
}

void TMessageForm::MarkUnreadExecute()
{
  UpdateCommands();
  if (!MarkUnreadA->isEnabled())
    return;
  SetMessagesUnread(CommandAccounts(), {FMessage}, true);
  UpdateMessage();
}

void TMessageForm::SpamExecute(bool ToSpam)
{
  UpdateCommands();
  if (!(ToSpam ? SpamA : NotSpamA)->isEnabled())
    return;
  TMailAccountList& Accounts = CommandAccounts();
  const int32_t Target = SpamTarget(Accounts, FMessage->GetidFolder(), ToSpam);
  // With no target folder, or when the message is already in it, nothing is moved and the window
  // stays open.
  if (Target == 0 || Target == FMessage->GetidFolder())
    return;
  MoveMessages(Accounts, {FMessage}, Target);
  close();
}

void TMessageForm::FolderMIClick(int32_t idFolder, bool Copy)
{
  UpdateCommands();
  // Covers copying as well, since both folder menus are enabled by the same condition. A copy
  // leaves this message in place and refreshes the window, while a move closes it.
  if (!MoveToSMI->isEnabled())
    return;
  TMailAccountList& Accounts = CommandAccounts();
  if (Copy)
  {
    CopyMessages(Accounts, {FMessage}, idFolder);
    UpdateMessage();
    return;
  }
  MoveMessages(Accounts, {FMessage}, idFolder);
  close();
}

// Passes the work to the free function of the same name; the leading :: is needed, or the call
// would resolve to this member. Copy is captured by the callback, so a picked folder leads to the
// right operation.
void TMessageForm::FillFolderMenu(QMenu* Menu, bool Copy)
{
  ::FillFolderMenu(
    Menu, CommandAccounts(), FMessage ? FMessage->GetidFolder() : 0, Copy,
    [this, Copy](int32_t idFolder) { Reported([this, idFolder, Copy] { FolderMIClick(idFolder, Copy); }); });
}

void TMessageForm::SaveExecute()
{
  UpdateCommands();
  if (!SaveA->isEnabled())
    return;
  // The subject is stored before the folder is told and the window refreshed, so both come after
  // the change.
  SaveSubject();
  TellFolderChanged(FMessage->GetidFolder());
  UpdateMessage();
}

void TMessageForm::FileSaveAttachmMIClick()
{
  UpdateCommands();
  if (!SaveAttachmA->isEnabled())
    return;
  // The frame on show saves: the list asks for each file, the strip for one folder.
  if (AttachmFilesFrame2->isVisibleTo(this))
    AttachmFilesFrame2->SaveAsAll();
  else
    AttachmFilesFrame1->SaveBtnClick();
}

void TMessageForm::SaveAsFileMIClick()
{
  UpdateCommands();
  // The enabled test also ensures that FMessage and SaveMessageAsFile are set before they are
  // used.
  if (SaveAsFileA->isEnabled())
    SaveMessageAsFile(*FMessage);
}

void TMessageForm::SaveAsTemplateMIClick()
{
  UpdateCommands();
  if (!SaveAsTemplateA->isEnabled())
    return;
  // The window closes only when a non-zero result comes back; on 0 it stays open with the message.
  if (SaveMessageAsTemplate(CommandAccounts(), *FMessage) != 0)
    close();
}

void TMessageForm::FillCategoryMenu()
{
  // Runs at each opening, so the old entries are cleared first. Without a message the menu stays
  // empty.
  CategorySMI->clear();
  if (FMessage)
    ::FillCategoryMenu(CategorySMI, FDB, FMessage->GetCategory().FidCategory, [this](int32_t idCategory) {
      Reported([this, idCategory] { CategoryMIClick(idCategory); });
    });
}

void TMessageForm::CategoryMIClick(int32_t idCategory)
{
  UpdateCommands();
  if (!CategorySMI->isEnabled())
    return;
  SetMessagesCategory(CommandAccounts(), {FMessage}, idCategory);
  UpdateMessage();
}

void TMessageForm::SelectTagsExecute()
{
  UpdateCommands();
  if (!SelectTagsA->isEnabled())
    return;
  // The lower left corner of the tags panel in screen coordinates, so the tag choice opens just
  // below it.
  const QPoint At = TagsPnl->mapToGlobal(QPoint(0, TagsPnl->height()));
  if (SelectTags(this, FDB, At, *FMessage, false))
    TagsChanged();
}

void TMessageForm::TagsChanged()
{
  if (!FMessage)
    return;
  // A message from a file keeps its tags in memory; a stored one writes them and tells its server.
  if (!FKey.isEmpty())
    StoreMessagesTags(CommandAccounts(), {FMessage});
  // The strip's buttons may be the ones clicked: rebuilt once the click has ended.
  QMetaObject::invokeMethod(
    this, [this] { UpdateTags(); }, Qt::QueuedConnection);
}
