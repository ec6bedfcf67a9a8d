/*
 * Supplies the parts that contact editing windows are put together from. The Make functions build
 * widgets with parents that own them and hand back pointers for the caller to wire up.
 * SetGridField and BlockParts turn field definitions into grid rows, taking the values from a
 * function the caller passes in. The fitting functions work out sizes and styles anew from the
 * current state on each call. Nothing is remembered here between calls: what must last, such as a
 * TStoreState or the tool bar's natural width, is kept by the caller.
 */
#include "app/contacts/ContactEditing.h"

#include "controls/LinedSplitter.h"
#include "controls/StatusComboBox.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/FieldUse.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <set>

namespace
{
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int SpellingCaption = /*lang*/ 720;
constexpr int SpellCheckDoneText = /*lang*/ 733;
constexpr int AccessRightsText = /*lang*/ 3464;
constexpr int AttachmentsPageText = /*lang*/ 2300;
// The status box's items are this much lower than the tool bar that holds it.
constexpr int StatusItemsShorter = 7;
// The status combo's choices: public, private, shared with the default read mask.
constexpr int SharedEntry = 2;
}

// The box's index serves as the status number, so the entries are added in the order of the
// statuses and just the last of them may be taken out.
void FillStatusCombo(QComboBox& Combo, const TContact& Item)
{
  // Clearing and refilling would otherwise report changes of the index as if the user had made a
  // choice.
  const QSignalBlocker Blocker(&Combo);
  Combo.clear();
  for (int n = 0; n <= SharedEntry; ++n)
    Combo.addItem(GetLangSubStr(StatusChoicesText, n));
  // Sharing with chosen users needs a default set of users, unless the item is shared already.
  const int64_t Default = Access::DefReadAccess;
  // Both 0 and -1 count as no default set of users. A shared item keeps the entry, or its own
  // status could not be shown.
  if (Item.GetStatus() != isShared && (Default == 0 || Default == -1))
    Combo.removeItem(SharedEntry);
  if (Access::IsNetworked && !Item.GetNetworkReadOnly())
    Combo.addItem(GetLangStr(AccessRightsText));
  // A status beyond the last entry selects the last one.
  Combo.setCurrentIndex(std::min<int>(Item.GetStatus(), Combo.count() - 1));
}

// True means that the key is used up and the caller should not pass it on. F7 counts as used also
// when the spelling check returns false and no message is shown.
bool EditorKey(QKeyEvent& Key, TTagEditFrame& Notes, const std::function<void()>& Store)
{
  if (Key.key() == Qt::Key_F7)
  {
    if (Notes.SpellCheck())
      PromptMessageBox(GetLangStr(SpellCheckDoneText), GetLangStr(SpellingCaption), MB_OK | MB_ICONINFORMATION);
    return true;
  }
  // Covers the main and the keypad key. Control is tested as one bit, so further modifiers held
  // with it do not matter.
  if ((Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) && (Key.modifiers() & Qt::ControlModifier))
  {
    Store();
    return true;
  }
  return false;
}

// Collects the enabled address fields that belong to Block, itself included, in the order of the
// list. The block's name is cut from each part's name: "Home City" in a block named "Home" becomes
// "City".
std::vector<TFieldsGrid::TPart> BlockParts(const TContactFieldList& Fields, const TContactField& Block,
                                           const std::function<QString(const TContactField&)>& Value)
{
  const int32_t id = Block.GetidField();
  std::vector<TFieldsGrid::TPart> Parts;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (const TContactField& Part = *Fields.Items(i);
        Part.GetType() == ftAddress && (Part.GetidParent() == id || Part.GetidField() == id))
      Parts.push_back({Part.GetidField(), QString(Part.GetName()).remove(Block.GetAddressName()).trimmed(), Value(Part)});
  return Parts;
}

// Rows count only when their whole text is an address. The set drops repeats that differ in upper
// and lower case and sorts the rest, so the order of the rows does not affect the result.
QString GridEmails(const TFieldsGrid& Grid)
{
  std::set<QString> Emails;
  for (int Row = 0; Row < Grid.FieldRowCount(); ++Row)
    // A row holds tag text: a typed address may have become a link.
    if (const QString Value = TagTextToText(Grid.Value(Row)).trimmed(); IsEmail(Value))
      Emails.insert(Value.toLower());
  return QStringList(Emails.begin(), Emails.end()).join(u',');
}

// A negative Row appends, any other is rewritten. For an address block, Field is the block's first
// field, and Value is asked once for each part; for other kinds it is asked once for the field.
void SetGridField(TFieldsGrid& Grid, const TContactFieldList& Fields, const TContactField& Field, int Row,
                  const std::function<QString(const TContactField&)>& Value)
{
  const int32_t id = Field.GetidField();
  if (Field.GetType() == ftAddress)
  {
    const std::vector<TFieldsGrid::TPart> Parts = BlockParts(Fields, Field, Value);
    if (Row < 0)
      Grid.InsertAddressRow(-1, id, Field.GetAddressName(), Parts);
    else
      Grid.SetAddressRow(Row, id, Field.GetAddressName(), Parts);
    return;
  }
  const QStringList Texts = Field.GetValues().Lines();
  if (Row < 0)
    Grid.InsertFieldRow(-1, id, Field.GetName(), Field.GetType(), Texts, Value(Field));
  else
    Grid.SetFieldRow(Row, id, Field.GetName(), Field.GetType(), Texts, Value(Field));
}

// The buttons belong to Window from the start, but the returned layout has no parent yet: the
// caller has to add it to one.
QHBoxLayout* MakeEditorButtons(QWidget& Window, TEditorButtons& Buttons)
{
  const auto Make = [&Window](const char* Name) {
    auto* Button = new QPushButton(&Window);
    Button->setObjectName(Name);
    return Button;
  };
  // The order matches the members of TEditorButtons. Braces evaluate from left to right, so it is
  // also the order of creation, which Qt takes as the first tab order.
  Buttons = {Make("DeleteBtn"), Make("SaveAndNewBtn"), Make("OKBtn"), Make("CancelBtn")};
  Buttons.OK->setDefault(true);
  auto* Row = new QHBoxLayout;
  Row->addWidget(Buttons.Delete);
  Row->addStretch();
  Row->addWidget(Buttons.SaveAndNew);
  Row->addWidget(Buttons.OK);
  Row->addWidget(Buttons.Cancel);
  return Row;
}

// The layout belongs to TopPan. MakePageButton later finds TopPan through it as the parent of its
// buttons.
QHBoxLayout& MakePageButtonBar(QWidget& Window, QBoxLayout& Into)
{
  auto* TopPan = new QWidget(&Window);
  TopPan->setObjectName("TopPan");
  auto* Bar = new QHBoxLayout(TopPan);
  Bar->setContentsMargins(0, 0, 0, 0);
  Into.addWidget(TopPan);
  return *Bar;
}

// The bar belongs to Page while the two actions belong to Owner. The result has just pointers to
// them.
TFieldsToolBar MakeFieldsToolBar(QWidget& Page, QObject& Owner, const char* EditFieldsName)
{
  TFieldsToolBar Made{};
  Made.Bar = new QToolBar(&Page);
  Made.Bar->setObjectName("TagToolBar");
  // Measured while the bar is still empty: FitFieldToolBar adds the room for icons, texts and
  // boxes to this width itself.
  Made.NaturalWidth = Made.Bar->sizeHint().width();
  Made.AddField = new QAction(&Owner);
  Made.AddField->setObjectName("AddField");
  Made.AddField->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  Made.EditFields = new QAction(&Owner);
  Made.EditFields->setObjectName(EditFieldsName);
  Made.EditFields->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  Made.Bar->addAction(Made.AddField);
  Made.Bar->addAction(Made.EditFields);
  auto* Spacer = new QWidget(Made.Bar);
  // Takes all the spare width and so pushes the panel with the two boxes to the right end.
  Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Made.Bar->addWidget(Spacer);
  auto* Panel3 = new QWidget(Made.Bar);
  Panel3->setObjectName("Panel3");
  auto* Panel3Layout = new QHBoxLayout(Panel3);
  Panel3Layout->setContentsMargins(0, 0, 0, 0);
  auto* Status = new TStatusComboBox(Panel3);
  Made.Status = Status;
  Made.Status->setObjectName("StatusCB");
  Made.ReadOnly = new QCheckBox(Panel3);
  Made.ReadOnly->setObjectName("ReadOnlyCB");
  Panel3Layout->addWidget(Made.Status);
  Panel3Layout->addWidget(Made.ReadOnly);
  Made.Bar->addWidget(Panel3);
  // Comes last, since the height to match is that of the bar with everything in it.
  Status->SetItemHeight(Made.Bar->sizeHint().height() - SPix(&Page, StatusItemsShorter));
  return Made;
}

void TFieldsToolBar::AddCommand(QAction* Command) const
{
  // Before the spacer that pushes the boxes to the right.
  Bar->insertAction(Bar->actions().value(2), Command);
}

// The grid's panel is the upper pane; what the caller adds to the splitter afterwards goes below
// it. Panel2 and Grid are handed back through the references.
QSplitter* MakeGridSplitter(QWidget& Page, QWidget*& Panel2, TFieldsGrid*& Grid)
{
  auto* Splitter = new TLinedSplitter(Qt::Vertical, &Page);
  Splitter->setObjectName("Splitter1");
  // Dragging the handle can then not fold a pane away to nothing.
  Splitter->setChildrenCollapsible(false);
  Panel2 = new QWidget(Splitter);
  Panel2->setObjectName("Panel2");
  auto* GridLayout = new QVBoxLayout(Panel2);
  GridLayout->setContentsMargins(0, 0, 0, 0);
  Grid = new TFieldsGrid(Panel2);
  Grid->setObjectName("PersonalSG");
  GridLayout->addWidget(Grid);
  Splitter->addWidget(Panel2);
  return Splitter;
}

QToolButton* MakePageButton(QHBoxLayout& Bar, const char* Name)
{
  auto* Button = new QToolButton(Bar.parentWidget());
  Button->setObjectName(Name);
  Button->setCheckable(true);
  Button->setAutoRaise(true);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Bar.addWidget(Button);
  return Button;
}

// May be called after each change of page, caption or visibility: every property is set anew from
// the page control, and nothing depends on the state before.
void UpdatePageButtons(const TZELKPageControl& Pages, std::initializer_list<TPageButton> Buttons)
{
  for (const auto& [Button, Page] : Buttons)
  {
    const bool Active = Pages.ActivePage() == Page;
    QFont Font = Button->font();
    Font.setPixelSize(SPix(Button, 12));
    // Measured semibold, so that a button keeps its width when its page becomes active.
    Font.setWeight(QFont::DemiBold);
    Button->setText(Page->Caption());
    // The "&" marks the shortcut letter and is not drawn, so it is left out of the measured width.
    Button->setFixedWidth(QFontMetrics(Font).horizontalAdvance(QString(Page->Caption()).remove(u'&')) + SPix(Button, 20));
    Font.setWeight(Active ? QFont::DemiBold : QFont::Normal);
    Button->setFont(Font);
    // A checkable button toggles itself when clicked, so its state is set back to what the page
    // control says.
    Button->setChecked(Active);
    Button->setVisible(Page->TabVisible());
  }
}

// A is the bar's width, T its natural width, W the width of both texts and R the room of the
// status panel. Texts show when they fit beside the panel, or when the bar holds them but has
// little room left beside the panel. Unscaled, with T 20, W 100 and R 200, that is from 426 up and
// from 219 to 302; the widths between show icons.
bool FieldButtonsWithText(int A, int T, int W, int R, double Scale)
{
  const auto Px = [Scale](int Value) { return static_cast<int>(Value * Scale); };
  if (T + W + Px(98) < A && A - R < T + Px(83))
    return true;
  return T + W + Px(105) < A - R;
}

void FitFieldToolBar(QToolBar& Bar, int NaturalWidth, const QAction& Add, const QAction& Edit,
                     const QWidget& StatusPanel)
{
  const QFontMetrics Metrics(Bar.font());
  const int W = Metrics.horizontalAdvance(QString(Add.text()).remove(u'&')) +
                Metrics.horizontalAdvance(QString(Edit.text()).remove(u'&'));
  const int R = StatusPanel.sizeHint().width() + SPix(&Bar, 8);
  // Scaling 100 and dividing by 100.0 gives the factor itself: 150 becomes 1.5.
  const bool WithText = FieldButtonsWithText(Bar.width(), NaturalWidth, W, R, SPix(&Bar, 100) / 100.0);
  const Qt::ToolButtonStyle Style = WithText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
  // A new style lays the bar out again, so it is set only on a switch.
  if (Bar.toolButtonStyle() != Style)
    Bar.setToolButtonStyle(Style);
}

// Makes two views of the attachments: the list on a page of its own and the strip inside
// StripParent, which must already have a layout.
TAttachmentFrames MakeAttachmentFrames(TZELKPageControl& Pages, QWidget& StripParent,
                                       const std::function<void()>& Changed,
                                       const std::function<void()>& CaptionChanged)
{
  auto* Page = new TZELKTabSheet(&Pages);
  Page->setObjectName("AttachmTS");
  SetTag(Page, -AttachmentsPageText);
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  TAttachmentFrames Made{Page, new TAttachmFilesFrame(Page), new TAttachmFrame2(&StripParent)};
  Made.List->setObjectName("AttachmFilesFrame2");
  Made.Strip->setObjectName("AttachmFilesFrame1");
  Layout->addWidget(Made.List);
  StripParent.layout()->addWidget(Made.Strip);
  // The callbacks are captured by value, because the frames call them long after this function has
  // returned.
  Made.List->OnCaptionChange = [Page, CaptionChanged](const QString& Caption) {
    Page->SetCaption(Caption);
    CaptionChanged();
  };
  Made.List->OnDataChange = Changed;
  Made.Strip->SetShowEmpty(true);
  TAttachmFrame2* Strip = Made.Strip;
  // A change that the strip has stored itself needs no more saving; only when StoreInDB returns
  // false is the window told about it.
  Made.Strip->OnDataChange = [Strip, Changed] {
    if (!Strip->StoreInDB())
      Changed();
  };
  return Made;
}

// Notes the item's store flags and which attachments are marked modified, for RestoreStoreState to
// bring back. The attachments are held as plain pointers, so they must still exist at that time.
TStoreState KeepStoreState(TContact& Item)
{
  TStoreState State{Item.FIsStored, Item.FModified, Item.FUserDataModified, {}};
  TAttachmentList& Attachments = Item.GetAttachments();
  for (int i = 0; i < Attachments.Count(); ++i)
    if (Attachments.Get(i)->FModified)
      State.Unwritten.push_back(Attachments.Get(i));
  return State;
}

void RestoreStoreState(TContact& Item, const TStoreState& State)
{
  Item.FIsStored = State.Stored;
  // The modified flags are joined with the present ones, so a change made since KeepStoreState is
  // not forgotten: false then and true now stays true. FIsStored is simply set back.
  Item.FModified = Item.FModified || State.Modified;
  Item.FUserDataModified = Item.FUserDataModified || State.UserDataModified;
  for (TAttachment* Attachment : State.Unwritten)
    Attachment->FModified = true;
}

// Gives the window its designed size, then cuts it to what the screen leaves free with the
// window's frame counted in. Only the size is taken from the fitted rectangle, not its position.
// Without a primary screen the designed size stays.
void ResizeWithinScreen(QWidget& Window, QSize Designed)
{
  Window.resize(Designed);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    Window.resize(
      FitOnScreen(QRect(QPoint(), Designed), Screen->availableGeometry(), WindowFrameMargins(&Window)).size());
}
