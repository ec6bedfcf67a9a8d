#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "model/items/MemoryStream.h"
#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

class TAnchorList;
class TNote;
class TNoteTabList;

// No colour.
constexpr uint32_t NoteTabNoColor = 0x1FFFFFFF;

// The sides of a tab's page margins, as the editor addresses them.
enum TNoteTabSide : uint8_t
{
  nsLeft,
  nsRight,
  nsTop,
  nsBottom,
};

// One page of a note: its name (the subject), its plain text (what search and previews read),
// its formatted text (the editor's RTF document, held uncompressed with item links as URLs),
// page colours and margins, the current user's caret and tab order, and its anchors.
//
// Every content change also stamps the note, so a note counts as changed when any tab does.
class TNoteTab : public TZELKItem
{
public:
  // A new tab: no caret (-1), no colours, default margins (-1).
  explicit TNoteTab(TNoteTabList* List);
  TNoteTab(TNoteTabList* List, TFromRow);
  ~TNoteTab() override;

  TNoteTabList* GetTabList() const;
  TNote* GetNote() const;

  // Setters do nothing on a tab this user may not change, or for the value it has.
  void SetSubject(const QString& Name);
  // The formatted text no longer matches and is emptied; the caret goes.
  void SetText(const QString& Text);
  const QString& GetText() const { return FText; }
  // The editor's content: the plain text and the formatted text that goes with it, replacing
  // the stream whole; the tab counts as changed even when the plain text is the same, since
  // the formatting may not be.
  void SetContent(const QString& Text, const QByteArray& FormatedText);
  // The caret is the user's: no event, no read-only test.
  void SetCarPos(int32_t Value);
  void SetColor(uint32_t Value);
  void SetBackColor(uint32_t Value);
  void SetResizedImages(const QString& Value);
  int16_t GetMargin(TNoteTabSide Side) const;
  void SetMargin(TNoteTabSide Side, int16_t Value);
  // The formatted text as the editor reads and writes it, links as URLs.
  TMemoryStream& GetFormatedText() { return FFormatedText; }
  // Reads the formatted text of a tab that was loaded without it.
  void LoadFormatedText();
  // Created on first use, for this tab.
  TAnchorList& GetAnchors();
  bool HasAnchors() const { return static_cast<bool>(FAnchors); }

  // A tab made public makes its note public too.
  void SetStatus(uint8_t Value) override;
  void SetStatusReadOnly(bool Value) override;
  int64_t GetidParent() const override;
  // The note's path, its title and "\".
  QString GetPath() override;
  // The path and the name.
  QString GetShortText() const override;
  // Name, ":", a line break and the plain text.
  QString GetFullText() override;
  void Assign(const TZELKItem& Item, bool FullCopy) override;

  // Columns in the order of the tab list's load columns.
  void LoadFromSQL(TFbSQL& Row) override;
  // Binds and runs the insert or update statement: the plain text split over Text (the first
  // 4000 UTF-8 bytes) and Text2, the formatted text with its item URLs as link ids and
  // compressed, no background as NULL.
  void StoreToSQL(TFbSQL& Statement);
  // The row, the text links and the anchors when modified; the caret and tab order (per user)
  // when they changed.
  void Store(bool InTransaction) override;
  // Masks, name, plain text, formatted text (a 32-bit byte count and the bytes), caret, colour,
  // anchors, background, resized images, margins. Not the base item's form: a tab travels
  // inside its note.
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  QString FText;
  TMemoryStream FFormatedText;
  int32_t FCarPos = -1;
  uint32_t FColor = NoteTabNoColor;
  uint32_t FBackColor = NoteTabNoColor;
  QString FResizedImages;
  int16_t FMargins[4] = {-1, -1, -1, -1};  // left, top, right, bottom: the order of the stored bits

protected:
  TLinkCaptionRename LinkCaptionRename() const override;

private:
  // The tab's and the note's last change.
  void TabChanged();
  // A setter's steps: nothing on a tab this user may not change or for the value it has;
  // else the before-change event, the value, the change stamps.
  template <typename T>
  void SetValue(T& Field, const T& Value)
  {
    if (GetNetworkReadOnly() || Field == Value)
      return;
    DoBeforeChange();
    Field = Value;
    TabChanged();
  }
  // The note takes the tab's last-changed time.
  void StampNote();
  // Item links of the formatted text: URLs become the ids of the tab's text links on the way
  // into the vault, and back into URLs on the way out.
  void StoreRTFURLToLinks(QByteArray& RTF);
  void LoadLinksToRTFURL();

  std::unique_ptr<TAnchorList> FAnchors;
};

// The tabs of one note.
class TNoteTabList : public TZELKItemList
{
public:
  // The tabs of Note: private ones when the note's list loads them, those in the trash when
  // the note's list holds deleted notes.
  TNoteTabList(TDB& DB, TNote* Note);
  ~TNoteTabList() override;

  TNote* GetNote() const { return FNote; }
  // A tab named with the stem and the next number, the note's masks, after the last tab.
  TNoteTab* AddNew();
  TNoteTab* Items(int Index) const { return static_cast<TNoteTab*>(Get(Index)); }

  // Adds a tab per row the private rule lets through, then closes the statement.
  void LoadFromSQL(TFbSQL& SQL) override;
  // Empties the list and reads the note's tabs in this user's order.
  void Load();
  // Appends the one tab of the note.
  void Load(int64_t idTab);
  // Appends the tabs of a comma text of ids that belong to the note.
  void Load(const QString& IDs) override;
  // Every tab, in write transaction 1 (its own unless InTransaction).
  void Store(bool InTransaction);
  // The row goes, and the note is stamped changed.
  void DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction) override;
  using TZELKItemList::DeleteItem;
  // A 32-bit count and the tabs; the list is emptied first and the tabs get new ids.
  void LoadFromStream(QIODevice& Stream);
  // The tabs of a note's earlier version, read only.
  void LoadHistory(int32_t idHistory) override;

  QString FNewName;

private:
  TNote* FNote;
};

// Puts tabs of the trash back; with idNote, tabs whose note is not live any more move there.
void UndeleteTabs(TDB& DB, const QString& IDs, int64_t idNote);
// A URL as an RTF field target holds it: characters below 256 as one byte each, others as
// "\u" and their decimal code.
QByteArray EncodeLink(const QString& URL);
