/*
 * Shows one password entry as a card: a header with icon, title and tags, rows for fields that
 * hold a value, notes, and pages for attachments and links. The card keeps the entry's id and asks
 * OnFindEntry for the object whenever it needs it. SetEntry switches entries and Refresh follows
 * changes to the shown one; when there is something to redraw, both go through Rebuild. Edits are
 * written when a control loses focus: the event filter leads to StoreControl or StoreNotes, which
 * store the entry and report it through OnStored. The controls' modified flags separate typed text
 * from displayed text, so filling a control must leave its flag cleared.
 */
#include "app/passwords/PassEntryCard.h"

#include "app/passwords/NoteIconImages.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/TagBar.h"
#include "controls/AttachmentsFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Picture.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int GenerateText = /*lang*/ 6817;
constexpr int GroupsText = /*lang*/ 233;
constexpr int NotesPromptText = /*lang*/ 325;
constexpr int CopyUserNameHint = /*lang*/ 16809;
constexpr int CopyPasswordHint = /*lang*/ 16810;
constexpr int GenerateHint = /*lang*/ 16817;
constexpr int MaskHint = /*lang*/ 16819;
constexpr int SelectTagsHint = /*lang*/ 13229;
constexpr int CardPageText = /*lang*/ 2307;
constexpr int AttachmentsPageText = /*lang*/ 2304;
constexpr int LinksPageText = /*lang*/ 2306;
// CardRows gives this field id no row, even when the entry holds a value for it.
constexpr int32_t RetiredField = 804;

// Object name of each masked value's line edit, so one card can hold several controls of this
// name.
const char* PassEditName = "PassEdit";

// The mask button's face: a filled dot while the value is masked, a ring while it shows.
QString MaskText(bool shown)
{
  return QString(QChar(shown ? 0x25CB : 0x25CF));
}

// A field's name before its value: 120 pixels, fewer in a narrow card, cut with an ellipsis.
class TCaptionLabel : public QLabel
{
public:
  TCaptionLabel(const QString& text, QWidget* parent) : QLabel(parent), FText(text)
  {
    setMinimumWidth(SPix(parent, 40));
    setMaximumWidth(SPix(parent, 120));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(text);
    setStyleSheet(QStringLiteral("color: grey"));
  }
  // The hint asks for the maximum width whatever text is set. If it followed the label's text, a
  // name once cut would ask for less room and could not grow back when the card widens.
  QSize sizeHint() const override { return {maximumWidth(), QLabel::sizeHint().height()}; }

protected:
  void resizeEvent(QResizeEvent* event) override
  {
    QLabel::resizeEvent(event);
    // Cut from FText each time, not from the text on show, so a wider label gets back the letters
    // it lost.
    setText(fontMetrics().elidedText(FText, Qt::ElideRight, width()));
  }

private:
  QString FText;
};

QLabel* Caption(const QString& text, QWidget* parent)
{
  return new TCaptionLabel(text, parent);
}

// Two overlapping sheets, the usual picture of copying.
QIcon CopyIcon(const QWidget* owner)
{
  const int side = SPix(owner, 16);
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(owner->palette().color(QPalette::WindowText));
  painter.setBrush(owner->palette().color(QPalette::Base));
  // For a side of 16 each sheet is 9 by 11: the first starts at (2, 1), the second at (16-9-2,
  // 16-11-1) = (5, 4). The second is drawn last and its brush covers the corner of the first.
  const int width = side * 9 / 16, height = side * 11 / 16;
  painter.drawRect(side / 8, side / 16, width, height);
  painter.drawRect(side - width - side / 8, side - height - side / 16, width, height);
  return QIcon(picture);
}

// Makes an empty page with a margin-free vertical layout. The constructor casts a page's layout to
// QVBoxLayout, so the layout type here must stay.
TZELKTabSheet* Page(TZELKPageControl* pages)
{
  auto* page = new TZELKTabSheet(pages);
  page->SetColor(pages->Color());
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  return page;
}
}  // namespace

// Builds the parts that live as long as the card: header, tab buttons, the three pages and the
// links panel. The field rows are not made here but in Rebuild, and the attachment frames come
// from HostAttachments. The pages must be created in the order card, attachments, links, because
// TPage values are used directly as page indexes.
TPassEntryCard::TPassEntryCard(QWidget* parent) : QWidget(parent)
{
  FLayout = new QVBoxLayout(this);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("PassNewPnl"));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  PassAvaPB = new QLabel(header);
  PassAvaPB->setFixedSize(SPix(this, 32), SPix(this, 32));
  PassAvaPB->setAlignment(Qt::AlignCenter);
  PassAvaPB->setAutoFillBackground(true);
  PassAvaPB->setBackgroundRole(QPalette::Base);
  headerLayout->addWidget(PassAvaPB);
  PassNewLbl = new TTagText(header);
  QFont title = PassNewLbl->font();
  title.setPixelSize(SPix(this, 22));
  PassNewLbl->setFont(title);
  PassNewLbl->setMinimumHeight(SPix(this, 32));
  // One line, centred in the header and cut at its right edge where the card is narrow:
  // wrapped at words, a long title showed its first word and the header's lower edge cut the
  // rest.
  PassNewLbl->SetDrawFlags(DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  headerLayout->addWidget(PassNewLbl, 1);
  TagsPnl = new TTagBar(header);
  TagsPnl->OnRemoveTag = [this](const QString& tag) { DelTagClick(tag); };
  // The explorer outlives this entry object: it is given the tags, not the object.
  TagsPnl->OnTagClick = [this](const QString& tag) {
    if (TPassEntry* entry = Entry())
      ShowTagExplorer(entry->GetDB(), entry->GetTags(), tag, nullptr);
  };
  headerLayout->addWidget(TagsPnl);
  SelectTagsBtn = new QToolButton(header);
  SelectTagsBtn->setText(QStringLiteral("#"));
  SelectTagsBtn->setToolTip(GetLangStr(SelectTagsHint));
  SelectTagsBtn->setAutoRaise(true);
  connect(SelectTagsBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
  headerLayout->addWidget(SelectTagsBtn);
  FLayout->addWidget(header);

  PassTabBtnsPnl = new QWidget(this);
  auto* tabs = new QHBoxLayout(PassTabBtnsPnl);
  tabs->setContentsMargins(0, 0, 0, 0);
  // The pages are chosen with the tab buttons: the page control shows neither tabs nor card lines.
  PassEntryEditPC = new TZELKPageControl(this);
  PassEntryEditPC->SetNoTabs(true);
  PassEntryEditPC->SetShowCardFrame(false);
  PassEntryEditPC->SetColor(QColorToColor(palette().color(QPalette::Window)));
  TZELKTabSheet* card = Page(PassEntryEditPC);
  AllNewTS = card;
  // The rows scroll when the pane is lower than they need: pressed together they would be
  // drawn over each other.
  FScroll = new QScrollArea(card);
  FScroll->setObjectName(QStringLiteral("PassNewSB"));
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  static_cast<QVBoxLayout*>(card->layout())->addWidget(FScroll, 1);
  AttachmTS = Page(PassEntryEditPC);
  ReferencesTS = Page(PassEntryEditPC);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  ReferencesTS->layout()->addWidget(LinksFrame1);
  // A link added or removed on the page shows in its tab at once; the page stays while shown.
  LinksFrame1->OnCountChanged = [this] {
    // FollowLinks clears the flag while it loads the panel, so counts reported in the middle of a
    // load do not show or hide the page; FollowLinks decides that itself afterwards.
    if (FLinksLoaded)
    {
      SetPageShown(pgLinks, LinksFrame1->Count() > 0 || ActivePage() == pgLinks);
      UpdateTabButtons();
    }
  };
  PassEntryEditPC->SetActivePageDefault(card);
  PassEntryEditPC->Loaded();
  // The handler reads all three tab buttons, which the loop below creates, so the page must not
  // change through it before that loop has run.
  PassEntryEditPC->OnChange = [this](TZELKCustomTabControl&) { UpdateTabButtons(); };
  // Indexed by TPage, in the same order as the arrays in UpdateTabButtons.
  QToolButton** buttons[] = {&MainTabBtn, &AttachmTabBtn, &ReferencesTabBtn};
  for (int page = pgCard; page <= pgLinks; ++page)
  {
    auto* button = new QToolButton(PassTabBtnsPnl);
    button->setCheckable(true);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, page] { ShowPage(TPage(page)); });
    tabs->addWidget(button);
    *buttons[page] = button;
  }
  tabs->addStretch();
  PassTabBtnsPnl->hide();
  FLayout->addWidget(PassTabBtnsPnl);
  FLayout->addWidget(PassEntryEditPC, 1);

  // Default actions, which the owner may replace. PassGenBtnClick calls OnGeneratePassword without
  // testing it, so a replacement must be callable; OnSelectTags may be empty, and the tag button
  // then does nothing.
  OnGeneratePassword = [](QWidget* owner, const QString& current) { return ::GeneratePassword(owner, current, false); };
  OnSelectTags = [](QWidget* owner, TPassEntry& entry) {
    return SelectTags(owner, entry.GetDB(), QCursor::pos(), entry, true);
  };
  // Puts the card in its empty state. It comes last because Rebuild touches the header, the links
  // panel and the tab buttons made above.
  SetEntry(nullptr);
}

TPassEntryCard::~TPassEntryCard() = default;

// Makes another entry the shown one, or none for null, which is kept as id 0. Only the id is taken
// from the object; Rebuild finds the entry again through Entry, so OnFindEntry must be set and
// know the id, or the card stays empty.
void TPassEntryCard::SetEntry(TPassEntry* entry)
{
  const int64_t id = entry ? entry->GetidItem() : 0;
  // A revealed value stays revealed only while its entry is shown.
  if (id != FidEntry)
    FRevealed.clear();
  FidEntry = id;
  // Being chosen counts as use. Refresh comes here only when the id differs, so following changes
  // to the shown entry does not touch its last-used time.
  if (entry)
    entry->SetLastUsed(Clock::Now());
  Rebuild();
}

// Looks the entry up anew on each call and gives null when there is no id, no finder or no match.
// Handlers may reload the list and free the object, so a pointer from here must not be used across
// OnStored or OnTagsChanged; call Entry again.
TPassEntry* TPassEntryCard::Entry() const
{
  return FidEntry != 0 && OnFindEntry ? OnFindEntry(FidEntry) : nullptr;
}

// Searches the control-to-field map backwards and returns null for a field that has no row. A
// masked value comes back as its QLineEdit, any other as its TTagEditFrame; ToggleReveal relies on
// that difference.
QWidget* TPassEntryCard::FieldControl(int32_t idField) const
{
  for (auto it = FValueOf.begin(); it != FValueOf.end(); ++it)
    if (it.value() == idField)
    {
      QWidget* control = qobject_cast<QWidget*>(it.key());
      // A formatted-text field is reported as its frame.
      if (auto* frame = control ? qobject_cast<TTagEditFrame*>(control->parentWidget()) : nullptr)
        return frame;
      return control;
    }
  return nullptr;
}

// Brings the card in line with the selected entry at the least cost: another id goes to SetEntry,
// an unchanged version does nothing, unsaved typing postpones the update, and the rest is rebuilt
// with the links left for later. A postponed update is not lost, as RememberBuilt is not called
// and the next Refresh sees the difference again.
void TPassEntryCard::Refresh(TPassEntry* selected)
{
  const int64_t id = selected ? selected->GetidItem() : 0;
  if (id != FidEntry)
  {
    SetEntry(selected);
    return;
  }
  TPassEntry* entry = Entry();
  // The remembered pointer is only compared, never followed, since its object may be freed by now.
  // Two nulls also match: an empty card stays as it is.
  if (entry == FBuiltEntry && (!entry || (entry->GetRevision() == FBuiltRevision &&
                                          entry->GetLastChanged() == FBuiltChanged)))
    return;
  // What the user is typing stays: it is stored when its field is left, and the card follows
  // the stored entry after that.
  if (HasTyping())
    return;
  Rebuild(true);
}

// Notes are asked separately because their editor is not in FValueOf.
bool TPassEntryCard::HasTyping() const
{
  for (auto it = FValueOf.begin(); it != FValueOf.end(); ++it)
    if (IsTyped(it.key()))
      return true;
  return PassNewNotesTEF && PassNewNotesTEF->RichViewEdit->document()->isModified();
}

bool TPassEntryCard::IsTyped(const QObject* control) const
{
  if (const auto* edit = qobject_cast<const QLineEdit*>(control))
    return edit->isModified();
  if (const auto* text = qobject_cast<const QTextEdit*>(control))
    return text->document()->isModified();
  return false;
}

// Notes which version the card shows. The store methods call it after their own writes too, so a
// Refresh that follows finds nothing new and leaves the control in use alone.
void TPassEntryCard::RememberBuilt(const TPassEntry* entry)
{
  FBuiltEntry = entry;
  FBuiltRevision = entry ? entry->GetRevision() : 0;
  FBuiltChanged = entry ? entry->GetLastChanged() : TDateTime();
}

// Lists the rows the card needs, in the order of the enabled field definitions. A value of spaces
// only counts as empty and gets no row. The result also serves as the layout's fingerprint:
// FillRows compares it with the list the current rows were built from.
std::vector<TPassEntryCard::TCardRow> TPassEntryCard::CardRows(TPassEntry& entry) const
{
  std::vector<TCardRow> rows;
  TPassEntryFieldList& fields = entry.GetFieldDefs();
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const TPassEntryField* field = fields.Items(i);
    const int32_t id = field->GetidField();
    // Notes have their own box below the rows and the title stands in the header.
    if (id == PassField::Notes || id == RetiredField || id == PassField::Title)
      continue;
    if (entry.GetFieldByID(id).trimmed().isEmpty())
      continue;
    // The password is masked whatever its definition says; other fields follow their definition.
    rows.push_back({id, field->GetName(), id == PassField::Password || field->GetMasked()});
  }
  return rows;
}

// Tries to show the entry's current values in the existing controls. It returns false before
// changing anything when the rows would not fit, and Rebuild then makes new ones.
bool TPassEntryCard::FillRows(TPassEntry& entry, const std::vector<TCardRow>& rows)
{
  const QString groups = entry.GetGroupNames();
  // Read-only state and the presence of the groups label are fixed when rows are made, so a change
  // in either needs new rows. For example, an entry leaving its last group has empty names while
  // FGroupNames still exists: true differs from false, and the fill is refused.
  if (!FRows || FRowsEntry != entry.GetidItem() || rows != FRowsBuilt || entry.GetReadOnly() != FRowsReadOnly ||
      groups.isEmpty() != (FGroupNames == nullptr) || !PassNewNotesTEF)
    return false;
  for (auto it = FValueOf.begin(); it != FValueOf.end(); ++it)
  {
    const int32_t id = it.value();
    if (auto* edit = qobject_cast<QLineEdit*>(it.key()))
    {
      const QString value = entry.GetFieldByID(id);
      // An equal text is not set again, which would move the cursor.
      if (edit->text() != value)
        edit->setText(value);
      edit->setModified(false);
    }
    else if (auto* frame = qobject_cast<TTagEditFrame*>(static_cast<QWidget*>(it.key())->parentWidget()))
    {
      // Laying out formatted text is the dearest part of the card: a value that stayed keeps
      // its layout.
      const QString html = entry.GetFieldByIDHTML(id);
      if (FRowValues.value(id) != html)
      {
        frame->SetText(html);
        FRowValues.insert(id, html);
      }
      frame->RichViewEdit->document()->setModified(false);
    }
  }
  if (FGroupNames)
    FGroupNames->setText(groups);
  const QString notes = entry.GetNotesHTML();
  if (notes != FRowNotes)
  {
    // Notes are laid out again only when they differ from the text last loaded, like the formatted
    // values above.
    PassNewNotesTEF->SetText(notes);
    FRowNotes = notes;
  }
  PassNewNotesTEF->RichViewEdit->document()->setModified(false);
  return true;
}

// Brings every part of the card up to date with the entry. Rows are refilled in place if FillRows
// accepts them; otherwise the old ones are removed first, then header, attachments and links are
// updated, and the new rows come last. LinksLater lets the links wait for the event loop when the
// panel already holds this very object.
void TPassEntryCard::Rebuild(bool LinksLater)
{
  TPassEntry* entry = Entry();
  RememberBuilt(entry);
  // The same entry stored again mostly keeps its rows (a title or a value changed in its
  // editor): they are filled again in place, which is much quicker than making the card anew.
  const std::vector<TCardRow> rows = entry ? CardRows(*entry) : std::vector<TCardRow>();
  const bool inPlace = entry && FillRows(*entry, rows);
  if (!inPlace)
  {
    // The map's keys are plain pointers to the row controls, so it is emptied along with them;
    // FieldControl and HasTyping would otherwise follow deleted widgets.
    FValueOf.clear();
    FMaskButtons.clear();
    FRowValues.clear();
    // Entry never looks up id 0, so FillRows refuses until new rows have been recorded at the end
    // of this method.
    FRowsEntry = 0;
    FGroupNames = nullptr;
    if (FRows)
      delete FScroll->takeWidget();
    PassGenBtn = nullptr;
    MaskBtn = nullptr;
    CopyUserBtn = nullptr;
    CopyPassBtn = nullptr;
    PassNewNotesTEF = nullptr;
  }
  // Must precede the tab button updates below: it shows or hides the page control, and the strip
  // of buttons is visible only with it.
  UpdateHeader(entry);
  LoadAttachmentFrames(entry);
  // Each rebuild makes the delayed load of an earlier one void. If two rebuilds queue timers with
  // generations 5 and 6, the first finds 6 in the field and does nothing; only the second loads
  // the links.
  const uint64_t generation = ++FLinksGeneration;
  // Only for the very object the page holds: a list read again frees the old ones.
  if (LinksLater && entry && entry == FLinksEntry && entry->GetidItem() == FLinksID)
  {
    // The timer captures the generation, not the entry, and looks the entry up when it fires, as
    // the list may have been read again by then. With the card as its context it does not fire
    // once the card is destroyed.
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == FLinksGeneration)
        FollowLinks(Entry());
    });
    UpdateTabButtons();
  }
  else
    FollowLinks(entry);
  if (!entry || inPlace)
    return;
  auto* rowsWidget = new QWidget(FScroll);
  FRows = rowsWidget;
  auto* rowsLayout = new QVBoxLayout(rowsWidget);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  const bool readOnly = entry->GetReadOnly();
  // At least 25 pixels, or two and a half times the font size: size 10 gives 25, size 12 gives 30,
  // both before scaling.
  const int rowHeight = std::max(SPix(this, 25), SPix(this, Params::MainForm.FontSize * 25 / 10));

  for (const TCardRow& shown : rows)
  {
    const int32_t id = shown.idField;
    const QString value = entry->GetFieldByID(id);
    auto* row = new QWidget(rowsWidget);
    row->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(Caption(shown.Caption, row));
    // Masked values need QLineEdit's password echo mode and so are plain text; the others are
    // formatted text in a frame.
    if (shown.Masked)
    {
      auto* edit = new QLineEdit(value, row);
      edit->setObjectName(PassEditName);
      edit->setEchoMode(FRevealed.contains(id) ? QLineEdit::Normal : QLineEdit::Password);
      edit->setReadOnly(readOnly);
      edit->setFrame(false);
      // Room for a few dots beside the buttons, however narrow the pane.
      edit->setMinimumWidth(SPix(this, 60));
      // The filter sees the focus leave and stores what was typed; without it, edits in this
      // control would never reach the entry.
      edit->installEventFilter(this);
      FValueOf.insert(edit, id);
      line->addWidget(edit, 1);
      // A read-only entry gets no generate button, and PassGenBtn stays null.
      if (id == PassField::Password && !readOnly)
      {
        PassGenBtn = new QToolButton(row);
        PassGenBtn->setText(GetLangStr(GenerateText));
        PassGenBtn->setToolTip(GetLangStr(GenerateHint));
        connect(PassGenBtn, &QToolButton::clicked, this, [this] { PassGenBtnClick(); });
        line->addWidget(PassGenBtn);
      }
      // Each masked value has its own reveal: showing one shows no other.
      auto* mask = new QToolButton(row);
      mask->setText(MaskText(FRevealed.contains(id)));
      mask->setToolTip(GetLangStr(MaskHint));
      connect(mask, &QToolButton::clicked, this, [this, id] { ToggleReveal(id); });
      line->addWidget(mask);
      FMaskButtons.insert(id, mask);
      if (id == PassField::Password)
      {
        MaskBtn = mask;
        CopyPassBtn = CopyButton(row, id);
        line->addWidget(CopyPassBtn);
      }
    }
    else
    {
      auto* frame = new TTagEditFrame(row);
      frame->setFrameShape(QFrame::NoFrame);
      frame->setFixedHeight(rowHeight - 2);
      frame->SetImmediateJump(true);
      const QString html = entry->GetFieldByIDHTML(id);
      frame->SetText(html);
      // Kept so that FillRows can tell whether this value has to be laid out again.
      FRowValues.insert(id, html);
      frame->RichViewEdit->document()->setModified(false);
      frame->RichViewEdit->setReadOnly(readOnly);
      // The inner editor takes the focus, not the frame, so both the filter and the map entry
      // belong to it; StoreControl finds the frame through its parent.
      frame->RichViewEdit->installEventFilter(this);
      FValueOf.insert(frame->RichViewEdit, id);
      // The entry is looked up when a tag is typed, because the object the row was built from may
      // be gone.
      connect(frame, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) {
        if (TPassEntry* entry = Entry())
          entry->AddTag(tag);
      });
      line->addWidget(frame, 1);
      if (id == PassField::UserName)
      {
        CopyUserBtn = CopyButton(row, id);
        line->addWidget(CopyUserBtn);
      }
    }
    rowsLayout->addWidget(row);
  }

  // The label is made only for an entry with groups; FillRows reads a null FGroupNames as having
  // none.
  const QString groups = entry->GetGroupNames();
  if (!groups.isEmpty())
  {
    auto* heading = new QLabel(GetLangStr(GroupsText), rowsWidget);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    rowsLayout->addWidget(heading);
    FGroupNames = new QLabel(groups, rowsWidget);
    FGroupNames->setEnabled(!readOnly);
    rowsLayout->addWidget(FGroupNames);
  }

  // Made even for empty notes, so there is a place to type them, and it takes the height the rows
  // leave over.
  PassNewNotesTEF = new TTagEditFrame(rowsWidget);
  PassNewNotesTEF->SetIsNotesTEF(true);
  PassNewNotesTEF->SetTextHint(GetLangStr(NotesPromptText));
  PassNewNotesTEF->setMinimumHeight(SPix(this, 134));
  FRowNotes = entry->GetNotesHTML();
  PassNewNotesTEF->SetText(FRowNotes);
  PassNewNotesTEF->RichViewEdit->document()->setModified(false);
  PassNewNotesTEF->RichViewEdit->setReadOnly(readOnly);
  // Attached after the text is in, so loading is no edit.
  PassNewNotesTEF->RichViewEdit->installEventFilter(this);
  rowsLayout->addWidget(PassNewNotesTEF, 1);
  // Above the strip of attachments, which stays.
  FScroll->setWidget(rowsWidget);
  // A widget given to a scroll area that is already visible stays hidden until shown explicitly.
  rowsWidget->show();
  // Recorded together with the finished rows: FillRows compares these three with the entry to
  // decide whether the controls can be reused.
  FRowsEntry = entry->GetidItem();
  FRowsBuilt = rows;
  FRowsReadOnly = readOnly;
}

// Loads the links panel only when the object or its version differs from what the panel holds,
// then shows or hides the links page by the count.
void TPassEntryCard::FollowLinks(TPassEntry* entry)
{
  // The panel keeps the entry object: a list read again gives new objects, which load anew.
  const int64_t linksID = entry ? entry->GetidItem() : 0;
  const TDateTime linksChanged = entry ? entry->GetLastChanged() : TDateTime();
  const uint64_t linksRevision = entry ? entry->GetRevision() : 0;
  // The pointer alone is not enough: a new object may get the address of a freed one, and the same
  // object changes when it is stored. So id, change time and revision are compared as well.
  if (entry != FLinksEntry || linksID != FLinksID || !(linksChanged == FLinksChanged) ||
      linksRevision != FLinksRevision)
  {
    FLinksLoaded = false;
    LinksFrame1->Load(entry, entry ? entry->EmailValues() : QString(), true, true);
    FLinksLoaded = true;
    FLinksEntry = entry;
    FLinksID = linksID;
    FLinksChanged = linksChanged;
    FLinksRevision = linksRevision;
  }
  // The links page shows when there are related items; links are added in the entry's editor.
  SetPageShown(pgLinks, LinksFrame1->Count() > 0);
  UpdateTabButtons();
}

// Serves the user name and the password; any id other than the user name gets the password's hint.
QToolButton* TPassEntryCard::CopyButton(QWidget* row, int32_t idField)
{
  auto* button = new QToolButton(row);
  button->setIcon(CopyIcon(this));
  button->setToolTip(GetLangStr(idField == PassField::UserName ? CopyUserNameHint : CopyPasswordHint));
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, idField] { CopyBtnClick(idField); });
  return button;
}

void TPassEntryCard::UpdateHeader(TPassEntry* entry)
{
  PassNewLbl->SetCaption(entry ? entry->GetFieldByIDHTML(PassField::Title).trimmed() : QString());
  PassNewLbl->parentWidget()->setVisible(entry);
  PassEntryEditPC->setVisible(entry);
  const int32_t idIcon = entry ? entry->GetIconIndex() : -1;
  // The icon list is read on first need and again when it lacks the wanted icon, such as one added
  // after the last read.
  if (idIcon >= 0 && entry && (!FIcons || !FIcons->FindIcon(idIcon)))
  {
    FIcons = std::make_unique<TNoteIconList>(entry->GetDB());
    FIcons->LoadAll();
  }
  const int side = SPix(this, 16);
  // Without a list or a picture for this icon, the style's file icon stands in.
  const QPixmap picture = FIcons ? NoteIconPixmap(*FIcons, idIcon, side, devicePixelRatioF()) : QPixmap();
  if (!picture.isNull())
    PassAvaPB->setPixmap(picture);
  else
    PassAvaPB->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(side, side));
  UpdateTags(entry);
}

// The tag bar hides when there are no tags, while the # button depends on write access alone, so a
// writable entry without tags can still get its first one.
void TPassEntryCard::UpdateTags(TPassEntry* entry)
{
  const bool writable = entry && !entry->GetReadOnly();
  const QString tags = entry ? entry->GetTags() : QString();
  TagsPnl->SetTags(tags, writable);
  TagsPnl->setVisible(!tags.isEmpty());
  SelectTagsBtn->setVisible(writable);
}

// Remembers the last database, so that a null entry can still load id 0 into the frames as
// read-only. Until the first entry arrives there is no database and nothing is loaded.
void TPassEntryCard::LoadAttachmentFrames(TPassEntry* entry)
{
  if (entry)
    FDB = &entry->GetDB();
  if (!FDB)
    return;
  for (QWidget* widget : findChildren<QWidget*>())
    if (auto* frame = dynamic_cast<TAttachmentsFrame*>(widget))
      frame->Load(*FDB, entry ? entry->GetidItem() : 0, entry ? entry->GetReadOnly() : true, false);
}

// Adds the two attachment views, the list on its own page and the strip under the card's rows. To
// be called once, as each call would add another pair.
void TPassEntryCard::HostAttachments()
{
  auto* list = new TAttachmFilesFrame(AttachmTS);
  AttachmTS->layout()->addWidget(list);
  list->OnCaptionChange = [this](const QString&) { UpdateTabButtons(); };
  AllNewTS->layout()->addWidget(new TAttachmFrame2(AllNewTS));
  // Chosen now, and again when the list's hide button switches the module to the strip.
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::FrameChosen, this, [this, list](QWidget* owner) {
    // The notifier is shared, so choices made for frames outside this card are ignored.
    if (owner == this || isAncestorOf(owner))
      SetPageShown(pgAttachments, !list->isHidden());
  });
  // Called after the connection above, so that a choice announced during the call already sets the
  // page.
  ShowAttachmentsFrame(this, Params::mPasswords);
  LoadAttachmentFrames(Entry());
}

void TPassEntryCard::LanguageChanged()
{
  for (QWidget* widget : findChildren<QWidget*>())
    if (auto* frame = dynamic_cast<TAttachmentsFrame*>(widget))
      frame->LanguageChanged();
  LinksFrame1->LanguageChanged();
  // Comes last because the attachments tab takes its text from the list's caption, which must be
  // in the new language first.
  UpdateTabButtons();
}

// Allows or forbids an extra page; the card page cannot be hidden. Hiding the page on show falls
// back to the card, so the pane never stays on a page without a button.
void TPassEntryCard::SetPageShown(TPage page, bool shown)
{
  if (page == pgCard)
    return;
  FPageShown[page] = shown;
  if (!shown && ActivePage() == page)
    ShowPage(pgCard);
  UpdateTabButtons();
}

void TPassEntryCard::ShowPage(TPage page)
{
  if (FPageShown[page])
    PassEntryEditPC->SetActivePageIndex(page);
  // Needed even when the page did not change: a click toggles a checkable button by itself, so
  // clicking the current tab would leave it unchecked.
  UpdateTabButtons();
}

TPassEntryCard::TPage TPassEntryCard::ActivePage() const
{
  // A page control without an active page reports a negative index, which is taken as the card.
  return TPage(std::max(0, PassEntryEditPC->ActivePageIndex()));
}

void TPassEntryCard::UpdateTabButtons()
{
  QToolButton* buttons[] = {MainTabBtn, AttachmTabBtn, ReferencesTabBtn};
  const int captions[] = {CardPageText, AttachmentsPageText, LinksPageText};
  int shown = 0;
  for (int page = pgCard; page <= pgLinks; ++page)
  {
    QToolButton* button = buttons[page];
    // The attachments page's caption carries the count of its list.
    TAttachmFilesFrame* list = page == pgAttachments ? GetAttachmentsFrame1(AttachmTS) : nullptr;
    QString caption = list ? list->Caption() : GetLangStr(captions[page]);
    // A count of 3 adds "  (3)"; zero adds nothing.
    if (page == pgLinks && LinksFrame1->Count() > 0)
      caption += QStringLiteral("  (") + QString::number(LinksFrame1->Count()) + u')';
    button->setText(caption);
    button->setVisible(FPageShown[page]);
    button->setChecked(ActivePage() == page);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + SPix(this, 20));
    shown += FPageShown[page];
  }
  // One page needs no choice, so the strip shows from two pages up. isVisibleTo gives the right
  // answer even while the card itself is not on screen, where isVisible would be false.
  PassTabBtnsPnl->setVisible(shown > 1 && PassEntryEditPC->isVisibleTo(this));
}

// Stores a control's typed text when it loses focus, which also happens when the user switches to
// another window. The event is passed on, so the control still handles it.
bool TPassEntryCard::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::FocusOut && Entry())
  {
    if (PassNewNotesTEF && watched == PassNewNotesTEF->RichViewEdit)
      StoreNotes();
    else
      StoreControl(watched);
  }
  return QWidget::eventFilter(watched, event);
}

void TPassEntryCard::StoreControl(QObject* control)
{
  // Only what the user typed is written: a value the card merely shows may be older than the
  // stored one (the editor or a sync stored the entry since), and writing it back would undo
  // that change.
  if (!FValueOf.contains(control) || !IsTyped(control))
    return;
  const int32_t id = FValueOf.value(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control))
  {
    StoreValue(id, edit->text(), false);
    // Cleared only after the store: if the OnStored handler calls Refresh for this entry, the flag
    // still counts as typing and keeps the card from deleting this control before it is used here.
    edit->setModified(false);
  }
  else if (auto* frame = qobject_cast<TTagEditFrame*>(static_cast<QWidget*>(control)->parentWidget()))
  {
    StoreValue(id, frame->GetText(), true);
    frame->RichViewEdit->document()->setModified(false);
  }
}

// Writes one field and stores the entry, unless it is missing, read-only or already holds the
// value. A value emptied here keeps its blank row for now; the row goes when a later rebuild finds
// the field empty in CardRows.
void TPassEntryCard::StoreValue(int32_t idField, const QString& value, bool tagText)
{
  TPassEntry* entry = Entry();
  if (!entry || entry->GetReadOnly())
    return;
  // Compared in the form it will be written in, formatted or plain, since the two forms of one
  // value can differ.
  const QString stored = tagText ? entry->GetFieldByIDHTML(idField) : entry->GetFieldByID(idField);
  if (value == stored)
    return;
  if (tagText)
    entry->SetFieldByIDHTML(idField, value);
  else
    entry->SetFieldByID(idField, value);
  entry->Store(false);
  // The card shows this version: no rebuild under the user's hands.
  RememberBuilt(entry);
  PassNewLbl->SetCaption(entry->GetFieldByIDHTML(PassField::Title).trimmed());
  // Last, because the handler may reload the list and free the entry; by then the version is
  // already remembered.
  Stored(*entry);
}

void TPassEntryCard::Stored(TPassEntry& entry)
{
  if (OnStored)
    OnStored(entry);
}

// The notes' counterpart of StoreControl. The modified flag alone decides whether to write; the
// text is not compared with the stored notes.
void TPassEntryCard::StoreNotes()
{
  TPassEntry* entry = Entry();
  if (!entry || entry->GetReadOnly() || !PassNewNotesTEF->RichViewEdit->document()->isModified())
    return;
  entry->SetNotesHTML(PassNewNotesTEF->GetText());
  entry->Store(false);
  RememberBuilt(entry);
  PassNewNotesTEF->RichViewEdit->document()->setModified(false);
  Stored(*entry);
}

void TPassEntryCard::MaskBtnClick()
{
  ToggleReveal(PassField::Password);
}

// Switches one value between dots and plain text in its existing control, so typing in progress is
// kept. The choice is held by field id in FRevealed, from which Rebuild restores it for new rows.
void TPassEntryCard::ToggleReveal(int32_t idField)
{
  const bool shown = !FRevealed.contains(idField);
  if (shown)
    FRevealed.insert(idField);
  else
    FRevealed.remove(idField);
  if (auto* edit = qobject_cast<QLineEdit*>(FieldControl(idField)))
    edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  if (QToolButton* mask = FMaskButtons.value(idField))
  {
    mask->setText(MaskText(shown));
    mask->clearFocus();
  }
}

bool TPassEntryCard::Revealed(int32_t idField) const
{
  return FRevealed.contains(idField);
}

void TPassEntryCard::PassGenBtnClick()
{
  TPassEntry* entry = Entry();
  if (!entry)
    return;
  // An empty result means no new password, and the entry stays untouched.
  const QString password = OnGeneratePassword(this, entry->GetFieldByID(PassField::Password));
  if (password.isEmpty())
    return;
  entry->SetFieldByID(PassField::Password, password);
  entry->Store(false);
  Stored(*entry);
  // Rebuild looks the entry up itself, so it does not depend on the object used above, which the
  // handler may have replaced. It also remembers the new version.
  Rebuild();
}

// Copies the stored value of a field, then asks the owner to start the clipboard's clearing, if a
// handler is set.
void TPassEntryCard::CopyBtnClick(int32_t idField)
{
  TPassEntry* entry = Entry();
  if (!entry)
    return;
  // A value being typed is what the user sees: it is stored first, as leaving it would. One
  // only shown is copied as the vault holds it.
  for (auto it = FValueOf.begin(); it != FValueOf.end(); ++it)
    if (it.value() == idField)
    {
      StoreControl(it.key());
      // The loop must end here: storing runs the owner's handler, which may lead to changes in
      // FValueOf and leave the iterator invalid.
      break;
    }
  // Looked up again, because that same handler may have reloaded the list.
  if (!(entry = Entry()))
    return;
  CopySecretToClipboard(entry->GetFieldByID(idField));
  if (OnStartClearClipboard)
    OnStartClearClipboard();
  if (QWidget* button = idField == PassField::UserName ? CopyUserBtn : CopyPassBtn)
    button->clearFocus();
}

void TPassEntryCard::DelTagClick(const QString& tag)
{
  TPassEntry* entry = Entry();
  if (!entry || entry->GetReadOnly())
    return;
  entry->RemoveTag(tag);
  entry->Store(false);
  TagsChanged(*entry);
}

// Redraws only the header's tags. OnTagsChanged takes the place of OnStored here: with it set,
// OnStored is not called for a tag change.
void TPassEntryCard::TagsChanged(TPassEntry& entry)
{
  UpdateTags(&entry);
  if (OnTagsChanged)
    OnTagsChanged(entry);
  else
    Stored(entry);
}

void TPassEntryCard::SelectTagsBtnClick()
{
  TPassEntry* entry = Entry();
  // A false result from the picker means the tags did not change, so nothing is reported.
  if (!entry || entry->GetReadOnly() || !OnSelectTags || !OnSelectTags(this, *entry))
    return;
  // The picker stored the entry; it may be gone from the list the view reloaded since.
  if ((entry = Entry()))
    TagsChanged(*entry);
}
