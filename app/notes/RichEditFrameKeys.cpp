// Typing and the pointer on a note's page: the rules the page adds to the editor's own keys,
// completion after "#" and "@", check boxes ticked by a click, the wheel's zoom, hints, and the
// marks of a search.
#include "app/notes/RichEditFrame.h"

#include "controls/AutoCapitalize.h"
#include "controls/PopListForm.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DocumentURLs.h"
#include "model/items/ItemSearch.h"
#include "model/items/ItemSearchThread.h"
#include "model/items/ItemURL.h"
#include "model/types/NoteTab.h"
#include "model/types/Note.h"
#include "platform/desktop/KeyboardLayout.h"
#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/SearchMarks.h"
#include "richtext/TableCommands.h"
#include "richtext/TypingRules.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <optional>
#include <utility>

namespace
{
// The X key symbols of the modifier keys, which tell the sides apart.
constexpr quint32 XKShiftL = 0xffe1;
constexpr quint32 XKShiftR = 0xffe2;
constexpr quint32 XKControlL = 0xffe3;
constexpr quint32 XKControlR = 0xffe4;

// Where a completion may begin: at the text's start or after white space.
bool IsCompletionStart(QChar c)
{
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == QChar::ParagraphSeparator ||
         c == QChar::LineSeparator;
}

// The characters after which a word that names an address becomes a link.
bool IsLinkDetectionKey(QChar c)
{
  return c == u'\t' || c == u'\r' || c == u' ' || c == u',';
}

QLocale::Language LayoutLanguage()
{
  if (TRichEditFrame::KeyboardLayoutLanguage)
    return TRichEditFrame::KeyboardLayoutLanguage();
  return LanguageOfLayout(KeyboardLayoutName());
}
}  // namespace

TPopListForm* TRichEditFrame::PopList() const
{
  return FPopListForm.data();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TRichEditFrame::RichViewEditKeyDown(QKeyEvent* event)
{
  const int key = event->key();
  const Qt::KeyboardModifiers shift = event->modifiers();
  if (FPopListForm && FPopListForm->CheckKeyDown(key))
    return true;
  // The list of the items linking to an anchor takes the keys as the completion list does:
  // Enter opens the chosen item rather than breaking the line under the list.
  if (FReferencesPopup && FReferencesPopup->isVisible() && FReferencesPopup->CheckKeyDown(key))
    return true;
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && shift == Qt::ControlModifier)
  {
    QScrollBar* bar = Editor->verticalScrollBar();
    bar->setValue(bar->value() + (key == Qt::Key_Up ? -bar->singleStep() : bar->singleStep()));
    return true;
  }
  if (key == Qt::Key_Insert && (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
  {
    FInsertMode = !FInsertMode;
    return true;
  }
  if (key == Qt::Key_Shift || key == Qt::Key_Control)
  {
    TrackModifier(event->nativeVirtualKey(), true);
    const TTextDirectionChord chord =
      TextDirectionOfChord(FLeftCtrl, FLeftShift, FRightCtrl, FRightShift, LayoutLanguage());
    if (chord != TTextDirectionChord::None)
    {
      RightToLeftInput = chord == TTextDirectionChord::RightToLeft;
      QTextOption option = FDocument->defaultTextOption();
      option.setTextDirection(RightToLeftInput ? Qt::RightToLeft : Qt::LayoutDirectionAuto);
      FDocument->setDefaultTextOption(option);
    }
    return false;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !FReadOnly && shift == Qt::NoModifier)
  {
    QTextCursor cursor = Editor->textCursor();
    // A line holding nothing but a box ends the check list there: the box and its indent go,
    // and the caret stays on the line, now a plain paragraph, as Enter on an empty list item
    // ends a list.
    const QTextBlock block = cursor.block();
    if (!cursor.hasSelection() && block.length() == 2 && RVItemIsCheckbox(*FDocument, block.position()))
    {
      cursor.beginEditBlock();
      cursor.setPosition(block.position());
      cursor.setPosition(block.position() + 1, QTextCursor::KeepAnchor);
      RVRemoveCheckBoxes(cursor);
      QTextBlockFormat plain = cursor.blockFormat();
      if (plain.leftMargin() == CheckBoxIndent && plain.textIndent() == -CheckBoxIndent)
      {
        plain.setLeftMargin(0);
        plain.setTextIndent(0);
        cursor.setBlockFormat(plain);
      }
      cursor.endEditBlock();
      FAddCheckbox = false;
      Editor->setTextCursor(cursor);
      return true;
    }
    if (!cursor.hasSelection() && EnterAtLine(cursor))
    {
      Editor->setTextCursor(cursor);
      return true;
    }
    // Enter after a link goes on in the text's plain style.
    TerminateHyperlink(cursor, RVConvertHypertextStyle, true);
    Editor->setTextCursor(cursor);
  }
  // Shift+Tab comes as a key of its own, without text.
  const QString text = key == Qt::Key_Backtab ? QStringLiteral("\t") : event->text();
  if (text.size() != 1 || (text[0] < u' ' && text[0] != u'\t' && text[0] != u'\r' && text[0] != u'\b'))
    return false;
  QChar character = text[0];
  return RichViewEditKeyPress(character, shift);
}

void TRichEditFrame::TrackModifier(quint32 keySym, bool down)
{
  switch (keySym)
  {
  case XKShiftL: FLeftShift = down; break;
  case XKShiftR: FRightShift = down; break;
  case XKControlL: FLeftCtrl = down; break;
  case XKControlR: FRightCtrl = down; break;
  default: break;
  }
}

bool TRichEditFrame::RichViewEditKeyPress(QChar& key, Qt::KeyboardModifiers shift)
{
  QTextCursor cursor = Editor->textCursor();
  if (key == u'\t')
  {
    // Lines of lists and check boxes are indented by Tab and outdented by Shift+Tab.
    const QTextBlock block = cursor.block();
    const bool listLine = block.textList() && cursor.atBlockStart();
    const bool boxLine = !cursor.hasSelection() && cursor.position() == block.position() + 1 &&
                         RVItemIsCheckbox(*FDocument, block.position());
    if ((listLine || boxLine) && !FReadOnly)
    {
      ((shift & Qt::ShiftModifier) ? IndentLeft : IndentRight)->trigger();
      return true;
    }
    if (shift & Qt::ShiftModifier)
    {
      FocusPrevious();
      return true;
    }
  }
  if (FReadOnly)
    return false;
  if (key == u'\b')
    FDontCapitalize = true;
  else
  {
    const bool capitalized = AutoCapitalize && !FDontCapitalize && CapitalizeWord(Editor, key);
    FDontCapitalize = false;
    if (capitalized)
      return true;
  }

  const int position = cursor.position();
  const bool wordStart = position == 0 || IsCompletionStart(FDocument->characterAt(position - 1));
  if (key == u'#' && (FWaitForHash || wordStart))
  {
    if (DoubleHashTags && !FWaitForHash)
    {
      // The first "#" is typed; a second one right after opens the list.
      FWaitForHash = true;
      return false;
    }
    NewPopList(QChar(TPopListForm::psTag));
  }
  else if (key == u'@' && wordStart)
    NewPopList(QChar(TPopListForm::psMention));
  else if (FPopListForm)
  {
    QPointer<TPopListForm> list = FPopListForm;
    list->CheckAndShowList(key, TPopListForm::AnchorBelowCaret(*Editor), Editor->cursorRect().height());
    if (list && list->Symbol() == QChar(TPopListForm::psTag))
      FTagCandidate = list->CurWord();
  }
  FWaitForHash = false;

  // A link ends at a blank, a tab or a comma typed after it; a word that names an address
  // becomes a link when one of them, or Enter, follows it.
  TerminateHyperlink(cursor, RVConvertHypertextStyle, key == u'\t' || key == u' ' || key == u',');
  Editor->setTextCursor(cursor);
  if (IsLinkDetectionKey(key) && DetectURL(cursor, RVConvertHypertextStyle, false, false, -1, false))
  {
    if (key == u'\r')
    {
      Editor->setTextCursor(cursor);
      return false;
    }
    cursor.insertText(QString(key), RVConvertHypertextStyle(cursor.charFormat(), false));
    Editor->setTextCursor(cursor);
    return true;
  }

  // Overwrite: the typed character takes the place of the one after the caret.
  if (!FInsertMode && (key == u'\t' || key >= u' '))
  {
    SelectForOverwrite(cursor);
    Editor->setTextCursor(cursor);
  }
  return false;
}

void TRichEditFrame::RichViewEditKeyUp(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Delete)
    FDontCapitalize = true;
  if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
    TrackModifier(event->nativeVirtualKey(), false);
}

void TRichEditFrame::FocusPrevious()
{
  // The previous control of the window that takes the focus by Tab.
  for (QWidget* widget = Editor->previousInFocusChain(); widget && widget != Editor;
       widget = widget->previousInFocusChain())
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
        widget->window() == window() && !isAncestorOf(widget) && widget != this)
    {
      widget->setFocus(Qt::BacktabFocusReason);
      return;
    }
}

// ---------------------------------------------------------------------------------------------
// Completion

void TRichEditFrame::NewPopList(QChar symbol)
{
  // Tags come from the known ones, items from the item search as the word grows.
  TPopListForm* list = TPopListForm::Replace(FPopListForm, Editor, symbol);
  if (symbol == QChar(TPopListForm::psTag))
    list->ListKnownTags();
  else
  {
    list->SetOnUpdateList([this](TPopListForm* sender, const QString& word, TPopListEntries& entries) {
      OnPLUpdateList(sender, word, entries);
    });
    // Items are searched off the main thread, so that typing never waits for the search.
    if (FNote)
    {
      auto* search = new TItemSearchThread(FNote->GetDB());
      search->setParent(list);
      FItemSearch = search;
      // The report is queued: by the time it arrives the list and its search may be gone.
      connect(search, &TItemSearchThread::Found, this,
              [this, list = QPointer<TPopListForm>(list), search = QPointer<TItemSearchThread>(search)] {
                if (list && search)
                  OnItemsFound(list, search);
              });
    }
  }
  connect(list, &TPopListForm::OnItemSelected, this,
          [this](TPopListForm* sender, int index, const QString& word, qintptr) { OnPLItemSelected(sender, index, word); });
  connect(list, &QObject::destroyed, this, [this] { FSearchItems.reset(); });
}

void TRichEditFrame::OnPLUpdateList(TPopListForm*, const QString& word, TPopListEntries& list)
{
  if (!FSearchItems)
    FSearchItems = std::make_unique<TZELKSearchInfoList>();
  if (!FNote || !FItemSearch || list.size() != FSearchItems->Count())
  {
    FSearchItems->Clear();
    list.clear();
  }
  // Until the search for the word is done the list shows the hits found for the word before
  // that still fit it; the search's own hits then take their place.
  const QString lower = QLocale().toLower(word);
  for (int i = FSearchItems->Count() - 1; i >= 0; --i)
    if (!SearchHitMatches(*FSearchItems->Get(i), lower))
    {
      FSearchItems->Delete(i);
      list.removeAt(i);
    }
  if (FItemSearch)
    FItemSearch->Search(word);
}

void TRichEditFrame::OnItemsFound(TPopListForm* list, TItemSearchThread* search)
{
  TItemSearchThread::TResult found = search->TakeResult();
  // A search for a word typed over since is of no use.
  if (list != FPopListForm || found.Text != QLocale().toLower(list->CurWord()))
    return;
  if (!FSearchItems)
    FSearchItems = std::make_unique<TZELKSearchInfoList>();
  FSearchItems->Clear();
  TPopListEntries entries;
  // Anchors of the tab shown only when they begin with the word, and without their path.
  const TNoteTab* tab = CurrentTab();
  for (TItemSearchThread::THit& hit : found.Hits)
  {
    TZELKSearchInfo& info = hit.Info;
    if (GetItemType(info.idItem) == itAnchor && tab && info.idParent == tab->GetidItem())
    {
      if (!QLocale().toLower(info.Subject).startsWith(found.Text))
        continue;
      info.TimeStr.clear();
    }
    entries.append({(info.TimeStr + info.Subject).trimmed(), hit.Image});
    FSearchItems->Add(std::make_unique<TZELKSearchInfo>(std::move(info)));
  }
  list->SetFoundList(entries);
}

void TRichEditFrame::OnPLItemSelected(TPopListForm* sender, int index, const QString& word)
{
  QTextCursor cursor = Editor->textCursor();
  if (sender->Symbol() == QChar(TPopListForm::psTag))
  {
    QString tag = word;
    if (index >= 0 && index < sender->ListLB->count())
    {
      tag = sender->ListLB->item(index)->text();
      cursor.setPosition(std::max(0, cursor.position() - int(word.size())), QTextCursor::KeepAnchor);
      cursor.insertText(tag);
      Editor->setTextCursor(cursor);
    }
    FTagCandidate.clear();
    if (OnInputTag && !tag.trimmed().isEmpty())
      OnInputTag(tag.trimmed());
  }
  else if (FSearchItems && FNote && index >= 0 && index < FSearchItems->Count())
  {
    const TZELKSearchInfo* hit = FSearchItems->Get(index);
    cursor.setPosition(std::max(0, cursor.position() - int(word.size()) - 1), QTextCursor::KeepAnchor);
    RVInsertLink(cursor, hit->Subject,
                 GetItemLink(FNote->GetDB(), GetItemType(hit->idItem), hit->idItem, hit->idParent));
    Editor->setTextCursor(cursor);
  }
}

void TRichEditFrame::ScanForTags(const QString& text)
{
  if (!OnInputTag)
    return;
  for (const QString& tag : ::ScanForTags(text))
    if (!tag.isEmpty())
      OnInputTag(tag);
}

void TRichEditFrame::RichViewEditItemTextEdit(int position, int removed, int added)
{
  // Edits are typed at the caret: the link it stood in or at the end of before the edit is the
  // one whose text may have changed.
  const TLinkRun before = std::exchange(FCaretLink, TLinkRun());
  if (FAdjustingLink || before.Start < 0 || position < before.Start || position + removed > before.End)
    return;
  const TLinkRun now = LinkAt(*FDocument, before.Start);
  const std::optional<QString> target =
    now.Start == before.Start && now.End == before.End - removed + added ? EditedLinkTarget(before, now, false)
                                                                          : std::nullopt;
  if (!target)
    return;
  // The document is in the middle of its change: the link follows right after, in the same
  // step to undo.
  QTimer::singleShot(0, this, [this, now, target = *target, document = QPointer<QTextDocument>(FDocument.get())] {
    if (document != FDocument.get() || LinkAt(*FDocument, now.Start).End != now.End)
      return;
    FAdjustingLink = true;
    QTextCursor cursor(FDocument.get());
    cursor.joinPreviousEditBlock();
    cursor.setPosition(now.Start);
    cursor.setPosition(now.End, QTextCursor::KeepAnchor);
    if (target.isEmpty())
      cursor.setCharFormat(RVConvertHypertextStyle(cursor.charFormat(), false));
    else
    {
      QTextCharFormat format;
      format.setAnchorHref(target);
      cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
    FAdjustingLink = false;
  });
}

void TRichEditFrame::RichViewEditCaretMove()
{
  // The editor's document: while a tab is shown anew, the frame still holds the one before.
  const QTextDocument& document = *Editor->document();
  const int caret = Editor->textCursor().position();
  FCaretLink = LinkAt(document, caret);
  if (FCaretLink.Start < 0 && caret > 0)
    FCaretLink = LinkAt(document, caret - 1);

  // The word typed after "#" becomes a tag of the note once the caret leaves it.
  if (FPopListForm && FPopListForm->Symbol() == QChar(TPopListForm::psTag))
    FTagCandidate = FPopListForm->CurWord();
  else if (!FTagCandidate.trimmed().isEmpty())
  {
    const QString tag = FTagCandidate.trimmed();
    FTagCandidate.clear();
    if (OnInputTag)
      OnInputTag(tag);
  }
}

// ---------------------------------------------------------------------------------------------
// The pointer

namespace
{
QPointF DocumentPoint(const QTextEdit& editor, const QPointF& viewportPoint)
{
  return viewportPoint + QPointF(editor.horizontalScrollBar()->value(), editor.verticalScrollBar()->value());
}
}  // namespace

int TRichEditFrame::CheckBoxAt(const QPointF& viewportPoint) const
{
  const int position = FDocument->documentLayout()->hitTest(DocumentPoint(*Editor, viewportPoint), Qt::ExactHit);
  if (position < 0)
    return -1;
  // A hit on an object's right half reports the position after it.
  for (const int at : {position, position - 1})
    if (at >= 0 && at < FDocument->characterCount() - 1 &&
        FDocument->characterAt(at) == QChar::ObjectReplacementCharacter)
    {
      QTextCursor box(FDocument.get());
      box.setPosition(at);
      box.setPosition(at + 1, QTextCursor::KeepAnchor);
      if (IsCheckBoxFormat(box.charFormat()))
        return at;
    }
  return -1;
}

void TRichEditFrame::RichViewEditRVMouseDown(QMouseEvent* event)
{
  ClearMarks();
  if (FPopListForm)
    delete FPopListForm.data();
  FClickedCheckBoxItem = CheckBoxAt(event->position());
}

bool TRichEditFrame::RichViewEditRVMouseUp(QMouseEvent* event)
{
  const int pressed = std::exchange(FClickedCheckBoxItem, -1);
  if (event->button() != Qt::LeftButton || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
      CopyFormatOn() || FReadOnly || pressed < 0 || CheckBoxAt(event->position()) != pressed)
    return false;
  // Only a box pressed and released on ticks: a drag that began elsewhere selects as always.
  RVToggleCheckBox(*FDocument, pressed);
  QTextCursor cursor = Editor->textCursor();
  cursor.setPosition(pressed + 1);
  Editor->setTextCursor(cursor);
  return true;
}

void TRichEditFrame::RichViewEditMouseMove(QMouseEvent* event)
{
  if (!(event->buttons() & Qt::LeftButton))
    FClickedCheckBoxItem = -1;
  FHintLink = -1;
  if (CopyLink)
    CopyLink->setVisible(false);
  if (CopyFormatOn())
    return;
  // An anchor's marker comes before the text under it: its name is the hint, and a press there
  // lists what links to it.
  QString hint;
  const std::optional<TAnchorMark> anchor = AnchorMarkAt(event->position().toPoint());
  const QPointF point = DocumentPoint(*Editor, event->position());
  const int position = FDocument->documentLayout()->hitTest(point, Qt::ExactHit);
  if (anchor)
    hint = AnchorName(*anchor);
  else if (position >= 0)
    hint = RVGetHint(*FDocument, point, FNote ? &FNote->GetDB() : nullptr);
  const bool box = !anchor && (hint == CheckBoxCheckedTag || hint == CheckBoxUncheckedTag);
  const bool link = !anchor && !hint.isEmpty() && LinkAt(*FDocument, position).Start >= 0;
  if (box)
    Editor->viewport()->setCursor(Qt::ArrowCursor);
  else if (anchor || (link && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))))
    Editor->viewport()->setCursor(Qt::PointingHandCursor);
  else
    Editor->viewport()->setCursor(Qt::IBeamCursor);
  // No hint over a box; a link's hint says where it leads and how to open it.
  if (hint.isEmpty() || box)
  {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(event->globalPosition().toPoint() + QPoint(8, 8), hint, Editor->viewport());
  if (link)
  {
    FHintLink = position;
    if (CopyLink)
      CopyLink->setVisible(true);
  }
}

bool TRichEditFrame::RichViewEditMouseWheel(QWheelEvent* event)
{
  if (FPopListForm && FPopListForm->isVisible())
  {
    QApplication::sendEvent(FPopListForm->ListLB->viewport(), event);
    return true;
  }
  if (event->modifiers() & Qt::ControlModifier)
  {
    const int delta = event->angleDelta().y();
    if (delta != 0)
      SetZoom(WheelZoom(Zoom(), delta));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Search marks

void TRichEditFrame::SetTextToFind(const QString& query)
{
  FTextToFind = SearchMarkWords(query);
}

QString TRichEditFrame::GetTextToFind() const
{
  return FTextToFind.join(u'|');
}

void TRichEditFrame::MarkText()
{
  if (FTextToFind.isEmpty() || Editor->hasFocus())
    return;
  const TSearchMarks marks = FindSearchMarks(*FDocument, FTextToFind);
  QTextCharFormat markFormat;
  markFormat.setBackground(ColorToQColor(clHighlight));
  markFormat.setForeground(ColorToQColor(clHighlightText));
  QList<QTextEdit::ExtraSelection> selections;
  for (const TSearchMarks::TRange& range : marks.Ranges)
  {
    QTextCursor hit(FDocument.get());
    hit.setPosition(range.Start);
    hit.setPosition(range.End, QTextCursor::KeepAnchor);
    selections.append({hit, markFormat});
  }
  // Marks are no part of the text: the modified flag and the undo steps stay as they were.
  Editor->setExtraSelections(selections);
  FMarked = !selections.isEmpty();
  if (marks.Caret >= 0)
  {
    QTextCursor caret(FDocument.get());
    caret.setPosition(marks.Caret);
    Editor->setTextCursor(caret);
    Editor->ensureCursorVisible();
  }
}

void TRichEditFrame::ClearMarks()
{
  if (!FMarked)
    return;
  FMarked = false;
  Editor->setExtraSelections({});
}
