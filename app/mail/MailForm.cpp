/*
 * Shows mail as a folder tree, a message list and a preview, and serves as the view the shared
 * mail commands work on. A folder choice runs through FolderFocusChanged to LoadMessages, which
 * reads the list, and FillMessages, which narrows it by the find text and lays it out flat,
 * grouped or threaded. Rows and caches hold bare pointers into the loaded lists, so they are
 * cleared before a list is read again. Reading may let window events in; FLoadingMessages then
 * makes LoadMessages note the request instead of starting a second read.
 */
#include "app/mail/MailForm.h"

#include <QAction>
#include <QActionGroup>
#include <QByteArrayMatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringMatcher>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "controls/SearchEdit.h"
#include "mail/ui/FollowUpControls.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/ThemeIcon.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeModel.h"
#include "foundation/ui/TreeNodes.h"
#include "mail/MessageAddressLines.h"
#include "mail/MessageBodySearch.h"
#include "mail/threads/NewMail.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/views/MailFolderView.h"
#include "model/views/MessageView.h"

namespace
{
constexpr int GroupByNoneText = /*lang*/ 6041;
constexpr int AddAccountText = /*lang*/ 6259;
constexpr int FindMessagesText = /*lang*/ 6260;
// The status bar's count of the open folder.
constexpr int MessagesCountText = /*lang*/ 6146;
// The preview follows the focus after a pause, so that arrowing through a long list stays quick.
constexpr int PreviewDelayMs = 150;

// The columns that show a picture in place of a text: the priority, the attachment, unread and
// the star. Their texts ("Normal", "Attachments") were cut to a letter or two in columns sized
// for a picture.
bool IsIconField(int32_t idField)
{
  return idField == TMessageView::PriorityField || idField == TMessageView::AttachmentField ||
         idField == TMessageView::ReadField || idField == TMessageView::FlagField;
}

QIcon TangoIcon(const char* Context, const char* Name)
{
  return ThemeIcon(IconThemeFolders(), QStringLiteral("Tango"), QString::fromLatin1(Context), QString::fromLatin1(Name),
                   {16, 22, 24, 32});
}

// Pictures are read once for the run: a list paints many rows.
const QIcon& CachedIcon(int Index)
{
  // Built at the first call and not at program start, because icons need the running application
  // object.
  static const QIcon Icons[] = {TangoIcon("actions", "go-up"), TangoIcon("actions", "go-down"),
                                TangoIcon("status", "mail-attachment"), TangoIcon("actions", "mail-message-new"),
                                TangoIcon("emblems", "emblem-important")};
  return Icons[Index];
}
// Indexes into the array in CachedIcon; both must keep the same order.
enum
{
  HighIcon,
  LowIcon,
  AttachmentIcon,
  UnreadIcon,
  FlagIcon
};

QIcon MessageFieldIcon(TMessage& Message, int32_t idField)
{
  switch (idField)
  {
  case TMessageView::PriorityField:
    // Above 0 high, below 0 low; normal shows nothing.
    return Message.GetPriority() > 0 ? CachedIcon(HighIcon) : Message.GetPriority() < 0 ? CachedIcon(LowIcon) : QIcon();
  case TMessageView::AttachmentField:
    return Message.GetAttachmentNames().isEmpty() ? QIcon() : CachedIcon(AttachmentIcon);
  case TMessageView::ReadField: return Message.GetUnread() ? CachedIcon(UnreadIcon) : QIcon();
  case TMessageView::FlagField: return Message.GetFlagged() ? CachedIcon(FlagIcon) : QIcon();
  default: return {};
  }
}

// Callers ask IsIconField first, so the default case can stand for the star, the one picture
// column left.
QIcon FieldHeaderIcon(int32_t idField)
{
  switch (idField)
  {
  case TMessageView::PriorityField: return CachedIcon(HighIcon);
  case TMessageView::AttachmentField: return CachedIcon(AttachmentIcon);
  case TMessageView::ReadField: return CachedIcon(UnreadIcon);
  default: return CachedIcon(FlagIcon);
  }
}
}  // namespace

TMailForm::TMailForm(TDB& DB, QWidget* Parent)
  : TSyncForm(Parent),
    FDB(DB),
    FFolderView(std::make_unique<TMailFolderView>(DB)),
    FMessageView(std::make_unique<TMessageView>(DB))
{
  setObjectName("MailForm");
  FMessageView->SetFolderView(FFolderView.get());
  // The view must be loaded before CreateControls, which takes the columns of the message list
  // from it.
  FMessageView->Load(0);
  CreateControls();
  CreateMenu();
  SetLangStr(this);
  LanguageChanged();
  // Registered last, since others can reach the form through MailView from here on and would need
  // its controls and menu.
  SetMailView(this);
  // News of the engine: new or changed messages of a folder, a server's folder list, a body.
  connect(&Notifier(), &TNotifier::MailFolderChanged, this, [this](int32_t idFolder) {
    if (!isVisible())
      return;
    if (idFolder == FShownFolder && !ListShowsNewsOf(idFolder))
      LoadMessages();
    if (!FOwnNews)
      LoadFolders();
  });
  connect(&Notifier(), &TNotifier::MailFolderTreeChanged, this, [this](int32_t) { LoadFolders(); });
  connect(&Notifier(), &TNotifier::MailMessageChanged, this, [this](int64_t idMessage) {
    // Goes through the timer, so several changes of the focused message in quick succession end in
    // one preview.
    if (TMessage* Message = GetSelected(*this); Message && Message->GetidItem() == idMessage)
      RestartPreviewTimer();
  });
}

TMailForm::~TMailForm()
{
  StopBodySearch();
  FAddressRead.reset();
  // Cleared just when this form is the registered one; another form that has taken its place stays
  // registered.
  if (MailView() == this)
    SetMailView(nullptr);
  // The rows point into the lists; they go first.
  MessagesVT->Model().Clear();
  FoldersVT->Model().Clear();
}

void TMailForm::CreateControls()
{
  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);

  // The top bar, which the main window moves into its module tool bar.
  TopPan = new QWidget(this);
  TopPan->setObjectName("TopPan");
  auto* TopLayout = new QHBoxLayout(TopPan);
  TopLayout->setContentsMargins(0, 0, 0, 0);
  FindCB = new TMySearchEdit(TopPan);
  FindCB->setObjectName("FindCB");
  FindCB->setFixedWidth(SPix(205));
  FindCB->SetButtonToTheRight(true);
  FindCB->SetHasTextBorderColor(palette().color(QPalette::Highlight));
  TopLayout->addWidget(FindCB);
  SearchPB = new QProgressBar(TopPan);
  SearchPB->setObjectName("SearchPB");
  SearchPB->setFixedWidth(SPix(120));
  SearchPB->setTextVisible(false);
  SearchPB->hide();
  TopLayout->addWidget(SearchPB);
  // Typing matches subjects and addresses at once; hits in bodies come from the search that Return
  // starts, and belong to the text it was started with.
  connect(FindCB, &QLineEdit::textChanged, this, [this] {
    // Hits of another text no longer stand.
    StopBodySearch();
    FBodyHits.clear();
    FillMessages();
  });
  TopLayout->addStretch(1);
  FormLayout->addWidget(TopPan);
  // Down from the find box goes to the list, as Tab does.
  FindCB->installEventFilter(this);

  auto* Pages = new QStackedWidget(this);
  Pages->setObjectName("MailPages");
  FormLayout->addWidget(Pages, 1);

  FSplitter = new QSplitter(Pages);
  FSplitter->setObjectName("MailSplitter");
  FSplitter->setChildrenCollapsible(false);
  FoldersVT = new TItemDropTree(FSplitter);
  FoldersVT->setObjectName("FoldersVT");
  FoldersVT->setHeaderHidden(true);
  FoldersVT->setSelectionMode(QAbstractItemView::SingleSelection);
  FoldersVT->Model().OnGetText = [this](const TTreeNode& Node, int) { return FolderText(Node); };
  auto* Right = new QSplitter(Qt::Vertical, FSplitter);
  Right->setObjectName("MessagesSplitter");
  Right->setChildrenCollapsible(false);
  MessagesVT = new TNodeTree(Right);
  MessagesVT->setObjectName("MessagesVT");
  MessagesVT->setRootIsDecorated(false);
  MessagesVT->setDragEnabled(true);
  MessagesVT->setDragDropMode(QAbstractItemView::DragOnly);
  MessagesVT->SetColumnLayout(FMessageView.get());
  // A section row holds its group's number in DataID and shows the title in column 0 alone.
  // Picture columns give no text, since OnGetIcon supplies what they show.
  MessagesVT->Model().OnGetText = [this](const TTreeNode& Node, int Column) -> QString {
    const int32_t idField = FMessageView->GetFieldID(Column);
    if (Node.IsSection())
      return Column == 0 && Node.DataID >= 0 && Node.DataID < FGroupTitles.size() ? FGroupTitles[Node.DataID] : QString();
    if (!Node.Item || IsIconField(idField))
      return {};
    return FMessageView->GetFieldText(*static_cast<TMessage*>(static_cast<TZELKItem*>(Node.Item)), idField, false);
  };
  MessagesVT->Model().OnGetIcon = [this](const TTreeNode& Node, int Column) -> QIcon {
    if (!Node.Item)
      return {};
    return MessageFieldIcon(*static_cast<TMessage*>(static_cast<TZELKItem*>(Node.Item)),
                            FMessageView->GetFieldID(Column));
  };
  // The narrow columns say what they hold by a picture in the header too.
  {
    QStringList Captions;
    for (int Column = 0; Column < FMessageView->GetColumnCount(); ++Column)
    {
      const int32_t idField = FMessageView->GetFieldID(Column);
      Captions << (IsIconField(idField) ? QString() : FMessageView->GetFieldName(idField));
    }
    MessagesVT->Model().SetColumns(Captions);
    for (int Column = 0; Column < FMessageView->GetColumnCount(); ++Column)
      if (IsIconField(FMessageView->GetFieldID(Column)))
        MessagesVT->Model().SetColumnIcon(Column, FieldHeaderIcon(FMessageView->GetFieldID(Column)));
  }
  // A sort by an address column needs the addresses in memory before the first comparison, and the
  // folder load does not guarantee that.
  MessagesVT->Model().OnBeforeSort = [this] { ReadSortColumns(); };
  MessagesVT->Model().OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
    return FMessageView->CompareItem(static_cast<TZELKItem*>(A.Item), static_cast<TZELKItem*>(B.Item));
  };
  // The preview with the focused message's follow-up bar above it.
  auto* PreviewBox = new QWidget(Right);
  auto* PreviewLayout = new QVBoxLayout(PreviewBox);
  PreviewLayout->setContentsMargins(0, 0, 0, 0);
  PreviewLayout->setSpacing(0);
  FollowPan = new TFollowUpBar(PreviewBox, nullptr);
  PreviewMem = new QTextEdit(PreviewBox);
  PreviewLayout->addWidget(FollowPan);
  PreviewLayout->addWidget(PreviewMem, 1);
  PreviewMem->setObjectName("PreviewMem");
  PreviewMem->setReadOnly(true);
  PreviewMem->setAcceptRichText(false);
  Right->setStretchFactor(0, 3);
  Right->setStretchFactor(1, 2);
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 4);
  Pages->addWidget(FSplitter);

  // Without any account: one button that starts the account wizard.
  auto* Empty = new QWidget(Pages);
  Empty->setObjectName("NoAccountPan");
  auto* EmptyLayout = new QVBoxLayout(Empty);
  AddAccountBtn = new QPushButton(Empty);
  AddAccountBtn->setObjectName("AddAccountBtn");
  SetTag(AddAccountBtn, -AddAccountText);
  EmptyLayout->addStretch(1);
  EmptyLayout->addWidget(AddAccountBtn, 0, Qt::AlignCenter);
  EmptyLayout->addStretch(1);
  Pages->addWidget(Empty);
  connect(AddAccountBtn, &QPushButton::clicked, this, [this] {
    if (OnAddAccount)
      OnAddAccount();
  });

  // Code that clears rows for a reload blocks the signals of the selection model, so these
  // handlers do not run on half-built rows; that code takes the follow-up steps itself.
  connect(FoldersVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FolderFocusChanged(); });
  connect(MessagesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { MessagesVTFocusChanged(*this); });
  connect(MessagesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
  connect(MessagesVT, &QAbstractItemView::doubleClicked, this, [this] { OpenSelected(); });

  // Rows dragged from the list onto a folder move there; Ctrl copies them.
  FoldersVT->FItemSource = MessagesVT;
  // An account row has no folder, and the shown folder is where the rows already are, so neither
  // accepts a drop.
  FoldersVT->OnDragOver = [this](QObject* Source, TTreeNode* Target, TDropMode Mode) {
    TMailFolder* Folder = NodeFolder(Target);
    return Source == MessagesVT && Mode == dmOnNode && Folder && Folder->GetidItem() != FShownFolder;
  };
  FoldersVT->OnDropItems = [this](TTreeNode* Target, bool Copy) {
    if (TMailFolder* Folder = NodeFolder(Target))
      MoveOrCopy(int32_t(Folder->GetidItem()), Copy);
  };

  FPreviewTimer = new QTimer(this);
  // Each start begins the pause again: with three arrow keys 50 ms apart, the preview is made
  // once, 150 ms after the third.
  FPreviewTimer->setSingleShot(true);
  FPreviewTimer->setInterval(PreviewDelayMs);
  connect(FPreviewTimer, &QTimer::timeout, this, [this] { ShowPreview(); });
}

void TMailForm::LanguageChanged()
{
  TSyncForm::LanguageChanged();
  if (FindCB)
    FindCB->SetGrayText(GetLangStr(FindMessagesText));
}

bool TMailForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // Down and Return in the find box go on to the list it narrowed.
  if (Watched == FindCB && Event->type() == QEvent::KeyPress)
  {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    // Escape is consumed just while a body search runs; otherwise it goes on to the base class.
    if (Key == Qt::Key_Escape && FBodySearch)
    {
      StopBodySearch();
      return true;
    }
    // Does not return here: the test below then moves the focus to the list if it has a row. With
    // an empty list the focus stays in the find box.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
      StartBodySearch();
    if ((Key == Qt::Key_Down || Key == Qt::Key_Return || Key == Qt::Key_Enter) && RowCount() > 0)
    {
      MessagesVT->setFocus();
      return true;
    }
  }
  return TSyncForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Folder tree

TMailFolder* TMailForm::NodeFolder(const TTreeNode* Node) const
{
  // Null for an account row too, because accounts are added with Data and no Item. Callers use
  // this to tell the two kinds apart.
  return Node && Node->Item ? static_cast<TMailFolder*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

// A folder "Inbox" with 3 unread messages reads "Inbox (3)", and with none just "Inbox". A row
// without a folder shows its account's name.
QString TMailForm::FolderText(const TTreeNode& Node) const
{
  if (TMailFolder* Folder = NodeFolder(&Node))
    return Folder->FUnreadCount > 0 ? QStringLiteral("%1 (%2)").arg(Folder->GetName()).arg(Folder->FUnreadCount)
                                    : Folder->GetName();
  auto* Account = static_cast<TMailAccount*>(Node.Data);
  return Account ? Account->GetName() : QString();
}

void TMailForm::LoadFolders()
{
  // Kept aside because rebuilding the tree moves the focus, which can change FShownFolder on the
  // way.
  const int32_t Shown = FShownFolder;
  TMailAccountList& Accounts = FFolderView->GetAccounts();
  {
    // The old rows point into the lists about to be read again.
    const QSignalBlocker Blocker(FoldersVT->selectionModel());
    FoldersVT->Model().Clear();
    Accounts.LoadAll();
    Accounts.LoadFolders();
    FMessageView->ForgetFolderPaths();
    FFolderView->Sort();
  }
  auto* Pages = findChild<QStackedWidget*>("MailPages");
  // Page 1 holds the button for adding an account, page 0 the mail view.
  Pages->setCurrentIndex(Accounts.Count() == 0 ? 1 : 0);
  for (int A = 0; A < Accounts.Count(); ++A)
  {
    TMailAccount* Account = Accounts.Get(A);
    Account->UpdateUnreadCount(0);
    TTreeNode* AccountNode = FoldersVT->Model().AddDataNode(nullptr, Account, Account->GetidAccount());
    // Folders are sorted by level, so a parent's row stands before its children's.
    TMailFolderList& Folders = Account->GetFolders();
    for (int F = 0; F < Folders.Count(); ++F)
    {
      TMailFolder* Folder = Folders.Get(F);
      // A folder without a parent, or whose parent has no row, is put directly under its account
      // and so is not lost from the tree.
      TTreeNode* Parent = Folder->GetidParent() != 0 ? FoldersVT->Model().FindNode(Folder->GetidParent()) : nullptr;
      FoldersVT->Model().AddNode(Parent ? Parent : AccountNode, Folder);
      // The next folder may be a child of this one and is looked up by id, so the ids are
      // invalidated after each row.
      FoldersVT->Model().InvalidateIDs();
    }
  }
  FoldersVT->expandAll();
  // Tries the folder shown before, then the default account's Inbox. A folder that has been
  // removed on the server thus leads to the Inbox.
  if (Shown != 0 && Accounts.FindFolder(Shown))
    ShowFolder(Shown);
  else if (TMailAccount* Default = Accounts.Count() > 0 ? Accounts.GetDefAccount() : nullptr;
           Default && Accounts.FindFolder(Default->GetSpecialFolders(mftInbox)))
    // The view opens on the default account's Inbox.
    ShowFolder(Default->GetSpecialFolders(mftInbox));
  else
  {
    // With no folder to show, 0 makes LoadMessages empty the list.
    FShownFolder = 0;
    LoadMessages();
  }
}

void TMailForm::ShowFolder(int32_t idFolder)
{
  TTreeNode* Node = FoldersVT->Model().FindNode(int64_t(idFolder));
  // The id may be unknown or found on an account row; the view then stays as it is.
  if (!Node || !NodeFolder(Node))
    return;
  const QModelIndex Index = FoldersVT->Model().IndexOf(Node);
  // Setting the same current row again gives no signal, so asking for the folder already shown
  // reloads it directly.
  if (FoldersVT->currentIndex() == Index && FShownFolder == idFolder)
  {
    AccountLookedAt(NodeFolder(Node));
    LoadMessages();
    return;
  }
  FoldersVT->setCurrentIndex(Index);
  // When the row was current already but FShownFolder named another folder, no signal came either;
  // the step is then taken here.
  if (FShownFolder != idFolder)
    FolderFocusChanged();
}

void TMailForm::FolderFocusChanged()
{
  TMailFolder* Folder = FocusedFolder();
  const int32_t idFolder = Folder ? int32_t(Folder->GetidItem()) : 0;
  // After LoadFolders has rebuilt the tree, the same folder gets the focus again. Its messages are
  // still in the list, so reading them a second time is avoided.
  if (idFolder == FShownFolder && MessagesVT->Model().NodeCount() > 0)
    return;
  // Another folder chosen; a tree read again after news keeps the folder and is no look.
  AccountLookedAt(Folder);
  FShownFolder = idFolder;
  StopBodySearch();
  FBodyHits.clear();
  LoadMessages();
}

void TMailForm::AccountLookedAt(TMailFolder* Folder)
{
  // While the form is hidden the user has not seen the folder, so the account's new mail is not
  // cleared.
  if (!Folder || !Folder->GetAccount() || !isVisible())
    return;
  if (TNewMail* NewMail = GetNewMail())
    NewMail->ClearAccount(Folder->GetAccount()->GetidAccount());
}

// ---------------------------------------------------------------------------------------------
// Message list

void TMailForm::LoadMessages()
{
  // A large folder answers the window while it loads: news of a folder, or another folder
  // chosen, then reload once the load has ended instead of clearing the list under it.
  if (FLoadingMessages)
  {
    FReloadPending = true;
    return;
  }
  // The id is kept and not the pointer, since the message objects are replaced by the reload.
  const int64_t Focused = GetSelected(*this) ? GetSelected(*this)->GetidItem() : 0;
  do
  {
    // Reset before the read, so that a request arriving during it is kept and leads to another
    // round. If folder 5 is loading and folder 8 is chosen, FShownFolder becomes 8, the request is
    // noted, and the next round reads folder 8.
    FReloadPending = false;
    FLoadingMessages = true;
    try
    {
      const QSignalBlocker Blocker(MessagesVT->selectionModel());
      // The rows and FSorted point into the message list and go before it is cleared.
      // FAddressLines is keyed by message id and can stay.
      MessagesVT->Model().Clear();
      FSorted.clear();
      FFindTexts.clear();
      FSortedValid = false;
      TMessageList& Messages = FMessageView->GetMessages();
      Messages.Clear();
      if (FShownFolder != 0)
        Messages.LoadFromFolder(FShownFolder, false, true);
    }
    catch (...)
    {
      // Without this, one failed read would make later calls just note their request and return,
      // and the list would never load again.
      FLoadingMessages = false;
      throw;
    }
    FLoadingMessages = false;
  } while (FReloadPending);
  StartAddressRead();
  FillMessages();
  // FillMessages has put the focus on the first message; it goes back to the earlier one if that
  // still has a row.
  if (TTreeNode* Node = Focused ? MessagesVT->Model().FindNode(Focused) : nullptr)
    MessagesVT->setCurrentIndex(MessagesVT->Model().IndexOf(Node));
}

// Compares the number of messages in the database with the number loaded. If 3 of 500 were removed
// from both, 497 equals 497 and the reload is skipped; a differing count means there is something
// the list lacks.
bool TMailForm::ListShowsNewsOf(int32_t idFolder)
{
  // Reading a large folder again right after a delete froze the window for longer than the
  // delete took.
  return FOwnNews && idFolder == FShownFolder &&
         FDB.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder) ==
           FMessageView->GetMessages().Count();
}

void TMailForm::ReadSortColumns()
{
  if (FLoadingMessages || !FMessageView->SortNeedsAddresses())
    return;
  FLoadingMessages = true;
  try
  {
    if (!FMessageView->GetMessages().ReadAddresses())
      return;
  }
  catch (...)
  {
    FLoadingMessages = false;
    throw;
  }
  FLoadingMessages = false;
  // Reloading at once would clear the messages under the caller, which is about to sort or group
  // them. The zero timer puts it off until control is back in the event loop.
  if (FReloadPending)
    QTimer::singleShot(0, this, [this] { LoadMessages(); });
}

// Gives the loaded messages in sort order from a cache that is rebuilt after a load or when the
// sort fields differ. Typing in the find box therefore filters a ready list. The pointers hold
// until the next load.
const std::vector<TMessage*>& TMailForm::SortedMessages()
{
  // A header click re-sorts the rows on its own; the next fill follows the keys it set.
  if (FSortedValid && FSortedBy == FMessageView->GetSortFields())
    return FSorted;
  ReadSortColumns();
  TMessageList& Messages = FMessageView->GetMessages();
  FSorted.clear();
  FSorted.reserve(size_t(Messages.Count()));
  for (int I = 0; I < Messages.Count(); ++I)
    FSorted.push_back(Messages.Get(I));
  if (Threaded())
  {
    // Fresh thread paths: parents before their replies, replies by date.
    FMessageView->RowCount();
    // A stable sort leaves messages with equal keys in the order they were loaded, so they do not
    // jump about between fills.
    std::stable_sort(FSorted.begin(), FSorted.end(),
                     [this](TMessage* A, TMessage* B) { return FMessageView->CompareItem(A, B) < 0; });
  }
  else
    std::stable_sort(FSorted.begin(), FSorted.end(),
                     [this](TMessage* A, TMessage* B) { return FMessageView->CompareMessage(A, B) < 0; });
  FSortedBy = FMessageView->GetSortFields();
  FSortedValid = true;
  // The find texts match FSorted by index, so a new order makes them wrong.
  FFindTexts.clear();
  return FSorted;
}

const TMailForm::TFindText& TMailForm::FindText(size_t Index)
{
  // The texts are made for the whole list when the first one is needed. Clearing the cache is
  // enough to have them rebuilt, because its size then differs from that of a list with messages.
  if (FFindTexts.size() != FSorted.size())
  {
    TakeAddressLines();
    FFindTexts.assign(FSorted.size(), TFindText());
    for (size_t I = 0; I < FSorted.size(); ++I)
    {
      TMessage& Message = *FSorted[I];
      // Lines already known for a message id are reused, also across reloads; the others are
      // folded here and added.
      auto Read = FAddressLines.find(Message.GetidItem());
      if (Read == FAddressLines.end())
        Read = FAddressLines
                 .emplace(Message.GetidItem(), FindFoldedLines(Message.GetFromFull() + u'\n' +
                                                               Message.GetRecipientFull() + u'\n' + Message.GetCC()))
                 .first;
      // Holds a pointer into the map. Adding entries to a standard map does not move the others,
      // but erasing one while FFindTexts is in use would leave the pointer dangling.
      FFindTexts[I] = {Message.GetSubject(), &Read->second};
    }
  }
  return FFindTexts[Index];
}

// The typed text comes in two forms: a case-insensitive matcher for the subject, and the same
// folding the address lines went through, so that bytes can be compared directly.
bool TMailForm::FindMatches(const QStringMatcher& Matcher, const QByteArrayMatcher& Folded, size_t Index)
{
  const TFindText& Text = FindText(Index);
  // A line break stands between the address fields: the typed text never matches across two.
  return Matcher.indexIn(Text.Subject) >= 0 || Folded.indexIn(*Text.Addresses) >= 0;
}

void TMailForm::FillMessages()
{
  // The load fills the list when it ends.
  if (FLoadingMessages)
    return;
  const QString Text = FindCB->text().trimmed();
  const std::vector<TMessage*>& Sorted = SortedMessages();
  std::vector<TMessage*> Shown;
  if (Text.isEmpty())
    Shown = Sorted;
  else
  {
    // Both matchers are made once and used for the whole list, which keeps a keystroke quick in a
    // large folder.
    const QStringMatcher Matcher(Text, Qt::CaseInsensitive);
    const QByteArrayMatcher Folded(FindFoldedLines(Text));
    // A message found by its body stays in the list even if its subject and addresses do not
    // match. The sorted order is kept.
    for (size_t I = 0; I < Sorted.size(); ++I)
      if (FindMatches(Matcher, Folded, I) || FBodyHits.count(Sorted[I]->GetidItem()))
        Shown.push_back(Sorted[I]);
  }
  // Filled again only for groups and threads. Empty means a flat list, and RowCount, RowNode and
  // FocusedRow rely on that.
  FTreeRows.clear();
  // A keystroke that keeps every row (the first letter of most texts) rebuilds nothing.
  const auto& Rows = MessagesVT->Model().Root().Children;
  // A find text shows threads as a flat list, whereas groups keep their headings and just lose the
  // messages that do not match.
  const bool Tree = (Text.isEmpty() && Threaded()) || Grouped();
  if (Tree)
  {
    const QSignalBlocker Blocker(MessagesVT->selectionModel());
    if (Grouped())
      FillGroups(Shown);
    else
      FillThreads(Shown);
  }
  // Groups and threads have been rebuilt above and count as done. A flat list is left alone when
  // its rows already hold the same messages in the same order.
  const bool Same = Tree || (Rows.size() == Shown.size() &&
                             std::equal(Shown.begin(), Shown.end(), Rows.begin(),
                                        [](const TMessage* Message, const auto& Row) {
                                          return Row->Kind == 0 && Row->Item == Message;
                                        }));
  if (!Same)
  {
    const QSignalBlocker Blocker(MessagesVT->selectionModel());
    MessagesVT->Model().Clear();
    MessagesVT->Model().AddNodes(nullptr, Shown);
  }
  if (MessagesVT->Model().NodeCount() > 0)
  {
    // The first message, below the first heading when grouped.
    QModelIndex First = MessagesVT->Model().index(0, 0);
    if (const TTreeNode* Node = RowNode(0); Node && Node->IsSection() && FTreeRows.size() > 1)
      First = MessagesVT->Model().IndexOf(FTreeRows[1]);
    MessagesVT->setCurrentIndex(First);
    // Makes the first message the whole selection, across all columns, so that commands do not act
    // on rows selected before.
    MessagesVT->selectionModel()->select(MessagesVT->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Called directly because an unchanged current row sends no signal, while the message behind it
  // or the list may have changed.
  MessagesVTFocusChanged(*this);
  ShowStatusCounts();
}

bool TMailForm::Threaded() const
{
  return FMessageView->ViewMode != 0;
}

void TMailForm::FillGroupByMenu()
{
  GroupBySMI->clear();
  auto* Choices = new QActionGroup(GroupBySMI);
  const auto Choice = [this, Choices](const QString& Caption, int32_t idField) {
    QAction* Action = GroupBySMI->addAction(Caption);
    Action->setObjectName(QStringLiteral("GroupBy%1").arg(idField));
    Action->setCheckable(true);
    Action->setChecked(FMessageView->GetGroupBy() == idField);
    Choices->addAction(Action);
    // The choice is stored at once. The folder is not read again for it: FillMessages lays out the
    // messages already loaded.
    connect(Action, &QAction::triggered, this, [this, idField] {
      FMessageView->SetGroupBy(idField);
      FMessageView->Store();
      FillMessages();
    });
  };
  // Field 0 stands for no grouping, the value Grouped tests for.
  Choice(GetLangStr(GroupByNoneText), 0);
  GroupBySMI->addSeparator();
  // The columns of texts; pictures group nothing a heading could name.
  for (int Column = 0; Column < FMessageView->GetColumnCount(); ++Column)
    if (const int32_t idField = FMessageView->GetFieldID(Column); !IsIconField(idField))
      Choice(FMessageView->GetFieldName(idField), idField);
}

bool TMailForm::Grouped() const
{
  // Threads win: with both set, the list is threaded and the grouping waits until threads are
  // switched off.
  return FMessageView->GetGroupBy() != 0 && !Threaded();
}

void TMailForm::FillGroups(const std::vector<TMessage*>& Shown)
{
  ReadSortColumns();
  TTreeModel& Model = MessagesVT->Model();
  Model.Clear();
  FGroupTitles.clear();
  // The groups in the order their first messages stand in the sorted list.
  const int32_t idField = FMessageView->GetGroupBy();
  std::vector<std::vector<TMessage*>> Groups;
  // Finds a group's number by its title. Messages titled A, B, A in sorted order give group 0 "A
  // (2)" and group 1 "B (1)", and each group keeps the sorted order within it.
  QHash<QString, size_t> GroupOf;
  for (TMessage* Message : Shown)
  {
    const QString Title = FMessageView->GetFieldText(*Message, idField, false);
    auto Found = GroupOf.find(Title);
    if (Found == GroupOf.end())
    {
      Found = GroupOf.insert(Title, Groups.size());
      Groups.emplace_back();
      FGroupTitles << Title;
    }
    Groups[*Found].push_back(Message);
  }
  for (size_t Group = 0; Group < Groups.size(); ++Group)
  {
    FGroupTitles[qsizetype(Group)] = QStringLiteral("%1 (%2)").arg(FGroupTitles[qsizetype(Group)]).arg(Groups[Group].size());
    // The group's number goes in as the node's id, by which OnGetText finds the title in
    // FGroupTitles.
    TTreeNode* Heading = Model.AddDataNode(nullptr, nullptr, int64_t(Group), 100);
    Model.AddNodes(Heading, Groups[Group]);
    // The heading reads across the row: its first column is a narrow picture column.
    MessagesVT->setFirstColumnSpanned(Heading->Row, QModelIndex(), true);
  }
  // Collected once all rows exist, headings included, so that row numbers can be turned into nodes
  // by index.
  Model.ForEachNode([this](TTreeNode& Node) { FTreeRows.push_back(&Node); });
  MessagesVT->expandAll();
}

void TMailForm::FillThreads(const std::vector<TMessage*>& Sorted)
{
  TTreeModel& Model = MessagesVT->Model();
  Model.Clear();
  std::unordered_map<const TMessage*, TTreeNode*> Nodes;
  Nodes.reserve(Sorted.size());
  for (TMessage* Message : Sorted)
  {
    // Works because SortedMessages puts parents before their replies, so a parent's node exists by
    // the time a reply asks for it. A message with no parent, or whose parent is not in the list,
    // becomes a top row.
    const auto Parent = Nodes.find(static_cast<const TMessage*>(Message->GetParent()));
    Nodes.emplace(Message, Model.AddNode(Parent != Nodes.end() ? Parent->second : nullptr, Message));
  }
  Model.ForEachNode([this](TTreeNode& Node) { FTreeRows.push_back(&Node); });
  MessagesVT->expandAll();
}

void TMailForm::ShowStatusCounts()
{
  if (!OnStatusText)
    return;
  TMailFolder* Folder = FocusedFolder();
  // Messages only: group headings are no messages.
  const auto Counted = FTreeRows.empty() ? size_t(MessagesVT->Model().NodeCount())
                                         : size_t(std::count_if(FTreeRows.begin(), FTreeRows.end(),
                                                                [](const TTreeNode* Node) { return Node->Item; }));
  // With 20 messages under 3 headings the count is 20. Without a focused folder the text is empty.
  OnStatusText(1, Folder ? QStringLiteral("%1 %2").arg(GetLangStr(MessagesCountText)).arg(Counted) : QString());
}

void TMailForm::ShowPreview()
{
  // Looked up when the timer fires, not when it was started: the focus may have moved or the
  // message gone in between.
  TMessage* Message = GetSelected(*this);
  FollowPan->UpdateFollowUp(Message);
  if (!Message)
  {
    PreviewMem->clear();
    return;
  }
  // The stored text body only: nothing of the message is fetched or run to preview it.
  PreviewMem->setPlainText(Message->GetBodyText());
}

void TMailForm::UpdateActions()
{
  // Any allows commands that work on a whole selection, One those that need a single focused
  // message.
  const bool Any = !SelectedMessages().empty();
  const bool One = GetSelected(*this) != nullptr;
  for (QAction* Action : {DeleteMI, MarkReadMI, MarkUnreadMI, StarMI})
    Action->setEnabled(Any);
  for (QAction* Action : {OpenMI, ReplyMI, ReplyAllMI, ForwardMI, SaveAsTemplateMI})
    Action->setEnabled(One);
  // Saving also depends on a handler being installed in TMessageForm.
  SaveAsFileMI->setEnabled(One && TMessageForm::SaveMessageAsFile);
  for (QMenu* Menu : {MoveToSMI, CopyToSMI, CategorySMI})
    Menu->setEnabled(Any);
  TagsMI->setEnabled(Any);
  bool Convertible = false;
  for (QAction* Action : ConvertToSMI->actions())
  {
    // Item types switched off in the settings are hidden, and when none is left the whole submenu
    // disappears.
    Action->setVisible(Params::IsItemEnabled(TItemType(Action->data().toInt())));
    Action->setEnabled(One && ConvertMessage);
    Convertible = Convertible || Action->isVisible();
  }
  ConvertToSMI->menuAction()->setVisible(Convertible);
  NewMI->setEnabled(FFolderView->GetAccounts().Count() > 0);
  MarkAsSpamUpdate(*this);
  MarkAsNotSpamUpdate(*this);
  // Spam's state is decided here alone (the update sets only its visibility): taken from its
  // own last state, one moment without a selection switched it off for good.
  SpamMI->setEnabled(Any);
  // Narrows what MarkAsNotSpamUpdate has just decided, so it must come after that call.
  NotSpamMI->setEnabled(NotSpamMI->isEnabled() && Any);
}

// The result points into the loaded list and must be used before LoadMessages runs again.
std::vector<TMessage*> TMailForm::SelectedMessages()
{
  // In list order by the rows' own places: looking each message's row up walked the whole
  // list, and a selection of 1,000 in a folder of 50,000 took minutes.
  std::vector<TTreeNode*> Nodes;
  // Group headings can be among the selected nodes; they carry no message and are left out.
  for (TTreeNode* Node : MessagesVT->SelectedNodes())
    if (Node->Kind == 0 && Node->Item)
      Nodes.push_back(Node);
  std::sort(Nodes.begin(), Nodes.end(), [](const TTreeNode* A, const TTreeNode* B) { return A->Row < B->Row; });
  std::vector<TMessage*> Result;
  Result.reserve(Nodes.size());
  for (TTreeNode* Node : Nodes)
    Result.push_back(static_cast<TMessage*>(static_cast<TZELKItem*>(Node->Item)));
  return Result;
}

// ---------------------------------------------------------------------------------------------
// The module's face to the main window

void TMailForm::UpdateData()
{
  LoadFolders();
}

void TMailForm::SaveData()
{
  FMessageView->Store();
}

void TMailForm::SelectRecord(const QString&, int64_t idItem)
{
  const int32_t idFolder = GetidFolder(FDB, idItem);
  // A message with no known folder leaves the view unchanged.
  if (idFolder <= 0)
    return;
  // Cleared before the folder is shown, because a find text could keep the wanted message out of
  // the list.
  if (!FindCB->text().isEmpty())
    FindCB->clear();
  ShowFolder(idFolder);
  // The folder is normally loaded by the time ShowFolder returns. If another load was under way,
  // the row may be missing and the message is not selected.
  if (TTreeNode* Node = MessagesVT->Model().FindNode(idItem))
  {
    MessagesVT->setCurrentIndex(MessagesVT->Model().IndexOf(Node));
    MessagesVT->scrollTo(MessagesVT->currentIndex());
  }
}

QString TMailForm::GetSelection(bool)
{
  QStringList IDs;
  for (TMessage* Message : SelectedMessages())
    IDs << QString::number(Message->GetidItem());
  return IDs.join(u',');
}

QString TMailForm::GetDisplayed()
{
  QStringList IDs;
  // Headings have no item and are skipped, so the result holds message ids alone, such as "12,15".
  MessagesVT->Model().ForEachNode([&IDs](TTreeNode& Node) {
    if (Node.Item)
      IDs << QString::number(Node.NodeID());
  });
  return IDs.join(u',');
}

void TMailForm::DropToTrash()
{
  DeleteSelected();
}

// ---------------------------------------------------------------------------------------------
// IMailView

TMailFolder* TMailForm::FocusedFolder()
{
  return NodeFolder(FoldersVT->FocusedNode());
}

TMailAccount* TMailForm::FocusedAccount(bool& SharedNode)
{
  SharedNode = false;
  TTreeNode* Node = FoldersVT->FocusedNode();
  // Climbs to the top row: its parent is the invisible root, which has no parent itself, and that
  // ends the loop. A folder at any depth thus leads to its account.
  while (Node && Node->Parent && Node->Parent->Parent)
    Node = Node->Parent;
  auto* Account = Node && !Node->Item ? static_cast<TMailAccount*>(Node->Data) : nullptr;
  if (Account && Account->GetidAccount() == TMailAccount::GlobalFoldersID)
  {
    // The caller gets null here as it does with nothing focused; SharedNode tells the two apart.
    SharedNode = true;
    return nullptr;
  }
  return Account;
}

TMailAccountList& TMailForm::ViewAccounts()
{
  return FFolderView->GetAccounts();
}

int TMailForm::RowCount()
{
  // In a grouped list headings count as rows: 20 messages under 3 headings give 23.
  return FTreeRows.empty() ? MessagesVT->Model().rowCount() : int(FTreeRows.size());
}

uint8_t TMailForm::RowKind(int Row)
{
  const TTreeNode* Node = RowNode(Row);
  return Node ? Node->Kind : 0;
}

TMessage* TMailForm::RowMessage(int Row)
{
  const TTreeNode* Node = RowNode(Row);
  return Node && Node->Item ? static_cast<TMessage*>(static_cast<TZELKItem*>(Node->Item)) : nullptr;
}

TTreeNode* TMailForm::RowNode(int Row) const
{
  // In a flat list the row number is the model's own. In a tree it indexes FTreeRows, and a number
  // out of range gives null.
  if (FTreeRows.empty())
    return MessagesVT->Model().NodeOf(MessagesVT->Model().index(Row, 0));
  return Row >= 0 && size_t(Row) < FTreeRows.size() ? FTreeRows[size_t(Row)] : nullptr;
}

int TMailForm::FocusedRow()
{
  const TTreeNode* Node = MessagesVT->FocusedNode();
  if (!Node || FTreeRows.empty())
    return Node ? Node->Row : -1;
  // Node->Row counts among siblings only. With two messages under a first heading and one under a
  // second, that last message has Row 0 but is row 4 of the list, so its place is searched for.
  const auto Found = std::find(FTreeRows.begin(), FTreeRows.end(), Node);
  return Found != FTreeRows.end() ? int(Found - FTreeRows.begin()) : -1;
}

int TMailForm::SelectedCount()
{
  return int(MessagesVT->SelectedNodes().size());
}

bool TMailForm::IsBusy()
{
  // A hidden form counts as busy too, not just one that is loading.
  return FLoadingMessages || !isVisible();
}

void TMailForm::RestartPreviewTimer()
{
  FPreviewTimer->start();
}

void TMailForm::EnableSelectionTool(bool)
{
  // The argument is ignored, because UpdateActions works the states out from the selection itself.
  UpdateActions();
}

QAction* TMailForm::MarkAsSpam()
{
  return SpamMI;
}

QAction* TMailForm::MarkAsNotSpam()
{
  return NotSpamMI;
}

void TMailForm::SelectMessage(int64_t idMessage)
{
  // Looks among the present rows only, unlike SelectRecord: a message in another folder or
  // filtered out by the find text is not found, and the focus stays.
  if (TTreeNode* Node = MessagesVT->Model().FindNode(idMessage))
  {
    MessagesVT->setCurrentIndex(MessagesVT->Model().IndexOf(Node));
    MessagesVT->scrollTo(MessagesVT->currentIndex());
  }
}

void TMailForm::BindSpamButton(QAction*, int, const QString&)
{
  // The view has no tool bar button of its own for the spam commands: the menu shows both.
}
