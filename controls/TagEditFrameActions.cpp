// The commands of the tag-text field: its action list with their keys, the context menu,
// colours, lists, links, date and time, find and replace and canned responses.

#include "controls/TagEditFrame.h"

#include "controls/DateTimeDialog.h"
#include "controls/FindDialog.h"
#include "controls/HyperlinkDialog.h"
#include "controls/SpellDictMenu.h"
#include "controls/SpellDriver.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Spell.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/LiveSpelling.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/SpellHighlighter.h"
#include "model/items/Template.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/LinkOpener.h"
#include "richtext/Links.h"
#include "richtext/StyleConversion.h"
#include "richtext/TagTextConverters.h"
#include "richtext/TagTextDocument.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace
{
// Builds the commands of the tag-text field and carries them out on its one QTextEdit.
// CreateActions makes the actions and the context menu, ReadActionShortCuts refreshes the keys the
// user can change, and EditorShortcut turns a key press into a trigger. UpdateActions derives the
// enabled and checked states from focus, selection, read-only state and mode, so it has to run
// before those states are relied on. The handlers edit through a QTextCursor and keep shared state
// in step: the last colours, FFontStyles, FLinks, FMisWord and FFound. ShowEditPM places the caret
// first and then lets EditPMPopup fit the menu to it.
constexpr int NewNoteText = /*lang*/ 410;
// Object name of the one field whose context menu leaves out the canned responses; EditPMPopup
// compares it with objectName(), so the two must stay the same.
const QString QuickReplyField = QStringLiteral("QREditEd");

// Rests on the order of Qt's list styles, which are negative: ListSquare is -3, ListCircle -2 and
// ListDisc -1, while ListDecimal is -4 and the other numbered styles lie below it. Disc, circle
// and square therefore pass the range test and a decimal list fails it.
bool IsBulleted(const QTextList* list)
{
  const QTextListFormat::Style style = list->format().style();
  return style >= QTextListFormat::ListSquare && style <= QTextListFormat::ListDisc;
}

// A selected text that can be a link's one-line text.
QString LinkCaption(const QString& selected)
{
  // QTextCursor::selectedText gives a paragraph break as U+2029 and not as a newline, so the
  // Unicode separators have to be tested too. A selection that reaches over two paragraphs yields
  // an empty caption.
  for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
    if (selected.contains(lineBreak))
      return QString();
  // The text a new note starts with is no caption either, so the link dialog opens with an empty
  // one.
  return selected == GetLangStr(NewNoteText) ? QString() : selected;
}
}

// Needs RichViewEdit to exist already, since its signals are connected here. The commands come
// before the menu that shows them, and the editor's signals are connected last, when each action
// that UpdateActions touches has been made.
void TTagEditFrame::CreateActions()
{
  // Makes one command owned by the field, with its object name, language text and key. Commands
  // made without a key either get theirs just below or from ReadActionShortCuts, or have none, as
  // the two colour commands do.
  const auto action = [this](const char* name, int text, const QKeySequence& key = QKeySequence()) {
    auto* made = new QAction(this);
    made->setObjectName(name);
    SetLangTag(made, text);
    made->setShortcut(key);
    // The editor runs the keys itself (EditorShortcut), so that a menu or toolbar holding
    // the action never fires it a second time.
    made->setShortcutContext(Qt::WidgetShortcut);
    return made;
  };
  Undo = action("Undo", /*lang*/ 111, QKeySequence(Qt::CTRL | Qt::Key_Z));
  Redo = action("Redo", /*lang*/ 112, QKeySequence(Qt::CTRL | Qt::Key_Y));
  Cut = action("Cut", /*lang*/ 113, QKeySequence(Qt::CTRL | Qt::Key_X));
  Copy = action("Copy", /*lang*/ 114, QKeySequence(Qt::CTRL | Qt::Key_C));
  // setShortcuts replaces the whole set of keys, so Ctrl+C has to be named again beside
  // Ctrl+Insert.
  Copy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  Paste = action("Paste", /*lang*/ 115);
  Paste->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  PastePlain = action("PastePlain", /*lang*/ 444);
  SelectAll = action("SelectAll", /*lang*/ 116, QKeySequence(Qt::CTRL | Qt::Key_A));
  Bold = action("Bold", /*lang*/ 450, QKeySequence(Qt::CTRL | Qt::Key_B));
  Italic = action("Italic", /*lang*/ 451, QKeySequence(Qt::CTRL | Qt::Key_I));
  Underline = action("Underline", /*lang*/ 452, QKeySequence(Qt::CTRL | Qt::Key_U));
  Strike = action("Strike", /*lang*/ 475, QKeySequence(Qt::ALT | Qt::Key_X));
  FontColor = action("FontColor", /*lang*/ 455);
  FontBgColor = action("FontBgColor", /*lang*/ 456);
  // The link command and the date without asking work by their keys alone: neither is in the
  // menu nor on the toolbar. Hidden, an action would be off and its key dead.
  Hyperlink = action("Hyperlink", /*lang*/ 426);
  InsDateTime = action("InsDateTime", /*lang*/ 476);
  InsDateTimeDialog = action("InsDateTimeDialog", /*lang*/ 10476);
  BulletsList = action("BulletsList", /*lang*/ 466, QKeySequence(Qt::ALT | Qt::Key_L));
  NumberingList = action("NumberingList", /*lang*/ 465, QKeySequence(Qt::ALT | Qt::Key_N));
  Find = action("Find", /*lang*/ 513, QKeySequence(Qt::CTRL | Qt::Key_F));
  FindNext = action("FindNext", /*lang*/ 509, QKeySequence(Qt::Key_F3));
  for (QAction* toggle : {Bold, Italic, Underline, Strike, BulletsList, NumberingList})
    toggle->setCheckable(true);
  for (QAction* toggle : {Bold, Italic, Underline, Strike})
    connect(toggle, &QAction::triggered, this, [this, toggle] { StyleToggle(toggle); });
  // The editing handlers test for read-only themselves, because the enabled state is only as fresh
  // as the last UpdateActions and an action can be triggered from a menu as well as by its key.
  connect(Undo, &QAction::triggered, this, [this] {
    if (!RichViewEdit->isReadOnly())
      RichViewEdit->undo();
  });
  connect(Redo, &QAction::triggered, this, [this] {
    if (!RichViewEdit->isReadOnly())
      RichViewEdit->redo();
  });
  connect(Copy, &QAction::triggered, this, [this] { RichViewEdit->copy(); });
  connect(Cut, &QAction::triggered, this, [this] {
    if (RichViewEdit->isReadOnly() || !RichViewEdit->textCursor().hasSelection())
      return;
    // Only what reached the clipboard is deleted.
    if (RVCopyToClipboard(RichViewEdit->textCursor()))
      RichViewEdit->textCursor().removeSelectedText();
  });
  connect(Paste, &QAction::triggered, this, [this] {
    if (!RichViewEdit->isReadOnly())
      RichViewEdit->paste();
  });
  connect(PastePlain, &QAction::triggered, this, [this] {
    if (RichViewEdit->isReadOnly())
      return;
    // insertText replaces the selection and takes the format at the caret, so nothing of the
    // source's formatting comes along. An empty clipboard text is stopped here, as inserting it
    // would still delete the selection.
    if (const QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && !clipboard->text().isEmpty())
      RichViewEdit->textCursor().insertText(clipboard->text());
  });
  connect(SelectAll, &QAction::triggered, this, [this] {
    RichViewEdit->selectAll();
    RichViewEdit->viewport()->update();
  });
  connect(FontColor, &QAction::triggered, this, [this] { SetFontColor(FLastFontColor); });
  connect(FontBgColor, &QAction::triggered, this, [this] { SetBackColor(FLastBackColor); });
  connect(Hyperlink, &QAction::triggered, this, [this] { HyperlinkExecute(); });
  connect(InsDateTime, &QAction::triggered, this, [this] { InsDateTimeExecute(false); });
  connect(InsDateTimeDialog, &QAction::triggered, this, [this] { InsDateTimeExecute(true); });
  connect(BulletsList, &QAction::triggered, this, [this] { BulletsListExecute(); });
  connect(NumberingList, &QAction::triggered, this, [this] { NumberingListExecute(); });
  connect(Find, &QAction::triggered, this, [this] { FindExecute(); });
  connect(FindNext, &QAction::triggered, this, [this] { FindNextExecute(); });
  // Only the commands in this list answer keys, so a new command with a key must be added here.
  // The order settles clashes: if the user gives InsDateTime the key Ctrl+B, Bold stands earlier
  // and takes it.
  FShortcutActions = {Undo,   Redo,      Cut,           Copy,        Paste,       PastePlain,    SelectAll,
                      Bold,   Italic,    Underline,     Strike,      Hyperlink,   InsDateTime,   InsDateTimeDialog,
                      Find,   FindNext,  BulletsList,   NumberingList};

  // The context menu, in its order.
  EditPM = new QMenu(this);
  EditPM->setObjectName("EditPM");
  // This separator stays the first lasting entry of the menu; EditPMPopup inserts the spelling
  // suggestions in front of it.
  EditPM->addSeparator();
  AddToDictMI = EditPM->addAction(QString());
  AddToDictMI->setObjectName("AddToDictMI");
  SetLangTag(AddToDictMI, /*lang*/ 442);
  // Both dictionary commands work on FMisWord, which EditPMPopup sets each time the menu opens,
  // and then have the text checked again so that the marks follow the new word list.
  connect(AddToDictMI, &QAction::triggered, this, [this] {
    Spell().AddToCustomDict(FMisWord);
    WMSpellDictChanged();
  });
  IgnoreWordMI = EditPM->addAction(QString());
  IgnoreWordMI->setObjectName("IgnoreWordMI");
  SetLangTag(IgnoreWordMI, /*lang*/ 443);
  connect(IgnoreWordMI, &QAction::triggered, this, [this] {
    Spell().AddIgnore(FMisWord);
    WMSpellDictChanged();
  });
  EditPM->addSeparator();
  EditPM->addActions({Undo, Redo});
  EditPM->addSeparator();
  EditPM->addActions({Cut, Copy, Paste, PastePlain, SelectAll});
  EditPM->addSeparator();
  EditPM->addActions({Bold, Italic, Underline, Strike});
  const auto colorMenu = [this](const char* name, int text, QAction* command) {
    auto* menu = new QMenu(EditPM);
    menu->setObjectName(name);
    SetLangTag(menu->menuAction(), text);
    menu->menuAction()->setProperty("command", QVariant::fromValue(static_cast<QObject*>(command)));
    EditPM->addMenu(menu);
    return menu;
  };
  FontColorMI = colorMenu("FontColorMI", /*lang*/ 2001, FontColor);
  // The colours are filled in each time the submenu opens, so that it reflects the last colour of
  // that moment and not the one from when the menu was built.
  connect(FontColorMI, &QMenu::aboutToShow, this, [this] {
    UpdateColorMenu(FontColorMI, FLastFontColor, clWindowText, QString(),
                    [this](QAction* item) { SetFontColor(ActionColor(item)); });
  });
  FontBackColorMI = colorMenu("FontBackColorMI", /*lang*/ 10456, FontBgColor);
  connect(FontBackColorMI, &QMenu::aboutToShow, this, [this] {
    // For the background, clWindow counts as having no colour: it is handed over as clNone, the
    // same value that is given as the default.
    UpdateColorMenu(FontBackColorMI, FLastBackColor == clWindow ? clNone : FLastBackColor, clNone, QString(),
                    [this](QAction* item) { SetBackColor(ActionColor(item)); });
  });
  EditPM->addSeparator();
  FollowLinkMI = EditPM->addAction(QString());
  FollowLinkMI->setObjectName("FollowLinkMI");
  SetLangTag(FollowLinkMI, /*lang*/ 545);
  connect(FollowLinkMI, &QAction::triggered, this, [this] { FollowLinkClick(); });
  RemoveLinkMI = EditPM->addAction(QString());
  RemoveLinkMI->setObjectName("RemoveLinkMI");
  SetLangTag(RemoveLinkMI, /*lang*/ 491);
  connect(RemoveLinkMI, &QAction::triggered, this, [this] { RemoveLinkClick(); });
  EditPM->addAction(InsDateTimeDialog);
  EditPM->addSeparator();
  CannedRespSMI = new QMenu(EditPM);
  CannedRespSMI->setObjectName("CannedRespSMI");
  SetLangTag(CannedRespSMI->menuAction(), /*lang*/ 6224);
  EditPM->addMenu(CannedRespSMI);
  connect(CannedRespSMI, &QMenu::aboutToShow, this, [this] { CannedRespSMIPopup(); });
  EditPM->addSeparator();
  SpellCheckSMI = new TSpellDictMenu(EditPM);
  // The live spelling of the old dictionary is cleared before the change and started again after
  // it. The restart depends on FLiveSpelling, so changing the dictionary does not switch checking
  // on in a field that has it off.
  SpellCheckSMI->BeforeChange = [this] {
    if (TSpellDriver* driver = SpellDriver())
      driver->ClearLiveSpelling(*RichViewEdit);
  };
  SpellCheckSMI->AfterChange = [this] {
    if (FLiveSpelling)
      if (TSpellDriver* driver = SpellDriver())
        driver->StartLiveSpelling(*RichViewEdit);
  };
  EditPM->addMenu(SpellCheckSMI);

  RichViewEdit->setProperty(OwnSpellMenuProperty, true);
  connect(RichViewEdit, &QTextEdit::selectionChanged, this, [this] { UpdateActions(); });
  connect(RichViewEdit, &QTextEdit::undoAvailable, this, [this] { UpdateActions(); });
  connect(RichViewEdit, &QTextEdit::redoAvailable, this, [this] { UpdateActions(); });
  UpdateActions();
}

void TTagEditFrame::ReadActionShortCuts()
{
  // The user may have given these commands other keys since the field was made.
  InsDateTime->setShortcut(ShortCutToKeySequence(Params::GetShortCut(199, false)));
  InsDateTimeDialog->setShortcut(ShortCutToKeySequence(Params::GetShortCut(198, false)));
  // F3 stays in force beside the key the user chose, whereas for the other commands here the
  // user's key is the only one.
  FindNext->setShortcuts({QKeySequence(Qt::Key_F3), ShortCutToKeySequence(Params::GetShortCut(709, false))});
  Hyperlink->setShortcut(ShortCutToKeySequence(Params::GetShortCut(710, false)));
  PastePlain->setShortcut(ShortCutToKeySequence(Params::GetShortCut(708, false)));
}

// Finds the first command that has the pressed key. With overrideOnly it only answers whether an
// enabled command would take the key and runs nothing; without it the command is triggered. False
// means that the key belongs to no command or, with overrideOnly, that its command is off.
bool TTagEditFrame::EditorShortcut(QKeyEvent* event, bool overrideOnly)
{
  const QKeySequence pressed(event->keyCombination());
  for (QAction* action : FShortcutActions)
  {
    const QList<QKeySequence> keys = action->shortcuts();
    if (!keys.contains(pressed))
      continue;
    // The states may be out of date by the time a key arrives, for instance after the clipboard
    // changed, so they are worked out again before isEnabled is asked.
    UpdateActions();
    if (!action->isEnabled())
    {
      // A command's key that is off here types nothing; the window may have a use for it.
      if (!overrideOnly)
        event->ignore();
      // Take Ctrl+X with nothing selected. The overrideOnly call answers false, so the editor
      // makes no claim to the key; the real press answers true, so the editor does not handle it,
      // while the ignored event can go on to the parent.
      return !overrideOnly;
    }
    if (!overrideOnly)
      action->trigger();
    return true;
  }
  return false;
}

// Recomputes the states from the editor as it is now. Without the focus everything set here is off
// except Undo and Redo, which depend only on read-only and the document's history; Find and
// FindNext are left alone.
void TTagEditFrame::UpdateActions()
{
  // Undo is the first action CreateActions makes, so a null here means that the commands do not
  // exist yet.
  if (!Undo)
    return;
  const bool focused = RichViewEdit->hasFocus();
  const bool readOnly = RichViewEdit->isReadOnly();
  const bool selection = RichViewEdit->textCursor().hasSelection();
  const QTextDocument* document = RichViewEdit->document();
  const bool formatting = isEnabled() && focused && !readOnly;
  // Colours and font styles are also off while the field holds just the text a new note starts
  // with. The link and date commands do not have this condition.
  const bool colours = formatting && !FTextMode && RichViewEdit->toPlainText() != GetLangStr(NewNoteText);
  Undo->setEnabled(!readOnly && document->isUndoAvailable());
  Redo->setEnabled(!readOnly && document->isRedoAvailable());
  Cut->setEnabled(!readOnly && focused && selection);
  Copy->setEnabled(focused && selection);
  Paste->setEnabled(!readOnly && focused && RichViewEdit->canPaste());
  PastePlain->setEnabled(Paste->isEnabled());
  SelectAll->setEnabled(focused && !document->isEmpty());
  for (QAction* action : {Bold, Italic, Underline, Strike, FontColor, FontBgColor})
    action->setEnabled(colours);
  Hyperlink->setEnabled(formatting && !FTextMode);
  InsDateTime->setEnabled(formatting && !FTextMode);
  // The date dialog inserts plain text and stays available in text mode, unlike InsDateTime and
  // Hyperlink above.
  InsDateTimeDialog->setEnabled(formatting);
  BulletsList->setEnabled(!FSingleLine && focused && !readOnly);
  NumberingList->setEnabled(BulletsList->isEnabled());
  // The list buttons show the kind of list the caret's paragraph is in.
  const QTextList* list = RichViewEdit->textCursor().currentList();
  // Outside any list currentList is null and both buttons are cleared; inside one exactly one of
  // them is checked.
  BulletsList->setChecked(list && IsBulleted(list));
  NumberingList->setChecked(list && !IsBulleted(list));
}

void TTagEditFrame::StyleToggle(QAction* sender)
{
  // The tag is the command's text number negated, and that number is also its conversion code:
  // Bold has -450, which picks fsBold here and goes to ApplyStyleConversion as 450. A tag that is
  // none of the three named falls through to strike-out.
  const int tag = Tag(sender);
  const TFontStyles bit = tag == -450 ? fsBold : tag == -451 ? fsItalic : tag == -452 ? fsUnderline : fsStrikeOut;
  // The style bit is flipped before the conversion, because ApplyStyleConversion brings the
  // selection in line with FFontStyles.
  FFontStyles ^= bit;
  ApplyStyleConversion(-tag);
  RichViewEdit->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Colours

void TTagEditFrame::SetFontColor(TColor color)
{
  if (!ChooseMenuColor(window(), color, FLastFontColor, OnChooseColor))
    return;
  // The last colour is stored first because conversion 455 takes it from there. When
  // ChooseMenuColor returns false, both the last colour and the text stay as they were.
  FLastFontColor = color;
  ApplyStyleConversion(455);
  RichViewEdit->viewport()->update();
}

void TTagEditFrame::SetBackColor(TColor color)
{
  if (!ChooseMenuColor(window(), color, FLastBackColor, OnChooseColor))
    return;
  FLastBackColor = color;
  ApplyStyleConversion(456);
}

// ---------------------------------------------------------------------------------------------
// Lists

void TTagEditFrame::BulletsListExecute()
{
  ListExecute(true);
}

void TTagEditFrame::NumberingListExecute()
{
  ListExecute(false);
}

// Turns the paragraphs touched by the selection into a list or takes them out of one, as a single
// step to undo. Without a selection both ends are the caret, so just its own paragraph changes.
void TTagEditFrame::ListExecute(bool bulleted)
{
  // Triggering a checkable action flips its check mark before this runs. UpdateActions sets it
  // back to what the caret's paragraph really is, so that isChecked tells whether this kind of
  // list was already there.
  UpdateActions();
  QAction* command = bulleted ? BulletsList : NumberingList;
  if (!command->isEnabled())
    return;
  QTextCursor cursor = RichViewEdit->textCursor();
  cursor.beginEditBlock();
  QTextDocument* document = RichViewEdit->document();
  const QTextBlock first = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  // A numbered list just before or after the paragraphs goes on through them, so that its
  // numbers continue instead of starting again at 1.
  QTextList* reused = nullptr;
  // The neighbours are looked up before RemoveLists, and the list above wins over the one below.
  // With items 1 and 2 right above the selected paragraph, that paragraph becomes 3. Bullets have
  // no numbers to continue and start a list of their own.
  if (!bulleted)
    for (const QTextBlock& neighbour : {first.previous(), last.next()})
      if (!reused && neighbour.isValid())
        if (QTextList* list = neighbour.textList(); list && !IsBulleted(list))
          reused = list;
  RemoveLists(cursor);
  // The same command again only takes the list away.
  if (!command->isChecked() && reused)
  {
    // Added in document order, the paragraphs take their places among the list's items.
    for (QTextBlock block = first; block.isValid(); block = block.next())
    {
      reused->add(block);
      if (block == last)
        break;
    }
  }
  else if (!command->isChecked())
  {
    QTextListFormat format;
    format.setStyle(bulleted ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    format.setIndent(1);
    cursor.createList(format);
  }
  cursor.endEditBlock();
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Links, date and time

void TTagEditFrame::HyperlinkExecute()
{
  if (RichViewEdit->isReadOnly() || FTextMode)
    return;
  QTextCursor cursor = RichViewEdit->textCursor();
  QString target;
  // Both cursor and target are passed for RVHasItems to change. The caption is then read from the
  // cursor as it comes back, and the editor takes over that selection, so what the user sees is
  // what the dialog edits.
  RVHasItems(cursor, target);
  QString caption = LinkCaption(cursor.selectedText());
  RichViewEdit->setTextCursor(cursor);
  if (!HyperlinkEdit(window(), caption, target, FOnlyInternetLink, FDB))
    return;
  RVInsertLink(cursor, caption, target);
  RichViewEdit->setTextCursor(cursor);
  // FLinks holds the links as they stood before the last change and is what later text edits are
  // compared with, so it is read anew after a link was put in.
  FLinks = DocumentLinks(*RichViewEdit->document());
  // Has to be set before the signal, since listeners read the target through InsertedLinkTarget.
  FInsertedLinkTarget = target;
  RichViewEdit->setFocus();
  emit OnLinkInserted(this);
}

void TTagEditFrame::RemoveLinkClick()
{
  if (RichViewEdit->isReadOnly())
    return;
  QTextCursor cursor = RichViewEdit->textCursor();
  QString target;
  if (!RVHasItems(cursor, target))
    return;
  // The link goes by putting its own text back with an empty target.
  RVInsertLink(cursor, cursor.selectedText(), QString());
  RichViewEdit->setTextCursor(cursor);
  FLinks = DocumentLinks(*RichViewEdit->document());
}

void TTagEditFrame::FollowLinkClick()
{
  const QTextCursor cursor = RichViewEdit->textCursor();
  const int position = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
  // The caret stands after a link's last character when it was clicked there.
  const TLinkRun link = LinkAt(*RichViewEdit->document(), position);
  // For a link over positions 5 to 9 with the caret at 10, LinkAt finds nothing at 10 and the jump
  // uses 9. At position 0 there is no character before the caret, so 0 is kept and the position
  // never becomes -1.
  rvJump(*RichViewEdit->document(), link.Start >= 0 || position == 0 ? position : position - 1);
}

void TTagEditFrame::InsDateTimeExecute(bool showDialog)
{
  if (RichViewEdit->isReadOnly())
    return;
  const QString text = SelectDateTimeStr(window(), showDialog, FDB);
  // insertText deletes the selection even for an empty string, so the test also keeps the selected
  // text when no date came back.
  if (!text.isEmpty())
    RichViewEdit->textCursor().insertText(text);
}

// ---------------------------------------------------------------------------------------------
// Find and replace

void TTagEditFrame::FindExecute()
{
  // Opening the dialog starts a new search, so an earlier hit no longer counts as found.
  FFound = false;
  // The dialog is made once and kept, so its search text is still there for FindNextExecute after
  // it was closed.
  if (!FFindDialog)
  {
    FFindDialog = new TFindDialog(this);
    // The field is one text: there is nothing to choose where to search.
    FFindDialog->ScopeGB->hide();
    FFindDialog->OptionsGB->hide();
    connect(FFindDialog, &TFindDialog::OnFind, this, [this](TFindDialog* sender) { OnFind(sender); });
  }
  FFindDialog->setMinimumHeight(SPix(this, 140));
  const QString selected = RichViewEdit->textCursor().selectedText();
  // Only a selection within one paragraph is offered as the search text; otherwise the previous
  // entry stays.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    FFindDialog->FindCB->setEditText(selected);
  FFindDialog->ShowParentModal();
}

void TTagEditFrame::FindNextExecute()
{
  // Does nothing until the find dialog has been opened once and has a text to look for.
  if (FFindDialog && !FFindDialog->FindCB->currentText().isEmpty())
    OnFind(FFindDialog);
}

void TTagEditFrame::OnFind(TFindDialog* sender)
{
  // The result of one search goes into the next, which lets FindInEditor know whether the previous
  // one had a hit.
  FFound = FindInEditor(*RichViewEdit, *sender, FFound);
}

// ---------------------------------------------------------------------------------------------
// Canned responses

void TTagEditFrame::CannedRespSMIPopup()
{
  // The list is built anew at each opening, so it shows the responses stored now. Without a vault
  // the submenu stays empty.
  CannedRespSMI->clear();
  if (!FDB)
    return;
  TTemplateList templates(*FDB);
  templates.Load(ttCannedResponse);
  for (int i = 0; i < templates.Count(); ++i)
  {
    const TTemplate* response = templates.Get(i);
    QAction* item = CannedRespSMI->addAction(response->FName);
    item->setObjectName("ResponseMI");
    // The id is captured and not the template, because the template list is local to this method
    // and gone by the time the item is clicked.
    const int32_t id = response->FidTemplate;
    connect(item, &QAction::triggered, this, [this, id] { InsertCannedResponse(id); });
  }
  // Saving the text as a response and managing them belong to the mail windows' response
  // manager; without it the two items would do nothing, so they are not offered.
}

void TTagEditFrame::InsertCannedResponse(int32_t idTemplate)
{
  if (!FDB || RichViewEdit->isReadOnly())
    return;
  TTemplateList templates(*FDB);
  // The templates are loaded again at the click; one that can no longer be found leaves the text
  // untouched.
  templates.Load(ttCannedResponse);
  const TTemplate* response = templates.FindTemplate(idTemplate);
  if (!response)
    return;
  QString tagText = MSHTMLToTagText(response->FText.Text(), false);
  // White space at the end is cut, so that the response brings no blank lines of its own after its
  // last paragraph.
  while (!tagText.isEmpty() && tagText.back().isSpace())
    tagText.chop(1);
  tagText.remove(QChar(0x200B));
  QTextCursor cursor = RichViewEdit->textCursor();
  cursor.beginEditBlock();
  // The response stands in paragraphs of its own.
  cursor.removeSelectedText();
  // With the caret between "ab" and "cd" this break splits the paragraph and the one after the
  // insertion sets "cd" apart, giving three paragraphs. In an empty paragraph neither break is
  // needed. The selection must be gone before the test, as its removal decides where the caret
  // stands.
  if (!cursor.atBlockStart())
    cursor.insertBlock();
  if (FTextMode)
    cursor.insertText(TagTextToText(tagText));
  else
    InsertTagText(cursor, tagText);
  if (!cursor.atBlockEnd())
    cursor.insertBlock();
  cursor.endEditBlock();
  // The caret follows the insertion, so typing goes on after the response.
  RichViewEdit->setTextCursor(cursor);
}

// ---------------------------------------------------------------------------------------------
// The context menu

void TTagEditFrame::EditPMPopup()
{
  UpdateActions();
  // The dictionary submenu offers a choice, so it shows only with live spelling on and at least
  // two dictionaries installed.
  SpellCheckSMI->menuAction()->setVisible(FLiveSpelling && InstalledDictionaryCount() > 1);
  QTextCursor cursor = RichViewEdit->textCursor();
  QString target;
  const QString selected = cursor.selectedText();
  const bool link = RVHasItems(cursor, target) && !target.isEmpty();
  FollowLinkMI->setVisible(link);
  RemoveLinkMI->setVisible(link && !IsEmail(selected) && !IsAddress(selected, FInclSimple));
  RemoveLinkMI->setEnabled(!RichViewEdit->isReadOnly());

  // Deleting an action also takes it out of the menu, so the suggestions of the last opening
  // vanish and the separator is the first entry again. The list is cleared with them, or the next
  // opening would delete them twice.
  qDeleteAll(FSuggestions);
  FSuggestions.clear();
  FMisWord.clear();
  QTextDocument* document = RichViewEdit->document();
  // Starts from the editor's own cursor, since the local one may have been changed by RVHasItems.
  const QTextCursor word = SpellWordCursor(document, RichViewEdit->textCursor().position());
  TSpellHighlighter* highlighter = FLiveSpelling ? SpellHighlighterOf(document) : nullptr;
  // Without live spelling there is no highlighter to ask, so FMisWord stays empty, and the
  // suggestions and both dictionary commands stay out of the menu.
  if (highlighter && !word.isNull() && !highlighter->IsRight(word.selectedText()))
  {
    FMisWord = word.selectedText();
    QAction* before = EditPM->actions().value(0);
    QFont bold = EditPM->font();
    bold.setBold(true);
    // At most ten suggestions are shown. Each is inserted before the same entry, which keeps them
    // in the order Suggest gave them.
    for (const QString& suggestion : Spell().Suggest(FMisWord).mid(0, 10))
    {
      auto* item = new QAction(suggestion, EditPM);
      item->setObjectName("WordMI");
      item->setFont(bold);
      // The word's cursor is captured by value because the click comes after this method has
      // returned. A QTextCursor moves along with changes to the document and keeps the word
      // selected, so insertText replaces exactly that word.
      connect(item, &QAction::triggered, this, [word, suggestion] {
        // One step to undo puts the word back.
        QTextCursor replace(word);
        replace.beginEditBlock();
        replace.insertText(suggestion);
        replace.endEditBlock();
      });
      EditPM->insertAction(before, item);
      FSuggestions << item;
    }
  }
  AddToDictMI->setVisible(!FMisWord.isEmpty());
  IgnoreWordMI->setVisible(!FMisWord.isEmpty());
  const bool readOnly = RichViewEdit->isReadOnly();
  AddToDictMI->setEnabled(!readOnly);
  IgnoreWordMI->setEnabled(!readOnly);
  CannedRespSMI->menuAction()->setVisible(objectName() != QuickReplyField && FDB);
  CannedRespSMI->menuAction()->setEnabled(!readOnly);
  // The submenus are entries of their own and do not follow the commands, so the state
  // UpdateActions gave FontColor and FontBgColor is copied to them.
  FontColorMI->menuAction()->setEnabled(FontColor->isEnabled());
  FontBackColorMI->menuAction()->setEnabled(FontBgColor->isEnabled());
}

void TTagEditFrame::ShowEditPM(const QPoint& viewportPoint)
{
  // A right click outside the selection moves the caret there, as a left click would, so the
  // menu serves the word under the pointer.
  QTextCursor cursor = RichViewEdit->textCursor();
  const QTextCursor at = RichViewEdit->cursorForPosition(viewportPoint);
  // Both ends count as inside the selection: with 4 to 8 selected, a click at 4 or at 8 keeps it
  // and a click at 9 moves the caret. This has to happen before EditPMPopup, which reads the word
  // and the link at the caret.
  if (!cursor.hasSelection() || at.position() < cursor.selectionStart() || at.position() > cursor.selectionEnd())
    RichViewEdit->setTextCursor(at);
  EditPMPopup();
  EditPM->popup(RichViewEdit->viewport()->mapToGlobal(viewportPoint));
}
