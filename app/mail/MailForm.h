#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/ui/SyncForm.h"
#include "mail/ui/MailView.h"

class QByteArrayMatcher;
class QStringMatcher;
class QAction;
class TMySearchEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTextEdit;
class QTimer;
class TAddressLinesThread;
class TFollowUpBar;
class TFollowUpMenu;
class TBodySearchThread;
class TDB;
class TItemDropTree;
class TMailFolderView;
class TMessageView;
class TNodeTree;
struct TTreeNode;

// The mail module's view: the folder tree (accounts, their folders with the unread counts) on
// the left, the open folder's messages above a preview of the focused one on the right, and a
// find box in the module's tool bar that narrows the list by subject, sender and recipients as
// the user types. Without any account it shows one button, Add account. The commands on the
// selected messages are in its Message menu, the context menu of the list and the keys; rows
// dragged onto a folder move there (copied with Ctrl). It is the program's mail view
// (IMailView) while it lives.
class TMailForm : public TSyncForm, public IMailView
{
  Q_OBJECT

public:
  explicit TMailForm(TDB& DB, QWidget* Parent = nullptr);
  ~TMailForm() override;

  // Reads the accounts and folders again and, when a folder is open, its messages.
  void UpdateData() override;
  void SaveData() override;
  // Opens the message's folder and focuses the message (Params unused).
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  QString GetDisplayed() override;
  void DropToTrash() override;

  // The folder whose messages the list shows, 0 for none; showing another one focuses its node.
  int32_t ShownFolder() const { return FShownFolder; }
  void ShowFolder(int32_t idFolder);
  // The shown folder's senders and recipients are still being read for the find box.
  bool ReadingAddresses() const { return FAddressRead != nullptr; }
  // The messages selected in the list, in list order.
  std::vector<TMessage*> SelectedMessages();

  // What the module answers: a message to open in its window, a reply, reply to all or forward
  // (0 new, 1, 2, 3 as the compose window takes them) on the message of the account, the account
  // wizard, a check of every receiving account.
  std::function<void(int64_t idMessage)> OnOpenMessage;
  std::function<void(int Mode, int32_t idAccount, int64_t idMessage)> OnCompose;
  std::function<void()> OnAddAccount;
  std::function<void()> OnGetMail;
  std::function<void(int Panel, const QString& Text)> OnStatusText;
  // Makes an event, a to-do or a note (itTask, itToDo, itNote) of a message read whole; the
  // program installs it, as those kinds live in modules of their own.
  static inline std::function<void(int ItemType, TMessage& Message)> ConvertMessage;

  // IMailView
  TMailFolder* FocusedFolder() override;
  TMailAccount* FocusedAccount(bool& SharedNode) override;
  TMailAccountList& ViewAccounts() override;
  int RowCount() override;
  uint8_t RowKind(int Row) override;
  TMessage* RowMessage(int Row) override;
  int FocusedRow() override;
  int SelectedCount() override;
  bool IsBusy() override;
  void RestartPreviewTimer() override;
  void EnableSelectionTool(bool Enabled) override;
  QAction* MarkAsSpam() override;
  QAction* MarkAsNotSpam() override;
  void BindSpamButton(QAction* Action, int ImageIndex, const QString& Caption) override;
  void SelectMessage(int64_t idMessage) override;

  // The parts the tests and the desktop scenarios find.
  QWidget* TopPan = nullptr;
  TMySearchEdit* FindCB = nullptr;
  TItemDropTree* FoldersVT = nullptr;
  TNodeTree* MessagesVT = nullptr;
  QTextEdit* PreviewMem = nullptr;
  QPushButton* AddAccountBtn = nullptr;
  // Shown while the bodies are searched; Escape in the find box ends the search.
  QProgressBar* SearchPB = nullptr;
  QMenuBar* MailMenuBar = nullptr;
  QMenu* MessageMI = nullptr;
  QMenu* MoveToSMI = nullptr;
  QMenu* CopyToSMI = nullptr;
  QMenu* CategorySMI = nullptr;
  TFollowUpMenu* FollowUpSMI = nullptr;
  TFollowUpBar* FollowPan = nullptr;
  QMenu* SaveAsSMI = nullptr;
  QAction* TagsMI = nullptr;
  QAction* SaveAsFileMI = nullptr;
  QAction* SaveAsTemplateMI = nullptr;
  QAction* RuleFromMessageMI = nullptr;
  // Convert to > event, to-do, note: each shows while its kind is offered.
  QMenu* ConvertToSMI = nullptr;
  // The focused message printed, its source shown, decoded in another character set.
  QAction* PrintMI = nullptr;
  QAction* SourceMI = nullptr;
  QMenu* EncodingSMI = nullptr;
  QAction* OpenMI = nullptr;
  QAction* NewMI = nullptr;
  QAction* ReplyMI = nullptr;
  QAction* ReplyAllMI = nullptr;
  QAction* ForwardMI = nullptr;
  QAction* DeleteMI = nullptr;
  QAction* MarkReadMI = nullptr;
  QAction* MarkUnreadMI = nullptr;
  QAction* StarMI = nullptr;
  QAction* SpamMI = nullptr;
  QAction* NotSpamMI = nullptr;
  QAction* GetMailMI = nullptr;
  // The list by conversation: replies under the messages they answer.
  QAction* ThreadsMI = nullptr;
  // Group by > none or a column: the rows under a heading for each of the column's texts.
  QMenu* GroupBySMI = nullptr;

protected:
  void LanguageChanged() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void CreateControls();
  void CreateMenu();
  // Folder tree (MailForm.cpp).
  void LoadFolders();
  QString FolderText(const TTreeNode& Node) const;
  TMailFolder* NodeFolder(const TTreeNode* Node) const;
  void FolderFocusChanged();
  // The user looks at the folder's account: its new messages leave the tray's count.
  void AccountLookedAt(TMailFolder* Folder);
  // Message list.
  void LoadMessages();
  void FillMessages();
  bool Threaded() const;
  // Grouped by a column (flat lists only; by conversation the replies stand under their own).
  bool Grouped() const;
  void FillGroups(const std::vector<TMessage*>& Shown);
  void FillGroupByMenu();
  // Row of the list as IMailView counts them: the top-level rows, or every row by conversation.
  TTreeNode* RowNode(int Row) const;
  // The rows by conversation: each message under the one it answers when that one is listed.
  void FillThreads(const std::vector<TMessage*>& Sorted);
  // The senders or recipients a sort or a grouping takes, read for every message in one pass
  // before it (with progress when it takes a while); news of the folder meanwhile reload it
  // once the pass is over.
  void ReadSortColumns();
  // The folder's messages in the view's order, sorted once per load or change of the sort
  // rather than at every keystroke of the find box.
  const std::vector<TMessage*>& SortedMessages();
  // The texts the find box looks through (subject, sender, recipients, copies), decoded once
  // per load: a keystroke over a large folder decoded every message's headers again. The
  // subject shares the message's text and the addresses are the read's own lines
  // (FindFoldedLines): a joined copy of both for every message doubled what a large folder's
  // find holds.
  struct TFindText
  {
    QString Subject;
    const QByteArray* Addresses = nullptr;
  };
  const TFindText& FindText(size_t Index);
  // The find box's text (one line) is in the subject (Matcher, without regard to case) or in
  // one of the address lines (Folded: the text as FindFoldedLines gives it).
  bool FindMatches(const QStringMatcher& Matcher, const QByteArrayMatcher& Folded, size_t Index);
  void ShowPreview();
  void UpdateActions();
  void ShowStatusCounts();
  // Body search (MailFormSearch.cpp): Enter in the find box searches the open folder's stored
  // bodies on a worker and, for a synchronised folder, asks the server too; the rows found join
  // those the find box matched, the focus staying where it is.
  void StartBodySearch();
  // The shown folder's senders, recipients and copies, read on a worker from the moment the
  // folder is listed, so that the first keystroke in the find box does not decode every
  // message's headers; a keystroke before it ends waits for it.
  void StartAddressRead();
  void TakeAddressLines();
  void StopBodySearch();
  void AddBodyHits(int32_t idFolder, const QString& Text, const std::vector<int64_t>& IDs);
  // Commands (MailFormCommands.cpp).
  void OpenSelected();
  void ConvertSelected(int ItemType);
  void Compose(int Mode);
  void DeleteSelected();
  void SetUnread(bool Unread);
  void ToggleStar();
  void Spam(bool ToSpam);
  void MoveOrCopy(int32_t idTarget, bool Copy);
  void FillFolderMenu(QMenu* Menu, bool Copy);
  // 0 takes the category away.
  void SetCategory(int32_t idCategory);
  void SelectTagsOfSelection();
  // Runs a command on the selection, then reads the folder again keeping the focus near; a
  // command whose rows leave the folder (a delete, a move) takes just those rows out instead.
  void RunOnSelection(const std::function<void(std::vector<TMessage*>&)>& Command, bool RowsLeave = false);
  // Takes the messages out of the list and of the view's messages.
  void DropRows(const std::vector<int64_t>& IDs);
  bool ListShowsNewsOf(int32_t idFolder);

  TDB& FDB;
  std::unique_ptr<TMailFolderView> FFolderView;
  std::unique_ptr<TMessageView> FMessageView;
  QSplitter* FSplitter = nullptr;
  QTimer* FPreviewTimer = nullptr;
  int32_t FShownFolder = 0;
  std::unique_ptr<TBodySearchThread> FBodySearch;
  std::unique_ptr<TAddressLinesThread> FAddressRead;
  // What the read found for the shown folder's load, by message id; a message it does not name
  // (stored after it) decodes its own headers, kept here too. The find texts point into it:
  // they go whenever it is replaced.
  std::unordered_map<int64_t, QByteArray> FAddressLines;
  // Reads started, for a read's end to know whether it is still the current one.
  uint64_t FAddressReads = 0;
  // The messages whose body holds the find box's text, found in the shown folder.
  std::set<int64_t> FBodyHits;
  // The loaded messages in the order the sort keys below gave them, and their find texts
  // (empty until first asked for); cleared by every load.
  std::vector<TMessage*> FSorted;
  // By conversation the rows in tree order, for the rows the message window walks; empty for a
  // flat list, whose rows are the top-level ones.
  std::vector<TTreeNode*> FTreeRows;
  // The headings of the groups shown, by their rows' DataID.
  QStringList FGroupTitles;
  std::vector<TFindText> FFindTexts;
  QStringList FSortedBy;
  bool FSortedValid = false;
  bool FLoadingMessages = false;
  // A command has just taken its rows out of the list: the news of the folder it sent are
  // already shown, unless the folder holds another number of messages than the list; the
  // folder tree is read once when they have passed.
  bool FOwnNews = false;
  // The folder changed (or another was chosen) while it loaded: load it again after.
  bool FReloadPending = false;
};
