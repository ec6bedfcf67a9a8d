// The link, list, paragraph and colour commands of a note's page and its context menu.

#include "app/notes/RichEditFrame.h"

#include "controls/HyperlinkDialog.h"
#include "controls/ListDialog.h"
#include "controls/ParaDialog.h"
#include "controls/SpellDictMenu.h"
#include "foundation/settings/Params.h"
#include "controls/FormatToolbar.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/Note.h"
#include "richtext/LinkOpener.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QTextTable>
#include <QToolButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace
{
// Fills the colour, link and paragraph menus of a note's page and runs what is picked in them. A
// colour menu reads the present colour as it opens; a pick goes to a Set method, which settles the
// colour, stores it as the last one used and then calls the same click method as the toolbar
// button. The link commands work on a copy of the editor's cursor and hand it back after the
// change. Commands that change the text test for a note and for read-only themselves, besides the
// menu's disabled items. The items must be made before EditPMPopup runs, as it uses them without a
// null test.
constexpr int InsertLinkText = /*lang*/ 426;
constexpr int EditLinkText = /*lang*/ 447;
constexpr int NoPageColorText = /*lang*/ 8830;

// A missing brush and a fully transparent one both count as no colour, so a paragraph that never
// had a background gives clNone instead of the black an empty brush carries.
TColor ColorOfBrush(const QBrush& brush)
{
  return brush.style() == Qt::NoBrush || brush.color().alpha() == 0 ? clNone : QColorToColor(brush.color());
}
}

// Needs the toolbar's buttons, both overflow submenus and their copied entries in place, because
// it reads them here once. Each colour gets two menus, one for its button and one for its overflow
// entry.
void TRichEditFrame::CreateColorMenus()
{
  const struct
  {
    // References to the frame's own menu fields, so that assigning through the table fills
    // FontColorMI, FontColorSSMI and the rest.
    QMenu*& Menu;
    QMenu*& Twin;
    const char* Name;
    int Tag;
    QToolButton* Submenu;
    void (TRichEditFrame::*Popup)(QMenu*);
  } Kinds[] = {
    {FontColorMI, FontColorSSMI, "FontColor", -455, FontMoreSMI, &TRichEditFrame::FontColorMIPopup},
    {BackColorMI, BackColorSSMI, "BackColor", -456, FontMoreSMI, &TRichEditFrame::BackColorMIPopup},
    {ParaColorMI, ParaColorSSMI, "ParaColor", -471, FontMoreSMI, &TRichEditFrame::ParaColorMIPopup},
    {PageColorMI, PageColorSSMI, "PageColor", -500, LastMoreSMI, &TRichEditFrame::PageColorMIPopup},
  };
  for (const auto& kind : Kinds)
  {
    const auto menu = [this, &kind](const QString& name) {
      auto* made = new QMenu(this);
      made->setObjectName(name);
      // Copied out of the table because the connection outlives Kinds, which is a local of this
      // method.
      const auto popup = kind.Popup;
      connect(made, &QMenu::aboutToShow, this, [this, made, popup] { (this->*popup)(made); });
      return made;
    };
    kind.Menu = menu(QString::fromLatin1(kind.Name) + "MI");
    kind.Twin = menu(QString::fromLatin1(kind.Name) + "SSMI");
    if (const TFormatToolbar::TItem* item = TBXToolbar1->FindItem(kind.Tag))
      if (auto* button = qobject_cast<QToolButton*>(item->Widget))
      {
        button->setMenu(kind.Menu);
        // A click on the button applies the last colour; the arrow beside it opens the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    // The overflow entry is found by its object name, FontColorCopy for the font colour; without
    // such an entry the second menu stays unattached.
    if (auto* copy = kind.Submenu->menu()->findChild<QAction*>(QString::fromLatin1(kind.Name) + "Copy"))
      copy->setMenu(kind.Twin);
  }
}

void TRichEditFrame::FontColorMIPopup(QMenu* menu)
{
  // A text colour of 0 means the default here, so the menu is told clWindowText.
  const TColor current = TextColorOf(Editor->currentCharFormat());
  UpdateColorMenu(menu, current == 0 ? clWindowText : current, clWindowText, QString(),
                  [this](QAction* item) { SetFontColor(ActionColor(item)); });
}

void TRichEditFrame::BackColorMIPopup(QMenu* menu)
{
  UpdateColorMenu(menu, BackColorOf(Editor->currentCharFormat()), clNone, QString(),
                  [this](QAction* item) { SetBackColor(ActionColor(item)); });
}

void TRichEditFrame::ParaColorMIPopup(QMenu* menu)
{
  const QTextCursor cursor = Editor->textCursor();
  // Mirrors ParaColorBtnClick, which colours cells inside a table and paragraphs outside one.
  const TColor current =
    cursor.currentTable() ? GetSelectedCellsColor(cursor) : ColorOfBrush(cursor.blockFormat().background());
  UpdateColorMenu(menu, current, clNone, QString(), [this](QAction* item) { SetParaColor(ActionColor(item)); });
}

void TRichEditFrame::PageColorMIPopup(QMenu* menu)
{
  UpdateColorMenu(menu, PageColorOfTab(), clNone, GetLangStr(NoPageColorText),
                  [this](QAction* item) { SetPageColor(ActionColor(item)); });
}

TColor TRichEditFrame::GetSelectedCellsColor(const QTextCursor& cursor)
{
  const QTextTable* table = cursor.currentTable();
  if (!table)
    return clNone;
  int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
  cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
  // Without a selection of cells Qt reports no positive counts, and the caret's own cell answers.
  // With rows 1 to 2 and columns 0 to 1 selected, cell (1, 0) answers for them all.
  if (rows <= 0 || columns <= 0)
    return ColorOfBrush(table->cellAt(cursor).format().background());
  return ColorOfBrush(table->cellAt(firstRow, firstColumn).format().background());
}

// The colour goes in and comes out through the same reference, so callers must use it after the
// call; on false they leave the last colour as it was.
bool TRichEditFrame::ChooseMenuColor(TColor& color, TColor last)
{
  return ::ChooseMenuColor(window(), color, last, OnChooseColor);
}

void TRichEditFrame::SetFontColor(TColor color)
{
  if (!ChooseMenuColor(color, FLastFontColor))
    return;
  // Stored before the click method runs, because that method takes its colour from this field and
  // not from an argument.
  FLastFontColor = color;
  UpdateColorBars();
  FontColorBtnClick();
  // A text colour can change how much of the page needs painting.
  Editor->viewport()->update();
}

void TRichEditFrame::SetBackColor(TColor color)
{
  if (!ChooseMenuColor(color, FLastBackColor))
    return;
  FLastBackColor = color;
  UpdateColorBars();
  BackColorBtnClick();
}

void TRichEditFrame::SetParaColor(TColor color)
{
  if (!ChooseMenuColor(color, FLastParaColor))
    return;
  FLastParaColor = color;
  UpdateColorBars();
  ParaColorBtnClick();
}

void TRichEditFrame::SetPageColor(TColor color)
{
  if (!ChooseMenuColor(color, FLastPageColor))
    return;
  // PageColorMIClick reads this field and also records the undo step, so a menu pick can be undone
  // like a click on the button.
  FLastPageColor = color;
  UpdateColorBars();
  PageColorMIClick();
}

void TRichEditFrame::AddLinkItems(QMenu& menu)
{
  const auto item = [this](const char* name, int text, auto click) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    SetLangTag(action, text);
    connect(action, &QAction::triggered, this, click);
    return action;
  };
  FolowLinkMI = item("FolowLinkMI", /*lang*/ 545, [this] { FolowLinkMIClick(); });
  InsertLinkMI = item("InsertLinkMI", InsertLinkText, [this] { InsHyperlinkBtnClick(); });
  RemoveLinkMI = item("RemoveLinkMI", /*lang*/ 491, [this] { RemoveLinkMIClick(); });
  CopyLink = item("CopyLink", /*lang*/ 118, [this] { CopyLinkExecute(); });
  CopyLink->setVisible(false);
  menu.addSeparator();
  menu.addActions({FolowLinkMI, CopyLink, InsertLinkMI, RemoveLinkMI});
}

void TRichEditFrame::AddParagraphItems(QMenu& menu)
{
  ParagraphMI = new QAction(this);
  ParagraphMI->setObjectName("ParagraphMI");
  SetLangTag(ParagraphMI, /*lang*/ 424);
  connect(ParagraphMI, &QAction::triggered, this, [this] { ParagraphMIClick(); });
  BulNumMI = new QAction(this);
  BulNumMI->setObjectName("BulNumMI");
  SetLangTag(BulNumMI, /*lang*/ 370);
  connect(BulNumMI, &QAction::triggered, this, [this] { BulNumMIClick(); });
  menu.addSeparator();
  menu.addActions({ParagraphMI, BulNumMI});
}

// Sets texts and states just before the context menu opens. A link with an empty target does not
// count as one, so the menu then offers to insert a link, not to edit it.
void TRichEditFrame::EditPMPopup()
{
  // The link the commands would take, found without moving the user's selection.
  QTextCursor cursor = Editor->textCursor();
  QString target;
  const bool link = RVHasItems(cursor, target) && !target.isEmpty();
  const bool writable = FNote && !FReadOnly;
  SetLangTag(InsertLinkMI, link ? EditLinkText : InsertLinkText);
  InsertLinkMI->setEnabled(writable);
  FolowLinkMI->setVisible(link);
  RemoveLinkMI->setVisible(link);
  RemoveLinkMI->setEnabled(writable);
  ParagraphMI->setEnabled(writable);
  BulNumMI->setEnabled(writable);
  // Needs both the notes' bit in the spelling setting and at least two dictionaries; with one
  // installed the submenu stays hidden.
  SpellCheckSMI->menuAction()->setVisible((Params::Options.SpellCheckModules & (1 << itNote)) != 0 &&
                                          InstalledDictionaryCount() > 1);
}

void TRichEditFrame::ParagraphMIClick()
{
  // The dialog opens only if the first two tests pass. True makes the buttons take the alignment
  // from the text, which the dialog may have changed.
  if (FNote && !FReadOnly && EditRVParagraph(window(), Editor))
    RichViewEditCurParaStyleChanged(true);
}

void TRichEditFrame::BulNumMIClick()
{
  if (!FNote || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  if (EditList(window(), cursor))
    RichViewEditCurParaStyleChanged(true);
}

void TRichEditFrame::RemoveLinkMIClick()
{
  if (!FNote || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QString target;
  if (!RVHasItems(cursor, target))
    return;
  // The link's text goes back in unchanged with an empty target, so removing shares the path of
  // inserting.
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
  // Qt returns a paragraph break in selectedText as U+2029, not as a newline, hence the separators
  // in the list. One hit empties the whole caption, not just the part after the break.
  for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
    if (caption.contains(lineBreak))
      caption.clear();
  // Done before the dialog opens, so the editor keeps this selection even if the user cancels.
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
  // With a link on characters 5 to 9 and the caret at 10, LinkAt finds nothing at 10 and the jump
  // uses 9. At position 0 there is no character before, so 0 stays.
  rvJump(*FDocument, link.Start >= 0 || position == 0 ? position : position - 1);
}

namespace
{
// The character under a point of an editor's view, -1 for none.
int PositionAt(const QTextEdit& editor, const QPoint& viewportPoint)
{
  // The layout's hit test wants document coordinates: with the view scrolled down by 300, a point
  // at y 20 is tested at y 320.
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

// True means a character lay under the point, not that it belonged to a link; LinkUnder answers
// that.
bool TRichEditFrame::JumpAt(const QPoint& viewportPoint)
{
  const int position = PositionAt(*Editor, viewportPoint);
  if (position < 0)
    return false;
  rvJump(*FDocument, position);
  return true;
}
