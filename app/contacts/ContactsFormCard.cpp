/*
 * Builds and runs an editable card for one contact. CreateCard makes the header, the scrolled
 * panel and seven hidden sections once; UpdateContNewPreview then fills them from ShownContact
 * through one builder per kind of field, and UpdateContNewColumns spreads the sections over one or
 * two columns. Rows, controls and code are tied by dynamic properties: "tag" and "editor" on a
 * row, "field" on a control. CardEvent watches focus and keys and sends text values through
 * CommitCardValue to WriteCardValue, while other controls write on change. FUpdatingContact is set
 * during a fill so that the filling itself writes nothing to the contact.
 */
#include "app/contacts/ContactAddress.h"
#include "app/contacts/ContactCardRows.h"
#include "app/contacts/ContactsForm.h"
#include "controls/CheckListDialog.h"
#include "controls/ContactAvatar.h"
#include "controls/DateFieldFrame.h"
#include "controls/SearchEdit.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Shell.h"
#include "foundation/net/NetServices.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Account.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// The card of card mode: the shown contact as a header (avatar, name line) over sections of
// labelled rows, each value edited in its own control and written to the contact when the
// control is left.

namespace
{
// The section captions double as a switch in AddCardSection: a number makes a caption label, 0
// makes none. That is why the names section is created with 0 instead of a constant from here.
constexpr int PhonesText = /*lang*/ 620;
constexpr int InternetText = /*lang*/ 621;
constexpr int AddressesText = /*lang*/ 622;
constexpr int OtherFieldsText = /*lang*/ 623;
constexpr int GroupsText = /*lang*/ 220;
constexpr int NotesCaptionText = /*lang*/ 226;
constexpr int NotesHintText = /*lang*/ 325;
constexpr int CheckedText = /*lang*/ 27;
constexpr int MiddleName = 16;
constexpr int FurtherNamePart = 17;

// The position in this array is a section's number throughout: 0 names, 1 phones, 2 internet, 3
// addresses, 4 other fields, 5 groups, 6 notes. The builders index it with literals, CardSection
// finds widgets by these object names, and the columns follow this order, so an entry moved here
// has to be moved in those places too.
const char* const SectionNames[] = {"ContNewNamesPan", "ContNewPhonesPan",  "ContNewInternetPan", "ContNewAddressesPan",
                                    "ContNewAdditPan", "ContNewMembPan", "ContNewNotesPan"};

// Decides between the names section and the rest: BuildCardTexts takes a field for section 0 when
// this holds, and BuildCardOther skips it, so the two do not show the same field twice. Besides
// the listed ids, a text field flagged to show at the bottom counts as a name field.
bool IsNameField(const TContactField& Field)
{
  const int32_t id = Field.GetidField();
  return id == ContactField::FirstName || id == ContactField::LastName || id == MiddleName ||
         id == FurtherNamePart || id == ContactField::Company || (Field.GetType() == ftText && Field.GetShowAtBottom());
}

// The first line of the field's value list is the text for "yes", the second the text for "no". A
// list that is too short gives an empty string instead of an index out of range.
QString YesNoFirst(const TContactField& Field)
{
  const QStringList& Texts = Field.GetValues().Lines();
  return Texts.isEmpty() ? QString() : Texts[0];
}

QString YesNoSecond(const TContactField& Field)
{
  const QStringList& Texts = Field.GetValues().Lines();
  return Texts.size() > 1 ? Texts[1] : QString();
}

// A missing row and a row without a tag both give 0, which HideCardRowsFrom also uses to untag a
// row. In an address row the tag is the block's id, not that of the part being edited.
int32_t RowField(const QWidget* Row)
{
  return Row ? Row->property("tag").toInt() : 0;
}

// The round avatar of the shown contact, faded to half while the pointer is over it.
class TCardAvatar : public QWidget
{
public:
  // The contact is asked for through a callback at each paint instead of being kept as a pointer,
  // so the avatar follows a change of contact with a mere update() and holds nothing that could go
  // stale.
  TCardAvatar(QWidget* Parent, std::function<TContact*()> Shown, std::function<void(QMouseEvent&)> Clicked)
    : QWidget(Parent), FShown(std::move(Shown)), FClicked(std::move(Clicked))
  {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    TContact* Contact = FShown();
    if (!Contact)
      return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    // The opacity must be set before the avatar is drawn, as the painter applies it to what
    // follows. 127 of 255 is just under one half.
    if (underMouse())
      Painter.setOpacity(127 / 255.0);
    DrawAva(*Contact, Painter, rect());
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* Event) override
  {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off the avatar before letting go cancels the click. The button is not tested here;
    // it is handed on to AvatarClick.
    if (rect().contains(Event->position().toPoint()))
      FClicked(*Event);
  }

private:
  std::function<TContact*()> FShown;
  std::function<void(QMouseEvent&)> FClicked;
};
}

QWidget* TContactsForm::MakeAvatarBox(QWidget* Parent)
{
  return new TCardAvatar(Parent, [this] { return ShownContact(); },
                         [this](QMouseEvent& Event) { AvatarClick(Event.button(), Event.globalPosition().toPoint()); });
}

// Runs once, before the other card methods, which reach the sections through ContNewSBPan.
// PreviewPnl and ContactEditPC have to exist by then. The header panel and the page are created
// hidden, and the sections stay hidden until a builder has something to show in them.
void TContactsForm::CreateCard()
{
  ContNewPnl = new QWidget(PreviewPnl);
  ContNewPnl->setObjectName("ContNewPnl");
  ContNewPnl->setAutoFillBackground(true);
  ContNewPnl->setBackgroundRole(QPalette::Base);
  ContNewPnl->setFixedHeight(SPix(87));
  ContAvaPB = MakeAvatarBox(ContNewPnl);
  ContAvaPB->setObjectName("ContAvaPB");
  ContAvaPB->setGeometry(SPix(11), SPix(11), SPix(64), SPix(64));
  ContNewNameLbl = new TTagText(ContNewPnl);
  ContNewNameLbl->setObjectName("ContNewNameLbl");
  QFont NameFont = ContNewNameLbl->font();
  NameFont.setPointSizeF(NameFont.pointSizeF() * 1.5);
  ContNewNameLbl->setFont(NameFont);
  // One line, cut with an ellipsis where the card is narrow.
  ContNewNameLbl->SetDrawFlags(DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
  ContNewNameLbl->installEventFilter(this);
  ContNewPnl->installEventFilter(this);
  ContNewPnl->hide();

  AllNewTS = new QWidget(ContactEditPC);
  AllNewTS->setObjectName("AllNewTS");
  auto* PageLayout = new QVBoxLayout(AllNewTS);
  PageLayout->setContentsMargins(0, 0, 0, 0);
  ContNewSB = new QScrollArea(AllNewTS);
  ContNewSB->setObjectName("ContNewSB");
  ContNewSB->setFrameShape(QFrame::NoFrame);
  ContNewSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ContNewSB->setWidgetResizable(true);
  ContNewSB->setMinimumSize(1, 1);
  PageLayout->addWidget(ContNewSB);
  ContNewSBPan = new QWidget;
  ContNewSBPan->setObjectName("ContNewSBPan");
  ContNewSBPan->setAutoFillBackground(true);
  ContNewSBPan->setBackgroundRole(QPalette::Base);
  auto* Columns = new QHBoxLayout(ContNewSBPan);
  Columns->setContentsMargins(0, 0, 0, 0);
  Columns->setSpacing(0);
  ContNewCol1Pan = new QWidget(ContNewSBPan);
  ContNewCol1Pan->setObjectName("ContNewCol1Pan");
  ContNewCol2Pan = new QWidget(ContNewSBPan);
  ContNewCol2Pan->setObjectName("ContNewCol2Pan");
  // Both columns get the same stretch and a vertical layout without gaps. UpdateContNewColumns
  // later casts these layouts to QVBoxLayout without a check, so their kind must not change here.
  for (QWidget* Column : {ContNewCol1Pan, ContNewCol2Pan})
  {
    auto* Layout = new QVBoxLayout(Column);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Columns->addWidget(Column, 1, Qt::AlignTop);
  }
  ContNewCol2Pan->hide();
  ContNewSB->setWidget(ContNewSBPan);
  ContNewSB->viewport()->installEventFilter(this);

  AddCardSection(SectionNames[0], 0);
  AddCardSection(SectionNames[1], PhonesText);
  AddCardSection(SectionNames[2], InternetText);
  AddCardSection(SectionNames[3], AddressesText);
  AddCardSection(SectionNames[4], OtherFieldsText);
  AddCardSection(SectionNames[5], GroupsText);
  QWidget* Notes = AddCardSection(SectionNames[6], NotesCaptionText);
  // The notes editor is made once and kept, unlike the value controls of the rows. It is not put
  // in a "cardRow" widget, so CardRows and CardStep do not see it, and Enter and the arrow keys
  // keep their usual meaning while notes are typed.
  ContNewNotesTEF = new TTagEditFrame(Notes);
  ContNewNotesTEF->setObjectName("ContNewNotesTEF");
  ContNewNotesTEF->SetDB(&FDB);
  ContNewNotesTEF->SetImmediateJump(true);
  ContNewNotesTEF->SetIsNotesTEF(true);
  ContNewNotesTEF->setMinimumHeight(SPix(100));
  // The editor lines up with the values' captions, the section's caption with the others.
  auto* NotesRow = new QHBoxLayout;
  NotesRow->setContentsMargins(SPix(10), 0, SPix(10), SPix(5));
  NotesRow->addWidget(ContNewNotesTEF);
  static_cast<QVBoxLayout*>(Notes->layout())->addLayout(NotesRow, 1);
  connect(ContNewNotesTEF, &TTagEditFrame::OnInputTag, this,
          [this](TTagEditFrame*, const QString& Tag) { OnInputTag(Tag); });
  // The filter sits on the inner editor and not on the frame, because the inner editor is what
  // holds the focus and gets the keys; its FocusOut is what stores the notes.
  ContNewNotesTEF->RichViewEdit->installEventFilter(this);
  ColourCardCaptions();
  AllNewTS->hide();
  ContactEditPC->addWidget(AllNewTS);
}

// Makes a section at the foot of the first column and leaves it hidden. The name becomes the
// object name by which CardSection finds it, so it has to be unique within the panel.
QWidget* TContactsForm::AddCardSection(const char* Name, int Caption)
{
  auto* Section = new QWidget(ContNewCol1Pan);
  Section->setObjectName(Name);
  auto* Layout = new QVBoxLayout(Section);
  // A section without a caption gets a top margin of its own, since the caption label would
  // otherwise bring the distance to what stands above.
  Layout->setContentsMargins(0, Caption ? 0 : SPix(6), 0, SPix(5));
  Layout->setSpacing(0);
  if (Caption)
  {
    auto* Label = new QLabel(Section);
    Label->setObjectName(QStringLiteral("Label%1").arg(Caption));
    SetLangTag(Label, Caption);
    QFont Font = Label->font();
    Font.setPointSize(Font.pointSize() + SPix(2));
    Font.setBold(true);
    Label->setFont(Font);
    Label->setContentsMargins(SPix(10), SPix(8), SPix(10), SPix(2));
    // Marks the label for ColourCardCaptions, which recolours labels bearing this property and
    // leaves captions of rows and value labels alone.
    Label->setProperty("sectionCaption", true);
    Layout->addWidget(Label);
  }
  static_cast<QVBoxLayout*>(ContNewCol1Pan->layout())->addWidget(Section);
  Section->hide();
  return Section;
}

void TContactsForm::ColourCardCaptions()
{
  // Dark grey on a light card, light grey on a dark one; again when the theme changes.
  const bool Dark = Params::IsZELKDarkTheme();
  for (auto* Label : ContNewSBPan->findChildren<QLabel*>())
    if (Label->property("sectionCaption").toBool())
    {
      QPalette Colours = Label->palette();
      Colours.setColor(QPalette::WindowText, Dark ? QColor(214, 214, 214) : QColor(66, 66, 66));
      Label->setPalette(Colours);
    }
}

// The search covers the whole panel and not one column, since UpdateContNewColumns moves sections
// between the two.
QWidget* TContactsForm::CardSection(const char* Name) const
{
  return ContNewSBPan->findChild<QWidget*>(QString::fromLatin1(Name));
}

// Returns the rows in the order they were created, hidden ones included, and leaves out the
// caption label and anything else without the "cardRow" property. Callers that care about what is
// on show have to test isHidden themselves, as CardEditor and CardStep do.
QList<QWidget*> TContactsForm::CardRows(const char* Name) const
{
  QList<QWidget*> Rows;
  if (QWidget* Section = CardSection(Name))
    for (QObject* Child : Section->children())
      if (auto* Row = qobject_cast<QWidget*>(Child); Row && Row->property("cardRow").toBool())
        Rows << Row;
  return Rows;
}

// Finds the control that edits a field by its "field" property. Hidden rows are passed over
// because a row left from an earlier contact keeps its old editor and field number. Null comes
// back when the field has no row, for instance because its value was emptied. The notes are not
// found here, as they have no row.
QWidget* TContactsForm::CardEditor(int32_t idField) const
{
  for (const char* Name : SectionNames)
    for (QWidget* Row : CardRows(Name))
      if (!Row->isHidden())
        if (auto* Editor = qobject_cast<QWidget*>(Row->property("editor").value<QObject*>());
            Editor && Editor->property("field").toInt() == idField)
          return Editor;
  return nullptr;
}

int TContactsForm::CardRowHeight() const
{
  // The height grows with the font but has a floor: at font size 12 the second term is 12 * 25 /
  // 10 = 30, at size 8 it is 20 and the scaled 25 wins.
  return std::max(SPix(25), int(std::lround(Params::MainForm.FontSize * 25 / 10.0)));
}

// Gives the row at Index, making it only when the section has no row there yet. Callers count
// Index up by one for each value shown, so it is at most the number of existing rows and a new row
// lands last. The row comes back shown, with its caption set and no editor; the caller adds the
// control and sets "editor".
QWidget* TContactsForm::CardRow(QWidget* Section, int Index, int32_t idField, const QString& Caption)
{
  // Rows of the first sections stay between contacts; only their values change.
  const QList<QWidget*> Rows = CardRows(Section->objectName().toLatin1().constData());
  QWidget* Row = Index < Rows.size() ? Rows[Index] : nullptr;
  if (!Row)
  {
    Row = new QWidget(Section);
    Row->setProperty("cardRow", true);
    auto* Layout = new QHBoxLayout(Row);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Label = new QLabel(Row);
    Label->setObjectName("CaptionLbl");
    // The 140 units are the caption's 120 plus a margin of 10 on either side, which is why the
    // text below is elided at 120. FitPhoneEdit subtracts the same 140.
    Label->setFixedWidth(SPix(120) + SPix(20));
    Label->setContentsMargins(SPix(10), SPix(4), SPix(10), 0);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setForegroundRole(QPalette::PlaceholderText);
    Label->installEventFilter(this);
    Layout->addWidget(Label);
    static_cast<QVBoxLayout*>(Section->layout())->addWidget(Row);
  }
  // The value control of a reused row is made anew: the kinds differ between contacts.
  QLayout* Layout = Row->layout();
  // Item 0 is the caption, which stays; the controls, stretches and spacings behind it are taken
  // out. The layout item is deleted at once, but the widget only later, so that a control whose
  // own event led to this call outlives that event.
  while (Layout->count() > 1)
  {
    QLayoutItem* Item = Layout->takeAt(1);
    if (QWidget* Old = Item->widget())
    {
      Old->hide();
      Old->deleteLater();
    }
    delete Item;
  }
  auto* Label = Row->findChild<QLabel*>("CaptionLbl", Qt::FindDirectChildrenOnly);
  Label->setText(Label->fontMetrics().elidedText(Caption, Qt::ElideRight, SPix(120)));
  Label->setToolTip(Caption);
  Row->setProperty("tag", idField);
  // The property holds a bare pointer to the control just given up. Clearing it keeps CardEditor,
  // CardStep and the caption's double click from reaching a control that is about to be deleted.
  Row->setProperty("editor", QVariant());
  Row->setMinimumHeight(CardRowHeight());
  Row->show();
  return Row;
}

// Makes the formatted text control of a row and registers it as the row's editor. It does not know
// its field: BuildCardTexts and BuildCardOther set "field" afterwards, and without that
// CommitCardValue would write to field 0. With Tags set, a tag typed into the text goes to
// OnInputTag.
TTagEditFrame* TContactsForm::CardTextFrame(QWidget* Row, const QString& Html, bool Tags)
{
  auto* Frame = new TTagEditFrame(Row);
  Frame->SetDB(&FDB);
  Frame->SetImmediateJump(true);
  Frame->setFrameShape(QFrame::NoFrame);
  Frame->RichViewEdit->setFrameShape(QFrame::NoFrame);
  Frame->setContentsMargins(0, SPix(2), SPix(10), 0);
  Frame->setFixedHeight(CardRowHeight());
  Frame->SetTextToFind(SearchText());
  Frame->SetText(Html);
  Frame->RichViewEdit->installEventFilter(this);
  if (Tags)
    connect(Frame, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& Tag) { OnInputTag(Tag); });
  Row->layout()->addWidget(Frame);
  Row->setProperty("editor", QVariant::fromValue<QObject*>(Frame));
  return Frame;
}

// Fills the card from the shown contact. The order matters: store what is being typed, fetch the
// contact again, block writes, rebuild the sections, lay out the columns, and give the focus back.
// With no contact the scrolled area is hidden and the rest is left as it was.
void TContactsForm::UpdateContNewPreview()
{
  TContact* Contact = ShownContact();
  if (!Contact)
  {
    ContNewSB->hide();
    return;
  }
  ContNewSB->show();
  // The same card asked for again soon, as a refill after a store asks, is only laid out: the
  // control being typed in stays.
  const qint64 Now = Clock::CurrentDateTime().toMSecsSinceEpoch();
  // The shortcut is not taken while the search box has the focus, because the marked search text
  // in the values has to follow the typing there. The last comparison covers a system clock that
  // was set back: the difference would then be negative, pass as recent and hold the old card
  // until the clock caught up.
  if (!FindCB->hasFocus() && FCardBuiltID == Contact->GetidItem() && Now - FCardBuiltAt < CardRebuildGuardMs &&
      Now >= FCardBuiltAt)
  {
    UpdateContNewColumns();
    return;
  }
  // A value being typed goes to the contact before its control is made anew, and the new one
  // takes the keyboard: a refill of the list after a store must not swallow what is typed.
  int32_t Typing = 0;
  // This has to come before FUpdatingContact is set below, since WriteCardValue drops what it gets
  // while that flag is on. Typing stays 0 when the focus is outside the card or on a control that
  // holds no text value, and then no focus is restored.
  if (QWidget* Focused = QApplication::focusWidget(); Focused && ContNewSBPan->isAncestorOf(Focused))
    Typing = CommitCardValue(Focused);
  // Asked for again because the write above may have changed what is shown, so the earlier pointer
  // is not relied on.
  Contact = ShownContact();
  if (!Contact)
    return;
  FCardBuiltAt = Now;
  FCardBuiltID = Contact->GetidItem();
  ++FCardBuilds;
  // The former value is put back on leaving instead of plain false, so a fill started while the
  // flag was already on does not switch it off for its caller. While it is on, the focus lost by a
  // control being hidden and the values set by the builders reach WriteCardValue without effect.
  // The scope guard also turns repainting on again on whichever way the method is left.
  const bool WasUpdating = FUpdatingContact;
  FUpdatingContact = true;
  const auto Done = qScopeGuard([this, WasUpdating] {
    FUpdatingContact = WasUpdating;
    ContNewSBPan->setUpdatesEnabled(true);
  });
  ContNewSBPan->setUpdatesEnabled(false);
  ColourCardCaptions();
  const bool ReadOnly = Contact->GetReadOnly();
  BuildCardTexts(*Contact, 0, true);
  BuildCardPhones(*Contact);
  BuildCardTexts(*Contact, 2, false);
  BuildCardAddresses(*Contact);
  BuildCardOther(*Contact);
  BuildCardMembership(*Contact);
  {
    // Putting the text in must not come out as signals of the frame, such as OnInputTag, which
    // would add a tag to the contact. The inner braces end the blocking as soon as the notes are
    // filled.
    const QSignalBlocker Blocker(ContNewNotesTEF);
    ContNewNotesTEF->SetTextHint(GetLangStr(NotesHintText));
    ContNewNotesTEF->SetTextToFind(SearchText());
    ContNewNotesTEF->SetText(Contact->GetNotesHTML());
    ContNewNotesTEF->RichViewEdit->setReadOnly(ReadOnly);
    ContNewNotesTEF->setProperty("modified", false);
  }
  // The notes section is shown even when there are no notes, so that there is a place to type the
  // first ones; the other sections vanish when they have nothing to show.
  CardSection(SectionNames[6])->show();
  // For a read-only contact the controls of a row are disabled, apart from its caption. Rows with
  // a tag frame are excepted, so their text can still be selected; BuildCardTexts makes those
  // frames read-only instead.
  for (const char* Name : SectionNames)
    for (QWidget* Row : CardRows(Name))
      if (auto* Editor = qobject_cast<QWidget*>(Row->property("editor").value<QObject*>()))
        for (QWidget* Control : Row->findChildren<QWidget*>())
          if (Control->objectName() != "CaptionLbl")
            Control->setEnabled(!ReadOnly || qobject_cast<TTagEditFrame*>(Editor));
  UpdateContNewColumns();
  if (Typing == ContactField::Notes)
    ContNewNotesTEF->RichViewEdit->setFocus();
  else if (QWidget* Editor = Typing ? CardEditor(Typing) : nullptr)
  {
    // Shown now, not on the layout's next turn: a hidden control takes no focus.
    Editor->show();
    auto* Frame = qobject_cast<TTagEditFrame*>(Editor);
    (Frame ? Frame->RichViewEdit : Editor)->setFocus();
  }
}

// Serves two sections: the names with Names set, the internet fields without it. Fields come in
// the order of the field list. With a first and a last name filled and the middle one empty, the
// rows used are 0 and 1, and a row 2 left from the previous contact is hidden at the end.
void TContactsForm::BuildCardTexts(TContact& Contact, int Section, bool Names)
{
  const TContactFieldList& Fields = Contacts().GetFields();
  int Count = 0;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField& Field = *Fields.Items(I);
    const QString Html = Contact.GetFieldByIDHTML(Field.GetidField());
    // Emptiness is judged on the text without its markup, so a value made up of nothing but tags
    // and blanks gets no row.
    if ((Names ? !IsNameField(Field) : Field.GetType() != ftInternet) || TagTextToText(Html).trimmed().isEmpty())
      continue;
    QWidget* Row = CardRow(CardSection(SectionNames[Section]), Count++, Field.GetidField(), Field.GetName());
    // Tags typed into an internet address join the contact; names are capitalised.
    TTagEditFrame* Frame = CardTextFrame(Row, Html, !Names);
    Frame->setProperty("field", Field.GetidField());
    Frame->SetCapitalizeable(Names);
    Frame->RichViewEdit->setReadOnly(Contact.GetReadOnly());
  }
  HideCardRowsFrom(Section, Count);
}

// Count is the number of rows the new contact uses. With 5 rows from before and a count of 2, rows
// 2, 3 and 4 are hidden and kept for reuse; with a count of 0 the section goes too, caption and
// all.
void TContactsForm::HideCardRowsFrom(int Section, int Count)
{
  const QList<QWidget*> Rows = CardRows(SectionNames[Section]);
  for (int I = Count; I < Rows.size(); ++I)
  {
    // Untagged too: an address block's text is read from its rows by their tags.
    Rows[I]->hide();
    Rows[I]->setProperty("tag", 0);
  }
  CardSection(SectionNames[Section])->setVisible(Count > 0);
}

// Fills one row per phone field that has a number: the editable number, a dial button beside it,
// and a stretch that keeps both to the left. The number is plain text, so it is read with
// GetFieldByID and written back without markup.
void TContactsForm::BuildCardPhones(TContact& Contact)
{
  QWidget* Section = CardSection(SectionNames[1]);
  const TContactFieldList& Fields = Contacts().GetFields();
  int Count = 0;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField& Field = *Fields.Items(I);
    const QString Value = Contact.GetFieldByID(Field.GetidField());
    if (Field.GetType() != ftPhone || Value.trimmed().isEmpty())
      continue;
    const int32_t id = Field.GetidField();
    QWidget* Row = CardRow(Section, Count++, id, Field.GetName());
    auto* Edit = new QLineEdit(Value, Row);
    Edit->setObjectName("PhoneEd");
    Edit->setFrame(false);
    Edit->setProperty("field", id);
    Edit->setReadOnly(Contact.GetReadOnly());
    Edit->setTextMargins(SPix(4), SPix(4), SPix(4), 0);
    Edit->installEventFilter(this);
    auto* Dial = new QToolButton(Row);
    Dial->setObjectName("DialBtn");
    Dial->setAutoRaise(true);
    // Without focus of its own the button leaves the keyboard in the number when it is clicked, so
    // dialling does not end the editing.
    Dial->setFocusPolicy(Qt::NoFocus);
    Dial->setText(QStringLiteral("\u260E"));
    const int Side = Edit->fontMetrics().height() + 3;
    Dial->setFixedSize(Side + SPix(6), Side + SPix(6));
    Row->layout()->addWidget(Edit);
    Row->layout()->addWidget(Dial);
    static_cast<QHBoxLayout*>(Row->layout())->addStretch(1);
    Row->setProperty("editor", QVariant::fromValue<QObject*>(Edit));
    // The number is taken from the edit at the moment of the click, so a number just typed is
    // dialled even before it has been stored. The contact is likewise looked up then.
    connect(Dial, &QToolButton::clicked, this, [this, Edit] {
      if (TContact* Shown = ShownContact())
        CallTo(Shown->FSubject, Edit->text());
    });
    connect(Edit, &QLineEdit::textChanged, this, [this, Row] { FitPhoneEdit(Row); });
    FitPhoneEdit(Row);
  }
  HideCardRowsFrom(1, Count);
}

void TContactsForm::FitPhoneEdit(QWidget* Row)
{
  auto* Edit = Row->findChild<QLineEdit*>();
  auto* Button = Row->findChild<QToolButton*>();
  if (!Edit || !Button)
    return;
  const QString Text = Edit->text().trimmed();
  // A cleared number has nothing to dial.
  Button->setVisible(!Text.isEmpty());
  // The edit is as wide as its text plus 16 for the margins and the cursor, limited by the room in
  // the row. In a row of 400 with a button of 22 the room is 400 - 140 - 22 - 15 = 223, so a text
  // of 90 gives a width of 106. A row not laid out yet may be too narrow for a sensible room of
  // more than 40; then the text's width is used as it is, and never less than 40.
  const int TextWidth = Edit->fontMetrics().horizontalAdvance(Edit->text()) + SPix(8) + SPix(8);
  const int Room = Row->width() - SPix(140) - Button->width() - SPix(15);
  Edit->setFixedWidth(std::max(SPix(40), Room > SPix(40) ? std::min(TextWidth, Room) : TextWidth));
}

// An address is a block of fields: the block is the address field that is its own parent, and its
// parts are the address fields naming it as parent, the block itself among them. The outer loop
// finds the blocks, the inner one gives each filled part a row, so the parts stand together
// wherever they are in the field list.
void TContactsForm::BuildCardAddresses(TContact& Contact)
{
  QWidget* Section = CardSection(SectionNames[3]);
  const TContactFieldList& Fields = Contacts().GetFields();
  int Count = 0;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField& Block = *Fields.Items(I);
    if (Block.GetType() != ftAddress || Block.GetidParent() != Block.GetidField())
      continue;
    bool First = true;
    for (int K = 0; K < Fields.EnabledCount(); ++K)
    {
      const TContactField& Part = *Fields.Items(K);
      if (Part.GetType() != ftAddress || Part.GetidParent() != Block.GetidField())
        continue;
      const QString Value = Contact.GetFieldByID(Part.GetidField());
      if (Value.trimmed().isEmpty())
        continue;
      // The row is tagged with the block's id while the edit below carries the part's id. The tag
      // lets the map address be gathered from the rows of one block; "field" makes a typed value
      // go to the right part. Only the first filled part shows the block's name, the following
      // rows have an empty caption.
      QWidget* Row = CardRow(Section, Count++, Block.GetidField(), First ? Block.GetAddressName() : QString());
      auto* Edit = new QLineEdit(Value, Row);
      Edit->setObjectName("AddrEd");
      Edit->setFrame(false);
      Edit->setProperty("field", Part.GetidField());
      Edit->setReadOnly(Contact.GetReadOnly());
      // The part's own name, without the block's, stands in an emptied part.
      QString Hint = Part.GetName();
      // With the address name "Home" and a part called "Home City", what is left after trimming is
      // "City".
      Hint.remove(Block.GetAddressName());
      Edit->setPlaceholderText(Hint.trimmed());
      Edit->setTextMargins(SPix(4), SPix(4), SPix(4), 0);
      Edit->installEventFilter(this);
      Row->layout()->addWidget(Edit);
      Row->setProperty("editor", QVariant::fromValue<QObject*>(Edit));
      // The id is copied so that the handlers, which run long after this loop, do not hold a
      // reference to a field of the list.
      const int32_t idBlock = Block.GetidField();
      connect(Edit, &QLineEdit::textChanged, this, [this, idBlock] { UpdateMapButton(idBlock); });
      if (First)
      {
        auto* Map = new QToolButton(Row);
        Map->setObjectName("MapBtn");
        Map->setAutoRaise(true);
        Map->setFocusPolicy(Qt::NoFocus);
        Map->setText(QStringLiteral("\u2316"));
        Row->layout()->addWidget(Map);
        static_cast<QHBoxLayout*>(Row->layout())->addStretch(1);
        connect(Map, &QToolButton::clicked, this, [this, idBlock] {
          ShellOpen(ShowOnMapURL(GetNewAddrFieldsFromFieldID(*CardSection(SectionNames[3]), idBlock)));
        });
      }
      First = false;
    }
  }
  HideCardRowsFrom(3, Count);
}

void TContactsForm::UpdateMapButton(int32_t idBlock)
{
  // An address whose parts were all emptied has nothing to search on the map.
  QWidget* Section = CardSection(SectionNames[3]);
  // Commas are taken out before the test because separators alone do not make an address.
  const bool Any = !GetNewAddrFieldsFromFieldID(*Section, idBlock).remove(u',').trimmed().isEmpty();
  for (QWidget* Row : CardRows(SectionNames[3]))
    if (RowField(Row) == idBlock)
      if (auto* Map = Row->findChild<QToolButton*>("MapBtn"))
        Map->setVisible(Any);
}

// Stores the reminder of every date row with the date standing in its edit, which may not have
// been committed yet. It does nothing while the card is being filled, for a read-only contact, or
// when another page than the card is in front.
void TContactsForm::StoreNewReminders()
{
  TContact* Contact = ShownContact();
  if (FUpdatingContact || !Contact || Contact->GetReadOnly() || ContactEditPC->currentWidget() != AllNewTS)
    return;
  for (QWidget* Row : CardRows(SectionNames[4]))
    if (auto* Frame = Row->findChild<TDateFieldFrame*>())
      if (auto* Edit = Row->findChild<QLineEdit*>("DateEd"))
        Frame->Store(StrToContactDate(Edit->text()), false);
}

// Shows the fields no other section takes: dates, choices, yes/no, check boxes, check lists and
// remaining texts. CardValueControl makes the control, and its result gets the field number here,
// which is what the later writing and copying of the value rely on.
void TContactsForm::BuildCardOther(TContact& Contact)
{
  // These rows are made anew each time: their controls differ from field to field.
  QWidget* Section = CardSection(SectionNames[4]);
  for (QWidget* Row : CardRows(SectionNames[4]))
  {
    Row->hide();
    // deleteLater alone would leave the old rows as children of the section until the event loop
    // runs. CardRows would still list them and CardRow would hand them out again, only for them to
    // be deleted afterwards, so they are detached first.
    Row->setParent(nullptr);
    Row->deleteLater();
  }
  const TContactFieldList& Fields = Contacts().GetFields();
  int Count = 0;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField& Field = *Fields.Items(I);
    const int32_t id = Field.GetidField();
    const TFieldType Kind = Field.GetType();
    // Apart from the kinds with their own section, the ids from the group names up to the notes
    // are left out as a range; groups and notes have their own sections.
    if (IsNameField(Field) || Kind == ftPhone || Kind == ftInternet || Kind == ftAddress ||
        (id >= ContactPseudoField::GroupNames && id <= ContactField::Notes))
      continue;
    // A yes/no field gets a row even without a value, because an empty value is shown as its
    // second text. An empty check box field, by contrast, has no row; one unticked on the card
    // keeps its row until the next rebuild.
    if (Kind != ftYesNo && Contact.GetFieldByID(id).trimmed().isEmpty())
      continue;
    QWidget* Row = CardRow(Section, Count++, id, Field.GetName());
    QWidget* Editor = CardValueControl(Contact, Field, Row);
    Editor->setProperty("field", id);
    Row->setProperty("editor", QVariant::fromValue<QObject*>(Editor));
  }
  Section->setVisible(Count > 0);
}

// Makes the control for one field and returns the widget that stands for the row's value, which is
// not necessarily the one showing it: for a check list it is the button. Signals that write are
// connected after the initial value is set, so filling a control does not look like an edit.
QWidget* TContactsForm::CardValueControl(TContact& Contact, const TContactField& Field, QWidget* Row)
{
  const int32_t id = Field.GetidField();
  const QString Value = Contact.GetFieldByID(id);
  auto* Layout = static_cast<QHBoxLayout*>(Row->layout());
  switch (Field.GetType())
  {
  case ftDate:
  {
    auto* Edit = new QLineEdit(Value, Row);
    Edit->setObjectName("DateEd");
    Edit->setFrame(false);
    Edit->setInputMask(DateEditMask().isEmpty() ? QString() : DateEditMask() + QStringLiteral(";_"));
    // The value is set once more after the mask, so that it is fitted to the mask's positions.
    Edit->setText(Value);
    Edit->setTextMargins(SPix(4), SPix(4), 0, 0);
    // The width is measured on a sample date with two digits for both day and month, plus two more
    // digits and 8 units of room, so the edit does not change its width with the date shown.
    Edit->setFixedWidth(Edit->fontMetrics().horizontalAdvance(
                          FormatContactDate(TDateTime::FromQDate(QDate(2000, 12, 28))) + QStringLiteral("00")) +
                        SPix(8));
    Edit->installEventFilter(this);
    auto* Frame = new TDateFieldFrame(Row);
    Frame->setObjectName("DateFrame");
    Frame->Load(FDB, id, StrToContactDate(Value), Contact.GetidItem());
    Layout->addWidget(Edit);
    Layout->addWidget(Frame);
    Layout->addStretch(1);
    // textEdited is sent for typing but not for setText. The handler below sets the edit's text
    // from the frame, and with textChanged that would go straight back to the frame.
    connect(Edit, &QLineEdit::textEdited, Frame, [Frame](const QString& Text) { Frame->SetTextDate(Text); });
    connect(Frame, &TDateFieldFrame::DateChanged, this, [this, Edit, Frame, id](const QDate& Date) {
      const QString Text = FormatContactDate(TDateTime::FromQDate(Date));
      Edit->setText(Text);
      Frame->Store(StrToContactDate(Text), false);
      WriteCardValue(id, false, Text);
    });
    // The reminder is kept as soon as it is set, for the date the row shows.
    connect(Frame, &TDateFieldFrame::ReminderChanged, this, [this] { StoreNewReminders(); });
    return Edit;
  }
  case ftComboBox:
  {
    auto* Combo = new QComboBox(Row);
    Combo->setObjectName("ValueCB");
    Combo->addItems(Field.GetValues().Lines());
    // addItems alone selects the first entry, which would show a value the contact does not have.
    // A value not in the list gives index -1 and leaves the box blank, and the contact keeps its
    // value until another entry is picked.
    Combo->setCurrentIndex(Combo->findText(Value));
    Layout->addWidget(Combo);
    Layout->addStretch(1);
    connect(Combo, &QComboBox::currentTextChanged, this, [this, id](const QString& Text) { WriteCardValue(id, false, Text); });
    return Combo;
  }
  case ftYesNo:
  {
    // Whatever differs from the first text, an empty value included, shows as the second.
    auto* Label = new QLabel(Value == YesNoFirst(Field) ? YesNoFirst(Field) : YesNoSecond(Field), Row);
    Label->setObjectName("YesNoLbl");
    Label->setContentsMargins(SPix(3), SPix(4), SPix(10), 0);
    Label->setCursor(Qt::PointingHandCursor);
    Label->setProperty("yes", YesNoFirst(Field));
    Label->setProperty("no", YesNoSecond(Field));
    // A label takes no focus by itself; with it the space bar can switch the value, which
    // CardEvent handles together with the click.
    Label->setFocusPolicy(Qt::StrongFocus);
    Label->installEventFilter(this);
    Layout->addWidget(Label, 1);
    return Label;
  }
  case ftCheckBox:
  {
    auto* Box = new QCheckBox(Row);
    Box->setObjectName("ValueChk");
    // Any text at all counts as ticked. What is written on ticking comes from the language texts,
    // so a contact ticked under another language still reads as ticked.
    Box->setChecked(!Value.isEmpty());
    Layout->addSpacing(SPix(4));
    Layout->addWidget(Box);
    Layout->addStretch(1);
    connect(Box, &QCheckBox::toggled, this,
            [this, id](bool On) { WriteCardValue(id, false, On ? GetLangSubStr(CheckedText, 0) : QString()); });
    return Box;
  }
  case ftCheckList:
  {
    auto* Label = new QLabel(Value, Row);
    Label->setObjectName("CheckListLbl");
    Label->setContentsMargins(SPix(4), 0, SPix(4), 0);
    auto* Button = new QPushButton(QStringLiteral("..."), Row);
    Button->setObjectName("CheckListBtn");
    Button->setFixedWidth(SPix(23));
    Layout->addWidget(Label, 1);
    Layout->addWidget(Button);
    Layout->addSpacing(SPix(10));
    const QString Name = Field.GetName();
    const QString Items = WriteCommaList(Field.GetValues().Lines(), QStringLiteral(","));
    // The dialog works on a copy of the label's text. If it is cancelled, neither the label nor
    // the contact changes.
    connect(Button, &QPushButton::clicked, this, [this, Label, Name, Items, id] {
      QString Values = Label->text();
      if (!EditCheckList(this, Name, Items, Values))
        return;
      Label->setText(Values);
      WriteCardValue(id, false, Values);
    });
    return Button;
  }
  default:
    return CardTextFrame(Row, Contact.GetFieldByIDHTML(id), true);
  }
}

// Shows the groups as one wrapped line, after the account's name when the account is found, as in
// "Account: Friends". The row has neither an editor nor a field number, so the keyboard steps and
// the read-only pass skip it; a read-only contact simply gets no button for changing the groups.
void TContactsForm::BuildCardMembership(TContact& Contact)
{
  QWidget* Section = CardSection(SectionNames[5]);
  for (QWidget* Row : CardRows(SectionNames[5]))
  {
    Row->hide();
    Row->setParent(nullptr);
    Row->deleteLater();
  }
  const QString Groups = Contact.GetGroupNames();
  Section->setVisible(!Groups.isEmpty());
  if (Groups.isEmpty())
    return;
  auto* Row = new QWidget(Section);
  Row->setProperty("cardRow", true);
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(SPix(10), 0, SPix(10), SPix(6));
  const TAccount* Account = FAccounts->FindAccount(Contact.GetidAccount());
  auto* Label = new QLabel((Account ? Account->GetName() + QStringLiteral(": ") : QString()) + Groups, Row);
  Label->setObjectName("MembershLbl");
  Label->setWordWrap(true);
  Layout->addWidget(Label, 1);
  if (!Contact.GetReadOnly())
  {
    auto* Button = new QToolButton(Row);
    Button->setObjectName("MembershBtn");
    Button->setText(QStringLiteral("..."));
    Button->setAutoRaise(true);
    connect(Button, &QToolButton::clicked, this, [this] { MembershBtnClick(); });
    Layout->addWidget(Button, 0, Qt::AlignTop);
  }
  Row->setMinimumHeight(CardRowHeight());
  static_cast<QVBoxLayout*>(Section->layout())->addWidget(Row);
}

// Starts from one column on each call and then decides anew what moves to the second, so the
// result depends on the present width and heights and not on the previous layout. It runs after a
// fill and on each resize of the viewport, and does nothing outside card mode.
void TContactsForm::UpdateContNewColumns()
{
  if (SplitMode() != ModeCards)
    return;
  auto* Col1 = static_cast<QVBoxLayout*>(ContNewCol1Pan->layout());
  auto* Col2 = static_cast<QVBoxLayout*>(ContNewCol2Pan->layout());
  // Every section back in the first column, in the fixed order.
  for (const char* Name : SectionNames)
  {
    QWidget* Section = CardSection(Name);
    // A widget given another parent hides: a section keeps what the card made it.
    const bool Shown = !Section->isHidden();
    Col2->removeWidget(Section);
    Col1->removeWidget(Section);
    Section->setParent(ContNewCol1Pan);
    Col1->addWidget(Section);
    Section->setVisible(Shown);
  }
  QWidget* Notes = CardSection(SectionNames[6]);
  const auto Shown = [](QWidget* Section) { return !Section->isHidden(); };
  QList<QWidget*> First;
  for (const char* Name : SectionNames)
    if (QWidget* Section = CardSection(Name); Shown(Section) && Section != Notes)
      First << Section;
  const int Width = ContNewSB->viewport()->width();
  // Two columns need both the width and at least one shown section besides the notes; otherwise
  // the first column would stand empty.
  const bool Two = Width > SPix(CardTwoColumnsWidth) && !First.isEmpty();
  ContNewCol2Pan->setVisible(Two);
  Notes->setMinimumHeight(SPix(134));
  if (Two)
  {
    // The notes head the second column; trailing sections follow them over until both columns
    // are about as tall, then while the first runs past the box's foot and they fit beside.
    const bool NotesShown = !Notes->isHidden();
    Col1->removeWidget(Notes);
    Notes->setParent(ContNewCol2Pan);
    Col2->addWidget(Notes);
    Notes->setVisible(NotesShown);
    const auto Height = [](QWidget* Section) { return Section->sizeHint().height(); };
    int H = Height(Notes);
    for (QWidget* Section : First)
      H += Height(Section);
    // Height of the first Index sections together, which is the y position where section Index
    // starts. With Index equal to the number of sections it is the height of the whole column.
    const auto Top = [&](int Index) {
      int T = 0;
      for (int I = 0; I < Index; ++I)
        T += Height(First[I]);
      return T;
    };
    int Moved = 0;
    // Takes the last section of the first column and puts it at the top of the second. Since they
    // are taken from the end and inserted at the front, moved sections keep their order and stand
    // above the notes.
    const auto Move = [&] {
      QWidget* Last = First.takeLast();
      Col1->removeWidget(Last);
      Last->setParent(ContNewCol2Pan);
      Col2->insertWidget(0, Last);
      Last->show();
      ++Moved;
    };
    // A section moves while it starts below half of the total height. With sections of 100, 200,
    // 150 and 120 and notes of 130 the total is 700: the fourth starts at 450, beyond 350, and
    // moves; the third starts at 300 and stays. One section is left in the first column in any
    // case.
    while (First.size() > 1 && Top(int(First.size()) - 1) > H / 2)
      Move();
    int MovedHeight = 0;
    // The last item is left out because it is the notes, whose height is added separately below.
    for (int I = 0; I < Col2->count() - 1; ++I)
      if (QWidget* W = Col2->itemAt(I)->widget())
        MovedHeight += Height(W);
    const int Box = ContNewSB->viewport()->height();
    // Continuing that example with a box 420 high: the first column is still 450 and runs over,
    // and its last section of 150 fits into 420 - (120 + 130) = 170, so it moves too. That leaves
    // 300, which fits, and the loop ends.
    while (First.size() > 1 && Top(int(First.size())) > Box &&
           Height(First.last()) < Box - (MovedHeight + Height(Notes)))
    {
      MovedHeight += Height(First.last());
      Move();
    }
  }
  // The notes fill what is left of their column.
  for (QVBoxLayout* Column : {Col1, Col2})
    for (int I = 0; I < Column->count(); ++I)
      Column->setStretch(I, Column->itemAt(I)->widget() == Notes ? 1 : 0);
  ContNewCol1Pan->layout()->setAlignment(Qt::Alignment());
  // Beside the notes the first column has nothing to fill the box's height: at the top its
  // sections keep their own height rather than spreading their rows down the card.
  static_cast<QHBoxLayout*>(ContNewSBPan->layout())->setAlignment(ContNewCol1Pan, Two ? Qt::AlignTop : Qt::Alignment());
  static_cast<QHBoxLayout*>(ContNewSBPan->layout())->setAlignment(ContNewCol2Pan, Qt::Alignment());
  for (QWidget* Row : CardRows(SectionNames[1]))
    FitPhoneEdit(Row);
}

// Refreshes the avatar and the name line and places the latter. It is called with the shown
// contact after a name has changed and when the header is resized; null clears the name.
void TContactsForm::UpdateContNewHeader(TContact* Contact)
{
  if (!ContNewPnl->isVisible() && !Contact)
    return;
  ContAvaPB->update();
  ContNewNameLbl->SetCaption(Contact ? NewSubjectHTML(Contact, std::abs(FContView->GetSortField())) : QString());
  // The name starts at 93, right of the avatar, which ends at 11 + 64 = 75. In a header 500 wide
  // it gets 500 - 93 - 11 = 396; the lower limit of 1 keeps the width positive in a very narrow
  // one.
  const int Left = SPix(93);
  ContNewNameLbl->setGeometry(Left, SPix(28), std::max(1, ContNewPnl->width() - Left - SPix(11)), SPix(32));
  if (SplitMode() != ModeCards || !TagsPnl)
    return;
  UpdateTags();
  // The name line ends where the tags begin.
  if (TagsPnl->isVisibleTo(ContNewPnl))
    ContNewNameLbl->resize(std::max(1, TagsPnl->x() - Left - SPix(4)), ContNewNameLbl->height());
}

// Values edited on the card go through here to the shown contact. Html tells whether the value
// carries markup, as the notes and tag frames do, or is plain text like that of the other
// controls. A change of a listed name field also redraws the header, which is put together from
// them.
void TContactsForm::WriteCardValue(int32_t idField, bool Html, const QString& Value)
{
  // Building the card sets its controls' values, which is no edit.
  if (FUpdatingContact)
    return;
  WriteShownField(idField, Html, Value);
  if (idField == ContactField::FirstName || idField == ContactField::LastName || idField == MiddleName ||
      idField == ContactField::Company)
    UpdateContNewHeader(ShownContact());
}

// Writes the text value that the widget belongs to and returns its field id, by which
// UpdateContNewPreview finds the new control to focus. 0 means the widget is not a text value;
// combo boxes, check boxes and the like have already written their value when it changed.
int32_t TContactsForm::CommitCardValue(QWidget* Widget)
{
  // The notes come first because their frame has no "field" property; the search through the
  // parents below would find the frame and read 0 as its field.
  if (Widget == ContNewNotesTEF->RichViewEdit)
  {
    WriteCardValue(ContactField::Notes, true, ContNewNotesTEF->GetText());
    return ContactField::Notes;
  }
  if (auto* Edit = qobject_cast<QLineEdit*>(Widget))
  {
    const int32_t id = Edit->property("field").toInt();
    QString Value = Edit->text();
    if (Edit->objectName() == "DateEd")
    {
      // A typed date is kept as the vault keeps dates: "10.05." becomes a date without year.
      const TDateTime Date = StrToContactDate(Value);
      Value = Date.IsNone() ? QString() : FormatContactDate(Date);
      if (auto* Frame = Edit->parentWidget()->findChild<TDateFieldFrame*>())
      {
        Frame->SetDate(Date);
        // The reminder is stored past WriteCardValue, so the test for a fill in progress has to be
        // made here as well, along with the one for a read-only contact.
        if (TContact* Shown = ShownContact(); Shown && !Shown->GetReadOnly() && !FUpdatingContact)
          Frame->Store(Date, false);
      }
    }
    WriteCardValue(id, false, Value);
    return id;
  }
  // The focus is on an editor inside the frame, so the frame is looked for upwards, no further
  // than the card's panel.
  for (QWidget* Up = Widget; Up && Up != ContNewSBPan; Up = Up->parentWidget())
    if (auto* Frame = qobject_cast<TTagEditFrame*>(Up))
    {
      const int32_t id = Frame->property("field").toInt();
      WriteCardValue(id, true, Frame->GetText());
      return id;
    }
  return 0;
}

// Moves the focus by Step among the text values and returns whether From is one of them. The value
// left behind is stored by the FocusOut this causes. Rows with a combo box, check box, yes/no
// label or check list are stepped over.
bool TContactsForm::CardStep(QWidget* From, int Step)
{
  // The card's text values in the order they stand, each by the widget that takes the keys.
  QList<QWidget*> Values;
  for (const char* Name : SectionNames)
    for (QWidget* Row : CardRows(Name))
    {
      auto* Editor = qobject_cast<QWidget*>(Row->property("editor").value<QObject*>());
      if (Row->isHidden() || !Editor)
        continue;
      if (auto* Frame = qobject_cast<TTagEditFrame*>(Editor))
        Values << Frame->RichViewEdit;
      else if (qobject_cast<QLineEdit*>(Editor))
        Values << Editor;
    }
  const qsizetype At = Values.indexOf(From);
  if (At < 0)
    return false;
  // At either end the focus stays but true is still returned, so the key is used up: with three
  // values, a step of 1 from index 2 gives 3 and goes nowhere. The Tab reasons make a line edit
  // select its text on arrival, as it does when reached with Tab.
  if (At + Step >= 0 && At + Step < Values.size())
    Values[At + Step]->setFocus(Step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Handles events of the watched widgets; true means the event is used up, false that the widget
// gets it as usual. Resizes and focus changes are acted on and still passed along, while stepping
// keys, caption double clicks and switched yes/no values are kept.
bool TContactsForm::CardEvent(QObject* Watched, QEvent* Event)
{
  // CreateCard installs the header's filters before it makes this panel, so events can arrive
  // while there is no card to act on.
  if (!ContNewSBPan)
    return false;
  const QEvent::Type Type = Event->type();
  if (Watched == ContNewSB->viewport() && Type == QEvent::Resize)
  {
    UpdateContNewColumns();
    return false;
  }
  if (Watched == ContNewPnl && Type == QEvent::Resize)
  {
    UpdateContNewHeader(ShownContact());
    return false;
  }
  if (Watched == ContNewNameLbl && Type == QEvent::ToolTip)
  {
    const auto* Help = static_cast<QHelpEvent*>(Event);
    if (const QString Hint = NameLineHint(Help->pos()); !Hint.isEmpty())
      QToolTip::showText(Help->globalPos() + QPoint(8, 16), Hint, ContNewNameLbl);
    else
      QToolTip::hideText();
    return true;
  }
  auto* Widget = qobject_cast<QWidget*>(Watched);
  if (!Widget || !ContNewSBPan->isAncestorOf(Widget))
    return false;
  if (Type == QEvent::FocusOut)
  {
    CommitCardValue(Widget);
    return false;
  }
  if (Type == QEvent::KeyPress)
  {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    // Enter on the number pad comes with the keypad modifier, which is therefore ignored.
    // Combinations with Shift, Ctrl or Alt are left to the control.
    const bool Plain = (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int Code = Key->key();
    if (Plain && (Code == Qt::Key_Return || Code == Qt::Key_Enter || Code == Qt::Key_Down || Code == Qt::Key_Up) &&
        CardStep(Widget, Code == Qt::Key_Up ? -1 : 1))
      return true;
  }
  auto* Label = qobject_cast<QLabel*>(Widget);
  if (!Label)
    return false;
  if (Label->objectName() == "CaptionLbl" && Type == QEvent::MouseButtonDblClick)
  {
    // A caption's double click copies its row's value.
    if (TContact* Shown = ShownContact())
    {
      const QWidget* Row = Label->parentWidget();
      const auto* Editor = qobject_cast<QWidget*>(Row->property("editor").value<QObject*>());
      // The editor's field is preferred because in an address row the tag names the whole block;
      // taking the tag would copy the block's own value beside another part's text.
      const int32_t id = Editor ? Editor->property("field").toInt() : RowField(Row);
      QApplication::clipboard()->setText(TagTextToText(Shown->GetFieldByIDHTML(id)));
    }
    return true;
  }
  // The type is tested before the cast, as the event is a mouse or key event only then. A plain
  // Space gets this far because the key handling above takes just Enter and the up and down
  // arrows.
  const bool Click = Type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
  const bool Space = Type == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space;
  if (Label->objectName() == "YesNoLbl" && (Click || Space))
  {
    TContact* Shown = ShownContact();
    // A click on a read-only contact is used up without effect.
    if (!Shown || Shown->GetReadOnly())
      return true;
    const QString Yes = Label->property("yes").toString();
    // A text other than the "yes" one counts as "no", so the first click on an empty or unknown
    // value sets "yes".
    const QString Next = Label->text() == Yes ? Label->property("no").toString() : Yes;
    Label->setText(Next);
    WriteCardValue(Label->property("field").toInt(), false, Next);
    return true;
  }
  return false;
}

// Tags typed into the notes and into the card's tag-enabled text rows arrive here. An empty tag
// name and a read-only contact are ignored; otherwise the tag is added, the contact stored and the
// list repainted.
void TContactsForm::OnInputTag(const QString& TagName)
{
  // The contact the pane shows takes the tag, whatever the groups tree selects.
  TContact* Contact = ShownContact();
  if (!Contact || Contact->GetReadOnly() || TagName.isEmpty())
    return;
  FlushPreview();
  Contact->AddTag(TagName);
  Contact->Store(false);
  ContactsVT->viewport()->update();
}
