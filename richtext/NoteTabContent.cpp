/*
 * Moves a note tab's content between its stored form (RTF, plain text, anchor list, caret,
 * margins) and a QTextDocument. Load fills the document and then matches its anchors with the
 * tab's list; Take goes the other way, rebuilding the list from the document before it writes the
 * RTF, and Store adds the saving. Anchors live in both places, as names and an id in the character
 * format and as entries in TAnchorList, and StoreCheckpoints and UpdateCheckpoints keep the two in
 * step. The default font is shared between threads behind a mutex.
 */
#include "richtext/NoteTabContent.h"

#include <QMutex>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <climits>
#include <utility>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Anchor.h"
#include "model/types/NoteTab.h"
#include "richtext/CheckBoxes.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

namespace
{
// Every run of the document that stands at an anchor, in document order, cells included:
// its position, length and format.
struct TAnchorRun
{
  int Position = 0, Length = 0;
  QTextCharFormat Format;
};

std::vector<TAnchorRun> AnchorRuns(const QTextDocument& Document)
{
  // The runs are copies, so callers may change formats while going through them; a format change
  // moves no characters and the positions stay right.
  std::vector<TAnchorRun> Runs;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (const QTextFragment Fragment = It.fragment(); !Fragment.charFormat().anchorNames().isEmpty())
        Runs.push_back({Fragment.position(), Fragment.length(), Fragment.charFormat()});
  return Runs;
}

void SetRunFormat(QTextDocument& Document, const TAnchorRun& Run, const QTextCharFormat& Format)
{
  QTextCursor Cursor(&Document);
  Cursor.setPosition(Run.Position);
  Cursor.setPosition(Run.Position + Run.Length, QTextCursor::KeepAnchor);
  // The format is replaced, not merged, since merging would leave removed anchor names and ids in
  // the text.
  Cursor.setCharFormat(Format);
}

// A format without its anchor names and id; still a link when it was one.
QTextCharFormat WithoutAnchors(QTextCharFormat Format)
{
  Format.clearProperty(QTextFormat::AnchorName);
  Format.clearProperty(rpAnchorId);
  // Links and named places share the anchor flag, so it is dropped only when neither an href nor a
  // link style remains. A detected address has the style without an href and must stay a link.
  if (!Format.hasProperty(QTextFormat::AnchorHref) && !Format.hasProperty(rpLinkStyle))
    Format.setAnchor(false);
  return Format;
}

// Whether another tab's anchor has the id.
bool BelongsToAnotherTab(TDB& DB, int32_t idAnchor, int64_t idTab)
{
  TSQL& SQL =
    DB.PrepareReadSQL(QStringLiteral("select idAnchor from AnchorFullView where idAnchor=:P0 and idParent<>:P1"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idAnchor);
  SQL.Params(1).SetAsInt64(idTab);
  SQL.ExecQuery();
  return !SQL.Eof();
}
}

QString TNoteTabContent::PlainTextOf(const QTextDocument& Document)
{
  // Dropping the picture placeholders makes the text shorter than the document, so offsets in it
  // are no document positions.
  QString Text = Document.toPlainText();
  Text.remove(QChar::ObjectReplacementCharacter);
  Text.replace(QChar::LineSeparator, u'\n');
  return Text;
}

namespace
{
// Set on the main thread, read by the sync's workers as they convert notes too.
QMutex DefaultFontLock;

QFont& DefaultFontOfNotes()
{
  // Built once, at the first call. The returned reference is to be used only while DefaultFontLock
  // is held.
  static QFont Font = [] {
    QFont Made(QStringLiteral("Arial"));
    Made.setPointSize(12);
    return Made;
  }();
  return Font;
}
}

QFont NoteDefaultFont()
{
  const QMutexLocker Lock(&DefaultFontLock);
  // The copy is made before the lock is released, so the caller's font is independent of a later
  // change.
  return DefaultFontOfNotes();
}

void SetNoteDefaultFont(const QFont& Font)
{
  const QMutexLocker Lock(&DefaultFontLock);
  DefaultFontOfNotes() = Font;
}

bool TNoteTabContent::LoadDocument(const QByteArray& FormatedText, const QString& PlainText, QTextDocument& Document,
                                   bool KeepPNGBytes)
{
  Document.clear();
  Document.setDefaultFont(NoteDefaultFont());
  // Fewer than two bytes count as no formatted text: the plain text is shown and the result is
  // still true. False is kept for stored bytes that do not start as RTF.
  const bool Formatted = FormatedText.size() >= 2;
  const bool Readable = !Formatted || FormatedText.startsWith("{\\rtf1");
  if (Formatted && Readable)
    RTFToDocument(FormatedText, Document, KeepPNGBytes);
  else
  {
    QString Text = PlainText;
    // The pair is replaced before the single CR; the other way round, one CR LF would become two
    // line ends.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    Document.setPlainText(Text);
  }
  RVCheckForCheckboxes(Document);
  return Readable;
}

TNoteTabLoad TNoteTabContent::Load(TNoteTab& Tab, QTextDocument& Document, int32_t& GoToAnchor)
{
  TNoteTabLoad Result;
  Result.Readable = LoadDocument(Tab.GetFormatedText().data(), Tab.GetText(), Document);
  TAnchorList& Anchors = Tab.GetAnchors();
  // The list has to be loaded before the matching, which removes every anchor name it does not
  // find there.
  Anchors.Load();
  const int AnchorAt = UpdateCheckpoints(Document, Anchors, GoToAnchor);
  // Filling the document and matching its anchors are no edits of the user, so undo must not reach
  // back into them.
  Document.clearUndoRedoStacks();
  Result.AnchorFound = AnchorAt >= 0;
  // A stored caret may lie beyond the text. Five letters give characterCount 6, so a stored 40
  // becomes 5, the last place a cursor can stand.
  Result.Caret = Result.AnchorFound ? AnchorAt : qBound(0, Tab.FCarPos, Document.characterCount() - 1);
  return Result;
}

std::array<int16_t, 4> TNoteTabContent::Margins(const TNoteTab& Tab)
{
  // The order left, right, top, bottom is the one Take expects in State.Margins.
  return {Tab.GetMargin(nsLeft), Tab.GetMargin(nsRight), Tab.GetMargin(nsTop), Tab.GetMargin(nsBottom)};
}

void TNoteTabContent::Store(TNoteTab& Tab, QTextDocument& Document, const TNoteTabStore& State, bool InTransaction)
{
  Take(Tab, Document, State);
  Tab.Store(InTransaction);
}

void TNoteTabContent::Take(TNoteTab& Tab, QTextDocument& Document, const TNoteTabStore& State)
{
  const QByteArray& Stored = Tab.GetFormatedText().data();
  const bool Unreadable = Stored.size() >= 2 && !Stored.startsWith("{\\rtf1");
  // Stored bytes that LoadDocument could not read as RTF survive an edit unless ReplaceUnreadable
  // is set. Caret, resized pictures and margins below are taken in either case.
  if (State.Modified && (!Unreadable || State.ReplaceUnreadable))
  {
    TAnchorList& Anchors = Tab.GetAnchors();
    // StoreCheckpoints only appends, and it refuses an id already in the list, so with the old
    // entries left in, anchors would lose their ids.
    Anchors.Clear();
    StoreCheckpoints(Document, Anchors);
    // Comes after StoreCheckpoints, which rewrites the anchor names in the document the RTF is
    // made from.
    Tab.SetContent(PlainTextOf(Document), DocumentToRTF(Document));
  }
  Tab.SetCarPos(State.Caret);
  Tab.SetResizedImages(GetResizedIndexes(Document, State.ResizedPictureTags));
  if (State.Margins)
  {
    const TNoteTabSide Sides[4] = {nsLeft, nsRight, nsTop, nsBottom};
    for (int I = 0; I < 4; ++I)
      Tab.SetMargin(Sides[I], (*State.Margins)[size_t(I)]);
  }
}

void TNoteTabContent::StoreCheckpoints(QTextDocument& Document, TAnchorList& Anchors)
{
  for (const TAnchorRun& Run : AnchorRuns(Document))
  {
    QStringList Names;
    int64_t FirstId = 0;
    for (const QString& Name : Run.Format.anchorNames())
    {
      TAnchor* Anchor = Anchors.AddNew();
      // A run without a stored id reads as 0 here, and its anchor keeps the id AddNew gave it.
      const int64_t Stored = Run.Format.property(rpAnchorId).toLongLong();
      // Only one id per run is stored in the document; a second name there gets a new one.
      if (Names.isEmpty() && Stored > 0 && Stored <= INT32_MAX)
      {
        const int32_t Id = int32_t(Stored);
        // A copied run brings its id along. The first holder in this tab keeps it; a later one, or
        // one whose id another tab's anchor has, stays with its new id.
        if (Anchors.IndexOfAnchor(Id) < 0 && !BelongsToAnotherTab(Anchors.FDB, Id, Anchors.FidParent))
          Anchor->SetidAnchor(Id);
      }
      Anchor->SetName(ValidBookmarkName(Name));
      Anchor->FItemNo = Run.Position;
      // The name is read back from the anchor, so document and list agree even where
      // ValidBookmarkName altered it.
      Names << Anchor->FName;
      if (FirstId == 0)
        FirstId = Anchor->FidAnchor;
    }
    QTextCharFormat Format = Run.Format;
    Format.setAnchorNames(Names);
    // With names A and B and a stored id of 7 that is free, A takes 7, B gets a new id, and the
    // run stores 7 again.
    Format.setProperty(rpAnchorId, static_cast<qlonglong>(FirstId));
    SetRunFormat(Document, Run, Format);
  }
}

int TNoteTabContent::UpdateCheckpoints(QTextDocument& Document, TAnchorList& Anchors, int32_t& GoToAnchor)
{
  // Position 0 is a real place for an anchor, so -1 stands for not found.
  int Found = -1;
  for (const TAnchorRun& Run : AnchorRuns(Document))
  {
    QStringList Kept;
    int64_t FirstId = 0;
    for (const QString& Name : Run.Format.anchorNames())
    {
      const int Index = Anchors.IndexOfAnchor(Name);
      if (Index < 0)
        continue;
      TAnchor* Anchor = Anchors.Get(Index);
      Anchor->FItemNo = Run.Position;
      Kept << Name;
      if (FirstId == 0)
        FirstId = Anchor->FidAnchor;
      if (GoToAnchor != 0 && Anchor->FidAnchor == GoToAnchor)
      {
        Found = Run.Position;
        // Clearing the caller's variable marks the request as done, and later runs no longer
        // match.
        GoToAnchor = 0;
      }
    }
    // Everything is stripped first and only the names known to the list are put back, so a run
    // with none left becomes plain text or a plain link.
    QTextCharFormat Format = WithoutAnchors(Run.Format);
    if (!Kept.isEmpty())
    {
      Format.setAnchor(true);
      Format.setAnchorNames(Kept);
      Format.setProperty(rpAnchorId, static_cast<qlonglong>(FirstId));
    }
    SetRunFormat(Document, Run, Format);
  }
  return Found;
}

std::vector<std::pair<int, QTextCharFormat>> TNoteTabContent::OwnPictures(const QTextDocument& Document)
{
  std::vector<std::pair<int, QTextCharFormat>> Pictures;
  for (auto It = Document.rootFrame()->begin(); !It.atEnd(); ++It)
  {
    const QTextBlock Block = It.currentBlock();
    if (!Block.isValid())
      continue;  // a table's pictures do not count
    for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
    {
      const QTextCharFormat Format = Fragment.fragment().charFormat();
      if (!Format.isImageFormat() || IsCheckBoxFormat(Format))
        continue;
      // Equal pictures side by side share one fragment, one character each: a fragment at 10 of
      // length 3 yields pictures at 10, 11 and 12.
      for (int I = 0; I < Fragment.fragment().length(); ++I)
        Pictures.emplace_back(Fragment.fragment().position() + I, Format);
    }
  }
  return Pictures;
}

QString TNoteTabContent::GetResizedIndexes(const QTextDocument& Document, const QSet<QString>& ResizedPictureTags)
{
  QStringList Indexes;
  int Number = 0;
  for (const auto& [Position, Format] : OwnPictures(Document))
  {
    if (ResizedPictureTags.contains(Format.stringProperty(rpPictureTag)))
      Indexes << QString::number(Number);
    // Every picture counts, resized or not, starting at 0: of three pictures with the last two
    // resized, the result is "1,2".
    ++Number;
  }
  return Indexes.join(u',');
}
