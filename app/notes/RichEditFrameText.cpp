// The smaller text commands of the page: change case, a tab made a note of its own, paste as
// plain text and check boxes on and off.
#include "app/notes/RichEditFrame.h"

#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "richtext/CheckBoxes.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/RichDocument.h"
#include "richtext/TextCase.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTextEdit>

// Sets up and runs the page's smaller text commands. Those that edit text follow one path: return
// if the page is read-only or has no note, take a copy of the editor's cursor, change the document
// through it, and set it back so that the caret follows. ConvertToNoteExecute works on notes
// instead: it stores a copy of the current tab in a new note and then, where both note and tab may
// be changed, moves the original to the trash. It needs at least two tabs in the list, so the old
// note isn't left empty.
void TRichEditFrame::CreateTextCommands()
{
  ChangeCasePM = new QMenu(this);
  ChangeCasePM->setObjectName("ChangeCasePM");
  for (const auto& [name, tag] : {std::pair("LowerCaseMI", -530), std::pair("UpperCaseMI", -531),
                                  std::pair("CapWordMI", -532)})
  {
    QAction* item = ChangeCasePM->addAction(QString());
    item->setObjectName(name);
    // The menu text's number is the tag without its sign: -530 uses text 530.
    SetLangTag(item, -tag);
    // The tag is captured by an initialiser because a structured binding can't be captured by name
    // before C++20.
    connect(item, &QAction::triggered, this, [this, tag = tag] { ChangeCaseExecute(tag); });
  }
  ChangeCase->setMenu(ChangeCasePM);
  // Tag 0 matches none of the fixed cases, so a click on the button itself picks the next case
  // from the present text.
  connect(ChangeCase, &QAction::triggered, this, [this] { ChangeCaseExecute(0); });
  connect(PastePlain, &QAction::triggered, this, [this] { PastePlainExecute(); });
  connect(ChBoxes, &QAction::triggered, this, [this] { ChBoxesBtnClick(); });
  connect(InsHorLine, &QAction::triggered, this, [this] { InsHorLineExecute(); });
  ConvertToNote = new QAction(this);
  ConvertToNote->setObjectName("ConvertToNote");
  SetLangTag(ConvertToNote, /*lang*/ 1999);
  connect(ConvertToNote, &QAction::triggered, this, [this] { ConvertToNoteExecute(); });
}

void TRichEditFrame::ChangeCaseExecute(int tag)
{
  if (FReadOnly || !FNote)
    return;
  QTextCursor cursor = Editor->textCursor();
  const int caret = cursor.position();
  const bool word = !cursor.hasSelection();
  // Without a selection the word under the caret is changed and the caret returns to its place; a
  // selection made by the user is left selected.
  if (word)
  {
    cursor.select(QTextCursor::WordUnderCursor);
    if (!cursor.hasSelection())
      return;
  }
  TTextCase textCase = TTextCase::Lower;
  switch (tag)
  {
  case -530: textCase = TTextCase::Lower; break;
  case -531: textCase = TTextCase::Upper; break;
  case -532: textCase = TTextCase::Capitalized; break;
  default:
  {
    const QString text = FDocument->toPlainText();
    // The whole text is needed because a selection may begin in the middle of a word, which the
    // selected text alone doesn't show.
    textCase = NextTextCase(cursor.selectedText(), WordsBeginInSelection(text, cursor.selectionStart(),
                                                                         cursor.selectionEnd() - cursor.selectionStart()));
  }
  }
  RVChangeCase(cursor, textCase);
  if (word)
    cursor.setPosition(caret);
  Editor->setTextCursor(cursor);
}

void TRichEditFrame::PastePlainExecute()
{
  if (FReadOnly || !FNote)
    return;
  const QMimeData* source = QGuiApplication::clipboard()->mimeData();
  if (!source)
    return;
  QTextCursor cursor = Editor->textCursor();
  RVPasteWithURLs(cursor, *source, true);
  Editor->setTextCursor(cursor);
  Editor->ensureCursorVisible();
}

void TRichEditFrame::ChBoxesBtnClick()
{
  if (FReadOnly || !FNote)
    return;
  QTextCursor cursor = Editor->textCursor();
  // The boxes of the selected paragraphs go when there are any, else every paragraph gets one.
  if (RVInCheckBoxes(cursor))
    RVRemoveCheckBoxes(cursor);
  else
    RVAddCheckBoxes(cursor);
  Editor->setTextCursor(cursor);
  UpdateActions();
}

// Returns the new note's id, or 0 if none was made.
int64_t TRichEditFrame::ConvertToNoteExecute()
{
  TNoteTab* tab = CurrentTab();
  if (!tab || !FNote || FNote->GetTabs().Count() < 2 || !Store())
    return 0;
  TNoteList notes(FNote->GetDB());
  TNote* note = notes.AddNew();
  const bool moved = !FNote->GetReadOnly() && !tab->GetReadOnly();
  try
  {
    note->SetidTree(FNote->GetidTree());
    note->SetTitle(tab->FSubject);
    // The note is stored before its tab is added, so the tab is written to a note that already
    // exists.
    note->Store(false);
    TNoteTab* copy = note->GetTabs().AddNew();
    const int32_t index = copy->FIndex;
    copy->Assign(*tab, false);
    copy->SetIndex(index);
    note->GetTabs().Store(false);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tab not made a note: " + error.Message());
    if (OnStoreError)
      OnStoreError(error.Message());
    return 0;
  }
  // A tab that may not be changed stays where it is: the command has copied it.
  if (moved)
  {
    const int index = FTabIndex;
    // The new note is already stored at this point, so if the move fails its id is still returned
    // and the tab exists in both notes.
    if (!WriteTabs("Note tab not moved", [&] { FNote->GetTabs().MoveToTrash(tab, false); }))
      return note->GetidItem();
    FDocument->setModified(false);
    ShowTabs(0, index);
  }
  UpdateReadOnly();
  if (OnNoteMade)
    OnNoteMade(note->GetidItem());
  return note->GetidItem();
}

void TRichEditFrame::InsHorLineExecute()
{
  if (FReadOnly || !FNote)
    return;
  QTextCursor cursor = Editor->textCursor();
  // insertBlock would replace selected text, so the selection is dropped first.
  cursor.clearSelection();
  QTextBlockFormat line = cursor.blockFormat();
  SetHorizontalLine(line, true);
  QTextBlockFormat after = cursor.blockFormat();
  // Turned off explicitly: with the caret in a line paragraph the copied format would make the
  // following text a line too.
  SetHorizontalLine(after, false);
  // The line is an empty paragraph of its own at the caret; the text after the caret follows
  // it, with the caret at its start.
  cursor.beginEditBlock();
  // With the caret between ab and cd, the first insertion splits them and the second leaves an
  // empty line paragraph before cd. The edit block makes both one undo step.
  cursor.insertBlock(line);
  cursor.insertBlock(after);
  cursor.endEditBlock();
  Editor->setTextCursor(cursor);
  Editor->ensureCursorVisible();
}
