/*
 * A one-line edit field that shows tags or e-mail addresses as chips, mixed with text still being
 * typed. FTags holds the tokens; UpdateTags rebuilds the document from it with one object
 * character per token, and TagEdChange reads the document back when chips were deleted or moved by
 * editing. Typed text becomes a token when it splits, when the caret leaves it, on Enter, on a
 * chip click or on loss of focus. TTagsEdit passes its keys, mouse events, pastes and drops to
 * TTagsFrame through function hooks. FUpdating marks the frame's own edits so that the change and
 * caret handlers ignore them. Load sets the sizes and chip mode that the later drawing and height
 * rules rely on.
 */
#include "controls/TagsFrame.h"

#include "controls/PopListForm.h"
#include "controls/TagChipObject.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TokenText.h"
#include "foundation/text/URLScan.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Text ids for GetLangStr; the label takes its id negated through SetTag, and SetLangStr is run
// over the frame in Load.
constexpr int TagsCaptionText = /*lang*/ 225;
constexpr int AddText = /*lang*/ 46;
constexpr int PropertiesText = /*lang*/ 21;
constexpr int DeleteText = /*lang*/ 34;
constexpr int SortText = /*lang*/ 8614;
constexpr int DeleteTagsText = /*lang*/ 1591;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int UndoText = /*lang*/ 111;
constexpr int RedoText = /*lang*/ 112;
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int SelectAllText = /*lang*/ 116;
constexpr int EditCaptionText = /*lang*/ 33;
constexpr int EditSubTitleText = /*lang*/ 3902;
constexpr int OpenContactText = /*lang*/ 6140;
constexpr int AddContactText = /*lang*/ 6103;

// A chip is known by its format's object type, not by its character, so an object character in
// plain format counts as typed text.
bool IsChip(const QTextCharFormat& format)
{
  return format.objectType() == TTagChipObject::ChipType;
}
}

// OnKey runs first, and true ends the handling here whether the event was accepted or ignored.
// Enter relies on this: it is swallowed for QTextEdit yet left ignored, so Qt offers it to the
// parent.
void TTagsEdit::keyPressEvent(QKeyEvent* event)
{
  // A key used by the field, or one it leaves to its window (ignored).
  if (OnKey && OnKey(event))
    return;
  // Typed text never takes the format of the chip before it.
  setCurrentCharFormat(QTextCharFormat());
  QTextEdit::keyPressEvent(event);
}

// When the hook returns true QTextEdit does not see the press, so it neither moves the caret nor
// starts a text selection over the chip. The move and release handlers follow the same rule.
void TTagsEdit::mousePressEvent(QMouseEvent* event)
{
  if (!(OnChipMousePress && OnChipMousePress(event)))
    QTextEdit::mousePressEvent(event);
}

void TTagsEdit::mouseMoveEvent(QMouseEvent* event)
{
  if (!(OnChipMouseMove && OnChipMouseMove(event)))
    QTextEdit::mouseMoveEvent(event);
}

void TTagsEdit::mouseReleaseEvent(QMouseEvent* event)
{
  if (!(OnChipMouseRelease && OnChipMouseRelease(event)))
    QTextEdit::mouseReleaseEvent(event);
}

// The base class goes first, so the hook runs with the editor's own focus handling finished when
// it rebuilds the document.
void TTagsEdit::focusOutEvent(QFocusEvent* event)
{
  QTextEdit::focusOutEvent(event);
  if (OnFocusOut)
    OnFocusOut();
}

// QTextEdit comes here for both paste and drop; FDropping, set around the base call in dropEvent,
// tells them apart. Pasted URLs therefore take the text path below, while dropped files go to
// OnDropFiles.
void TTagsEdit::insertFromMimeData(const QMimeData* source)
{
  // Files are no text for the field: they are handed on, never inserted as their names.
  if (FDropping && source && source->hasUrls())
  {
    QStringList files;
    GetFileListFromObj(source, files);
    if (!files.isEmpty())
    {
      if (OnDropFiles)
        OnDropFiles(files);
      return;
    }
  }
  // Data without text, or a read-only field, ends here before a hook sets its flag, so no paste or
  // drop state is left behind by an insertion that did not happen.
  if (!source || !source->hasText() || isReadOnly())
    return;
  QString text = source->text();
  // Line breaks become spaces to keep the text in one block, because the loops over chips and runs
  // read the first block. "a\nb" is inserted as "a b".
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  // The hook must run before insertText: the insertion emits contentsChanged at once, and
  // TagEdChange reads FPasted and FDropped while splitting the text.
  if (FDropping ? static_cast<bool>(OnDrop) : static_cast<bool>(OnPaste))
    FDropping ? OnDrop() : OnPaste();
  textCursor().insertText(text.trimmed(), QTextCharFormat());
}

// The selected text of a chip is just an object character, so OnCopy supplies the tokens' own text
// for copy, cut and drag data.
QMimeData* TTagsEdit::createMimeDataFromSelection() const
{
  auto* data = new QMimeData;
  data->setText(OnCopy ? OnCopy() : textCursor().selectedText());
  return data;
}

// FDropping is true just for the base call, which inserts the data before it returns. OnAfterDrop
// follows with the flag down, so the exit rule runs on the finished text.
void TTagsEdit::dropEvent(QDropEvent* event)
{
  FDropping = true;
  QTextEdit::dropEvent(event);
  FDropping = false;
  if (OnAfterDrop)
    OnAfterDrop();
}

TTagsFrame::TTagsFrame(QWidget* parent) : QWidget(parent)
{
  setObjectName("TagsFrame");
  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::HLine);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  SetTag(Label1, -TagsCaptionText);
  TagsFPan = new QFrame(this);
  TagsFPan->setObjectName("TagsFPan");
  TagsFPan->setAutoFillBackground(true);
  TagEd = new TTagsEdit(TagsFPan);
  TagEd->setObjectName("TagEd");
  TagEd->setFrameShape(QFrame::NoFrame);
  TagEd->setAcceptRichText(false);
  TagEd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TagEd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TagEd->setTabChangesFocus(true);
  TagEd->document()->setDocumentMargin(1);
  auto* chips = new TTagChipObject(TagEd);
  // Chips do not hold a selected state; it is worked out from the editor's selection. The end is
  // exclusive: a selection from 2 to 4 covers the chips at positions 2 and 3.
  chips->IsSelected = [this](int position) {
    const QTextCursor cursor = TagEd->textCursor();
    return cursor.hasSelection() && position >= cursor.selectionStart() && position < cursor.selectionEnd();
  };
  // OnGetTagColor is looked up at each call, so a host may set it after construction; without it
  // GetTagColor decides.
  chips->TagColor = [this](const QString& tag) { return OnGetTagColor ? OnGetTagColor(tag) : GetTagColor(tag); };
  // Registers the drawer for the chip object type. Load later fetches the same handler from the
  // layout to set its height and mode, so replacing the document would lose both the drawer and
  // the signal connections below.
  TagEd->document()->documentLayout()->registerHandler(TTagChipObject::ChipType, chips);
  auto* panel = new QHBoxLayout(TagsFPan);
  panel->setContentsMargins(1, 1, 1, 1);
  panel->addWidget(TagEd);
  SelectBtn = new QToolButton(this);
  SelectBtn->setObjectName("SelectBtn");
  SelectBtn->setText("...");
  SelectBtn->setAutoRaise(true);
  HideBtn = new QToolButton(this);
  HideBtn->setObjectName("HideBtn");
  HideBtn->setText(QString(QChar(0x2715)));
  HideBtn->setAutoRaise(true);
  connect(HideBtn, &QToolButton::clicked, this, &QWidget::hide);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(Label1);
  row->addWidget(TagsFPan, 1);
  row->addWidget(SelectBtn);
  row->addWidget(HideBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(SPix(4));
  layout->addWidget(Shape1);
  layout->addLayout(row);

  TagEd->OnKey = [this](QKeyEvent* event) { return TagEdKeyDown(event); };
  TagEd->OnPaste = [this] { FPasted = true; };
  // A drop is marked just in e-mail mode, where it lets text stay between chips; in tag mode
  // dropped text is split like typed text.
  TagEd->OnDrop = [this] {
    if (IsEmailsFrame())
      FDropped = true;
  };
  // The insertion may have opened the completion list, which has no use after a drop, so it is
  // hidden before the dropped text is made a token.
  TagEd->OnAfterDrop = [this] {
    if (FPopListForm)
      FPopListForm->hide();
    TagEdExit();
  };
  TagEd->OnFocusOut = [this] {
    // The completion list takes no focus; the exit rule would otherwise run under it.
    TagEdExit();
  };
  TagEd->OnCopy = [this] { return SelectionText(); };
  TagEd->OnDropFiles = [this](const QStringList& files) {
    if (OnDropFiles)
      OnDropFiles(files);
  };
  TagEd->OnChipMousePress = [this](QMouseEvent* event) { return ChipMousePress(event); };
  TagEd->OnChipMouseMove = [this](QMouseEvent* event) { return ChipMouseMove(event); };
  TagEd->OnChipMouseRelease = [this](QMouseEvent* event) { return ChipMouseRelease(event); };
  // Caret moves and content changes arrive as separate signals. TagEdCaretMove checks FUpdating
  // itself, while the contents connection below checks it before calling TagEdChange.
  connect(TagEd, &QTextEdit::cursorPositionChanged, this, [this] { TagEdCaretMove(); });
  TagEd->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TagEd, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    QMenu* menu = MakeContextMenu(at);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(TagEd->viewport()->mapToGlobal(at));
  });
  connect(SelectBtn, &QToolButton::clicked, this, [this] { SelectBtnClick(); });
  connect(TagEd->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!FUpdating)
      TagEdChange();
  });
  // A selection change can alter how chips outside the edited area look, so the whole viewport is
  // repainted.
  connect(TagEd, &QTextEdit::selectionChanged, TagEd->viewport(), qOverload<>(&QWidget::update));
}

TTagsFrame::~TTagsFrame() = default;

// The tag or e-mail mode is read here for fonts, colours and visible controls, so it must be
// settled before the call. The font comes first because the chip height is measured from it, and
// the field ends up empty.
void TTagsFrame::Load()
{
  FCurEditPos = -1;
  const bool email = IsEmailsFrame();
  QFont font = TagsFPan->font();
  font.setPixelSize(SPix(email ? 13 : 11));
  TagEd->document()->setDefaultFont(font);
  TagEd->setFont(font);
  // Chip height is text height plus padding, with less padding for e-mail. With a 15-pixel font
  // height and no scaling, tags get 15 + 7 = 22 and addresses 15 + 7 - 4 = 18.
  FButtonHeight = QFontMetrics(font).height() + SPix(7) - (email ? SPix(4) : 0);
  auto* chips = TagEd->document()->documentLayout()->handlerForObject(TTagChipObject::ChipType);
  if (auto* chip = dynamic_cast<TTagChipObject*>(chips))
  {
    // The drawer keeps its own copies of height and mode, so both have to be set again whenever
    // FButtonHeight changes.
    chip->Height = FButtonHeight;
    chip->EmailMode = email;
  }
  QFont label = Label1->font();
  label.setPixelSize(SPix(13));
  Label1->setFont(label);
  SetLangStr(this);
  QPalette frame = TagsFPan->palette();
  const bool dark = Params::DarkModeIsEnabled();
  frame.setColor(QPalette::Window,
                 email ? (dark ? QColor(0x68, 0x68, 0x68) : QColor(0x7A, 0x7A, 0x7A)) : ColorToQColor(clWindowFrame));
  TagsFPan->setPalette(frame);
  if (email && dark)
  {
    QPalette edit = TagEd->palette();
    edit.setColor(QPalette::Base, QColor(0x36, 0x36, 0x36));
    TagEd->setPalette(edit);
  }
  Shape1->setVisible(!email);
  Label1->setVisible(!email);
  SelectBtn->setVisible(!email);
  HideBtn->setVisible(!email);
  SetTags(QString());
  FrameResize();
}

// Only finished tokens are returned. Text still being typed is absent until TagEdExit or a split
// has moved it into FTags.
QString TTagsFrame::GetTags() const
{
  return IsEmailsFrame() ? EmailsToText(FTags) : TagsToText(FTags);
}

// In tag mode an unchanged value leaves the document alone, with its caret and any half-typed
// text. An empty list is excepted, so setting an empty value still clears typed text. OnChange is
// not called; callers that need it call Changed themselves.
void TTagsFrame::SetTags(const QString& value)
{
  if (!IsEmailsFrame() && TagsTextUnchanged(FTags, value) && !FTags.isEmpty())
    return;
  FTags = IsEmailsFrame() ? TextToEmails(value) : TextToTags(value);
  if (IsEmailsFrame())
    FTags.removeAll(QString());
  UpdateTags();
  // The rebuild is itself an edit in the document's history. Clearing it keeps Undo from taking
  // the field back to a state before this value was set.
  TagEd->document()->clearUndoRedoStacks();
  TagEd->document()->setModified(false);
}

// Works in tag mode only and ignores blank or already present tags. The rebuild drops text being
// typed, and the caret ends after the last chip wherever sorting put the new tag.
void TTagsFrame::AddTag(const QString& tag)
{
  if (IsEmailsFrame())
    return;
  const QString trimmed = tag.trimmed();
  if (trimmed.isEmpty() || HasToken(FTags, trimmed))
    return;
  FTags << trimmed;
  UpdateTags();
  TagEd->moveCursor(QTextCursor::End);
  Changed();
}

// Matches the exact text and rebuilds only if something was removed. Like RenameTag, it does not
// call Changed, so the caller has to report the edit where needed.
void TTagsFrame::DeleteTag(const QString& tag)
{
  if (FTags.removeAll(tag) > 0)
    UpdateTags();
}

// Replaces the first exact match. The rebuild runs even when the old tag is not found, which also
// redraws the chips in their current colours.
void TTagsFrame::RenameTag(const QString& oldTag, const QString& newTag)
{
  const qsizetype at = FTags.indexOf(oldTag);
  if (at >= 0)
    FTags[at] = newTag;
  UpdateTags();
}

void TTagsFrame::SetReadOnly(bool value)
{
  FReadOnly = value;
  Label1->setEnabled(!value);
  TagEd->setReadOnly(value);
  SelectBtn->setEnabled(!value);
}

void TTagsFrame::Changed()
{
  if (OnChange)
    OnChange();
}

// Rebuilds the whole document from FTags, so unfinished text is lost; callers that want to keep it
// read it first and insert it again. The old FUpdating value is saved and put back because some
// callers already hold it true.
void TTagsFrame::UpdateTags()
{
  const bool updating = std::exchange(FUpdating, true);
  // FTags itself is sorted, not a copy, so the order on screen and the order from GetTags agree.
  if (Params::Tags.Sort)
    FTags.sort(Qt::CaseInsensitive);
  TagEd->clear();
  QTextCursor cursor(TagEd->document());
  for (const QString& token : FTags)
  {
    // The token lives in a property of the format and the document gets one character for it. A
    // chip thus takes exactly one position, which the index and position conversions below depend
    // on.
    QTextCharFormat chip;
    chip.setObjectType(TTagChipObject::ChipType);
    chip.setProperty(TTagChipObject::TextProperty, token);
    chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), chip);
  }
  // Rows as high as the chips, so that two rows fill the field exactly.
  QTextBlockFormat rows;
  rows.setLineHeight(FButtonHeight + 2, QTextBlockFormat::FixedHeight);
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(rows);
  // The last insertion used a chip format; without this reset new text could take it over and be
  // counted as chips.
  TagEd->setCurrentCharFormat(QTextCharFormat());
  TagEd->moveCursor(QTextCursor::Start);
  FUpdating = updating;
  FrameResize();
}

// Neighbouring chips with equal formats share one fragment, so the token is added once per
// character: two adjacent chips "a" form a fragment of length 2 and give two entries.
QStringList TTagsFrame::ChipTexts() const
{
  QStringList texts;
  for (auto it = TagEd->document()->begin().begin(); !it.atEnd(); ++it)
    if (IsChip(it.fragment().charFormat()))
      for (int i = 0; i < it.fragment().length(); ++i)
        texts << it.fragment().charFormat().property(TTagChipObject::TextProperty).toString();
  return texts;
}

// Turns a caret position into a chip index. In a chip at 0, "ab" at 1 and 2 and a chip at 3,
// position 3 gives 1, as the second chip starts there. The clamp counts part of a shared fragment:
// one at 3 with length 2 adds 1 for position 4.
int TTagsFrame::ChipsBefore(int position) const
{
  int chips = 0;
  for (auto it = TagEd->document()->begin().begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    if (!IsChip(fragment.charFormat()))
      continue;
    chips += std::clamp(position - fragment.position(), 0, fragment.length());
  }
  return chips;
}

QString TTagsFrame::RunText(int start, int end) const
{
  QTextCursor cursor(TagEd->document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

// Runs of typed text: the stretches between chips.
namespace
{
// Document positions, with End exclusive: "ab" typed after one chip is Start 1, End 3.
struct TRun
{
  int Start;
  int End;
};

// Typed text may be cut into fragments by format differences. Touching pieces are joined, so 2 to
// 4 and 4 to 6 come back as one run from 2 to 6; a chip between them breaks the run.
QList<TRun> TextRuns(QTextDocument* document)
{
  QList<TRun> runs;
  for (auto it = document->begin().begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    if (IsChip(fragment.charFormat()))
      continue;
    const int start = fragment.position();
    const int end = start + fragment.length();
    if (!runs.isEmpty() && runs.last().End == start)
      runs.last().End = end;
    else
      runs << TRun{start, end};
  }
  return runs;
}
}

// Both edges count, so a caret just before or just after the text still belongs to it. When no run
// is found, start and end keep the caller's values.
bool TTagsFrame::CaretRun(int& start, int& end) const
{
  const int caret = TagEd->textCursor().position();
  for (const TRun& run : TextRuns(TagEd->document()))
    if (run.Start <= caret && caret <= run.End)
    {
      start = run.Start;
      end = run.End;
      return true;
    }
  return false;
}

// The exit rules work on this run, since leaving a run turns it into a token before another is
// typed. False leaves start and end untouched.
bool TTagsFrame::FirstRun(int& start, int& end) const
{
  const QList<TRun> runs = TextRuns(TagEd->document());
  if (runs.isEmpty())
    return false;
  start = runs.first().Start;
  end = runs.first().End;
  return true;
}

QString TTagsFrame::TypedText() const
{
  QString text;
  for (const TRun& run : TextRuns(TagEd->document()))
    text += RunText(run.Start, run.End);
  return text;
}

// Takes a chip index, where -1 means the start of the field. With two chips and no text, index 5
// is cut to 1, whose position is 1, and the caret goes to 2.
void TTagsFrame::PlaceCaretAfterChip(int chip)
{
  QTextCursor cursor(TagEd->document());
  // Past the last chip the caret goes after it; before the first, to the start.
  const int at = chip < 0 ? -1 : ChipPosition(std::min<int>(chip, ChipTexts().size() - 1));
  // ChipPosition gives -1 when there is no such chip, as in a field without chips; the caret then
  // goes to 0.
  cursor.setPosition(at < 0 ? 0 : at + 1);
  cursor.setCharFormat(QTextCharFormat());
  TagEd->setTextCursor(cursor);
  TagEd->setCurrentCharFormat(QTextCharFormat());
}

// In tag mode any non-empty text will do; an e-mail field also checks the form of the text.
// Callers trim first, as blanks alone would pass in tag mode.
bool TTagsFrame::AcceptsToken(const QString& text) const
{
  return IsEmailsFrame() ? IsEmailOrWName(text) : !text.isEmpty();
}

// Handles an edit made by the user in three steps: move misplaced e-mail text to the end, turn
// complete tokens into chips, or, if nothing split, refresh the completion list and bring FTags in
// line with the chips. The first two return early because they rebuild the document.
void TTagsFrame::TagEdChange()
{
  const bool email = IsEmailsFrame();
  int start = 0, end = 0;
  if (CaretRun(start, end) && start < end)
  {
    // Chips behind the typed text: with one chip before it and two in all, 2 - 1 = 1, so an e-mail
    // field moves the text.
    const int chipsAfter = ChipTexts().size() - ChipsBefore(start);
    if (email && !FDropped && chipsAfter > 0)
    {
      // Addresses are typed at the end of an e-mail field: the text moves there.
      const QString text = RunText(start, end);
      // The rebuild removes the text from its old place, then it is inserted after the last chip.
      // The second call finds no chips behind it, so the recursion goes one level deep.
      UpdateTags();
      FUpdating = true;
      QTextCursor cursor(TagEd->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(text, QTextCharFormat());
      TagEd->setTextCursor(cursor);
      FUpdating = false;
      TagEdChange();
      return;
    }
    const QString text = RunText(start, end);
    const TTokenSplit split = SplitTypedTokens(text, email, FPasted, FDropped);
    if (split.Split)
    {
      // The run's place among the chips is its place in FTags. InsertTokens takes position by
      // reference, and the caret then goes after chip position - 1, the last one inserted.
      FCurEditPos = ChipsBefore(start);
      int position = FCurEditPos;
      InsertTokens(FTags, split.Entries, position);
      FPasted = false;
      UpdateTags();
      PlaceCaretAfterChip(position - 1);
      if (!split.Remaining.trimmed().isEmpty())
      {
        // UpdateTags removed the unfinished rest, so it is put back at the caret behind the new
        // chips. FUpdating keeps this insertion from starting another split.
        FUpdating = true;
        TagEd->textCursor().insertText(split.Remaining.trimmed(), QTextCharFormat());
        FUpdating = false;
      }
      FDropped = false;
      FrameResize();
      Changed();
      return;
    }
  }
  // A drop mark lasts for this change only, while FPasted stays set until a split or an exit that
  // rebuilds the field.
  FDropped = false;
  FrameResize();
  Completion();
  // The user deleted, cut or moved chips: the list follows them.
  const QStringList chips = ChipTexts();
  if (chips != FTags)
  {
    // Plain typing leaves the two lists equal, so Changed reports real changes of tokens and not
    // each key. Undo, cut and removed selections reach FTags this way.
    FTags = chips;
    Changed();
  }
}

// Turns the first run of typed text into a token at its own place. Focus loss, Enter, a chip
// click, the end of a drop and the sort command all come here, so it must do nothing when no text
// is waiting.
void TTagsFrame::TagEdExit()
{
  int start = 0, end = 0;
  if (!FirstRun(start, end))
    return;
  QString text = RunText(start, end).trimmed();
  if (!IsEmailsFrame())
    text.remove(u'"');
  // Empty text or a token already in the list leaves the document as it is, with the typed text
  // still in the field.
  if (text.isEmpty() || HasToken(FTags, text))
    return;
  // Both counts are taken before the rebuild, which makes the old positions meaningless.
  const int caretChips = ChipsBefore(TagEd->textCursor().position());
  const int at = ChipsBefore(start);
  const bool inserted = AcceptsToken(text);
  if (inserted)
    FTags.insert(at, text);
  // Text that AcceptsToken refuses was not added to FTags, so this rebuild removes it from the
  // field.
  UpdateTags();
  // With one chip and "bc" typed behind it, the caret has 1 chip before it; 1 + 1 - 1 = 1 puts it
  // after the new second chip.
  PlaceCaretAfterChip(caretChips + (inserted ? 1 : 0) - 1);
  FPasted = false;
  Changed();
}

bool TTagsFrame::TagEdKeyDown(QKeyEvent* event)
{
  // The open completion list takes Up, Down, Enter and Escape.
  if (FPopListForm && FPopListForm->isVisible() && FPopListForm->CheckKeyDown(event->key()))
    return true;
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
    return false;
  int start = 0, end = 0;
  if (CaretRun(start, end) && AcceptsToken(RunText(start, end).trimmed()))
    TagEdExit();
  // The field is one line: Enter, once it has made the typed word a chip, is the window's, as
  // in any one-line box (a dialog's default button).
  event->ignore();
  // True keeps QTextEdit from starting a second block, whose contents the loops over the first
  // block would not see.
  return true;
}

// Fits the height to the wrapped lines. Setting a fixed height causes a resize event that calls
// this again, and FChangingHeight stops that inner call.
void TTagsFrame::FrameResize()
{
  if (FChangingHeight)
    return;
  FChangingHeight = true;
  QTextBlock block = TagEd->document()->begin();
  // Lays the text out at the present viewport width first; otherwise the line count below could
  // belong to an older width.
  TagEd->document()->setTextWidth(TagEd->viewport()->width());
  const int lines = block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
  // One row or two, no more: with a chip height of 22 the panel is 22 + 8 = 30 or 2 * 22 + 12 =
  // 56. From three lines on the height stays and the scroll bar appears.
  const int panel = lines <= 1 ? FButtonHeight + 8 : 2 * FButtonHeight + 12;
  TagsFPan->setFixedHeight(panel);
  setFixedHeight(IsEmailsFrame() ? panel : panel + SPix(15));
  TagEd->setVerticalScrollBarPolicy(lines >= 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  FChangingHeight = false;
}

void TTagsFrame::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  FrameResize();
}

// Makes a token of the typed text once the caret moves out of it. Moves within the text or at its
// edges do nothing, nor do moves made by the frame itself or while pasted text is pending.
void TTagsFrame::TagEdCaretMove()
{
  if (FUpdating || FPasted)
    return;
  const int caret = TagEd->textCursor().position();
  // In an e-mail field addresses are typed at the end.
  if (IsEmailsFrame() && !FDropped && ChipsBefore(caret) < ChipTexts().size())
    return;
  int start = 0, end = 0;
  if (!FirstRun(start, end) || (start <= caret && caret <= end))
    return;
  // The caret left the text typed before: it becomes a token where it stands.
  const QString text = RunText(start, end).trimmed();
  int caretChips = ChipsBefore(caret);
  if (!text.isEmpty())
  {
    FTags.insert(ChipsBefore(start), text);
    // The new chip counts for the caret only if the text stood before it. With "ab" in front of
    // one chip and the caret at the end, 1 becomes 2 and the caret stays at the end.
    if (start < caret)
      ++caretChips;
  }
  // Held over both calls because placing the caret emits cursorPositionChanged, which would lead
  // back here. UpdateTags puts back the value it found, so it stays true in between.
  FUpdating = true;
  UpdateTags();
  PlaceCaretAfterChip(caretChips - 1);
  FUpdating = false;
  if (!text.isEmpty())
    Changed();
}

// Offers completions for the text from the start of the run to the caret. In e-mail mode the
// handler gets the word and fills the list; in tag mode OnGetTagList gives the whole list and the
// form is passed the word.
void TTagsFrame::Completion()
{
  int start = 0, end = 0;
  if (!CaretRun(start, end))
  {
    if (FPopListForm)
      FPopListForm->hide();
    return;
  }
  const int caret = TagEd->textCursor().position();
  const QString word = RunText(start, caret).trimmed();
  QStringList strings;
  if (IsEmailsFrame())
    FOnGetStrings(*this, word, strings);
  else if (OnGetTagList)
    strings = OnGetTagList();
  TPopListEntries entries;
  // Tokens already in the field are left out, since OnInputTag would ignore them.
  for (const QString& entry : strings)
    if (!HasToken(FTags, entry))
      entries << TPopListEntry{entry, 0};
  if (!FPopListForm)
  {
    // The form is made on first real need. Once it exists, empty lists and words are passed on
    // too, so that its contents follow the text.
    if (entries.isEmpty() || word.isEmpty())
      return;
    FPopListForm = new TPopListForm(TagEd);
    FPopListForm->SetSymbol(TPopListForm::psHostList1);
    FPopListForm->SetUnknownWords(true);
    if (IsEmailsFrame())
      // The handler gave the list for the word: shown as it is, not filtered again.
      FPopListForm->SetOnUpdateList([](TPopListForm*, const QString&, TPopListEntries&) {});
    connect(FPopListForm, &TPopListForm::OnItemSelected, this,
            [this](TPopListForm* sender, int index, const QString& word, qintptr) {
              // A negative index, or one without a list row, means that the typed word itself was
              // chosen.
              const QString token =
                index < 0 || !sender->ListLB->item(index) ? word : sender->ListLB->item(index)->text();
              OnInputTag(token);
            });
  }
  FPopListForm->SetList(entries);
  // The list is placed from the start of the run, not the caret, so it does not wander while the
  // word grows. Its top lies 80 percent of a chip height lower: 22 * 80 / 100 = 17 pixels.
  QTextCursor at(TagEd->document());
  at.setPosition(start);
  const QRect place = TagEd->cursorRect(at);
  const QPoint topLeft = TagEd->viewport()->mapToGlobal(place.topLeft() + QPoint(0, FButtonHeight * 80 / 100));
  FPopListForm->CheckAndShowList(word, topLeft, FButtonHeight);
}

TPopListForm* TTagsFrame::PopListForm() const
{
  return FPopListForm;
}

// The chosen token takes the place of the typed text: it goes in at the run's index, and the
// rebuild drops the text. With one chip and "wo" behind it, choosing "word" inserts at 1 and
// leaves the caret after it.
void TTagsFrame::OnInputTag(const QString& tag)
{
  const QString token = tag.trimmed();
  if (token.isEmpty() || HasToken(FTags, token))
    return;
  int start = 0, end = 0;
  const int at = CaretRun(start, end) ? ChipsBefore(start) : ChipsBefore(TagEd->textCursor().position());
  FTags.insert(std::min<qsizetype>(at, FTags.size()), token);
  UpdateTags();
  PlaceCaretAfterChip(at);
  Changed();
}

// Walks the selected positions one by one, as the selection may begin or end inside a fragment.
// Each chip gives its own part and typed characters between chips are gathered into one.
QString TTagsFrame::SelectionText() const
{
  const QTextCursor cursor = TagEd->textCursor();
  if (!cursor.hasSelection())
    return QString();
  QStringList parts;
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  QString typed;
  for (auto it = TagEd->document()->begin().begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    for (int i = 0; i < fragment.length(); ++i)
    {
      const int position = fragment.position() + i;
      if (position < from || position >= to)
        continue;
      if (IsChip(fragment.charFormat()))
      {
        // Text gathered so far is stored before the chip to keep the order; the exchange also
        // empties it for the next stretch.
        if (!typed.isEmpty())
          parts << std::exchange(typed, QString());
        parts << fragment.charFormat().property(TTagChipObject::TextProperty).toString();
      }
      else
        typed += fragment.text().at(i);
    }
  }
  if (!typed.isEmpty())
    parts << typed;
  QString text = StringsToCommaTextQuoted(parts);
  if (!IsEmailsFrame())
    text.replace(u',', u' ');
  return text;
}

// The host edits the tag text it is given and returns true to accept it. Equal text is not a
// change; otherwise Changed is called here because SetTags stays silent.
void TTagsFrame::SelectBtnClick()
{
  if (!OnSelectTags)
    return;
  QString tags = GetTags();
  const QPoint at = SelectBtn->mapToGlobal(QPoint(SelectBtn->width(), SelectBtn->height() + 1));
  if (OnSelectTags(window(), at, tags) && tags != GetTags())
  {
    SetTags(tags);
    Changed();
  }
}

// Takes a point in viewport coordinates and adds the scroll offsets to get document coordinates.
// The exact hit test gives -1 beside the text, so empty space is not taken for the nearest chip.
int TTagsFrame::ChipAt(QPoint at) const
{
  const int position = TagEd->document()->documentLayout()->hitTest(
    at + QPoint(TagEd->horizontalScrollBar()->value(), TagEd->verticalScrollBar()->value()), Qt::ExactHit);
  if (position < 0)
    return -1;
  QTextCursor cursor(TagEd->document());
  cursor.setPosition(position);
  cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
  // The format of a selection is the one of its last character: the chip itself.
  if (!IsChip(cursor.charFormat()))
    return -1;
  return ChipsBefore(position);
}

// Puts the caret behind the chip and extends the selection back over its one character. The anchor
// is then after the chip and the caret before it.
void TTagsFrame::SelectChip(int chip)
{
  PlaceCaretAfterChip(chip);
  QTextCursor cursor = TagEd->textCursor();
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  TagEd->setTextCursor(cursor);
}

// The menu is a child of the frame; a caller that shows it sees to its earlier deletion, as the
// constructor's slot does with WA_DeleteOnClose.
QMenu* TTagsFrame::MakeContextMenu(QPoint at)
{
  const int chip = ChipAt(at);
  return IsEmailsFrame() ? MakeEmailsMenu(chip) : MakeTagsMenu(chip);
}

namespace
{
QAction* AddItem(QMenu* menu, const char* name, const QString& text, bool enabled = true)
{
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setEnabled(enabled);
  return action;
}

// A disabled item, so that it serves as a heading and cannot be chosen.
QAction* AddTitle(QMenu* menu, const char* name, const QString& text)
{
  QAction* action = AddItem(menu, name, text, false);
  QFont bold = action->font();
  bold.setBold(true);
  action->setFont(bold);
  return action;
}
}

// A chip index of -1 means a click beside the chips: the title is left out and the commands for
// one tag are disabled. A read-only field gets just the sort item.
QMenu* TTagsFrame::MakeTagsMenu(int chip)
{
  auto* menu = new QMenu(this);
  menu->setObjectName("TagsPM");
  const QString tag = chip >= 0 && chip < FTags.size() ? FTags[chip] : QString();
  if (!FReadOnly)
  {
    if (chip >= 0)
    {
      AddTitle(menu, "TagNameMI", tag);
      menu->addSeparator();
    }
    connect(AddItem(menu, "TagAddMI", GetLangStr(AddText)), &QAction::triggered, this, [this] {
      QString name;
      if (OnTagProperties && OnTagProperties(window(), name) && !name.trimmed().isEmpty() &&
          !HasToken(FTags, name.trimmed()))
      {
        FTags << name.trimmed();
        UpdateTags();
      }
    });
    // The tag's text is captured, not its index, because the list may change while the menu or the
    // dialog is open; its place is looked up again afterwards.
    connect(AddItem(menu, "TagPropMI", GetLangStr(PropertiesText), chip >= 0), &QAction::triggered, this, [this, tag] {
      QString name = tag;
      if (OnTagProperties && OnTagProperties(window(), name))
      {
        if (const qsizetype at = FTags.indexOf(tag); at >= 0)
          FTags[at] = name;
        UpdateTags();  // also for a new colour
      }
    });
    connect(AddItem(menu, "TagDeleteMI", GetLangStr(DeleteText), chip >= 0), &QAction::triggered, this, [this, tag] {
      if (PromptMessageBox(GetLangStr(DeleteTagsText), GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) !=
          IDYES)
        return;
      FTags.removeAll(tag);
      if (OnDeleteTagEverywhere)
        OnDeleteTagEverywhere(tag);
      UpdateTags();
    });
    menu->addSeparator();
  }
  QAction* sort = AddItem(menu, "SortMI", GetLangStr(SortText));
  sort->setCheckable(true);
  sort->setChecked(Params::Tags.Sort);
  // Typed text is made a token first, since the rebuild would drop it. Switching sorting off
  // leaves the tags in their present order, so no rebuild is needed.
  connect(sort, &QAction::triggered, this, [this] {
    TagEdExit();
    Params::Tags.Sort = !Params::Tags.Sort;
    if (Params::Tags.Sort)
      UpdateTags();
  });
  return menu;
}

// Builds one of two menus: on a chip, commands for that address and its contact; elsewhere, the
// usual editing commands. Cut, copy and delete act on the editor's selection, which is why the
// chip under the mouse has to be in it.
QMenu* TTagsFrame::MakeEmailsMenu(int chip)
{
  auto* menu = new QMenu(this);
  menu->setObjectName("EMailsPM");
  const bool onChip = chip >= 0 && chip < FTags.size();
  const QString address = onChip ? FTags[chip] : QString();
  const bool selection = TagEd->textCursor().hasSelection();
  if (onChip)
  {
    // A press on a chip outside the selection selects it.
    if (!selection || ChipsBefore(TagEd->textCursor().selectionStart()) > chip ||
        ChipsBefore(TagEd->textCursor().selectionEnd()) <= chip)
      SelectChip(chip);
    AddTitle(menu, "EMNameMI", address);
    menu->addSeparator();
    QAction* edit = AddItem(menu, "EMEditMI", GetLangStr(PropertiesText));
    menu->setDefaultAction(edit);
    connect(edit, &QAction::triggered, this, [this, address] {
      QString text = address;
      if (!InputEmail(window(), GetLangStr(EditCaptionText), GetLangStr(EditSubTitleText), text))
        return;
      if (const qsizetype at = FTags.indexOf(address); at >= 0)
        FTags[at] = text;
      UpdateTags();
    });
    // Removing the selected characters emits contentsChanged; TagEdChange then takes the missing
    // chips out of FTags and reports the change.
    connect(AddItem(menu, "EMDeleteMI", GetLangStr(DeleteText)), &QAction::triggered, this,
            [this] { TagEd->textCursor().removeSelectedText(); });
  }
  else
  {
    connect(AddItem(menu, "EMUndoMI", GetLangStr(UndoText), TagEd->document()->isUndoAvailable()), &QAction::triggered,
            TagEd, &QTextEdit::undo);
    connect(AddItem(menu, "EMRedoMI", GetLangStr(RedoText), TagEd->document()->isRedoAvailable()), &QAction::triggered,
            TagEd, &QTextEdit::redo);
  }
  menu->addSeparator();
  const bool copyable = onChip || selection;
  connect(AddItem(menu, "EMCutMI", GetLangStr(CutText), copyable && !FReadOnly), &QAction::triggered, TagEd,
          &QTextEdit::cut);
  connect(AddItem(menu, "EMCopyMI", GetLangStr(CopyText), copyable), &QAction::triggered, TagEd, &QTextEdit::copy);
  if (!onChip)
  {
    connect(AddItem(menu, "EMDelete2MI", GetLangStr(DeleteText), selection && !FReadOnly), &QAction::triggered, this,
            [this] { TagEd->textCursor().removeSelectedText(); });
    connect(AddItem(menu, "EMPasteMI", GetLangStr(PasteText), TagEd->canPaste() && !FReadOnly), &QAction::triggered,
            TagEd, &QTextEdit::paste);
  }
  connect(AddItem(menu, "EMSelectAllMI", GetLangStr(SelectAllText)), &QAction::triggered, TagEd, &QTextEdit::selectAll);
  if (onChip)
  {
    QStringList known;
    // The completion handler doubles as a lookup: no match for the address gives the add caption,
    // any match the open caption.
    FOnGetStrings(*this, address, known);
    menu->addSeparator();
    // The item is enabled only if the host set OnOpenOrAddContact, so the slot does not call an
    // empty function.
    connect(AddItem(menu, "EMOpenOrAddMI", GetLangStr(known.isEmpty() ? AddContactText : OpenContactText),
                    static_cast<bool>(OnOpenOrAddContact)),
            &QAction::triggered, this, [this, address] { OnOpenOrAddContact(address); });
  }
  return menu;
}

// The reverse of ChipsBefore. With a chip at 0, text at 1 and 2 and a fragment of two chips at 3,
// chip 2 gives 3 + 2 - 1 = 4. An index past the last chip gives -1.
int TTagsFrame::ChipPosition(int chip) const
{
  int seen = 0;
  for (auto it = TagEd->document()->begin().begin(); !it.atEnd(); ++it)
  {
    const QTextFragment fragment = it.fragment();
    if (!IsChip(fragment.charFormat()))
      continue;
    if (chip < seen + fragment.length())
      return fragment.position() + chip - seen;
    seen += fragment.length();
  }
  return -1;
}

// A missing chip has position -1, below any selection start, so the answer is false.
bool TTagsFrame::IsButtonSelected(int chip) const
{
  const QTextCursor cursor = TagEd->textCursor();
  const int position = ChipPosition(chip);
  return cursor.hasSelection() && position >= cursor.selectionStart() && position < cursor.selectionEnd();
}

// Begins a click or a drag on a chip and hides the press from QTextEdit. FChipPressed links it to
// the move and release handlers; a press beside the chips clears it and leaves normal text
// selection to the editor.
bool TTagsFrame::ChipMousePress(QMouseEvent* event)
{
  const int chip = ChipAt(event->position().toPoint());
  FChipPressed = chip >= 0;
  if (chip < 0)
    return false;
  const bool email = IsEmailsFrame();
  if (email && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))
    return true;  // the release extends the selection
  // In e-mail mode a press on a selected chip keeps the selection, so that several addresses can
  // be dragged together. In tag mode a left press selects just the chip under it.
  const bool select = email ? !IsButtonSelected(chip) : event->button() == Qt::LeftButton;
  if (select)
    SelectChip(chip);
  FClickedControl = chip;
  FClickPoint = event->position().toPoint();
  TagEd->setFocus(Qt::MouseFocusReason);
  return true;
}

bool TTagsFrame::ChipMouseMove(QMouseEvent* event)
{
  // After a press on a chip the moves are swallowed even when no drag can start; otherwise
  // QTextEdit would begin selecting text.
  if (!FChipPressed || !(event->buttons() & Qt::LeftButton) || FClickedControl < 0)
    return FChipPressed;
  // The squared distance is compared with 10: a move of 3 and 1 gives 10 and still counts as a
  // click, 3 and 2 gives 13 and may start a drag.
  const QPoint moved = event->position().toPoint() - FClickPoint;
  // About 3 pixels either way, as the desktop's own drags begin.
  if (moved.x() * moved.x() + moved.y() * moved.y() <= 10)
    return true;
  const int chip = ChipAt(event->position().toPoint());
  // The pointer must still be on the pressed chip or, in e-mail mode, on another selected one.
  // Elsewhere the move is swallowed and no drag starts.
  if (chip != FClickedControl && !(IsEmailsFrame() && chip >= 0 && IsButtonSelected(chip)))
    return true;
  // Cleared before the drag because exec runs until the drop; a release that comes later is then
  // not taken for a click.
  FChipPressed = false;
  auto* data = new QMimeData;
  data->setText(SelectionText());
  Qt::DropAction action;
  if (OnExecDrag)
    action = OnExecDrag(data);
  else
  {
    auto* drag = new QDrag(TagEd);
    drag->setMimeData(data);
    action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  }
  // Moved elsewhere: the chips leave this field (the resync follows them).
  if (action == Qt::MoveAction && !FReadOnly)
    TagEd->textCursor().removeSelectedText();
  return true;
}

// Ends a press that did not become a drag. It returns false when no chip press is pending, so the
// editor can finish its own selection; a release off the chips is swallowed without a click.
bool TTagsFrame::ChipMouseRelease(QMouseEvent* event)
{
  if (!FChipPressed)
    return false;
  FChipPressed = false;
  const int chip = ChipAt(event->position().toPoint());
  if (chip < 0)
    return true;
  if (IsEmailsFrame() && event->button() == Qt::LeftButton)
  {
    // The press left the selection alone in case a drag followed. A plain release proves it was a
    // click, so a selection of several addresses shrinks to this one; with Shift it grows instead.
    QTextCursor cursor = TagEd->textCursor();
    const int position = ChipPosition(chip);
    if (event->modifiers() & Qt::ShiftModifier)
    {
      // The selection grows to take the chip in; its anchor stays where it was.
      const int anchor = cursor.anchor();
      const int start = std::min(cursor.selectionStart(), position);
      const int end = std::max(cursor.selectionEnd(), position + 1);
      // With 2 to 4 selected from anchor 2, a chip at 6 gives anchor 2 and caret 7. From anchor 4,
      // a chip at 0 gives anchor 4 and caret 0.
      cursor.setPosition(anchor <= position ? start : end);
      cursor.setPosition(anchor <= position ? end : start, QTextCursor::KeepAnchor);
      TagEd->setTextCursor(cursor);
    }
    else if (IsButtonSelected(chip))
      SelectChip(chip);
    FClickedControl = chip;
    FClickPoint = event->position().toPoint();
  }
  // A click: what was typed becomes a token, and in tag mode the tag opens in the explorer.
  TagEdExit();
  if (!IsEmailsFrame() && OnTagClick && chip < FTags.size())
    OnTagClick(FTags[chip]);
  return true;
}
