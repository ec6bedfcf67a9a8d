/*
 * Shows a to-do's assigned contacts as chips and writes changes back to it. Loading passes the
 * to-do's contact IDs to a contact list, builds one chip per contact from it and flows the chips
 * into rows, which sets the frame's height. An addition or removal takes the same path once the
 * new IDs are in the to-do, and ends with the change callback. Chips are known by their index in
 * the contact list, so list and chips have to be renewed together. The to-do is borrowed, and Done
 * must run before it is freed.
 */
#include "app/calendar/AssigneeFrame2.h"

#include "controls/ContactAvatar.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/StockIcon.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"
#include "model/types/ToDo.h"
#include "relations/dialogs/SelContDialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace
{
constexpr int AddText = /*lang*/ 1984;
constexpr int PickerCaption = /*lang*/ 1986;
constexpr int OpenText = /*lang*/ 45;
constexpr int InsertText = /*lang*/ 46;
constexpr int DeleteText = /*lang*/ 34;
// The pane's margins: left, top, right, bottom.
constexpr int MarginX = 10;
constexpr int MarginY = 7;
// A chip: the avatar 6 px in, the name from 26 px, the remove button 8 px after the name.
constexpr int AvatarLeft = 6;
constexpr int AvatarSide = 16;
constexpr int NameLeft = 26;
constexpr int RemoveGap = 8;
constexpr int RemoveSide = 12;
const QColor AddColor(49, 157, 213);
const QColor HoverColor(231, 244, 252);

// The plus of the add button, drawn in the button's blue.
QIcon AddIcon(int side)
{
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(AddColor, std::max(2, side / 8)));
  painter.drawLine(side / 2, 2, side / 2, side - 2);
  painter.drawLine(2, side / 2, side - 2, side / 2);
  return QIcon(pixmap);
}

// The contact's round avatar, as the contact lists draw it.
class TAvatarBox : public QWidget
{
public:
  // Borrows the contact from the frame's list; once that list is loaded anew, the chips must be
  // rebuilt before the next paint.
  TAvatarBox(QWidget* parent, TContact* contact) : QWidget(parent), FContact(contact) {}

protected:
  void paintEvent(QPaintEvent*) override
  {
    if (!FContact)
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawAva(*FContact, painter, rect());
  }

private:
  TContact* FContact;
};
}  // namespace

TAssigneeFrame2::TAssigneeFrame2(QWidget* Parent) : QWidget(Parent)
{
  setObjectName("AssigneeFrame2");
  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::HLine);
  Shape1->setFrameShadow(QFrame::Plain);
  AssigneePan = new QWidget(this);
  AssigneePan->setObjectName("AssigneePan");
  AddBtn = new QToolButton(AssigneePan);
  AddBtn->setObjectName("AddBtn");
  AddBtn->setAutoRaise(true);
  AddBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  AddBtn->setIcon(AddIcon(SPix(this, 16)));
  AddBtn->setIconSize(QSize(SPix(this, 16), SPix(this, 16)));
  QFont addFont = AddBtn->font();
  addFont.setWeight(QFont::DemiBold);
  AddBtn->setFont(addFont);
  QPalette addPalette = AddBtn->palette();
  addPalette.setColor(QPalette::ButtonText, AddColor);
  AddBtn->setPalette(addPalette);
  SetTag(AddBtn, -AddText);
  AddBtn->installEventFilter(this);
  connect(AddBtn, &QToolButton::clicked, this, [this] { AddBtnClick(); });

  AssigneePM = new QMenu(this);
  AssigneePM->setObjectName("AssigneePM");
  OpenMI = AssigneePM->addAction(QString());
  OpenMI->setObjectName("OpenMI");
  SetTag(OpenMI, -OpenText);
  AssigneePM->setDefaultAction(OpenMI);
  AddMI = AssigneePM->addAction(QString());
  AddMI->setObjectName("AddMI");
  SetTag(AddMI, -InsertText);
  DeleteMI = AssigneePM->addAction(QString());
  DeleteMI->setObjectName("DeleteMI");
  SetTag(DeleteMI, -DeleteText);
  // One menu serves all chips: PopupChipMenu leaves the chip's index in the property "chip", and
  // Open and Delete read it back when they are triggered.
  connect(OpenMI, &QAction::triggered, this, [this] { OpenMIClick(AssigneePM->property("chip").toInt()); });
  connect(AddMI, &QAction::triggered, this, [this] { AddBtnClick(); });
  connect(DeleteMI, &QAction::triggered, this, [this] { DeleteExecute(AssigneePM->property("chip").toInt()); });
  SetLangStr(this);
  setVisible(false);
}

// Defined here, where TContactList is a complete type; the header merely declares it, and the
// unique_ptr needs the full type to delete it.
TAssigneeFrame2::~TAssigneeFrame2() = default;

// The list is made on first need, because its database comes from the to-do. It is then kept for
// later to-dos until Done drops it, so it stays with the database of the first.
void TAssigneeFrame2::Init()
{
  if (!FAssignee && FToDo)
    FAssignee = std::make_unique<TContactList>(FToDo->GetDB());
}

void TAssigneeFrame2::Load(TToDo* ToDo, bool StoreInDB)
{
  FToDo = ToDo;
  Init();
  if (FToDo)
  {
    FReadOnly = FToDo->GetReadOnly();
    LoadAssignees(FToDo->GetAssignees().Lines().join(u','));
  }
  else if (FAssignee)
    FAssignee->Clear();
  FStoreInDB = StoreInDB;
  UpdateLayout();
}

void TAssigneeFrame2::Done()
{
  // The chips go first, as their avatars point to contacts of the list dropped below. Deleting a
  // panel deletes its avatar, label and button with it.
  for (TChip& chip : FChips)
    delete chip.Panel;
  FChips.clear();
  FAssignee.reset();
  FToDo = nullptr;
}

void TAssigneeFrame2::SetReadOnly(bool Value)
{
  if (Value == FReadOnly)
    return;
  FReadOnly = Value;
  UpdateLayout();
}

void TAssigneeFrame2::LanguageChanged()
{
  SetLangStr(this);
  UpdateLayout();
}

int TAssigneeFrame2::AssigneeCount() const
{
  return FAssignee ? FAssignee->Count() : 0;
}

int TAssigneeFrame2::ChipHeight() const
{
  return AddBtn->sizeHint().height();
}

void TAssigneeFrame2::LoadAssignees(const QString& IDs)
{
  Init();
  if (!FAssignee)
    return;
  if (IDs.isEmpty())
  {
    FAssignee->Clear();
    return;
  }
  // One contact at a time, so the chips keep the order in which they were assigned.
  FAssignee->Load(IDs);
}

// Builds the chips anew instead of changing single ones, because the index i is fixed in each
// chip's name, property and remove handler and would be wrong after a removal.
void TAssigneeFrame2::UpdateLayout()
{
  for (TChip& chip : FChips)
    delete chip.Panel;
  FChips.clear();
  setVisible(AssigneeCount() > 0);
  if (AssigneeCount() == 0)
    return;
  AddBtn->setEnabled(!FReadOnly);
  AddMI->setEnabled(!FReadOnly);
  const int height = ChipHeight();
  for (int i = 0; i < FAssignee->Count(); ++i)
  {
    TContact* contact = FAssignee->Items(i);
    TChip chip;
    chip.Panel = new QWidget(AssigneePan);
    chip.Panel->setObjectName(QStringLiteral("Chip%1").arg(i));
    chip.Panel->setAutoFillBackground(true);
    chip.Panel->setBackgroundRole(QPalette::Base);
    chip.Panel->setProperty("chip", i);
    auto* avatar = new TAvatarBox(chip.Panel, contact);
    avatar->setGeometry(SPix(this, AvatarLeft), (height - SPix(this, AvatarSide)) / 2, SPix(this, AvatarSide),
                        SPix(this, AvatarSide));
    chip.Name = new QLabel(contact->FSubject, chip.Panel);
    chip.Name->setObjectName("Name");
    chip.Name->setTextFormat(Qt::PlainText);
    chip.Name->adjustSize();
    const int nameWidth = chip.Name->sizeHint().width();
    chip.Name->setGeometry(SPix(this, NameLeft), 0, nameWidth, height);
    // Unscaled, a name 80 px wide gives 26 + 80 + 8 = 114, the width of a read-only chip and
    // otherwise the left edge of the remove button. The button adds 12 + 14 - 8 = 18, for 132 in
    // all with 6 px free at its right.
    int width = SPix(this, NameLeft) + nameWidth + SPix(this, RemoveGap);
    if (!FReadOnly)
    {
      chip.RemoveBtn = new QToolButton(chip.Panel);
      chip.RemoveBtn->setObjectName("RemoveBtn");
      chip.RemoveBtn->setAutoRaise(true);
      chip.RemoveBtn->setIcon(StockIcon("cross1"));
      const int side = SPix(this, RemoveSide);
      chip.RemoveBtn->setIconSize(QSize(side - 2, side - 2));
      chip.RemoveBtn->setGeometry(width, (height - side) / 2, side, side);
      chip.RemoveBtn->setToolTip(GetLangStr(DeleteText).remove(u'&'));
      connect(chip.RemoveBtn, &QToolButton::clicked, this, [this, i] { DeleteExecute(i); });
      width += side + SPix(this, 14) - SPix(this, RemoveGap);
    }
    chip.Panel->resize(width, height);
    // The parts lie over the panel and get the mouse events themselves, so each needs the filter
    // for hover, menu and double click to work across the whole chip.
    for (QObject* part : chip.Panel->findChildren<QWidget*>())
      part->installEventFilter(this);
    chip.Panel->installEventFilter(this);
    chip.Panel->setAttribute(Qt::WA_Hover);
    chip.Panel->show();
    FChips.push_back(chip);
  }
  RealignAssignee();
}

void TAssigneeFrame2::RealignAssignee()
{
  // Setting the height below can raise a resize event, which calls this method again; the flag
  // turns that inner call away.
  if (FRealigning)
    return;
  FRealigning = true;
  const int marginX = SPix(this, MarginX);
  const int marginY = SPix(this, MarginY);
  const int chipHeight = ChipHeight();
  const int paneWidth = std::max(0, width() - 2 * marginX);
  AddBtn->setGeometry(0, 0, AddBtn->sizeHint().width() + SPix(this, 10), chipHeight);
  int x = AddBtn->width();
  int row = 1;
  for (TChip& chip : FChips)
  {
    const int chipWidth = chip.Panel->width();
    // With a pane of 300 and an add button of 100, a chip of 120 lands at 100 and the next x is
    // 219. A chip of 90 would end at 309, so it opens row 2 at 0. The test for x > 0 keeps a chip
    // wider than the pane from wrapping again at the start of a row.
    if (x + chipWidth > paneWidth && x > 0)
    {
      ++row;
      x = 0;
    }
    chip.Panel->move(x, (row - 1) * chipHeight);
    // Neighbours share their border pixel.
    x += chipWidth - 1;
  }
  FRows = row;
  const int frameHeight = row * chipHeight + 2 * marginY;
  Shape1->setGeometry(0, 0, width(), 1);
  AssigneePan->setGeometry(marginX, marginY, paneWidth, row * chipHeight);
  setFixedHeight(frameHeight);
  // The frame stands at the bottom of a parent that lays nothing out.
  if (QWidget* parent = parentWidget(); parent && !parent->layout())
    move(pos().x(), parent->height() - frameHeight);
  FRealigning = false;
}

void TAssigneeFrame2::resizeEvent(QResizeEvent* Event)
{
  QWidget::resizeEvent(Event);
  if (!FChips.empty())
    RealignAssignee();
}

// Climbs from the object to the panel it lies in, so the avatar, name and remove button count as
// their chip. The add button and anything outside AssigneePan give -1.
int TAssigneeFrame2::ChipOf(QObject* Object) const
{
  for (QObject* o = Object; o && o != AssigneePan; o = o->parent())
    for (size_t i = 0; i < FChips.size(); ++i)
      if (FChips[i].Panel == o)
        return static_cast<int>(i);
  return -1;
}

void TAssigneeFrame2::Highlight(QWidget* Panel, bool On)
{
  if (Panel == AddBtn)
    return;
  QPalette palette = Panel->palette();
  palette.setColor(QPalette::Base, On ? (Params::IsZELKDarkTheme() ? palette.color(QPalette::Dark) : HoverColor)
                                      : QWidget::palette().color(QPalette::Base));
  Panel->setPalette(palette);
}

bool TAssigneeFrame2::eventFilter(QObject* Watched, QEvent* Event)
{
  const int index = ChipOf(Watched);
  if (index < 0)
    return QWidget::eventFilter(Watched, Event);
  QWidget* panel = FChips[index].Panel;
  switch (Event->type())
  {
  case QEvent::Enter: Highlight(panel, true); break;
  case QEvent::Leave:
    // A Leave also comes when the mouse passes from one part of the chip to another, and the panel
    // is then still under it. While the menu is open the highlight stays, to mark the chip it
    // belongs to.
    if (!FMenuPopped && !panel->underMouse())
      Highlight(panel, false);
    break;
  case QEvent::MouseButtonPress:
    if (static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton)
    {
      PopupChipMenu(index, static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
      return true;
    }
    break;
  case QEvent::MouseButtonDblClick:
    if (Watched != FChips[index].RemoveBtn)
    {
      OpenMIClick(index);
      return true;
    }
    break;
  default: break;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TAssigneeFrame2::PopupChipMenu(int Index, const QPoint& Pos)
{
  if (Index < 0 || Index >= static_cast<int>(FChips.size()))
    return;
  QWidget* panel = FChips[Index].Panel;
  Highlight(panel, true);
  AssigneePM->setProperty("chip", Index);
  DeleteMI->setVisible(!FReadOnly);
  FMenuPopped = true;
  AssigneePM->exec(Pos);
  FMenuPopped = false;
  // The menu's command may have rebuilt the chips.
  if (Index < static_cast<int>(FChips.size()) && FChips[Index].Panel == panel)
    Highlight(panel, panel->underMouse());
}

// The order matters: the to-do takes the IDs first, one per line, and is then stored if the frame
// was loaded with StoreInDB. The callback comes last, when to-do, list and chips agree.
void TAssigneeFrame2::SetAssignees(const QString& IDs)
{
  if (!FToDo)
    return;
  FToDo->GetAssignees().SetText(QString(IDs).replace(u',', QLatin1String("\r\n")));
  if (FStoreInDB)
    FToDo->Store(false);
  LoadAssignees(IDs);
  UpdateLayout();
  if (OnDataChange)
    OnDataChange();
}

void TAssigneeFrame2::AddBtnClick()
{
  if (!FToDo || FReadOnly || !Params::IsItemEnabled(itContact))
    return;
  QString IDs = FToDo->GetAssignees().Lines().join(u',');
  // IDs goes in as the present assignees and comes back as the new choice; without an OK the to-do
  // is left alone.
  if (SelectContacts(window(), FToDo->GetDB(), GetLangStr(PickerCaption), IDs, false))
    SetAssignees(IDs);
  if (QWidget* owner = window())
  {
    owner->raise();
    owner->activateWindow();
  }
}

// Writes back the IDs of the others: with 5, 9 and 12, Index 1 leaves "5,12". Taking off the last
// assignee gives empty text, which clears the list and hides the frame.
void TAssigneeFrame2::DeleteExecute(int Index)
{
  if (!FToDo || FReadOnly || Index < 0 || Index >= AssigneeCount())
    return;
  QStringList IDs;
  for (int i = 0; i < FAssignee->Count(); ++i)
    if (i != Index)
      IDs << QString::number(FAssignee->Items(i)->GetidItem());
  SetAssignees(IDs.join(u','));
}

void TAssigneeFrame2::OpenMIClick(int Index)
{
  // This check also rules out a missing to-do, since Load with null and Done both leave no
  // assignees. A read-only frame still opens the contact, because the to-do itself is not changed
  // here.
  if (Index < 0 || Index >= AssigneeCount())
    return;
  if (EditItemModal(itContact, FAssignee->Items(Index)->GetidItem()))
  {
    // A renamed contact shows its new name.
    LoadAssignees(FToDo->GetAssignees().Lines().join(u','));
    UpdateLayout();
  }
}
