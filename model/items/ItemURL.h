#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/core/ItemType.h"

class TDB;

// The link of the item an item editor stored last with its OK: a window that made a new item
// for the user (the related-items panel) links it through this. Main thread only.
inline QString LastStoredItemLink;

// An item editor stored an item with its OK: sets LastStoredItemLink and hands the link to the
// innermost receiver that waits for one, at once. The editor's window closes right after, and
// the user may save the window that made the item before the editor has gone and its caller
// has read LastStoredItemLink: the link must already be on that window's item then.
void ItemLinkStored(const QString& Link);

// While it lives, the first link an editor stores goes to Receive (main thread only). Receivers
// nest: the innermost one takes the link, and once it has one, later links (its own window's
// save, say) go to no receiver.
class TStoredItemLinkReceiver
{
public:
  explicit TStoredItemLinkReceiver(std::function<void(const QString& Link)> Receive);
  ~TStoredItemLinkReceiver();
  TStoredItemLinkReceiver(const TStoredItemLinkReceiver&) = delete;
  TStoredItemLinkReceiver& operator=(const TStoredItemLinkReceiver&) = delete;

  bool Received() const { return FReceived; }

private:
  friend void ItemLinkStored(const QString& Link);
  std::function<void(const QString& Link)> FReceive;
  TStoredItemLinkReceiver* FOuter;
  bool FReceived = false;
};

// Item URLs: the internal address of an item, held by hyperlinks in formatted texts, by the
// Links table and by anchors.
//
//   item      "zelk://" + database name + "/" + module word + "/" + id
//   note tab  "zelk://" + database name + "/notes/" + note id + "/" + tab id
//   anchor    the note tab's URL + "/" + anchor id
//
// The database name is the name the connection was opened with (a local path, or a server
// name, ":" and the path there), written as it is. Ids are signed 64-bit decimals. A link into
// the open vault is stored in its short form, the URL without "zelk://" and the database name:
// "/" + module word + "/" + id (+ further segments).
//
// Module words by type: contacts and contact groups "contacts", notes (with their tabs and
// anchors) "notes", events "tasks", to-dos "todos", messages "mails", password entries and
// groups "passwords"; every other type has none, which gives two slashes in a row before the
// id and reads back as no type. A reader maps a word back to the first type of its row, so a
// group's URL reads as its list's item type; the real type is in the id (GetItemType).
//
// Nothing here raises for malformed text: a missing database name is empty, a missing or
// non-numeric id is 0, a missing segment is empty.

// What URLExtactItemType gives for an empty URL or an unknown module word.
inline constexpr int itUnknownURLType = 255;

// The URL of an item. For a note tab idParent is its note; for an anchor idParent is its tab,
// whose note is read from the vault (-1 when the tab has no row). Other types ignore idParent.
QString GetItemLink(TDB& DB, TItemType ItemType, int64_t idItem, int64_t idParent);

// The text begins with "zelk://" in any letter case.
bool IsZELKURL(const QString& Text);
// The text is a stored short link: "/" + a module word + "/" + a decimal id, and then nothing
// or "/" and further segments. Absolute file paths begin with "/" too; this tells them apart.
bool IsShortLink(const QString& Text);
// The text names a file: an absolute path that is not a short link, or a drive or network path
// written on another system ("C:..." , "\\server\...").
bool IsFileLink(const QString& Text);

// The database name of an item URL: from after "zelk://" up to and including the ".zelk" that
// ends a path segment (followed by "/" or the end). Empty when the text is no item URL or
// holds no such name.
QString URLExtactDatabaseName(const QString& URL);
// The URL points into the vault that DB has open: its database name equals DB's exactly (file
// names on this system are case-sensitive). False when DB has no name.
bool IsURLInDB(const QString& URL, const TDB& DB);

// Index (from 0) of the module word: 0 for an empty text; after "zelk://", the database name
// and "/" when the URL holds a database name; 1 for a text that begins with "/" (a short
// link); else 0.
int URLGetPosItemTypeStr(const QString& URL);
// The type of the module word (as the table above maps it back), itUnknownURLType for none.
int URLExtactItemType(const QString& URL);
// The segment after the module word as a 64-bit id; 0 when it is no number.
int64_t URLExtactItemID(const QString& URL);
// The next two segments (a note tab's id and an anchor's id) as text; empty when absent.
QString URLExtactParams(const QString& URL);
QString URLExtactParams2(const QString& URL);

// The stored form of a link: an item URL into DB's vault loses "zelk://" and the database
// name; links into other vaults, file paths and web addresses stay as they are.
QString LinkToShortLink(const TDB& DB, const QString& Link);
// The link handed out again: a short link gets "zelk://" and DB's database name in front.
QString ShortLinkToLink(const TDB& DB, const QString& Link);
