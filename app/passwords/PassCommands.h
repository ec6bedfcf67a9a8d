#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTimer;
class TDB;
class TFetchIconThread;
class TNoteIconList;
class TPasswordsForm;
class TZELKItem;
class TZELKItemList;

// The entry and group commands of the passwords view: delete, cut, copy and paste through the
// view's own clipboard format, select all, undo and redo, copying an entry's user name or
// password, typing them into the window below the program, the private switch and the entries'
// icons. A command
// acts on the group tree when it was the last list of the view to have the focus, on the
// entries otherwise; cut, copy, paste, delete, select all, undo and redo go to a focused edit
// box first and act on items only when it did not take them.
class TPassCommands : public QObject
{
  Q_OBJECT

public:
  explicit TPassCommands(TPasswordsForm& Form);
  // Running site-icon fetches are detached: their late answers reach nobody.
  ~TPassCommands() override;

  // The group tree was the last list to have the focus.
  bool GroupActive() const { return FGroupActive; }
  void SetGroupActive(bool Value) { FGroupActive = Value; }
  // The actions' enabled and checked states, from the focus, the selection and the clipboard.
  void UpdateActions();

  // Delete entries or groups, asking first; ToTrash: into the trash (not with Shift).
  void DeleteMIClick(bool ToTrash);
  void GrDeleteMIClick(bool ToTrash);
  // Puts the selected entries (or groups with their sub-trees and entries) on the clipboard as
  // text and in the view's format; false when the format could not be put there. A copy that
  // holds a masked value (a password) is marked secret for clipboard managers.
  bool CopyPassToClipboard();
  // Copy, then the clipboard countdown when the copy holds a masked value.
  void CopyMIClick();
  // Copy, then the copied items are deleted outright; a copy that holds a masked value is
  // counted down like any other.
  void CutMIClick();
  void PasteMIClick();
  void SelectAllExecute();
  void UndoExecute();
  void RedoExecute();
  // The focused entry's user name or password as text, then the countdown.
  void CopyUserMIClick();
  void CopyPassMIClick();
  // Types the focused entry's user name, Tab, password and Enter into the window below the
  // program; nothing without such a window.
  void AutoTypeExecute();
  // The selection for editing becomes private (1) or public (0), as one undo step.
  void StatusMIClick(uint8_t Status);
  // The selection for editing becomes read-only for others, or writable again when the focused
  // item already is, as one undo step.
  void ReadOnlyMIClick();
  // Changes each listed item that Change accepts (it answers whether it changed the item) and
  // stores it, as one undo step in one write transaction, then refreshes the view.
  void StoreChanged(const QString& IDs, TZELKItemList& List, const std::function<bool(TZELKItem&)>& Change);
  // Every selected entry with an icon of its own loses it.
  void RemoveIconExecute();
  // Fetches the site icon of every selected entry whose URL is an address, at most
  // MaxIconFetches at a time, with the status window (its Cancel ends them all); each icon found
  // becomes its entry's icon.
  void FetchFaviconExecute();
  // The icon gallery for the focused entry: the icon chosen goes to every selected entry; the
  // gallery's site-icon button fetches their site icons instead.
  void PickIconExecute();
  void PropMIClick();
  // The user's Cancel in the status window ends every fetch unobserved.
  void FetchIconTimerTimer();
  static constexpr int MaxIconFetches = 25;

  // Opens the editors of the selection: enabled for a focused group in the focused group tree, or
  // for a focused entry in the focused entry list with 1 to MaxEdited rows selected.
  QAction* Edit;
  static constexpr int MaxEdited = 15;
  QAction* Delete;
  QAction* Cut;
  QAction* Copy;
  QAction* Paste;
  QAction* SelectAll;
  QAction* Undo;
  QAction* Redo;
  QAction* CopyUsername;
  QAction* CopyPassword;
  QAction* AutoType;
  QAction* AccessToggle;
  // A new entry in the focused group, a new group under the focused one, the group tree hidden
  // or shown; read-only for others has no menu item, only its key.
  QAction* Add;
  QAction* AddGroup;
  QAction* HideGroup;
  QAction* ReadOnly;
  // What Add runs: the entry editor of a new entry.
  std::function<void()> OnAdd;
  // The entries' icons changed: the preview shows the focused one again.
  std::function<void()> OnEntriesChanged;
  // What Edit runs: the group dialog or the entry editor of each selected item.
  std::function<void()> OnEdit;

  QAction* RemoveIcon;
  QAction* FetchFavicon;
  QAction* PickIcon;
  // The properties of the focused group when the group tree is active, else of the focused
  // entry when exactly one row is selected.
  QAction* Prop;
  QTimer* FetchIconTimer;

private:
  // One site-icon fetch of an entry; not started while MaxIconFetches run.
  struct TIconFetch
  {
    int64_t idEntry = 0;
    QPointer<TFetchIconThread> Thread;
    bool Started = false;
  };
  void CreateActions();
  // The captions that tags cannot give (the tagged ones follow a language switch by themselves).
  void LanguageChanged();
  void ScheduleUpdate();
  // The entry ids selected, for editing: without read-only entries.
  QString EntrySelection(bool ForEdit) const;
  bool CanDeleteEntries() const;
  bool CanDeleteGroups() const;
  void StartCountdown();
  // Asks before deleting: the whole selection is deletable (Question text), only a part (an extra
  // question) or nothing (a warning). True to go on.
  static bool ConfirmDelete(const QString& All, const QString& Deletable, int Question);
  // Resumes the first fetch not started yet, unless MaxIconFetches run.
  void StartNextFetch();
  void IconFetchResult(TFetchIconThread& Thread);
  // Ends the fetching: every fetch left is detached, the status window closed.
  void EndIconFetches();
  void RepaintEntries();

  TPasswordsForm& FForm;
  TDB& FDB;
  bool FGroupActive = false;
  QTimer* FUpdateTimer = nullptr;
  // The last copy held a value of a masked field.
  bool FCopiedSecret = false;
  std::vector<TIconFetch> FIconFetchThreads;
  // The vault's icons, read when the fetches begin, for the icons they add.
  std::unique_ptr<TNoteIconList> FFetchIcons;
};
