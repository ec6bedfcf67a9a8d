// The link, list, paragraph and colour commands of a note's page and its context menu.

#include "app/notes/RichEditFrame.h"

#include "controls/HyperlinkDialog.h"
#include "model/types/Note.h"
#include "richtext/LinkOpener.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

void TRichEditFrame::RemoveLinkMIClick()
{
  if (!FNote || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QString target;
  if (!RVHasItems(cursor, target))
    return;
  RVInsertLink(cursor, cursor.selectedText(), QString());
  Editor->setTextCursor(cursor);
}

void TRichEditFrame::InsHyperlinkBtnClick()
{
  if (!FNote || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QString target;
  RVHasItems(cursor, target);
  // A selection over more than one line cannot be a link's one-line text.
  QString caption = cursor.selectedText();
  for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
    if (caption.contains(lineBreak))
      caption.clear();
  Editor->setTextCursor(cursor);
  if (!HyperlinkEdit(window(), caption, target, false, &FNote->GetDB()))
    return;
  RVInsertLink(cursor, caption, target);
  Editor->setTextCursor(cursor);
  Editor->setFocus();
}

void TRichEditFrame::FolowLinkMIClick()
{
  const QTextCursor cursor = Editor->textCursor();
  const int position = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
  // The caret stands after a link's last character when it was clicked there.
  const TLinkRun link = LinkAt(*FDocument, position);
  rvJump(*FDocument, link.Start >= 0 || position == 0 ? position : position - 1);
}

namespace
{
// The character under a point of an editor's view, -1 for none.
int PositionAt(const QTextEdit& editor, const QPoint& viewportPoint)
{
  const QPointF point =
    viewportPoint + QPointF(editor.horizontalScrollBar()->value(), editor.verticalScrollBar()->value());
  return editor.document()->documentLayout()->hitTest(point, Qt::ExactHit);
}
}

bool TRichEditFrame::LinkUnder(const QPoint& viewportPoint) const
{
  const int position = PositionAt(*Editor, viewportPoint);
  return position >= 0 && LinkAt(*FDocument, position).Start >= 0;
}

bool TRichEditFrame::JumpAt(const QPoint& viewportPoint)
{
  const int position = PositionAt(*Editor, viewportPoint);
  if (position < 0)
    return false;
  rvJump(*FDocument, position);
  return true;
}
