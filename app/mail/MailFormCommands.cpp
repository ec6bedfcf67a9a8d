/*
 * Builds the mail list's Message menu and carries out its commands on the selected messages. Menu
 * actions call methods of the form, and those that change messages go through RunOnSelection,
 * which collects the selection, runs the command, brings the list up to date and restores
 * selection and focus by item id. Opening, composing and fetching mail are handed to callbacks
 * that are tested when the command runs, so they may be set after the menu is built. CreateMenu
 * needs MessagesVT and FollowPan to exist already, as it attaches actions and a menu to them.
 */
#include "app/mail/MailForm.h"

#include <QAction>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_set>

#include "controls/SearchEdit.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Logs.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "mail/MessageOperations.h"
#include "mail/ui/FollowUpControls.h"
#include "mail/ui/MailRuleEditDialog.h"
#include "mail/runs/Outbox.h"
#include "mail/threads/MessageChanged.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageForm.h"
#include "mail/ui/MessageSourceForm.h"
#include "mail/ui/PrintMessage.h"
#include "mail/ui/ReportedStep.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "model/views/MessageView.h"
#include "relations/tags/SelectTagsDialog.h"
#include "platform/core/Exception.h"

namespace
{
// The module's own top menu, beside the general ones.
constexpr int MailMenuGroup = ((Params::mMail + 1) << 8) | 3;
constexpr int MessageMenuText = /*lang*/ 6250;
constexpr int OpenText = /*lang*/ 6257;
constexpr int NewMessageText = /*lang*/ 6200;
constexpr int ReplyText = /*lang*/ 6036;
constexpr int ReplyAllText = /*lang*/ 6019;
constexpr int ForwardText = /*lang*/ 6020;
constexpr int DeleteText = /*lang*/ 6254;
constexpr int MarkReadText = /*lang*/ 6251;
constexpr int MarkUnreadText = /*lang*/ 6252;
constexpr int StarText = /*lang*/ 6253;
constexpr int MoveToText = /*lang*/ 6255;
constexpr int CopyToText = /*lang*/ 6256;
constexpr int MarkAsSpamText = /*lang*/ 6142;
constexpr int NotSpamText = /*lang*/ 6143;
constexpr int GetMailText = /*lang*/ 6258;
constexpr int RuleFromMessageText = /*lang*/ 6632;
constexpr int ConvertToText = /*lang*/ 6046;
constexpr int ConversationsText = /*lang*/ 6045;
constexpr int GroupByText = /*lang*/ 6040;

constexpr int ConvertToEventText = /*lang*/ 6047;
constexpr int ConvertToToDoText = /*lang*/ 6048;
constexpr int ConvertToNoteText = /*lang*/ 6049;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int ChooseTagsText = /*lang*/ 7130;
constexpr int SaveAsText = /*lang*/ 17269;
constexpr int SaveAsFileText = /*lang*/ 6676;
constexpr int PrintText = /*lang*/ 17247;
constexpr int SourceText = /*lang*/ 6063;
constexpr int CharacterSetText = /*lang*/ 6064;
constexpr int SaveAsTemplateText = /*lang*/ 1303;
// The commands' rows in the shortcut table.
constexpr int32_t NewMessageCommand = 801, ReplyCommand = 802, ReplyAllCommand = 803, ForwardCommand = 804,
                  GetMailCommand = 805, SpamCommand = 808;
// Looks the key up in the settings at the moment of the call, so an action gets the key that is
// configured while CreateMenu runs.
QKeySequence CommandKey(int32_t Command)
{
  return ShortCutToKeySequence(Params::GetShortCut(Command, true));
}
// The compose window's modes.
constexpr int NewMode = 0, ReplyMode = 1, ReplyAllMode = 2, ForwardMode = 3;
}  // namespace

void TMailForm::CreateMenu()
{
  // The bar is hidden, but it owns the menu made by addMenu, so MessageMI lives as long as the bar
  // does.
  MailMenuBar = new QMenuBar(this);
  MailMenuBar->setObjectName("MailMenuBar");
  MailMenuBar->hide();
  MessageMI = MailMenuBar->addMenu(QString());
  MessageMI->setObjectName("MessageMI");
  SetLangTag(MessageMI->menuAction(), MessageMenuText);
  SetActionGroupIndex(MessageMI->menuAction(), MailMenuGroup);
  // Makes one action, appends it to the Message menu and registers it on the list. The order of
  // the calls below is therefore the order of the menu's entries. An entry meant for a submenu is
  // added here too and moved afterwards.
  const auto add = [this](const char* Name, int Text, const QKeySequence& Key, auto Slot) {
    auto* Action = new QAction(this);
    Action->setObjectName(Name);
    SetLangTag(Action, Text);
    Action->setShortcut(Key);
    connect(Action, &QAction::triggered, this, Slot);
    MessageMI->addAction(Action);
    // The keys act on the list while it has the focus; the message window, whose commands take
    // the same keys, and the other modules' lists keep theirs.
    Action->setShortcutContext(Qt::WidgetShortcut);
    // A key with the widget context fires only while a widget holding the action has the focus, so
    // without this line the keys would not work in the list.
    MessagesVT->addAction(Action);
    return Action;
  };
  OpenMI = add("OpenMI", OpenText, QKeySequence(Qt::Key_Return), [this] { OpenSelected(); });
  NewMI = add("NewMessageMI", NewMessageText, CommandKey(NewMessageCommand), [this] { Compose(NewMode); });
  MessageMI->addSeparator();
  ReplyMI = add("ReplyMI", ReplyText, CommandKey(ReplyCommand), [this] { Compose(ReplyMode); });
  ReplyAllMI = add("ReplyAllMI", ReplyAllText, CommandKey(ReplyAllCommand), [this] { Compose(ReplyAllMode); });
  ForwardMI = add("ForwardMI", ForwardText, CommandKey(ForwardCommand), [this] { Compose(ForwardMode); });
  MessageMI->addSeparator();
  MarkReadMI = add("MarkReadMI", MarkReadText, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { SetUnread(false); });
  MarkUnreadMI = add("MarkUnreadMI", MarkUnreadText, QKeySequence(Qt::CTRL | Qt::Key_U), [this] { SetUnread(true); });
  StarMI = add("StarMI", StarText, QKeySequence(), [this] { ToggleStar(); });
  MessageMI->addSeparator();
  MoveToSMI = MessageMI->addMenu(QString());
  MoveToSMI->setObjectName("MoveToSMI");
  SetLangTag(MoveToSMI->menuAction(), MoveToText);
  // Filled each time it opens, because the shown folder at that moment decides what the menu is
  // built from.
  connect(MoveToSMI, &QMenu::aboutToShow, this, [this] { FillFolderMenu(MoveToSMI, false); });
  CopyToSMI = MessageMI->addMenu(QString());
  CopyToSMI->setObjectName("CopyToSMI");
  SetLangTag(CopyToSMI->menuAction(), CopyToText);
  connect(CopyToSMI, &QMenu::aboutToShow, this, [this] { FillFolderMenu(CopyToSMI, true); });
  CategorySMI = MessageMI->addMenu(QString());
  CategorySMI->setObjectName("CategorySMI");
  SetLangTag(CategorySMI->menuAction(), CategoryText);
  connect(CategorySMI, &QMenu::aboutToShow, this, [this] {
    // Category 0 is passed when no message is focused. The chosen id comes back through
    // SetCategory, which acts on the whole selection and not just on the focused message.
    TMessage* Focused = GetSelected(*this);
    ::FillCategoryMenu(CategorySMI, FDB, Focused ? Focused->GetCategory().FidCategory : 0,
                       [this](int32_t idCategory) { SetCategory(idCategory); });
  });
  TagsMI = add("TagsMI", ChooseTagsText, QKeySequence(), [this] { SelectTagsOfSelection(); });
  // The focused message's follow-up; the bar above the preview and an open window of the
  // message show the change.
  FollowUpSMI = new TFollowUpMenu(
    MessageMI, [this] { return GetSelected(*this); },
    [this](bool Written) {
      // The message is looked up again after the menu's work. A written change is announced to all
      // who show the message; if nothing was written, or no message is focused, only the bar is
      // refreshed, in the latter case with a null pointer.
      if (TMessage* Message = GetSelected(*this); Written && Message)
        MailMessageChanged(Message->GetidItem());
      else
        FollowPan->UpdateFollowUp(Message);
    });
  MessageMI->addMenu(FollowUpSMI);
  // The button of the bar opens the same menu object as the Message menu, so the two cannot
  // differ.
  FollowPan->FollowBtn->setMenu(FollowUpSMI);
  SaveAsSMI = MessageMI->addMenu(QString());
  SaveAsSMI->setObjectName("SaveAsSMI");
  SetLangTag(SaveAsSMI->menuAction(), SaveAsText);
  SaveAsFileMI = add("SaveAsFileMI", SaveAsFileText, QKeySequence(), [this] {
    // SaveMessageAsFile is itself tested before the call: while nothing is assigned to it, the
    // command does nothing.
    if (TMessage* Message = GetSelected(*this); Message && TMessageForm::SaveMessageAsFile)
      TMessageForm::SaveMessageAsFile(*Message);
  });
  SaveAsTemplateMI = add("SaveAsTemplateMI", SaveAsTemplateText, QKeySequence(), [this] {
    // Only the focused message is saved, however many are selected. RunOnSelection is used for its
    // error prompt and for the refresh of folders and list that follows.
    if (TMessage* Message = GetSelected(*this))
      RunOnSelection([this, Message](std::vector<TMessage*>&) { SaveMessageAsTemplate(ViewAccounts(), *Message); });
  });
  for (QAction* Action : {SaveAsFileMI, SaveAsTemplateMI})
  {
    // Leaves the Message menu for the submenu but stays registered on the list.
    MessageMI->removeAction(Action);
    SaveAsSMI->addAction(Action);
  }
  // Print, source and character set work on the focused message read whole.
  const auto Whole = [this](const std::function<void(TMessage&)>& Do) {
    TMessage* Selected = GetSelected(*this);
    if (!Selected)
      return;
    // A separate list is loaded by id, so the command works on its own copy and not on the row's
    // message. If the message is gone from the database the list is empty and nothing happens. One
    // ends with this call, so Do must finish with the message before it returns.
    TMessageList One(FDB);
    One.Load(QString::number(Selected->GetidItem()));
    if (One.Count() > 0)
      Reported([&] { Do(*One.Get(0)); });
  };
  PrintMI = add("PrintMI", PrintText, QKeySequence(Qt::CTRL | Qt::Key_P),
                [this, Whole] { Whole([this](TMessage& Message) { PrintMessage(Message, true, true, false, this); }); });
  SourceMI = add("SourceMI", SourceText, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U), [this, Whole] {
    Whole([this](TMessage& Message) { ShowMessageSource(this, Message.GetSourceFull()); });
  });
  EncodingSMI = MessageMI->addMenu(QString());
  EncodingSMI->setObjectName("EncodingSMI");
  SetLangTag(EncodingSMI->menuAction(), CharacterSetText);
  connect(EncodingSMI, &QMenu::aboutToShow, this, [this, Whole] {
    // The first read only supplies the character set to mark in the menu. A choice made later
    // reads the message again through the copied Whole, since the first one no longer exists by
    // then.
    Whole([this, Whole](TMessage& Message) {
      UpdateEncodingsMenu(EncodingSMI, Message.GetCharset(), [Whole](const QString& CharSet) {
        // CharSet can be held by reference here because Whole runs the function before it returns.
        Whole([&CharSet](TMessage& Chosen) {
          Chosen.SetCharset(CharSet);
          Chosen.Store(false);
          TellFolderChanged(Chosen.GetidFolder());
          MailMessageChanged(Chosen.GetidItem());
        });
      });
    });
  });
  // The focused message made into an event, a to-do or a note, while their module is on.
  ConvertToSMI = MessageMI->addMenu(QString());
  ConvertToSMI->setObjectName("ConvertToSMI");
  SetLangTag(ConvertToSMI->menuAction(), ConvertToText);
  for (const auto& [Name, Text, ItemType] : {std::tuple{"ConvertToAppointment", ConvertToEventText, int(itTask)},
                                             std::tuple{"ConvertToTask", ConvertToToDoText, int(itToDo)},
                                             std::tuple{"ConvertToNote", ConvertToNoteText, int(itNote)}})
  {
    // Type is a copy made in the capture: a C++17 lambda cannot capture a structured binding, and
    // the value has to outlast the loop anyway.
    QAction* Action = add(Name, Text, QKeySequence(), [this, Type = ItemType] { ConvertSelected(Type); });
    MessageMI->removeAction(Action);
    ConvertToSMI->addAction(Action);
    Action->setData(ItemType);
  }
  connect(ConvertToSMI, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  RuleFromMessageMI = add("RuleFromMessageMI", RuleFromMessageText, QKeySequence(), [this] {
    if (TMessage* Message = GetSelected(*this))
      EditRuleFromMessage(FDB, Message->GetidItem());
  });
  // One key for both: the folder decides which shows (MarkAsSpamUpdate).
  SpamMI = add("SpamMI", MarkAsSpamText, CommandKey(SpamCommand), [this] { Spam(true); });
  NotSpamMI = add("NotSpamMI", NotSpamText, QKeySequence(), [this] { Spam(false); });
  DeleteMI = add("DeleteMI", DeleteText, QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
  MessageMI->addSeparator();
  GetMailMI = add("GetMailMI", GetMailText, CommandKey(GetMailCommand), [this] {
    if (OnGetMail)
      OnGetMail();
  });
  ThreadsMI = add("ThreadsMI", ConversationsText, QKeySequence(), [this] {
    // A checkable action has already switched when it is triggered, so isChecked gives the new
    // state: 1 for conversations, 0 for the plain list. The sorted order is marked stale before
    // the fill, which would otherwise start from the order of the former mode.
    FMessageView->ViewMode = ThreadsMI->isChecked() ? 1 : 0;
    FSortedValid = false;
    FillMessages();
  });
  ThreadsMI->setCheckable(true);
  GroupBySMI = MessageMI->addMenu(QString());
  GroupBySMI->setObjectName("GroupBySMI");
  SetLangTag(GroupBySMI->menuAction(), GroupByText);
  connect(GroupBySMI, &QMenu::aboutToShow, this, [this] { FillGroupByMenu(); });
  // The list's context menu is the Message menu.
  MessagesVT->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position in viewport coordinates, hence the mapping through
  // viewport() and not through the list itself.
  connect(MessagesVT, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Position) { MessageMI->popup(MessagesVT->viewport()->mapToGlobal(Position)); });
}

// Does nothing unless a message is focused, a converter is assigned and the module of the target
// type is switched on.
void TMailForm::ConvertSelected(int ItemType)
{
  TMessage* Selected = GetSelected(*this);
  if (!Selected || !ConvertMessage || !Params::IsItemEnabled(TItemType(ItemType)))
    return;
  // Read whole: the body and attachments go with it.
  TMessageList One(FDB);
  One.Load(QString::number(Selected->GetidItem()));
  if (One.Count() > 0)
    Reported([&] { ConvertMessage(ItemType, *One.Get(0)); });
}

void TMailForm::OpenSelected()
{
  if (TMessage* Message = GetSelected(*this); Message && OnOpenMessage)
    OnOpenMessage(Message->GetidItem());
}

// A new message takes the account in focus, or 0 if there is none, and message id 0. The other
// modes take the account of the message itself, which need not be the one in focus: a reply to
// message 42 of account 3 calls OnCompose(1, 3, 42).
void TMailForm::Compose(int Mode)
{
  if (!OnCompose)
    return;
  if (Mode == NewMode)
  {
    bool Shared = false;
    TMailAccount* Account = FocusedAccount(Shared);
    OnCompose(NewMode, Account ? Account->GetidAccount() : 0, 0);
    return;
  }
  if (TMessage* Message = GetSelected(*this))
    OnCompose(Mode, Message->GetidAccount(), Message->GetidItem());
}

// Runs a command on the selected messages and then puts the list in order. RowsLeave tells that
// the messages will be gone from the shown folder afterwards, which allows their rows to be
// dropped without reading the list again. An empty selection ends it before the command runs.
void TMailForm::RunOnSelection(const std::function<void(std::vector<TMessage*>&)>& Command, bool RowsLeave)
{
  std::vector<TMessage*> Messages = SelectedMessages();
  if (Messages.empty())
    return;
  // Ids are kept because the refresh below replaces or drops the messages; the pointers in
  // Messages must not be used after it.
  std::vector<int64_t> Selected;
  for (TMessage* Message : Messages)
    Selected.push_back(Message->GetidItem());
  const int64_t Focused = GetSelected(*this) ? GetSelected(*this)->GetidItem() : 0;
  // Rows that leave the folder hand the focus to the row after the last of them, as a list
  // does after a delete.
  TTreeNode* Last = MessagesVT->Model().FindNode(Messages.back());
  // In a plain list the next row is the node's own row plus one; when FTreeRows is filled, the
  // position in it counts instead. If the last selected row is 4, Next is 5, and After becomes the
  // id in row 5. With just five rows, or with no message in that row, After stays 0.
  int Next = Last->Row + 1;
  if (!FTreeRows.empty())
    Next = int(std::find(FTreeRows.begin(), FTreeRows.end(), Last) - FTreeRows.begin()) + 1;
  const int64_t After = Next < RowCount() && RowMessage(Next) ? RowMessage(Next)->GetidItem() : 0;
  // Set only once the command has returned, so one that threw takes the full reload below even if
  // RowsLeave is true.
  bool Done = false;
  try
  {
    Command(Messages);
    Done = true;
  }
  catch (const Exception& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // A command that failed half way is shown as the vault holds it; by conversation a reply
  // left behind moves up a level, so the list is read again there too.
  if (RowsLeave && Done && !Threaded() && !Grouped())
  {
    DropRows(Selected);
    // The command's news are queued before this: they find the rows already gone, and the
    // folder tree is read once after them rather than once for each.
    FOwnNews = true;
    // With the form as context, Qt discards the queued call if the form is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
      this,
      [this] {
        FOwnNews = false;
        LoadFolders();
      },
      Qt::QueuedConnection);
  }
  else
  {
    LoadFolders();
    LoadMessages();
  }
  QItemSelection Selection;
  TTreeNode* Current = nullptr;
  // The rows found again in one walk over the list.
  const std::vector<TTreeNode*> Nodes = MessagesVT->Model().FindNodes(Selected);
  // Nodes matches Selected index by index, with null for a message no longer listed.
  for (size_t I = 0; I < Selected.size(); ++I)
    if (TTreeNode* Node = Nodes[I])
    {
      Selection.select(MessagesVT->Model().IndexOf(Node), MessagesVT->Model().IndexOf(Node));
      // The first row found becomes current until the formerly focused one turns up. With 10, 11
      // and 12 selected and 11 focused, Current goes to 10, then to 11, and 12 does not replace
      // it.
      if (!Current || Selected[I] == Focused)
        Current = Node;
    }
  // The following row is used only when none of the selected messages is listed any more.
  if (!Current && After != 0)
    if ((Current = MessagesVT->Model().FindNode(After)))
      Selection.select(MessagesVT->Model().IndexOf(Current), MessagesVT->Model().IndexOf(Current));
  if (!Current)
    return;
  // NoUpdate moves the current row without touching the selection, and the next call then replaces
  // the selection in one step. A plain setCurrentIndex on the view could reduce several selected
  // rows to one.
  MessagesVT->selectionModel()->setCurrentIndex(MessagesVT->Model().IndexOf(Current), QItemSelectionModel::NoUpdate);
  MessagesVT->selectionModel()->select(Selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Passes true for RowsLeave, so after a delete in a plain list the focus goes to the message that
// followed.
void TMailForm::DeleteSelected()
{
  LogAdd("MailDelete");
  RunOnSelection([this](std::vector<TMessage*>& Messages) { DeleteMessages(ViewAccounts(), Messages); }, true);
}

void TMailForm::SetUnread(bool Unread)
{
  RunOnSelection([this, Unread](std::vector<TMessage*>& Messages) { SetMessagesUnread(ViewAccounts(), Messages, Unread); });
}

void TMailForm::ToggleStar()
{
  RunOnSelection([this](std::vector<TMessage*>& Messages) {
    // One star for all: on unless every selected message has it.
    const bool Flagged = std::any_of(Messages.begin(), Messages.end(), [](TMessage* M) { return !M->GetFlagged(); });
    SetMessagesFlagged(ViewAccounts(), Messages, Flagged);
  });
}

void TMailForm::Spam(bool ToSpam)
{
  // A target of 0 means there is no folder to move to. The shown folder as target would leave the
  // messages where they are, so that ends here too.
  const int32_t Target = SpamTarget(ViewAccounts(), FShownFolder, ToSpam);
  if (Target == 0 || Target == FShownFolder)
    return;
  MoveOrCopy(Target, false);
}

// RowsLeave only decides how the list is refreshed; the copy or move itself is called whatever its
// value.
void TMailForm::MoveOrCopy(int32_t idTarget, bool Copy)
{
  // A move to an unknown folder moves nothing, and a copy leaves the rows where they are.
  const bool RowsLeave = !Copy && idTarget != FShownFolder && ViewAccounts().FindFolder(idTarget);
  RunOnSelection(
    [this, idTarget, Copy](std::vector<TMessage*>& Messages) {
      if (Copy)
        CopyMessages(ViewAccounts(), Messages, idTarget);
      else
        MoveMessages(ViewAccounts(), Messages, idTarget);
    },
    RowsLeave);
}

// Takes messages out of the view without reading the folder again. The remaining rows are all
// added at the top level, so this suits only the plain list; RunOnSelection keeps conversations
// and groups away from it.
void TMailForm::DropRows(const std::vector<int64_t>& IDs)
{
  // A set keeps each lookup cheap, as all rows, the sorted order and the list are tested against
  // it in turn.
  const std::unordered_set<int64_t> Leaving(IDs.begin(), IDs.end());
  const auto Leaves = [&Leaving](TMessage* Message) { return Leaving.count(Message->GetidItem()) > 0; };
  std::vector<TMessage*> Kept;
  Kept.reserve(size_t(MessagesVT->Model().NodeCount()));
  MessagesVT->Model().ForEachNode([&Kept, &Leaves](TTreeNode& Node) {
    // Rows without a message are passed over and do not come back in the rebuilt list.
    auto* Message = static_cast<TMessage*>(static_cast<TZELKItem*>(Node.Item));
    if (Message && !Leaves(Message))
      Kept.push_back(Message);
  });
  {
    // The rows point into the list: they go before the messages do.
    const QSignalBlocker Blocker(MessagesVT->selectionModel());
    // The selection model is silent during the rebuild, so nothing reacts to a half-filled list.
    // MessagesVTFocusChanged is called by hand at the end to make up for it.
    MessagesVT->Model().Clear();
    MessagesVT->Model().AddNodes(nullptr, Kept);
  }
  // Equal sizes mean that each find text belongs to the message at the same index, so both are
  // closed up together. With A, B, C and B leaving, A stays at 0, C moves from 2 to 1 and both are
  // cut to 2. Otherwise the texts are not in step and only the order is shortened.
  if (FFindTexts.size() == FSorted.size())
  {
    size_t To = 0;
    for (size_t From = 0; From < FSorted.size(); ++From)
      if (!Leaves(FSorted[From]))
      {
        FSorted[To] = FSorted[From];
        FFindTexts[To++] = std::move(FFindTexts[From]);
      }
    FSorted.resize(To);
    FFindTexts.resize(To);
  }
  else
    FSorted.erase(std::remove_if(FSorted.begin(), FSorted.end(), Leaves), FSorted.end());
  TMessageList& List = FMessageView->GetMessages();
  // Backwards, so that dropping an entry does not shift those still to be tested. This comes last
  // because the steps above still read the messages' ids.
  for (int I = List.Count() - 1; I >= 0; --I)
    if (Leaves(static_cast<TMessage*>(List.Get(I))))
      List.DropFromList(I);
  // As a fill does: the list's current row and the commands follow the rows that stayed.
  if (MessagesVT->Model().NodeCount() > 0)
  {
    // The first row is only a starting point: RunOnSelection then moves on to the row it wants.
    MessagesVT->setCurrentIndex(MessagesVT->Model().index(0, 0));
    MessagesVT->selectionModel()->select(MessagesVT->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Runs for an empty list too, so that the commands also learn that no message is left.
  MessagesVTFocusChanged(*this);
  ShowStatusCounts();
}

// The leading :: picks the free function of the same name; without it the member would be meant.
// The flag goes both into the filling and into the command that a chosen folder starts.
void TMailForm::FillFolderMenu(QMenu* Menu, bool Copy)
{
  ::FillFolderMenu(Menu, ViewAccounts(), FShownFolder, Copy,
                   [this, Copy](int32_t idFolder) { MoveOrCopy(idFolder, Copy); });
}

void TMailForm::SetCategory(int32_t idCategory)
{
  RunOnSelection(
    [this, idCategory](std::vector<TMessage*>& Messages) { SetMessagesCategory(ViewAccounts(), Messages, idCategory); });
}

void TMailForm::SelectTagsOfSelection()
{
  RunOnSelection([this](std::vector<TMessage*>& Messages) {
    // Ids are joined with commas, for example 12,15, the form both the dialog and Load take.
    QStringList IDs;
    for (TMessage* Message : Messages)
      IDs << QString::number(Message->GetidItem());
    // The dialog stores the tags it sets; the server hears of them from the rows as stored.
    if (!SelectTags(FDB, IDs.join(u',')))
      return;
    TMessageList Tagged(FDB);
    Tagged.Load(IDs.join(u','));
    // Holds pointers into Tagged, which therefore has to live until StoreMessagesTags returns.
    std::vector<TMessage*> Stored;
    for (int I = 0; I < Tagged.Count(); ++I)
      Stored.push_back(Tagged.Get(I));
    StoreMessagesTags(ViewAccounts(), Stored);
  });
}
