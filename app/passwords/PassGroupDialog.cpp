/*
 * Edits a password group through a copy held in the dialog's own list. The constructor builds the
 * controls and ends with FormShow, which makes the copy, redirects FGroup to it and fills the
 * controls. Icon and parent choices wait in FIconIndex and FidParent until OKBtnClick writes them
 * to the copy with the title and status and stores it. The parent is picked in a separate tree
 * form that reports back through its Closed signal.
 */
#include "app/passwords/PassGroupDialog.h"

#include "app/passwords/NoteIconImages.h"
#include "controls/PassGroupPicker.h"
#include "controls/SelIconDialog.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ImageList.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TextMetrics.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeForm.h"
#include "model/items/UndoStack.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassGroupList.h"

#include <QCheckBox>
#include <QPixmap>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
// Ids of language texts, negated for SetTag and AddButton but passed as they are to GetLangStr.
constexpr int CaptionText = /*lang*/ 609;
constexpr int TitlePlaceholderText = /*lang*/ 330;
constexpr int SelectIconText = /*lang*/ 2508;
// The parent button of a group at the top level; the picker's "none" row says the same.
constexpr int NoParentText = /*lang*/ 899;
constexpr int StatusTexts = /*lang*/ 239;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
// The click that closed the parent tree must not open it again.
constexpr int64_t ReopenDelayMs = 500;
constexpr int MaxFontSize = 12;

int64_t TickCount()
{
  return Clock::CurrentDateTime().toMSecsSinceEpoch();
}
}

// FGroup points at the caller's group only until FormShow swaps in the copy, so nothing before
// that call may write through it.
TPassGroupDialog::TPassGroupDialog(TPassGroup& group, TUndoStack* undoStack, TNoteIconList* icons)
  : QDialog(nullptr), FGroups(std::make_unique<TPassGroupList>(group.GetDB())), FGroup(&group), FGroupIcons(icons),
    FUndoStack(undoStack)
{
  setObjectName("PassGroupDialog");
  SetTag(this, -CaptionText);
  setWindowModality(Qt::ApplicationModal);
  TitleEd = new TEdit(this);
  TitleEd->setObjectName("TitleEd");
  IconPB = new QWidget(this);
  IconPB->setObjectName("IconPB");
  IconPB->setFixedSize(SPix(this, 20), SPix(this, 20));
  IconPB->installEventFilter(this);
  SelectBtn = new QPushButton(this);
  SelectBtn->setObjectName("SelectBtn");
  SetTag(SelectBtn, -SelectIconText);
  ParentBtn = new QPushButton(this);
  ParentBtn->setObjectName("ParentBtn");
  StatusCB = new QComboBox(this);
  StatusCB->setObjectName("StatusCB");
  // This box and the read-only box start hidden, yet OKBtnClick reads both, so FormShow must fill
  // them from the group or OK would write a wrong status.
  StatusCB->hide();
  ReadOnlyCB = new QCheckBox(this);
  ReadOnlyCB->setObjectName("ReadOnlyCB");
  SetTag(ReadOnlyCB, -ReadOnlyText);
  ReadOnlyCB->hide();
  OKBtn = DialogLayout::AddButton(this, "OKBtn", -OKText, QDialog::Accepted);
  OKBtn->setDefault(true);
  disconnect(OKBtn, &QPushButton::clicked, this, nullptr);  // OK stores before it closes
  CancelBtn = DialogLayout::AddButton(this, "CancelBtn", -CancelText, QDialog::Rejected);

  auto* iconRow = new QHBoxLayout;
  iconRow->addWidget(IconPB);
  iconRow->addWidget(SelectBtn);
  iconRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TitleEd);
  layout->addLayout(iconRow);
  layout->addWidget(ParentBtn);
  layout->addWidget(StatusCB);
  layout->addWidget(ReadOnlyCB);
  layout->addStretch();
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  setMinimumWidth(SPix(this, 360));

  connect(TitleEd, &QLineEdit::textChanged, this, [this] { TitleEdChange(); });
  connect(ParentBtn, &QPushButton::clicked, this, [this] { ParentBtnClick(); });
  connect(SelectBtn, &QPushButton::clicked, this, [this] { SelectBtnClick(); });
  // Storing comes before accept, so the group is already stored when exec returns Accepted.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (!OKBtn->isEnabled())
      return;
    OKBtnClick();
    accept();
  });
  FormShow();
}

TPassGroupDialog::~TPassGroupDialog()
{
  // Closing the tree in the destructor's body means that TreeFormClose, if the Closed signal
  // arrives, still finds the dialog's members alive.
  if (FTreeForm)
    FTreeForm->close();
}

void TPassGroupDialog::FormShow()
{
  // Taken before FGroup is redirected, as Assign below still needs the caller's group as its
  // source.
  TPassGroup& original = *FGroup;
  // The parent of a stored group is changed in the group tree, not here.
  if (original.GetIsStored())
    ParentBtn->hide();
  SetLangStr(this);
  TitleEd->setPlaceholderText(GetLangStr(TitlePlaceholderText));
  QFont windowFont = font();
  // The title is two points larger than the rest. A font setting of 9 gives 9 and 11; a setting of
  // 14 is capped to 12 and gives 12 and 14.
  windowFont.setPointSize(std::min<int>(Params::MainForm.FontSize, MaxFontSize));
  setFont(windowFont);
  QPalette textColour = palette();
  textColour.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
  setPalette(textColour);
  QFont titleFont = windowFont;
  titleFont.setPointSize(windowFont.pointSize() + 2);
  TitleEd->setFont(titleFont);
  TitleEd->SetTextLeft(SPix(this, 12));
  TitleEd->SetTextTop(SPix(this, 10));
  TitleEd->setFixedHeight(TextHeight(titleFont, QStringLiteral("Wg")) + SPix(this, 20) + 4);

  FGroup = FGroups->AddNew();
  FGroup->Assign(original, true);
  // The list is registered before anything is stored, so the undo stack knows it by the time
  // OKBtnClick calls Store.
  if (FUndoStack)
    FUndoStack->RegisterList(*FGroups);

  if (!FGroupIcons)
  {
    // The dialog owns this list, and FGroupIcons merely points into it, so both last as long as
    // the dialog.
    FOwnIcons = std::make_unique<TNoteIconList>(FGroup->GetDB());
    LoadNoteIcons(*FOwnIcons);
    FGroupIcons = FOwnIcons.get();
  }
  TitleEd->setText(FGroup->FSubject);
  // An icon that the list does not have becomes -1, and OK then writes that -1 to the copy.
  FIconIndex = FGroupIcons->GetImageListIndex(FGroup->GetIconIndex()) < 0 ? -1 : FGroup->GetIconIndex();
  const QStringList statuses = GetLangStr(StatusTexts).split(u'\r');
  const uint8_t status = FGroup->GetStatus();
  const int64_t lastMask = Access::DefReadAccess;
  // The third status is offered when the group already has status 2 or when the last access mask
  // is neither 0 nor -1. With status 0 and mask 0 two entries appear; with status 2 and mask 0
  // there are three, so index 2 can be selected.
  const int shown = status == 2 || (lastMask != 0 && lastMask != -1) ? 3 : 2;
  for (int i = 0; i < shown && i < statuses.size(); ++i)
    StatusCB->addItem(statuses[i]);
  StatusCB->setCurrentIndex(std::min<int>(status, StatusCB->count() - 1));
  ReadOnlyCB->setChecked(FGroup->GetStatusReadOnly());
  FidParent = FGroup->GetidParent();
  UpdateParent();
  TitleEd->selectAll();
  TitleEd->setFocus();
  // Called directly because setText signals nothing when the text stays the same: for an untitled
  // group the field was empty already, and OK would otherwise stay enabled.
  TitleEdChange();
}

void TPassGroupDialog::TitleEdChange()
{
  OKBtn->setEnabled(!TitleEd->text().isEmpty());
}

void TPassGroupDialog::SetIconIndex(int32_t value)
{
  FIconIndex = value;
  IconPB->update();
}

void TPassGroupDialog::ParentBtnClick()
{
  // One tree at a time. After a close, a click at 300 ms is ignored and one at 500 ms opens the
  // tree again.
  if (FTreeForm || (FTreeClosedOnce && TickCount() - FTreeClosedTick < ReopenDelayMs))
    return;
  // The tree gets the copy as its current item, so the copy must first carry the parent chosen so
  // far.
  FGroup->SetidParent(FidParent);
  auto* form = new TTreeForm(this);
  FTreeForm = form;
  form->SetCurrentItem(FGroup);
  form->SetParentBtn(ParentBtn);
  form->SetSource(MakePassGroupPickerSource(FGroup->GetDB()));
  connect(form, &TTreeForm::Closed, this, [this, form] { TreeFormClose(*form); });
  form->Show();
}

// A cancelled tree leaves FidParent as it was, but the closing time is noted either way for the
// check in ParentBtnClick.
void TPassGroupDialog::TreeFormClose(TTreeForm& form)
{
  if (form.ModalResultOK())
  {
    FidParent = form.GetSelectedID();
    UpdateParent();
  }
  FTreeClosedTick = TickCount();
  FTreeClosedOnce = true;
  FTreeForm = nullptr;
}

// Looks the parent up by id each time. The fallback to 0 is more than display, as OKBtnClick
// writes FidParent to the copy, also for a stored group whose parent button is hidden.
void TPassGroupDialog::UpdateParent()
{
  if (FidParent != 0)
  {
    TPassGroupList parents(FGroup->GetDB());
    parents.Load(QString::number(FidParent));
    if (parents.Count() > 0)
    {
      ParentBtn->setText(parents.Items(0)->FSubject);
      return;
    }
    FidParent = 0;
  }
  ParentBtn->setText(GetLangStr(NoParentText));
}

void TPassGroupDialog::SelectBtnClick()
{
  // The picker works on a local id, so cancelling it leaves FIconIndex unchanged.
  int32_t id = FIconIndex;
  if (SelectIcon(NoteIconImages(), *FGroupIcons, id, false, false, false, this))
    SetIconIndex(id);
}

void TPassGroupDialog::OKBtnClick()
{
  FGroup->SetTitle(TitleEd->text());
  FGroup->SetIconIndex(FIconIndex);
  FGroup->SetidParent(FidParent);
  const int status = StatusCB->currentIndex();
  // Only the first two entries are written. Index 2, or -1 for an empty box, leaves the copy's
  // status as Assign brought it.
  if (status == 0 || status == 1)
  {
    FGroup->SetStatus(uint8_t(status));
    if (Access::IsNetworked)
    {
      // Read after SetStatus, so the default takes the mask the copy holds with its new status.
      // FormShow uses this default the next time to decide how many statuses to offer.
      Access::DefReadAccess = FGroup->FReadAccess;
      Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
    }
  }
  if (ReadOnlyCB->isChecked() != FGroup->GetStatusReadOnly())
    FGroup->SetStatusReadOnly(ReadOnlyCB->isChecked());
  FGroup->Store(false);
}

void TPassGroupDialog::keyPressEvent(QKeyEvent* event)
{
  // Enter, when the focused control leaves it unhandled, acts as OK. With an empty title it is
  // swallowed and the dialog stays open. Other keys, Escape among them, keep their QDialog
  // behaviour.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
  {
    if (OKBtn->isEnabled())
      OKBtn->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TPassGroupDialog::eventFilter(QObject* watched, QEvent* event)
{
  // IconPB is a plain QWidget, so its painting is done from this filter. Returning true keeps the
  // widget's own paint handler from running afterwards.
  if (watched == IconPB && event->type() == QEvent::Paint)
  {
    PaintIcon();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Runs only from the paint event, since a QPainter may draw on a widget only then; to show a new
// icon, call SetIconIndex, which asks for a repaint. If no picture is found, the filled background
// remains.
void TPassGroupDialog::PaintIcon()
{
  QPainter painter(IconPB);
  painter.fillRect(IconPB->rect(), IconPB->palette().color(QPalette::Base));
  // Drawn at the screen's own pixels: a stock picture scaled up from the list's would blur.
  const QPixmap picture = NoteIconPixmap(*FGroupIcons, FIconIndex, NoteIconImages().Width(), devicePixelRatioF());
  if (!picture.isNull())
    painter.drawPixmap(QPoint(0, 0), picture);
}

bool EditPassGroup(TPassGroup& group, TUndoStack* undoStack, TNoteIconList* icons)
{
  TPassGroupDialog dialog(group, undoStack, icons);
  if (QWidget* main = ApplicationMainForm())
  {
    // The size is settled first, as centring depends on it.
    dialog.adjustSize();
    CentreOnWindow(&dialog, main);
  }
  return dialog.exec() == QDialog::Accepted;
}
