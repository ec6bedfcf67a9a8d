#include "controls/TagEditFrame.h"

#include "controls/AttachmentsFrame.h"
#include "controls/AutoCapitalize.h"
#include "controls/DropForm.h"
#include "controls/SpellDriver.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/DocumentURLs.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ItemSearch.h"
#include "model/items/ItemUtils.h"
#include "model/items/ItemURL.h"
#include "platform/core/Exception.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/Links.h"
#include "richtext/RTFCodec.h"
#include "richtext/LinkOpener.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextConverters.h"
#include "richtext/TagTextDocument.h"
#include "richtext/TypingRules.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <utility>

namespace
{
constexpr int AttachZoneText = /*lang*/ 6641;
constexpr int LinkZoneText = /*lang*/ 6642;

// Editor margins: left, top, right, bottom.
constexpr int MarginLeft = 4;
constexpr int MarginTop = 2;
constexpr int MarginRight = 1;
constexpr int MarginBottom = 1;

// A search that keeps failing gives up on its term after this many tries, so that a fault
// in the document can never hold the window in the marking loop.
constexpr int MaxMarkTries = 3;

const QColor HintColor(153, 153, 153);
const QColor DarkMarkBack(255, 238, 128);

// Characters that end a word for link detection and link termination.
bool IsWordDelimiter(QChar c)
{
  static const QString delimiters =
    QStringLiteral(" .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u00A0\u201E\u00AB\u00BB\u2014");
  return delimiters.contains(c);
}

// What stands before a "#" or "@" that opens a completion list: a word start.
bool IsCompletionStart(QChar c)
{
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == QChar::ParagraphSeparator ||
         c == QChar::LineSeparator;
}

// Stored texts of older versions and of other editors may break lines with "<br>", which is
// HTML, not tag text: it is read as the line break it means.
const QRegularExpression& BreakTag()
{
  static const QRegularExpression expression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
  return expression;
}

// A single-line field shows every line break as one blank (CR LF counts as one break).
QString BreaksToBlanks(QString text)
{
  text.replace(BreakTag(), QStringLiteral(" "));
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

// Search terms: split at "|" and at blanks, a phrase in double quotes kept whole; empty terms
// would match everywhere and are dropped.
QStringList SplitSearchTerms(const QString& value)
{
  QStringList terms;
  QString term;
  bool quoted = false;
  for (const QChar c : value)
  {
    if (c == u'"')
      quoted = !quoted;
    else if (!quoted && (c == u'|' || c == u' '))
    {
      if (!term.isEmpty())
        terms << term;
      term.clear();
    }
    else
      term += c;
  }
  if (!term.isEmpty())
    terms << term;
  return terms;
}

// Tag text without font and background colours; links keep theirs.
QString DropColors(const QString& tagText)
{
  if (!tagText.contains(u'<'))
    return tagText;
  TTagsList list;
  list.SetTagText(tagText);
  for (TTags& line : list.FLines)
    for (TTag& tag : line.FItems)
    {
      tag.BgColor = clNone;
      if (tag.URL.isEmpty())
        tag.Color = list.FDefColor;
    }
  return list.GetTagText();
}

// The first table of the frame or of a frame inside it, or null.
QTextTable* FirstTable(QTextFrame* frame)
{
  for (QTextFrame* child : frame->childFrames())
  {
    if (auto* table = qobject_cast<QTextTable*>(child))
      return table;
    if (QTextTable* inner = FirstTable(child))
      return inner;
  }
  return nullptr;
}

// Tag text has no tables: a word processor's table becomes its rows as lines, the cells of a
// row separated by a tab, each cell's text keeping its look.
void TablesToLines(QTextDocument& document)
{
  while (QTextTable* table = FirstTable(document.rootFrame()))
  {
    QList<QList<QTextDocumentFragment>> rows;
    for (int row = 0; row < table->rows(); ++row)
    {
      QList<QTextDocumentFragment>& cells = rows.emplace_back();
      for (int column = 0; column < table->columns(); ++column)
      {
        const QTextTableCell cell = table->cellAt(row, column);
        // A merged cell is taken once, where it starts.
        if (cell.row() != row || cell.column() != column)
          continue;
        QTextCursor text = cell.firstCursorPosition();
        text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cells << text.selection();
      }
    }
    QTextCursor cursor(&document);
    cursor.setPosition(table->firstPosition() - 1);
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    // Taking the table out joins the paragraphs on either side: the rows go between them as
    // paragraphs of their own, outside any list.
    const bool before = table->firstPosition() - 1 > 0;
    const bool after = table->lastPosition() + 1 < document.characterCount() - 1;
    cursor.removeSelectedText();
    bool firstRow = !before;
    for (const QList<QTextDocumentFragment>& cells : rows)
    {
      if (!firstRow)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
      firstRow = false;
      for (qsizetype i = 0; i < cells.size(); ++i)
      {
        if (i > 0)
          cursor.insertText(QStringLiteral("\t"), QTextCharFormat());
        cursor.insertFragment(cells[i]);
      }
    }
    if (after)
      cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
}

// The font the interface uses at the configured size: single-line fields are as high as two
// of its lines at most.
int InterfaceLineHeight()
{
  QFont font = QApplication::font();
  font.setPointSize(Params::MainForm.FontSize);
  return QFontMetrics(font).height();
}
}

// ---------------------------------------------------------------------------------------------
// The editor

TTagRichViewEdit::TTagRichViewEdit(TTagEditFrame* frame) : QTextEdit(frame), FFrame(frame)
{
  setDocument(new TRichDocument(this));
  setAcceptRichText(true);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TTagRichViewEdit::FocusPrevious()
{
  // QTextEdit keeps Tab for itself while it takes tabs; the window's order decides here.
  QWidget::focusNextPrevChild(false);
}

bool TTagRichViewEdit::event(QEvent* event)
{
  // The field's command keys come before the editor's own: Ctrl+B, Ctrl+Y and the keys from the
  // settings mean the field's commands here.
  if (event->type() == QEvent::ShortcutOverride && FFrame->EditorShortcut(static_cast<QKeyEvent*>(event), true))
  {
    event->accept();
    return true;
  }
  return QTextEdit::event(event);
}

void TTagRichViewEdit::contextMenuEvent(QContextMenuEvent* event)
{
  FFrame->ShowEditPM(viewport()->mapFrom(this, event->pos()));
}

void TTagRichViewEdit::keyPressEvent(QKeyEvent* event)
{
  if (FFrame->EditorShortcut(event, false))
    return;
  int key = event->key();
  const Qt::KeyboardModifiers shift = event->modifiers();
  if (FFrame->OnKeyDown)
  {
    FFrame->OnKeyDown(this, key, shift);
    if (key == 0)
      return;
  }
  FFrame->RichViewEditKeyDown(key, shift);
  if (key == 0)
    return;
  QString text = event->text();
  if (key == Qt::Key_Backtab)
    text = QStringLiteral("\t");
  // Enter types a carriage return, whatever text the event carries.
  else if (key == Qt::Key_Return || key == Qt::Key_Enter)
    text = QStringLiteral("\r");
  if (!text.isEmpty() && !(shift & Qt::ControlModifier))
  {
    QChar c = text[0];
    FFrame->RichViewEditKeyPress(c);
    if (c.isNull())
      return;
  }
  // A single-line field leaves Enter to the window (its default button).
  if (FFrame->SingleLine() && (key == Qt::Key_Return || key == Qt::Key_Enter))
  {
    event->ignore();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void TTagRichViewEdit::keyReleaseEvent(QKeyEvent* event)
{
  FFrame->RichViewEditKeyUp(event->key(), event->modifiers());
  QTextEdit::keyReleaseEvent(event);
}

void TTagRichViewEdit::mousePressEvent(QMouseEvent* event)
{
  FFrame->MouseDown();
  QTextEdit::mousePressEvent(event);
}

void TTagRichViewEdit::mouseReleaseEvent(QMouseEvent* event)
{
  QTextEdit::mouseReleaseEvent(event);
  FFrame->MouseUp(event);
}

void TTagRichViewEdit::mouseMoveEvent(QMouseEvent* event)
{
  QTextEdit::mouseMoveEvent(event);
  FFrame->MouseMove(event);
}

void TTagRichViewEdit::wheelEvent(QWheelEvent* event)
{
  if (!FFrame->WheelOverPopList(event))
    QTextEdit::wheelEvent(event);
}

void TTagRichViewEdit::focusInEvent(QFocusEvent* event)
{
  QTextEdit::focusInEvent(event);
  FFrame->RichViewEditEnter();
}

void TTagRichViewEdit::focusOutEvent(QFocusEvent* event)
{
  QTextEdit::focusOutEvent(event);
  // Leaving the field for another control drops the selection; a menu or another window
  // taking the focus for a moment keeps it.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason &&
      textCursor().hasSelection())
  {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
  }
  FFrame->RichViewEditExit();
}

void TTagRichViewEdit::paintEvent(QPaintEvent* event)
{
  QTextEdit::paintEvent(event);
  QPainter painter(viewport());
  FFrame->ShowTextHint(painter);
}

QMimeData* TTagRichViewEdit::createMimeDataFromSelection() const
{
  return SelectionMimeData(textCursor()).release();
}

bool TTagRichViewEdit::canInsertFromMimeData(const QMimeData* source) const
{
  return source->hasText() || source->hasHtml() || source->hasFormat(CF_RTF) || source->hasFormat(CF_ITEMLINK) ||
         QTextEdit::canInsertFromMimeData(source);
}

void TTagRichViewEdit::insertFromMimeData(const QMimeData* source)
{
  if (!FFrame->RichViewEditPaste(source))
    QTextEdit::insertFromMimeData(source);
}

void TTagRichViewEdit::dragEnterEvent(QDragEnterEvent* event)
{
  FFrame->RichViewEditOleDragEnter(event);
  if (!event->isAccepted())
    QTextEdit::dragEnterEvent(event);
}

void TTagRichViewEdit::dragMoveEvent(QDragMoveEvent* event)
{
  FFrame->RichViewEditOleDragOver(event);
  if (!event->isAccepted())
    QTextEdit::dragMoveEvent(event);
}

void TTagRichViewEdit::dragLeaveEvent(QDragLeaveEvent* event)
{
  FFrame->RichViewEditOleDragLeave();
  QTextEdit::dragLeaveEvent(event);
}

void TTagRichViewEdit::dropEvent(QDropEvent* event)
{
  if (!FFrame->RichViewEditOleDrop(event))
    QTextEdit::dropEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The frame

TTagEditFrame::TTagEditFrame(QWidget* parent) : QFrame(parent)
{
  resize(301, 32);
  setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  RichViewEdit = new TTagRichViewEdit(this);
  layout->addWidget(RichViewEdit);
  setFocusProxy(RichViewEdit);

  connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, [this] { CaretMove(); });
  connect(RichViewEdit->document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { RichViewEditItemTextEdit(position, removed, added); });
  connect(RichViewEdit, &QTextEdit::currentCharFormatChanged, this,
          [this](const QTextCharFormat& format) { CaretFormatChanged(format); });

  // The zones are drop targets of their own that hand every drag step to the editor's
  // handling, so a drop on a zone is a drop on the field.
  FDropAttachForm = TDropForm::MakeZone(this, 1, GetLangStr(AttachZoneText));
  FDropLinkForm = TDropForm::MakeZone(this, 2, GetLangStr(LinkZoneText));
  CreateActions();
}

TTagEditFrame::~TTagEditFrame()
{
  if (FPopListForm)
    delete FPopListForm.data();
}

// ---------------------------------------------------------------------------------------------
// Text in and out

void TTagEditFrame::SetText(const QString& value)
{
  ReadActionShortCuts();
  FLastFontColor = clWindowText;
  FLastBackColor = clWindow;

  FSingleLine = !FIsNotesTEF && !((InterfaceLineHeight() + MarginTop) * 2 + 2 < height());
  RichViewEdit->setVerticalScrollBarPolicy(FSingleLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  RichViewEdit->setLineWrapMode(FSingleLine ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  // Tab leaves a single-line field; a notes box types it unless its window moves on with it.
  RichViewEdit->setTabChangesFocus(FSingleLine || !FWantTabs);
  QTextDocument* document = RichViewEdit->document();
  QTextOption option = document->defaultTextOption();
  option.setTextDirection(!FSingleLine && RightToLeftInput ? Qt::RightToLeft : Qt::LayoutDirectionAuto);
  document->setDefaultTextOption(option);
  document->setDefaultFont(font());

  if (FPopListForm)
    delete FPopListForm.data();
  FText = value;
  FMarked = false;
  FLoading = true;
  RichViewEdit->setExtraSelections({});
  if (value.isEmpty())
    document->clear();
  else
  {
    QString text = value;
    if (FSingleLine)
      text = BreaksToBlanks(text);
    else
      text.replace(BreakTag(), QStringLiteral("\r\n"));
    TagTextToDocument(*document, text);
    ScanForMissingFiles(*document);
    LightenLinks(*document);
  }
  FLoading = false;
  FLinks = DocumentLinks(*document);
  QTextFrameFormat root = document->rootFrame()->frameFormat();
  root.setLeftMargin(MarginLeft);
  root.setTopMargin(MarginTop);
  root.setRightMargin(MarginRight);
  root.setBottomMargin(MarginBottom);
  document->rootFrame()->setFrameFormat(root);

  QTextCursor cursor(document);
  RichViewEdit->setTextCursor(cursor);
  document->clearUndoRedoStacks();
  document->setModified(false);

  MarkSearchTerms();
  if (FLiveSpelling && SpellDriver())
    SpellDriver()->StartLiveSpelling(*RichViewEdit);
  UpdateActions();
}

void TTagEditFrame::LightenLinks(QTextDocument& document)
{
  // Links drawn in the stored blue are hard to read on a dark background: there they take the
  // palette's link colour. Only the look changes: a link in the link style is written back in
  // the stored colour whatever it shows in.
  const QColor base = RichViewEdit->palette().color(QPalette::Base);
  if (base.lightness() >= 128)
    return;
  const QColor link = RichViewEdit->palette().color(QPalette::Link);
  const QColor light = qGray(link.rgb()) >= 128 ? link : QColor(0x6C, 0xB6, 0xFF);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      if (!format.isAnchor() || LinkStyleOf(format) != lsLink)
        continue;
      QTextCursor cursor(&document);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      QTextCharFormat colour;
      colour.setForeground(light);
      cursor.mergeCharFormat(colour);
    }
}

QString TTagEditFrame::GetText()
{
  QTextDocument* document = RichViewEdit->document();
  if (!document->isModified())
    return FText;
  if (!FDontDetectURL)
  {
    QTextCursor caret = RichViewEdit->textCursor();
    caret.clearSelection();
    DetectURL(caret, RVConvertHypertextStyle, false, FInclSimple, -1, false);
  }
  QString text = DocumentToTagText(*document);
  if (FDisableFontColor)
    text = DropColors(text);
  if (FTextMode)
    text = TagTextToText(text);
  // The modified flag stays: every later call converts again until the next load.
  FText = text;
  return text;
}

int TTagEditFrame::GetTextLen() const
{
  // Saved as text, every paragraph but the last ends with CR LF.
  const QTextDocument* document = RichViewEdit->document();
  if (document->isEmpty())
    return 0;
  const qsizetype characters = document->characterCount() - 1 + document->blockCount() - 1;
  return int(characters * sizeof(char16_t));
}

void TTagEditFrame::SetTextHint(const QString& hint)
{
  FTextHint = hint;
  RichViewEdit->viewport()->update();
}

void TTagEditFrame::ShowTextHint(QPainter& painter)
{
  if (RichViewEdit->hasFocus() || FTextHint.isEmpty() || !RichViewEdit->document()->isEmpty())
    return;
  painter.setFont(font());
  painter.setPen(HintColor);
  const QFontMetrics metrics(font());
  painter.drawText(QPoint(MarginLeft, MarginTop + metrics.ascent()), FTextHint);
}

// ---------------------------------------------------------------------------------------------
// Search marks

QString TTagEditFrame::TextToFind() const
{
  return FTextToFind.join(u'|');
}

void TTagEditFrame::SetTextToFind(const QString& value)
{
  FTextToFind = SplitSearchTerms(value.toUpper());
}

QTextCursor TTagEditFrame::FindMark(const QString& term, int from) const
{
  return RichViewEdit->document()->find(term, from);
}

void TTagEditFrame::MarkSearchTerms()
{
  if (FTextToFind.isEmpty())
    return;
  QTextCharFormat markFormat;
  if (Params::IsZELKDarkTheme())
  {
    markFormat.setBackground(DarkMarkBack);
    markFormat.setForeground(QColor(Qt::black));
  }
  else
  {
    markFormat.setBackground(ColorToQColor(clHighlight));
    markFormat.setForeground(ColorToQColor(clHighlightText));
  }
  QList<QTextEdit::ExtraSelection> marks;
  int top = INT_MAX;
  for (const QString& term : FTextToFind)
  {
    QList<QTextEdit::ExtraSelection> termMarks;
    bool found = false;
    for (int tries = 0; tries < MaxMarkTries && !found; ++tries)
    {
      termMarks.clear();
      try
      {
        for (QTextCursor hit = FindMark(term, 0); !hit.isNull(); hit = FindMark(term, hit.selectionEnd()))
          termMarks.append({hit, markFormat});
        found = true;
      }
      catch (const Exception&)
      {
        // Lay the document out again and search once more, a few times at most.
        RichViewEdit->document()->documentLayout()->documentSize();
        RichViewEdit->document()->markContentsDirty(0, RichViewEdit->document()->characterCount());
      }
    }
    if (!found || termMarks.isEmpty())
      continue;
    FMarked = true;
    const QRectF first =
      RichViewEdit->document()->documentLayout()->blockBoundingRect(termMarks.first().cursor.block());
    top = std::min(top, int(first.top()));
    marks += termMarks;
  }
  RichViewEdit->setExtraSelections(marks);
  if (top != INT_MAX)
    RichViewEdit->verticalScrollBar()->setValue(top);
}

void TTagEditFrame::ClearSearchMarks()
{
  if (!FMarked)
    return;
  FMarked = false;
  // Marks are no part of the text: the modified flag and the undo steps stay as they were.
  RichViewEdit->setExtraSelections({});
}

// ---------------------------------------------------------------------------------------------
// Spelling

void TTagEditFrame::SetLiveSpelling(bool value)
{
  if (value == FLiveSpelling)
    return;
  FLiveSpelling = value;
  if (TSpellDriver* driver = SpellDriver())
  {
    if (value)
      driver->StartLiveSpelling(*RichViewEdit);
    else
      driver->ClearLiveSpelling(*RichViewEdit);
  }
}

bool TTagEditFrame::SpellCheck()
{
  TSpellDriver* driver = SpellDriver();
  return !driver || driver->Check(*RichViewEdit);
}

void TTagEditFrame::WMSpellDictChanged()
{
  RichViewEdit->viewport()->update();
  if (FLiveSpelling && SpellDriver())
    SpellDriver()->StartLiveSpelling(*RichViewEdit);
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Formatting

void TTagEditFrame::ApplyStyleConversion(int code)
{
  if (FTextMode)
    return;
  QTextCharFormat change;
  switch (code)
  {
  case 450: change.setFontWeight(FFontStyles & fsBold ? QFont::Bold : QFont::Normal); break;
  case 451: change.setFontItalic(FFontStyles & fsItalic); break;
  case 452: change.setFontUnderline(FFontStyles & fsUnderline); break;
  case 475: change.setFontStrikeOut(FFontStyles & fsStrikeOut); break;
  case 455: SetTextColor(change, FLastFontColor); break;
  case 456: ::SetBackColor(change, FLastBackColor); break;
  case 501:
  {
    QTextCursor cursor = RichViewEdit->textCursor();
    const QTextCharFormat link = RVConvertHypertextStyle(cursor.charFormat(), true);
    if (cursor.hasSelection())
      cursor.mergeCharFormat(link);
    RichViewEdit->mergeCurrentCharFormat(link);
    return;
  }
  default: return;
  }
  RichViewEdit->mergeCurrentCharFormat(change);
}

void TTagEditFrame::CaretFormatChanged(const QTextCharFormat& format)
{
  FFontStyles = 0;
  if (format.fontWeight() >= QFont::Bold)
    FFontStyles |= fsBold;
  if (format.fontItalic())
    FFontStyles |= fsItalic;
  if (format.fontUnderline())
    FFontStyles |= fsUnderline;
  if (format.fontStrikeOut())
    FFontStyles |= fsStrikeOut;
  const TColor color = TextColorOf(format);
  FLastFontColor = color == 0 ? clWindowText : color;
  const TColor back = BackColorOf(format);
  FLastBackColor = back == clNone ? clWindow : back;
  if (Bold)
  {
    Bold->setChecked(FFontStyles & fsBold);
    Italic->setChecked(FFontStyles & fsItalic);
    Underline->setChecked(FFontStyles & fsUnderline);
    Strike->setChecked(FFontStyles & fsStrikeOut);
  }
  emit OnFormatChanged(this);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TTagEditFrame::RichViewEditKeyDown(int& key, Qt::KeyboardModifiers shift)
{
  FKeyShift = shift;
  if (FPopListForm && FPopListForm->CheckKeyDown(key))
    key = 0;
  // Ctrl+Shift chooses the text direction: right-to-left under a keyboard layout of such a
  // language, else the direction of the text itself.
  if ((shift & Qt::ControlModifier) && (shift & Qt::ShiftModifier) &&
      (key == Qt::Key_Shift || key == Qt::Key_Control) && !FSingleLine)
  {
    const QLocale::Language language = QGuiApplication::inputMethod()->locale().language();
    RightToLeftInput = language == QLocale::Arabic || language == QLocale::Hebrew || language == QLocale::Persian;
    QTextOption option = RichViewEdit->document()->defaultTextOption();
    option.setTextDirection(RightToLeftInput ? Qt::RightToLeft : Qt::LayoutDirectionAuto);
    RichViewEdit->document()->setDefaultTextOption(option);
  }
}

QPoint TTagEditFrame::PopListAnchor() const
{
  return TPopListForm::AnchorBelowCaret(*RichViewEdit);
}

void TTagEditFrame::NewPopList(QChar symbol)
{
  TPopListForm* list = TPopListForm::Replace(FPopListForm, RichViewEdit, symbol);
  connect(list, &TPopListForm::OnItemSelected, this,
          [this](TPopListForm* sender, int index, const QString& word, qintptr object) {
            OnPLItemSelected(sender, index, word, object);
          });
  connect(list, &QObject::destroyed, this, [this] { OnPLDestroy(); });
}

void TTagEditFrame::RichViewEditKeyPress(QChar& key)
{
  if (key == u'\t' && (FKeyShift & Qt::ShiftModifier))
  {
    RichViewEdit->FocusPrevious();
    key = QChar();
    return;
  }
  if (key == u'\b')
    FDontCapitalize = true;
  else
  {
    if (FCapitalizeable && AutoCapitalize && !FDontCapitalize && CapitalizeWord(RichViewEdit, key))
    {
      FDontCapitalize = false;
      return;
    }
    FDontCapitalize = false;
  }

  QTextCursor cursor = RichViewEdit->textCursor();
  if (!FOnlyInternetLink)
  {
    const int position = cursor.position();
    const QChar before = position > 0 ? RichViewEdit->document()->characterAt(position - 1) : QChar();
    const bool wordStart = position == 0 || IsCompletionStart(before);
    const int caretHeight = RichViewEdit->cursorRect().height();
    if (key == u'#' && wordStart)
    {
      NewPopList(QChar(TPopListForm::psTag));
      FPopListForm->ListKnownTags();
    }
    else if (key == u'@' && wordStart)
    {
      NewPopList(QChar(TPopListForm::psMention));
      FPopListForm->SetOnUpdateList([this](TPopListForm* sender, const QString& word, TPopListEntries& list) {
        OnPLUpdateList(sender, word, list);
      });
    }
    else if (OnUpdateACList && position == 0)
    {
      NewPopList(QChar(TPopListForm::psHostList2));
      FPopListForm->SetOnUpdateList(OnUpdateACList);
      FPopListForm->CheckAndShowList(key, PopListAnchor(), caretHeight);
    }
    else if (FPopListForm)
    {
      QPointer<TPopListForm> list = FPopListForm;
      list->CheckAndShowList(key, PopListAnchor(), caretHeight);
      if (list && list->Symbol() == QChar(TPopListForm::psTag))
        FTagCandidate = list->CurWord();
    }
  }

  if (!FDontDetectURL)
  {
    // A tab or line break typed at the end of a link never joins it either.
    TerminateHyperlink(cursor, RVConvertHypertextStyle, IsWordDelimiter(key) || key == u'\t' || key == u'\r');
    RichViewEdit->setTextCursor(cursor);
    if ((key == u'\t' || key == u'\r' || key == u' ' || key == u',') &&
        DetectURL(cursor, RVConvertHypertextStyle, false, FInclSimple, -1, false))
    {
      // The character goes in after the link, outside it; a single-line field takes no
      // line break.
      const QTextCharFormat plain = RVConvertHypertextStyle(cursor.charFormat(), false);
      if (key != u'\r')
        cursor.insertText(QString(key), plain);
      else if (!FSingleLine)
        cursor.insertBlock(cursor.blockFormat(), plain);
      RichViewEdit->setTextCursor(cursor);
      RichViewEdit->viewport()->update();
      if (key != u'\r' || !FSingleLine)
        key = QChar();
    }
  }
}

void TTagEditFrame::RichViewEditKeyUp(int key, Qt::KeyboardModifiers)
{
  if (key == Qt::Key_Delete)
    FDontCapitalize = true;
}

void TTagEditFrame::RichViewEditItemTextEdit(int position, int removed, int added)
{
  if (FLoading || FAdjustingLink)
    return;
  QTextDocument* document = RichViewEdit->document();
  const std::vector<TLinkRun> before = std::exchange(FLinks, DocumentLinks(*document));
  // The link the edit lay in, and the same link now: it starts where it started and has
  // grown or shrunk by the edit. Text typed beside a link that did not join it is no edit of it.
  const auto old = std::find_if(before.begin(), before.end(), [&](const TLinkRun& link) {
    return link.Start <= position && position + removed <= link.End;
  });
  if (old == before.end())
    return;
  const auto now = std::find_if(FLinks.begin(), FLinks.end(), [&](const TLinkRun& link) {
    return link.Start == old->Start && link.End == old->End - removed + added;
  });
  if (now == FLinks.end())
    return;
  const std::optional<QString> target = EditedLinkTarget(*old, *now, FInclSimple);
  if (!target)
    return;
  FAdjustingLink = true;
  QTextCursor cursor(document);
  cursor.joinPreviousEditBlock();
  cursor.setPosition(now->Start);
  cursor.setPosition(now->End, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setAnchorHref(*target);
  cursor.mergeCharFormat(format);
  cursor.endEditBlock();
  FAdjustingLink = false;
  FLinks = DocumentLinks(*document);
}

void TTagEditFrame::OnPLItemSelected(TPopListForm* sender, int index, const QString& word, qintptr)
{
  const QChar symbol = sender->Symbol();
  QTextCursor cursor = RichViewEdit->textCursor();
  const QString entry = index >= 0 && index < sender->ListLB->count() ? sender->ListLB->item(index)->text() : word;
  if (symbol == QChar(TPopListForm::psTag))
  {
    if (index >= 0)
    {
      cursor.setPosition(std::max(0, cursor.position() - int(word.size())), QTextCursor::KeepAnchor);
      cursor.insertText(entry);
      RichViewEdit->setTextCursor(cursor);
    }
    RaiseInputTag(entry);
  }
  else if (symbol == QChar(TPopListForm::psHostList1) || symbol == QChar(TPopListForm::psHostList2))
  {
    if (index >= 0)
    {
      cursor.setPosition(std::max(0, cursor.position() - int(word.size())), QTextCursor::KeepAnchor);
      cursor.insertText(entry);
      RichViewEdit->setTextCursor(cursor);
    }
  }
  else if (symbol == QChar(TPopListForm::psMention) && FSearchItems && FDB && index >= 0 &&
           index < FSearchItems->Count())
  {
    const TZELKSearchInfo* hit = FSearchItems->Get(index);
    cursor.setPosition(std::max(0, cursor.position() - int(word.size()) - 1), QTextCursor::KeepAnchor);
    FInsertedLinkTarget = GetItemLink(*FDB, GetItemType(hit->idItem), hit->idItem, hit->idParent);
    RVInsertLink(cursor, hit->Subject, FInsertedLinkTarget);
    RichViewEdit->setTextCursor(cursor);
    emit OnLinkInserted(this);
  }
  FTagCandidate.clear();
}

void TTagEditFrame::OnPLUpdateList(TPopListForm*, const QString& word, TPopListEntries& list)
{
  if (!FSearchItems)
    FSearchItems = std::make_unique<TZELKSearchInfoList>();
  list.clear();
  FSearchItems->Clear();
  if (FDB)
    TPopListForm::FillItemList(*FDB, word, *FSearchItems, list);
}

void TTagEditFrame::OnPLDestroy()
{
  FSearchItems.reset();
}

void TTagEditFrame::RaiseInputTag(const QString& tag)
{
  const QString name = tag.trimmed();
  if (!name.isEmpty())
    emit OnInputTag(this, name);
}

void TTagEditFrame::CaretMove()
{
  UpdateActions();
  if (FPopListForm && FPopListForm->Symbol() == QChar(TPopListForm::psTag))
    FTagCandidate = FPopListForm->CurWord();
  else if (!FTagCandidate.trimmed().isEmpty())
  {
    const QString tag = FTagCandidate;
    FTagCandidate.clear();
    RaiseInputTag(tag);
  }
}

void TTagEditFrame::ScanForTags(const QString& text)
{
  if (!isSignalConnected(QMetaMethod::fromSignal(&TTagEditFrame::OnInputTag)))
    return;
  for (const QString& tag : ::ScanForTags(text))
    RaiseInputTag(tag);
}

// ---------------------------------------------------------------------------------------------
// Focus

void TTagEditFrame::RichViewEditEnter()
{
  ClearSearchMarks();
  UpdateActions();
}

void TTagEditFrame::RichViewEditExit()
{
  // Leaving the field ends the word being completed.
  if (FPopListForm)
    FPopListForm->CheckKeyDown(Qt::Key_Tab);
  if (FLiveSpelling && SpellDriver())
    SpellDriver()->StartLiveSpelling(*RichViewEdit);
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Paste

QString TTagEditFrame::PasteToTagText(const QMimeData* source) const
{
  QString tagText;
  QByteArray html, rtf;
  if (!source->hasFormat(CF_RTF) && LoadFromMimeData(*source, CF_HTML, html))
  {
    // A page's HTML: what the page shows, as tag text.
    tagText = MSHTMLToTagText(CleanClipboardHTML(html), FDisableFontColor);
  }
  else if (TRichDocument document;
           LoadFromMimeData(*source, CF_RTF, rtf) && RTFToDocument(rtf, document) && !document.isEmpty())
  {
    // Word-processor text (RTF, also when HTML comes beside it): what of its formats tag text
    // can hold.
    TablesToLines(document);
    tagText = DocumentToTagText(document);
    if (FDisableFontColor)
      tagText = HTMLToTagText(tagText, true);
  }
  else
  {
    // Plain text is taken as it is, nothing in it read as markup, its lines ended as the field
    // ends them.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    tagText = EscapeTagText(text.replace(QLatin1String("\n"), QLatin1String("\r\n")));
  }
  tagText = OptimizeTagText(tagText, false, false);
  if (FSingleLine)
    tagText = BreaksToBlanks(tagText);
  if (FDontDetectURL)
    tagText = RemoveLinks(tagText);
  return tagText;
}

bool TTagEditFrame::RichViewEditPaste(const QMimeData* source)
{
  QTextCursor cursor = RichViewEdit->textCursor();
  if (source->hasFormat(CF_ITEMLINK))
  {
    QByteArray data = source->data(CF_ITEMLINK);
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    try
    {
      RVInsertLinkFromStream(cursor, stream);
    }
    catch (const Exception&)
    {
      // Unreadable links: the editor pastes what else the data holds.
      return false;
    }
  }
  else if (source->hasHtml() || source->hasText() || source->hasFormat(CF_RTF))
  {
    const QString tagText = PasteToTagText(source);
    if (!tagText.isEmpty())
      InsertTagText(cursor, tagText);
  }
  else
    return false;
  RichViewEdit->setTextCursor(cursor);
  ScanForTags(source->text());
  ScanForMissingFiles(*RichViewEdit->document());
  RichViewEdit->ensureCursorVisible();
  return true;
}
