#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"
#include "model/types/NoteTab.h"

class TNoteList;

// The icon new notes get, as the icon picker leaves it: -1 or more is the icon id (negative for
// none); a value v below -1 stands for icon -v - 3.
extern int32_t NoteDefaultIcon;

// A titled set of pages (its tabs) in a note tree, nested under other notes through the parent
// id. Expanded state, selected tab, favourite flag and last-viewed time are each user's own.
class TNote : public TZELKItem
{
public:
  // A new note with the default title and icon, expanded.
  explicit TNote(TNoteList* List);
  TNote(TNoteList* List, TFromRow);
  ~TNote() override;

  TNoteList* GetNoteList() const;
  TNoteTabList& GetTabs() const { return *FTabs; }

  // Setters do nothing on a note this user may not change, or for the value it has.
  // Control characters become blanks; the formatted title follows.
  void SetTitle(const QString& Text);
  // The plain title follows.
  void SetTitleHTML(const QString& HTML);
  int32_t GetidTree() const { return FidTree; }
  // The note takes the tree's read mask and becomes writable for its readers.
  void SetidTree(int32_t idTree);
  // A note moved under a loaded note moves into that note's tree.
  void SetidParent(int64_t Value) override;
  void SetStatusReadOnly(bool Value) override;
  int32_t GetIconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  // Per user: no event.
  void SetExpanded(bool Value);
  void SetSelectedTab(int64_t idTab);
  void SetLastViewed(TDateTime Value);
  // Per user, and it stamps the note.
  void SetFavorite(bool Value);
  bool GetExpanded() const { return FExpanded; }
  int64_t GetSelectedTab() const { return FSelectedTab; }
  bool GetFavorite() const { return FFavorite; }
  TDateTime GetLastViewed() const { return FLastViewed; }
  // This user pinned the note to the desktop.
  bool IsSticky();

  // Title, location, every tab, tags.
  QString GetFullText() override;
  // The tabs' full texts, a blank line between them.
  QString AllTabsText();
  // Empties the tabs and reads them, without their formatted texts unless LoadFormatedText.
  void LoadTabs(bool LoadFormatedText);
  // Tree, titles, per-user state, new tabs assigned from the source's, then what all items
  // share; inline images of the source's tabs point to the new tabs at the same positions.
  void Assign(const TZELKItem& Item, bool FullCopy) override;

  // Columns in the order of the list's load columns.
  void LoadFromSQL(TFbSQL& Row) override;
  // The row (without the tabs) and the per-user row; a note without a tree goes to the
  // list's default tree.
  void Store(bool InTransaction) override;
  // The base item's form, expanded, icon, the tabs, the position of the selected tab (-1 for
  // none), favourite, last viewed. Inline images of tabs travel with the tab's position, as
  // tabs get new ids when they are read.
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  int32_t FidTree = 0;
  bool FExpanded = true;
  int32_t FIconIndex = -1;
  int64_t FSelectedTab = 0;
  bool FFavorite = false;
  TDateTime FLastViewed;

private:
  std::unique_ptr<TNoteTabList> MakeTabs();
  // A tab's content id "cid:<tab id>" ↔ the tab's position among the note's tabs.
  int TabPosition(int64_t idTab) const;

  std::unique_ptr<TNoteTabList> FTabs;
};

// The clipboard form of notes: a note list's item stream (TZELKItemList::StoreToStream).
inline const QString CF_NOTE = QStringLiteral("application/x-zelk-note");

// The notes of one connection: the live ones or those in the trash.
class TNoteList : public TZELKItemList
{
public:
  TNoteList(TDB& DB, bool Deleted = false);
  ~TNoteList() override;

  TNote* AddNew();
  TNote* Items(int Index) const { return static_cast<TNote*>(Get(Index)); }

  // The first writable tree of the default account; made when there is none.
  int32_t GetDefaultidTree();
  void SetDefaultidTree(int32_t idTree);
  int32_t GetDefaultidAccount() const { return FDefaultidAccount; }
  // Another account resets the default tree.
  void SetDefaultidAccount(int32_t idAccount);
  // The read mask of a tree (the last one asked for is remembered).
  int64_t TreeAccess(int32_t idTree);
  // The first tab with that id among the notes' tabs, in list order.
  TNoteTab* FindTab(int64_t idTab) const;

  // Empties the list, then a note per row the private rule lets through; closes the
  // statement.
  void LoadFromSQL(TFbSQL& SQL) override;
  // Appends the notes of a comma text of ids.
  void Load(const QString& IDs) override;
  void LoadAccount(int32_t idAccount);
  void LoadTree(int32_t idTree);
  // The tabs of every note; with MaxSize above 0, tabs whose stored formatted text is longer
  // are left out.
  void LoadTabs(bool LoadFormatedText, int32_t MaxSize);
  // Parents before children, every note and its tabs, in write transaction 1 (its own unless
  // InTransaction).
  void Store(bool InTransaction);
  // Paste: the notes of a stream; a note that exists already becomes a copy with a new id
  // (its pasted children follow it), a child whose parent was not pasted becomes top level.
  void LoadFromStream(QIODevice& Stream);
  // The version and its tabs.
  void LoadHistory(int32_t idHistory) override;

private:
  friend class TNote;
  int32_t FDefaultidAccount = 1;
  int32_t FDefaultidTree = 0;
  int64_t FDefaultTreeAccess = 0;
  int32_t FLastidTree = 0;
  int64_t FLastTreeAccess = 0;
};

// Reads the note of the tab (idNote, or looked up when 0) into Notes, an empty list, with that
// one tab; the tab, or null when the note or the tab is not there.
TNoteTab* LoadNoteTab(TNoteList& Notes, int64_t idTab, int64_t idNote = 0);

// Puts notes of the trash back, into tree idTree (the default tree when 0) when theirs is gone;
// children whose parent is not live any more become top level.
void UndeleteNotes(TDB& DB, const QString& IDs, int32_t idTree);
