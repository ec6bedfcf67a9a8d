#pragma once

#include <QByteArray>
#include <QFont>
#include <QSet>
#include <QString>
#include <QTextCharFormat>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;
class TAnchorList;
class TDB;
class TNoteTab;

// The font of a tab without formatted text, and the note editor's default: Arial 12 pt, like
// the "Normal text" style, until the notes' default style template gives another.
QFont NoteDefaultFont();
// The default template of the notes' styles sets it; any thread may read it.
void SetNoteDefaultFont(const QFont& Font);

// What loading a tab found.
struct TNoteTabLoad
{
  // False for formatted text this program cannot read: its plain text is shown, the tab is
  // to be shown read-only with a notice, and its stored bytes stay until the user chooses to
  // replace them.
  bool Readable = true;
  // Where the caret goes: the anchor asked for, else the tab's caret (within the text).
  int Caret = 0;
  // The anchor asked for was found.
  bool AnchorFound = false;
};

// What the editor hands over when a tab is stored.
struct TNoteTabStore
{
  bool Modified = false;  // the document changed since it was loaded or stored
  // The tab's formatted text was not readable here (TNoteTabLoad::Readable): it is replaced
  // only when the user chose to.
  bool ReplaceUnreadable = false;
  int Caret = 0;                     // the start of the editor's selection
  QSet<QString> ResizedPictureTags;  // tags of the pictures the user resized
  // The four page values by side index (left, right, top, the ruler's item), when the rulers
  // are on.
  std::optional<std::array<int16_t, 4>> Margins;
};

// A note tab's content in and out of the document of the note editor, without widgets: the
// frame's tab loading and storing, sync workers and exports use it.
class TNoteTabContent
{
public:
  // The formatted text of a tab into the document: under 2 bytes, its plain text as
  // paragraphs in NoteDefaultFont; "{\rtf1", RTF; anything else is not readable here and shows
  // the plain text too. Pictures that show boxes become boxes; the undo stack is empty.
  // KeepPNGBytes: as RTFToDocument's.
  static bool LoadDocument(const QByteArray& FormatedText, const QString& PlainText, QTextDocument& Document,
                           bool KeepPNGBytes = false);
  // The document's text as the tab keeps it for search and previews: paragraphs a line each,
  // boxes and pictures left out.
  static QString PlainTextOf(const QTextDocument& Document);
  // The tab into the document: LoadDocument, then the tab's anchors bound to the document's,
  // and the caret. GoToAnchor (an anchor id, 0 none) is consumed when found.
  static TNoteTabLoad Load(TNoteTab& Tab, QTextDocument& Document, int32_t& GoToAnchor);
  // The tab's four page values by side index (left, right, top, the ruler's item); -1 where
  // the tab has none, which leaves the program's value.
  static std::array<int16_t, 4> Margins(const TNoteTab& Tab);

  // The document into the tab, which is then stored: when modified its plain text, anchors and
  // RTF (over formatted text this program cannot read only when the user chose to replace
  // it); always the caret, the resized pictures and, when given, the margins.
  static void Store(TNoteTab& Tab, QTextDocument& Document, const TNoteTabStore& State, bool InTransaction);
  // What Store puts into the tab before it writes it, for a write elsewhere.
  static void Take(TNoteTab& Tab, QTextDocument& Document, const TNoteTabStore& State);
  // The document's anchors as the tab's anchor list (emptied first), in document order, cells
  // included. An anchor keeps the id it has unless another tab's anchor or one before it in
  // the list has it; without an id it gets its new one. Names become valid bookmark names;
  // the document takes the ids and names.
  static void StoreCheckpoints(QTextDocument& Document, TAnchorList& Anchors);
  // Binds a loaded document's anchors to the tab's list: a name the list does not hold is
  // dropped, the others take their ids and tell the list where they are. The position of the
  // anchor GoToAnchor, which is then 0; -1 when not found.
  static int UpdateCheckpoints(QTextDocument& Document, TAnchorList& Anchors, int32_t& GoToAnchor);
  // The document's own pictures (not those in tables) in document order: each one's position
  // and format. Their numbers in this list are what a tab stores of its resized pictures.
  static std::vector<std::pair<int, QTextCharFormat>> OwnPictures(const QTextDocument& Document);
  // The numbers, comma-separated, of the resized pictures among the document's own pictures
  // (not those in tables), counted from 0 in document order: "0,2".
  static QString GetResizedIndexes(const QTextDocument& Document, const QSet<QString>& ResizedPictureTags);
};
