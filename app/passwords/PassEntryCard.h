#pragma once

#include "foundation/core/DateTime.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TLinksFrame;
class TZELKPageControl;
class TDB;
class TNoteIconList;
class TPassEntry;
class TTagBar;
class TTagEditFrame;
class TTagText;

// The preview of the focused entry in the passwords view: a header with its icon, title and
// tags, and three pages: the card (its fields that have a value, its groups and its notes), its
// attachments and its links. Every value of the card can be edited in place; a change is stored
// as soon as its field loses the focus.
class TPassEntryCard : public QWidget
{
  Q_OBJECT

public:
  explicit TPassEntryCard(QWidget* parent = nullptr);
  ~TPassEntryCard() override;

  // The pages, in the order of their tab buttons.
  enum TPage
  {
    pgCard = 0,
    pgAttachments = 1,
    pgLinks = 2
  };

  // Shows the entry (none: an empty card). Viewing an entry counts as using it.
  void SetEntry(TPassEntry* entry);
  // The entry shown, found again through OnFindEntry: the view's list may have been reloaded
  // since the card was built.
  TPassEntry* Entry() const;
  // The view's entry of an id, or null when the list no longer holds it.
  std::function<TPassEntry*(int64_t id)> OnFindEntry;
  // The value control of a field, or null when the card has no row for it.
  QWidget* FieldControl(int32_t idField) const;
  // Reveals or masks the password; ToggleReveal any masked field. A revealed value shows only
  // here and only until another entry is shown: nothing is revealed elsewhere or later.
  void MaskBtnClick();
  void ToggleReveal(int32_t idField);
  bool Revealed(int32_t idField) const;
  // Follows the view after its list changed: another focused entry (or none) is shown, and the
  // shown one is built anew when its stored version changed, unless the user is typing into
  // the card.
  void Refresh(TPassEntry* selected);
  void PassGenBtnClick();
  // Copies the entry's user name (or password) as a secret, then the clipboard countdown.
  void CopyBtnClick(int32_t idField);
  // The tag picker for the entry; its tags change at once.
  void SelectTagsBtnClick();
  void DelTagClick(const QString& tag);
  // Puts the attachment list on the attachments page and the strip of chips under the card's
  // fields and notes; the page is offered while the passwords module shows the list.
  void HostAttachments();
  // Translates the attachment frames and the tab buttons again.
  void LanguageChanged();
  // A page and its tab button are offered only while the page is; the tab buttons show only
  // when more than one page is offered. The card page always is.
  void SetPageShown(TPage page, bool shown);
  void ShowPage(TPage page);
  TPage ActivePage() const;

  // The entry was stored after an edit in the card.
  std::function<void(TPassEntry& entry)> OnStored;
  // The entry's tags were changed (and stored) here: the list's tag filter may now leave it out.
  std::function<void(TPassEntry& entry)> OnTagsChanged;
  // The password chosen in the generator dialog, empty when cancelled.
  std::function<QString(QWidget* owner, const QString& current)> OnGeneratePassword;
  // A user name or password was copied: the main window starts emptying the clipboard.
  std::function<void()> OnStartClearClipboard;
  // The tag picker for one item; true when its tags changed (and were stored).
  std::function<bool(QWidget* owner, TPassEntry& entry)> OnSelectTags;

  QLabel* PassAvaPB;
  TTagText* PassNewLbl;
  TTagBar* TagsPnl;
  QToolButton* SelectTagsBtn;
  QWidget* PassTabBtnsPnl;
  QToolButton* MainTabBtn;
  QToolButton* AttachmTabBtn;
  QToolButton* ReferencesTabBtn;
  TZELKPageControl* PassEntryEditPC;
  QWidget* AllNewTS;
  // The hosts of the attachment list and of the links; every attachment frame on the preview
  // is bound to the entry shown.
  QWidget* AttachmTS;
  QWidget* ReferencesTS;
  // The related entries, stored at once (the card edits the stored entry).
  TLinksFrame* LinksFrame1;
  QToolButton* PassGenBtn = nullptr;
  QToolButton* MaskBtn = nullptr;
  QToolButton* CopyUserBtn = nullptr;
  QToolButton* CopyPassBtn = nullptr;
  TTagEditFrame* PassNewNotesTEF = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // One row of the card's fields: which field, under which caption, and whether its value is
  // masked. Rows alike in order and kind are filled again in place.
  struct TCardRow
  {
    int32_t idField;
    QString Caption;
    bool Masked;
    bool operator==(const TCardRow&) const = default;
  };
  std::vector<TCardRow> CardRows(TPassEntry& entry) const;
  // LinksLater: the same entry stored again loads its links page on the next pass of the event
  // loop, after the window showed the stored values (the page is seldom the one in sight).
  void Rebuild(bool LinksLater = false);
  // Loads the links page for the entry unless it holds that very version already.
  void FollowLinks(TPassEntry* entry);
  // The rows built for the entry shown, filled with its stored values; false when the entry
  // needs other rows (a value added or emptied, another read-only state or field layout).
  bool FillRows(TPassEntry& entry, const std::vector<TCardRow>& rows);
  void UpdateHeader(TPassEntry* entry);
  void UpdateTags(TPassEntry* entry);
  void UpdateTabButtons();
  void LoadAttachmentFrames(TPassEntry* entry);
  QToolButton* CopyButton(QWidget* row, int32_t idField);
  // A change of the entry made here: stored, the list told.
  void Stored(TPassEntry& entry);
  void TagsChanged(TPassEntry& entry);
  // Stores what a value control of the card holds.
  void StoreControl(QObject* control);
  void StoreValue(int32_t idField, const QString& value, bool tagText);
  void StoreNotes();
  // A value control the user typed into since it was filled or stored.
  bool IsTyped(const QObject* control) const;
  bool HasTyping() const;
  void RememberBuilt(const TPassEntry* entry);

  QScrollArea* FScroll;
  QPointer<QWidget> FRows;
  QVBoxLayout* FLayout;
  int64_t FidEntry = 0;
  // The vault of the entries shown: the attachment frames are emptied on it.
  TDB* FDB = nullptr;
  // The card's value controls (the formatted-text editor inside a field) by field id.
  QHash<QObject*, int32_t> FValueOf;
  QHash<int32_t, QToolButton*> FMaskButtons;
  // What the rows were built for: the entry's id, its rows, its read-only state, and the value
  // each control and the notes were last given (the formatted text of a formatted field).
  int64_t FRowsEntry = 0;
  std::vector<TCardRow> FRowsBuilt;
  bool FRowsReadOnly = false;
  QHash<int32_t, QString> FRowValues;
  QString FRowNotes;
  QLabel* FGroupNames = nullptr;
  QSet<int32_t> FRevealed;
  // The entry object and version the card was built from (or last stored itself).
  const TPassEntry* FBuiltEntry = nullptr;
  uint64_t FBuiltRevision = 0;
  TDateTime FBuiltChanged;
  bool FPageShown[3] = {true, false, false};
  // The vault's icons, read again when an entry shows one this list does not know.
  std::unique_ptr<TNoteIconList> FIcons;
  // The links page follows the panel's count only after the card loaded it.
  bool FLinksLoaded = false;
  // The entry, its change time and revision the links page was loaded for: showing the same,
  // unchanged entry again (the list's focus coming back, a refresh) keeps the page and its mail
  // search.
  const TPassEntry* FLinksEntry = nullptr;
  int64_t FLinksID = -1;
  TDateTime FLinksChanged;
  uint64_t FLinksRevision = 0;
  // Counts the card's rebuilds: a links load left for later is dropped when another came.
  uint64_t FLinksGeneration = 0;
};
