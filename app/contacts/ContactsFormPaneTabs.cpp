/*
 * Builds the tab row, attachment page, related-items page, tag panel and photo menu of the preview
 * pane, and fills them for the shown contact. CreatePaneTabs runs first, as the other methods use
 * its widgets unchecked. LoadPanePages then passes a contact to the pages, while the frames call
 * UpdateTabButtons back when their captions or counts change. Deleting a tag, editing membership
 * and loading or clearing a photo share one path: refuse a missing or read-only contact, change
 * it, store it, then repaint what shows it.
 */
#include "app/contacts/ContTagBar.h"
#include "app/contacts/ContactPhoto.h"
#include "app/contacts/ContactsForm.h"
#include "controls/AttachmentsFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/Scaling.h"
#include "model/items/TagStore.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <set>

// The preview pane's own commands: the tab buttons over its pages (the grid or the card, the
// attachment list, the related items), the shown contact's tag buttons and its photo menu.

namespace
{
constexpr int MainPageText = /*lang*/ 6082;
constexpr int AttachmentsPageText = /*lang*/ 2300;
constexpr int ReferencesPageText = /*lang*/ 243;
constexpr int ChooseTagsHint = /*lang*/ 13229;
constexpr int ClearPhotoText = /*lang*/ 17;
constexpr int LoadPhotoText = /*lang*/ 18;
constexpr int SavePhotoText = /*lang*/ 19;
constexpr int CardLoadPhotoText = /*lang*/ 645;
constexpr int CardClearPhotoText = /*lang*/ 646;
// Sizes before scaling; SPix is applied where they are used. They belong together: a button of 26
// with a padding of 5 above and below fills the row of 36.
constexpr int TabRowHeight = 36;
constexpr int TabButtonHeight = 26;
constexpr int TabRowPadding = 5;
constexpr int TabTextRoom = 20;

// The contact's e-mail addresses for its related items: each value that is an address, lower
// case, sorted, once.
QString ContactEmails(TContact& Contact)
{
  // The set does the sorting and drops repeats, and lower case before the insert makes two
  // spellings that differ only in case one entry. Enabled fields of every type are looked at, so
  // an address typed into a plain text field counts as well.
  std::set<QString> Emails;
  const TContactFieldList& Fields = Contact.GetContactList()->GetFields();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (const QString Value = TagTextToText(Contact.GetField(I)).trimmed(); IsEmail(Value))
      Emails.insert(Value.toLower());
  return QStringList(Emails.begin(), Emails.end()).join(u',');
}
}

// Creates the pane's widgets once. PreviewPnl, ContactEditPC and AllTS with its layout have to
// exist by then.
void TContactsForm::CreatePaneTabs()
{
  ContTabBtnsPnl = new QWidget(PreviewPnl);
  ContTabBtnsPnl->setObjectName("ContTabBtnsPnl");
  ContTabBtnsPnl->setAutoFillBackground(true);
  ContTabBtnsPnl->setBackgroundRole(QPalette::Base);
  ContTabBtnsPnl->setFixedHeight(SPix(TabRowHeight));
  ContTabBtnsPnl->installEventFilter(this);
  auto* Row = new QHBoxLayout(ContTabBtnsPnl);
  const int Padding = SPix(TabRowPadding);
  Row->setContentsMargins(Padding, Padding, Padding, Padding);
  Row->setSpacing(0);
  // Each row pairs the address of a member pointer with an object name, so the loop can both
  // create the button and set the member.
  const std::pair<QToolButton**, const char*> Buttons[] = {
    {&MainTabBtn, "MainTabBtn"}, {&AttachmTabBtn, "AttachmTabBtn"}, {&ReferencesTabBtn, "ReferencesTabBtn"}};
  for (const auto& [Button, Name] : Buttons)
  {
    *Button = new QToolButton(ContTabBtnsPnl);
    (*Button)->setObjectName(Name);
    (*Button)->setCheckable(true);
    (*Button)->setAutoRaise(true);
    (*Button)->setFocusPolicy(Qt::NoFocus);
    (*Button)->setFixedHeight(SPix(TabButtonHeight));
    Row->addWidget(*Button);
  }
  // The stretch after the last button keeps the tabs together at the left and leaves the right of
  // the row free for the tag panel.
  Row->addStretch();
  connect(MainTabBtn, &QToolButton::clicked, this, [this] { MainTabBtnClick(); });
  // The lambda reads AttachmTS when it is clicked, so it may be connected before the page is
  // created below; the same goes for ReferencesTS.
  connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { ShowPanePage(AttachmTS); });
  connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ShowPanePage(ReferencesTS); });

  AttachmTS = new QWidget(ContactEditPC);
  AttachmTS->setObjectName("AttachmTS");
  auto* AttachmLayout = new QVBoxLayout(AttachmTS);
  AttachmLayout->setContentsMargins(0, 0, 0, 0);
  auto* List = new TAttachmFilesFrame(AttachmTS);
  List->setObjectName("AttachmFilesFrame1");
  AttachmLayout->addWidget(List);
  List->OnCaptionChange = [this](const QString&) { UpdateTabButtons(); };
  ContactEditPC->addWidget(AttachmTS);
  // The strip runs along the foot of the grid's page, or of the card's in card mode.
  AttachmFrame2 = new TAttachmFrame2(AllTS);
  AttachmFrame2->setObjectName("AttachmFrame2");
  AllTS->layout()->addWidget(AttachmFrame2);
  // The notifier is a shared instance and can report frames of other windows, so only owners in
  // this pane count. The pane itself needs its own test because isAncestorOf is false for the
  // widget itself.
  connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::FrameChosen, this, [this](QWidget* Owner) {
    if (Owner == PreviewPnl || PreviewPnl->isAncestorOf(Owner))
      UpdateTabButtons();
  });

  ReferencesTS = new QWidget(ContactEditPC);
  ReferencesTS->setObjectName("ReferencesTS");
  auto* LinksLayout = new QVBoxLayout(ReferencesTS);
  LinksLayout->setContentsMargins(0, 0, 0, 0);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  LinksLayout->addWidget(LinksFrame1);
  LinksFrame1->OnCountChanged = [this] { UpdateTabButtons(); };
  ContactEditPC->addWidget(ReferencesTS);

  // The tag panel is a child of the tab row but not in its layout: UpdateTags places it by hand
  // and moves it to the card when that shows.
  TagsPnl = new QWidget(ContTabBtnsPnl);
  TagsPnl->setObjectName("TagsPnl");
  auto* TagsRow = new QHBoxLayout(TagsPnl);
  TagsRow->setContentsMargins(0, 0, 0, 0);
  TagsRow->setSpacing(0);
  TagsBar = new TContTagBar(TagsPnl);
  TagsBar->setObjectName("TagsBar");
  TagsBar->OnTagClick = [this](const QString& Tag) { TagClick(Tag); };
  TagsBar->OnDelTag = [this](const QString& Tag) { DelTagClick(Tag); };
  // The bar takes the free width, while the button beside it keeps the fixed width that UpdateTags
  // gives it.
  TagsRow->addWidget(TagsBar, 1);
  TagsAddBtn = new QToolButton(TagsPnl);
  TagsAddBtn->setObjectName("TagsAddBtn");
  TagsAddBtn->setAutoRaise(true);
  TagsAddBtn->setFocusPolicy(Qt::NoFocus);
  TagsAddBtn->setText(QStringLiteral("#"));
  TagsAddBtn->setToolTip(GetLangStr(ChooseTagsHint));
  connect(TagsAddBtn, &QToolButton::clicked, this, [this] { SelectTagsBtnClick(); });
  TagsRow->addWidget(TagsAddBtn);

  PhotoPM = new QMenu(this);
  PhotoPM->setObjectName("PhotoPM");
  PhotoLoadMI = PhotoPM->addAction(QString(), this, [this] { PhotoLoadMIClick(); });
  PhotoLoadMI->setObjectName("PhotoLoadMI");
  PhotoSaveMI = PhotoPM->addAction(QString(), this, [this] { PhotoSaveMIClick(); });
  PhotoSaveMI->setObjectName("PhotoSaveMI");
  PhotoClearMI = PhotoPM->addAction(QString(), this, [this] { PhotoClearMIClick(); });
  PhotoClearMI->setObjectName("PhotoClearMI");
  // The photo items are created without texts; PhotoMenuTexts sets them at each opening, as they
  // depend on the split mode.
  connect(PhotoPM, &QMenu::aboutToShow, this, [this] { PhotoPMPopup(); });
}

// ---------------------------------------------------------------------------------------------
// Pages

void TContactsForm::LoadPanePages(TContact* Contact)
{
  ShowAttachmentsFrame(PreviewPnl, Params::mContacts);
  // The strip goes with the page that shows: the card's foot in card mode, else the grid's.
  QWidget* StripPage = SplitMode() == ModeCards && Contact ? AllNewTS : AllTS;
  // The strip is moved only when the page really changes. Added to the new page's layout last, it
  // again stands at the foot.
  if (AttachmFrame2->parentWidget() != StripPage)
  {
    AttachmFrame2->parentWidget()->layout()->removeWidget(AttachmFrame2);
    AttachmFrame2->setParent(StripPage);
    StripPage->layout()->addWidget(AttachmFrame2);
  }
  // The strip shows itself while the module chose it and it holds files.
  const int64_t id = Contact ? Contact->GetidItem() : 0;
  // No contact is a valid state: the frames are then loaded with id 0 and read-only, the tab row
  // is hidden and the pane goes back to its main page.
  const bool ReadOnly = !Contact || Contact->GetReadOnly();
  // The list frame and the strip are loaded alike through their common base. The list frame is
  // looked up and may be null, hence the test.
  for (TAttachmentsFrame* Frame : {static_cast<TAttachmentsFrame*>(GetAttachmentsFrame1(AttachmTS)),
                                   static_cast<TAttachmentsFrame*>(AttachmFrame2)})
    if (Frame)
      Frame->Load(FDB, id, ReadOnly, false);
  InitReferencesPage(Contact);
  ContTabBtnsPnl->setVisible(Contact != nullptr);
  if (!Contact)
    ShowPanePage(nullptr);
  UpdateTabButtons();
  UpdateTags();
}

// Loads the related items, or puts that off while another page shows. For a contact that arrives
// while the grid is up, FLinksPending stays true and nothing is loaded; choosing the tab makes
// ShowPanePage call this again, and now the page is current, so the flag falls and the load runs.
// A null contact is passed on at once.
void TContactsForm::InitReferencesPage(TContact* Contact)
{
  FLinksPending = Contact != nullptr;
  // Loaded only while the page shows; else when it is chosen.
  if (Contact && ContactEditPC->currentWidget() != ReferencesTS)
    return;
  FLinksPending = false;
  LinksFrame1->Load(Contact, Contact ? ContactEmails(*Contact) : QString(), true, true);
}

// Brings a page to the front. Null stands for the main page, which is the card in card mode with a
// contact shown and the grid otherwise.
void TContactsForm::ShowPanePage(QWidget* Page)
{
  if (!Page)
    Page = SplitMode() == ModeCards && ShownContact() ? AllNewTS : AllTS;
  // The page has to be current before InitReferencesPage is called, since that method puts the
  // load off while any other page shows.
  ContactEditPC->setCurrentWidget(Page);
  if (Page == ReferencesTS && FLinksPending)
    InitReferencesPage(ShownContact());
  UpdateTabButtons();
}

void TContactsForm::MainTabBtnClick()
{
  ShowPanePage(nullptr);
  // PageShow runs only when the grid came up, not for the card.
  if (ContactEditPC->currentWidget() == AllTS)
    PageShow();
}

void TContactsForm::UpdateTabButtons()
{
  QWidget* Current = ContactEditPC->currentWidget();
  TAttachmFilesFrame* List = GetAttachmentsFrame1(AttachmTS);
  // isHidden tells whether the list itself was hidden. isVisible would not do here, as it is also
  // false while another page of the stack covers the list.
  const bool ListShown = List && !List->isHidden();
  if (!ListShown && Current == AttachmTS)
    ShowPanePage(nullptr);
  const int Links = LinksFrame1->Count();
  // Caption and state of each tab are worked out first and applied in one loop. The attachment tab
  // prefers the list's own caption over the general text, and the related items add their number
  // only when there are some: 3 links add " (3)", none add nothing.
  const struct
  {
    QToolButton* Button;
    QString Caption;
    bool Down;
  } Tabs[] = {
    {MainTabBtn, GetLangStr(MainPageText), Current == AllTS || Current == AllNewTS},
    {AttachmTabBtn, List && !List->Caption().isEmpty() ? List->Caption() : GetLangStr(AttachmentsPageText),
     Current == AttachmTS},
    {ReferencesTabBtn,
     GetLangStr(ReferencesPageText) + (Links > 0 ? QStringLiteral(" (") + QString::number(Links) + u')' : QString()),
     Current == ReferencesTS},
  };
  for (const auto& Tab : Tabs)
  {
    Tab.Button->setText(Tab.Caption);
    Tab.Button->setChecked(Tab.Down);
    // The width is measured with the very font the button gets, because the heavier weight of the
    // chosen tab needs more room for the same caption.
    QFont Font = Tab.Button->font();
    Font.setWeight(Tab.Down ? QFont::DemiBold : QFont::Normal);
    Tab.Button->setFont(Font);
    Tab.Button->setFixedWidth(QFontMetrics(Font).horizontalAdvance(Tab.Caption) + SPix(TabTextRoom));
  }
  AttachmTabBtn->setVisible(ListShown);
}

// ---------------------------------------------------------------------------------------------
// Tags

void TContactsForm::UpdateTags()
{
  TContact* Contact = ShownContact();
  const bool Card = SplitMode() == ModeCards && Contact;
  // The tag panel is shared by both layouts: it sits in the card's panel in card mode with a
  // contact, else in the tab row.
  QWidget* Host = Card ? ContNewPnl : ContTabBtnsPnl;
  if (TagsPnl->parentWidget() != Host)
    TagsPnl->setParent(Host);
  QStringList Tags = Contact ? ReadTagsText(Contact->GetTags()) : QStringList();
  // Sorting touches only this list for display; the contact keeps its tags in their own order.
  if (Params::Tags.Sort)
    Tags.sort(Qt::CaseInsensitive);
  const bool Writable = Contact && !Contact->GetReadOnly();
  TagsBar->SetTags(Tags, Writable);
  TagsAddBtn->setVisible(Writable);
  // A writable contact without tags still shows the panel, for the button that adds one. A
  // read-only contact without tags has nothing to show.
  if (!Contact || (!Writable && Tags.isEmpty()))
  {
    TagsPnl->hide();
    return;
  }
  // The button is made as wide as its hint is high, plus a small margin; without write access it
  // takes no room.
  const int AddWidth = Writable ? TagsAddBtn->sizeHint().height() + SPix(5) : 0;
  TagsAddBtn->setFixedWidth(std::max(1, AddWidth));
  const int Natural = TagsBar->NaturalWidth() + AddWidth + SPix(Writable ? 10 : 15);
  // What the row leaves it: beside the name line in the card, right of the tab buttons else.
  const int Room = Card ? std::max(Host->width() - (ContNewNameLbl->x() + ContNewNameLbl->width()), Host->width() / 3)
                        : Host->width() - (ReferencesTabBtn->x() + ReferencesTabBtn->width());
  // In the card, tags may claim a third of the width even beside a long name: in a card 300 wide
  // whose name ends at 260, Room is the larger of 40 and 100. The lower bound of 0 keeps the width
  // from going negative when the tab buttons fill the row.
  const int Width = std::max(0, std::min(Natural, Room));
  const int Height = std::max(TagsBar->minimumHeight(), TagsAddBtn->sizeHint().height());
  // Both places align the panel to the right. In the tab row, with SPix leaving numbers as they
  // are, a row 600 wide and a panel of 217 give x = 600 + 5 - 217 - 10 = 378, so the panel ends at
  // 595, the row's padding of 5 from the edge. In the card it ends 4 above the foot of the name
  // line.
  if (Card)
    TagsPnl->setGeometry(Host->width() - Width, ContNewNameLbl->y() + ContNewNameLbl->height() - Height - SPix(4),
                         Width, Height);
  else
    TagsPnl->setGeometry(Host->width() + SPix(5) - Width - SPix(TabRowPadding) * 2, SPix(TabRowPadding), Width,
                         Height);
  // A widget is hidden by setParent, so the panel must be shown again after a move. Raising it
  // keeps it above its siblings, which it may overlap.
  TagsPnl->show();
  TagsPnl->raise();
  TagsBar->Arrange();
}

// Opens the tag explorer on the clicked tag, with the contact's tags joined by bare commas rather
// than by the ", " used when they are stored.
void TContactsForm::TagClick(const QString& Tag)
{
  if (TContact* Contact = ShownContact())
    ShowTagExplorer(FDB, Contact->GetTags().replace(QStringLiteral(", "), QStringLiteral(",")), Tag, Contact);
}

void TContactsForm::DelTagClick(const QString& Tag)
{
  TContact* Contact = ShownContact();
  if (!Contact || Contact->GetReadOnly())
    return;
  QStringList Tags = ReadTagsText(Contact->GetTags());
  // Case is ignored, so clicking "Work" also removes a "work". The list is read afresh from the
  // contact, not from the bar, whose order may be the sorted one.
  Tags.removeIf([&Tag](const QString& Own) { return Own.compare(Tag, Qt::CaseInsensitive) == 0; });
  Contact->SetTags(Tags.join(QStringLiteral(", ")));
  Contact->Store(false);
  ContactsVT->viewport()->update();
  UpdateTags();
}

// Adds a tag to the whole selection, not just to the shown contact: to the selected groups while
// the group list is active and the collected addresses are not, else to the selected contacts.
// Even for groups a contact must be selected, or nothing happens.
void TContactsForm::AddTag(const QString& TagName)
{
  if (TagName.isEmpty() || !GetSelected())
    return;
  FlushPreview();
  if (FGroupActive && !IsCollAdrActive())
  {
    // The list's operation takes an empty selection for every group: never hand one on.
    const QString Groups = GetGroupsSelection();
    if (Groups.isEmpty())
      return;
    FGrView->GetGroups().AddTag(TagName, Groups);
    FGrView->GetGroups().Store(false);
    GroupsVT->viewport()->update();
  }
  else
  {
    const QString Contacts = GetContactsSelection(true);
    // The contacts get the same guard as the groups: without a selection nothing is added or
    // stored.
    if (Contacts.isEmpty())
      return;
    ShownContactList().AddTag(TagName, Contacts);
    ShownContactList().Store(false);
    ContactsVT->viewport()->update();
  }
  UpdateContVertTable(true);
}

void TContactsForm::MembershBtnClick()
{
  TContact* Contact = ShownContact();
  if (!Contact || Contact->GetReadOnly())
    return;
  bool Collected = IsCollAdrActive();
  // If EditMembership returns false, nothing is stored and the card is left as it is.
  if (!EditMembership(this, FDB, *Contact, Collected))
    return;
  Contact->Store(false);
  ContactsVT->viewport()->update();
  // The card is made anew for its groups, however recently it was made.
  FCardBuiltID = 0;
  UpdateContVertTable(true);
}

void TContactsForm::SelectTagsBtnClick()
{
  TContact* Contact = ShownContact();
  // The tests run from left to right, so the tag dialog is not opened without a contact or for a
  // read-only one.
  if (!Contact || Contact->GetReadOnly() || !SelectTags(this, FDB, QCursor::pos(), *Contact, true))
    return;
  ContactsVT->viewport()->update();
  UpdateTags();
}

// ---------------------------------------------------------------------------------------------
// The photo

void TContactsForm::AvatarClick(Qt::MouseButton Button, const QPoint& GlobalPos)
{
  TContact* Contact = ShownContact();
  if (!Contact)
    return;
  // With a picture either mouse button opens the menu. Without one only the left button acts and
  // goes straight to loading, as there is nothing to save or clear.
  if (Contact->HasPicture())
    PhotoPM->popup(GlobalPos);
  else if (Button == Qt::LeftButton)
    PhotoLoadMIClick();
}

// Sets the menu's texts for the current split mode. Loading and saving call it too, because they
// take their dialog titles from these texts.
void TContactsForm::PhotoMenuTexts()
{
  const bool Card = SplitMode() == ModeCards;
  // The card's menu says what its avatar does in words of its own.
  PhotoLoadMI->setText(GetLangStr(Card ? CardLoadPhotoText : LoadPhotoText));
  PhotoSaveMI->setText(GetLangStr(SavePhotoText));
  PhotoClearMI->setText(GetLangStr(Card ? CardClearPhotoText : ClearPhotoText));
}

void TContactsForm::PhotoPMPopup()
{
  TContact* Contact = ShownContact();
  const bool Card = SplitMode() == ModeCards;
  PhotoMenuTexts();
  PhotoSaveMI->setEnabled(Contact && Contact->HasPicture());
  PhotoSaveMI->setVisible(!Card);
  // Save is enabled only with a contact that has a picture, so testing it first also guards the
  // use of Contact after it. Load therefore needs an existing picture in this menu; the first
  // picture comes through AvatarClick.
  const bool Writable = PhotoSaveMI->isEnabled() && !Contact->GetReadOnly();
  PhotoLoadMI->setEnabled(Writable);
  PhotoClearMI->setEnabled(Writable);
}

void TContactsForm::PhotoLoadMIClick()
{
  TContact* Contact = ShownContact();
  // Its text titles the open dialog, also when the avatar's click comes without the menu.
  PhotoMenuTexts();
  // The accelerator mark and the dots are taken off for the title: "&Load..." would become "Load".
  // text() returns a copy, so the menu item keeps both. A false result from the dialog leaves the
  // contact unstored.
  if (!Contact || Contact->GetReadOnly() ||
      !LoadContactPhoto(this, PhotoLoadMI->text().remove(u'&').remove(QStringLiteral("...")), *Contact))
    return;
  Contact->Store(false);
  PhotoStored(*Contact);
}

// Needs no test for read-only, since nothing is stored in the contact here.
void TContactsForm::PhotoSaveMIClick()
{
  PhotoMenuTexts();
  if (TContact* Contact = ShownContact())
    SaveContactPhoto(this, PhotoSaveMI->text().remove(u'&').remove(QStringLiteral("...")), *Contact);
}

void TContactsForm::PhotoClearMIClick()
{
  TContact* Contact = ShownContact();
  if (!Contact || Contact->GetReadOnly() || !Contact->HasPicture())
    return;
  Contact->SetPicture(nullptr);
  // The crop rectangle is reset along with the picture, so that the next picture does not start
  // with the crop of the old one.
  Contact->SetImageCropRect(TRect{});
  Contact->Store(false);
  PhotoStored(*Contact);
}

// Refreshes what shows the photo after a store. The thumbnail is dropped by the contact's id
// before the list is repainted, and both avatar boxes are repainted whichever of them is on show.
void TContactsForm::PhotoStored(TContact& Contact)
{
  // The list's round thumbnail is made again from the new picture.
  FThumbnails.remove(Contact.GetidItem());
  ContactsVT->viewport()->update();
  ContAvaPB->update();
  ContAva2PB->update();
}
