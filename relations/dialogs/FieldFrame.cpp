/*
 * Shows a column of titled input rows that the user can swap, hide and bring back, under an
 * optional collapsible title. FFields owns the rows and its order decides the order on screen; a
 * row keeps its control while hidden but gives up its panel. User actions change visibility or
 * order first and then call UpdateView, which takes hidden rows off, fills panels through
 * ShowField and sets the total height. AddField, DeleteField and ClearFields do not refresh, so
 * UpdateView has to follow them. Button and combo handlers look up their row by panel, because a
 * panel can pass from one row to another.
 */
#include "relations/dialogs/FieldFrame.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

namespace
{
constexpr int AddFieldText = /*lang*/ 625;
constexpr int RemoveFieldHintText = /*lang*/ 627;
constexpr int CustomFieldText = /*lang*/ 1437;

// Looks at direct children, so a widget of the same name deeper inside a row's control is not
// taken for it.
QWidget* InputPart(QWidget* panel) { return panel->findChild<QWidget*>("InputPart", Qt::FindDirectChildrenOnly); }
}  // namespace

TFFField::TFFField(TFieldFrame* frame, int32_t id, int32_t parentID, const QString& title, QWidget* editControl,
                   const QString& hint, bool visible)
    : FFrame(frame), FID(id), FParentID(parentID), FTitle(title), FVisible(visible), FHint(hint),
      FEditControl(editControl)
{
}

// A displayed control is a child of its panel. Deleting it first removes it from the panel, so the
// second delete does not reach it again.
TFFField::~TFFField()
{
  delete FEditControl.data();
  delete FOwner.data();
}

// Moves the row within the frame's list without refreshing the view. With rows A, B, C, D, moving
// D to 1 leaves A, B, C after the erase and A, D, B, C after the insert.
void TFFField::SetIndex(int value)
{
  auto& fields = FFrame->FFields;
  auto from = std::find_if(fields.begin(), fields.end(), [this](const auto& f) { return f.get() == this; });
  if (from == fields.end())
    return;
  // The highest allowed value, size - 1, equals the size after the erase, so the insert position
  // is at most the end.
  value = std::clamp(value, 0, int(fields.size()) - 1);
  // Ownership is taken out before the erase; otherwise erasing the entry would destroy this very
  // row. Pointers to the row stay valid throughout.
  auto row = std::move(*from);
  fields.erase(from);
  fields.insert(fields.begin() + value, std::move(row));
}

TFieldFrame::TFieldFrame(QWidget* parent) : QWidget(parent), FFieldTitlesWidth(SPix(this, 150))
{
  auto* frameLayout = new QVBoxLayout(this);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);
  frameLayout->setSizeConstraint(QLayout::SetMinimumSize);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  TitlePNL = new QWidget(this);
  TitlePNL->setObjectName("TitlePNL");
  auto* titleLayout = new QHBoxLayout(TitlePNL);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  CollBTN = new QToolButton(TitlePNL);
  CollBTN->setObjectName("CollBTN");
  CollBTN->setAutoRaise(true);
  CollBTN->setArrowType(Qt::DownArrow);
  TitleLBL = new QLabel(TitlePNL);
  TitleLBL->setObjectName("TitleLBL");
  titleLayout->addWidget(CollBTN);
  titleLayout->addWidget(TitleLBL, 1);
  // Stays hidden until SetTitle receives a text that is not empty.
  TitlePNL->hide();
  connect(CollBTN, &QToolButton::clicked, this, [this] { SetCollapsed(!FCollapsed); });

  ContentPNL = new QWidget(this);
  ContentPNL->setObjectName("ContentPNL");
  auto* contentLayout = new QVBoxLayout(ContentPNL);
  contentLayout->setContentsMargins(Pix(18), Pix(12), 0, 0);
  contentLayout->setSpacing(0);
  contentLayout->setAlignment(Qt::AlignTop);

  AddFieldPNL = new QWidget(ContentPNL);
  AddFieldPNL->setObjectName("AddFieldPNL");
  auto* addLayout = new QHBoxLayout(AddFieldPNL);
  addLayout->setContentsMargins(0, 0, Pix(20), 0);
  addLayout->addStretch(1);
  AddFieldBTN = new QToolButton(AddFieldPNL);
  AddFieldBTN->setObjectName("AddFieldBTN");
  AddFieldBTN->setAutoRaise(true);
  AddFieldBTN->setCursor(Qt::PointingHandCursor);
  SetTag(AddFieldBTN, -AddFieldText);
  addLayout->addWidget(AddFieldBTN);
  // The first item in this layout. UpdateView inserts row panels from position 0 on, which keeps
  // the link below them.
  contentLayout->addWidget(AddFieldPNL);
  connect(AddFieldBTN, &QToolButton::clicked, this, &TFieldFrame::AddFieldBTNClick);

  frameLayout->addWidget(TitlePNL);
  frameLayout->addWidget(ContentPNL);

  FCustomText = GetLangStr(CustomFieldText);
  SetLangStr(AddFieldPNL);
}

TFieldFrame::~TFieldFrame()
{
  // Rows free their controls and panels before the widgets below the frame go.
  FFields.clear();
}

int TFieldFrame::Pix(int pixels) const { return SPix(this, pixels); }

// Takes over the control, or makes a TEdit when given none; the hint text is applied to that new
// edit alone. The control waits hidden under the frame until UpdateView gives the row a panel. A
// parentID of 0 makes a top-level row, another value a sub-row of the row with that id.
TFFField* TFieldFrame::AddField(int32_t id, int32_t parentID, const QString& title, QWidget* editControl,
                                const QString& hint, bool visible)
{
  if (!editControl)
  {
    auto* edit = new TEdit();
    edit->SetTextHint(hint);
    editControl = edit;
  }
  editControl->setParent(this);
  editControl->setVisible(false);
  FFields.push_back(std::make_unique<TFFField>(this, id, parentID, title, editControl, hint, visible));
  return FFields.back().get();
}

TFFField* TFieldFrame::AddField(int32_t id, int32_t parentID, const QString& title, const QString& value,
                                const QString& hint, bool visible)
{
  // The cast picks the overload taking a widget. Passing null there makes the row's control a
  // TEdit, which the cast on the next line relies on.
  auto* row = AddField(id, parentID, title, static_cast<QWidget*>(nullptr), hint, visible);
  static_cast<TEdit*>(row->FEditControl.data())->setText(value);
  return row;
}

TFFField* TFieldFrame::AddField(int32_t id, const QString& title, QWidget* editControl, bool visible)
{
  return AddField(id, 0, title, editControl, QString(), visible);
}

TFFField* TFieldFrame::AddField(int32_t id, const QString& title, const QString& value, bool visible)
{
  return AddField(id, 0, title, value, QString(), visible);
}

// index must lie within the list, as it is not checked. The row's destructor frees its control and
// panel at once, so pointers to them or to the row end here.
void TFieldFrame::DeleteField(int index) { FFields.erase(FFields.begin() + index); }

void TFieldFrame::ClearFields() { FFields.clear(); }

TFFField* TFieldFrame::FindFieldWithOwner(const QWidget* panel) const
{
  // A hidden row has no panel, so without the test of panel a null argument would match the first
  // hidden row.
  for (const auto& row : FFields)
    if (panel && row->FOwner == panel)
      return row.get();
  return nullptr;
}

// The first match wins, so ids should be unique among the rows, sub-rows included.
int TFieldFrame::IndexFieldWithID(int32_t id) const
{
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i]->FID == id)
      return int(i);
  return -1;
}

TFFField* TFieldFrame::FindFieldWithID(int32_t id) const
{
  int index = IndexFieldWithID(id);
  return index < 0 ? nullptr : FFields[size_t(index)].get();
}

// Sub-rows do not count. ShowField uses the number to keep the last top-level row from being
// removed, and AddFieldBTNClick uses it as a list position.
int TFieldFrame::VisibleFieldsCount() const
{
  return int(std::count_if(FFields.begin(), FFields.end(),
                           [](const auto& row) { return row->FVisible && row->FParentID == 0; }));
}

void TFieldFrame::SetTitle(const QString& value)
{
  FTitle = value;
  TitlePNL->setVisible(!value.isEmpty());
  auto m = ContentPNL->layout()->contentsMargins();
  // The title strip takes the place of the top gap. UpdateView reads this margin back when it
  // works out the content height.
  m.setTop(value.isEmpty() ? Pix(12) : 0);
  ContentPNL->layout()->setContentsMargins(m);
  TitleLBL->setText(value);
}

// Hides the content panel as a whole and leaves the rows' own flags alone, so expanding brings
// back the same rows.
void TFieldFrame::SetCollapsed(bool value)
{
  FCollapsed = value;
  CollBTN->setArrowType(value ? Qt::RightArrow : Qt::DownArrow);
  CollBTN->setProperty("imageIndex", CollBTNImageIndex());
  ContentPNL->setVisible(!value);
  emit Resized();
}

void TFieldFrame::SetFixed(bool value)
{
  FFixed = value;
  UpdateView();
}

void TFieldFrame::SetCustomText(const QString& value)
{
  FCustomText = value;
  UpdateView();
}

void TFieldFrame::SetFieldTitlesWidth(int value)
{
  FFieldTitlesWidth = value;
  UpdateView();
}

void TFieldFrame::SetOnCustomFieldRequest(TFFOnCustomFieldRequest handler)
{
  FOnCustomFieldRequest = std::move(handler);
}

// The control moves back under the frame before the panel goes, since deleting the panel would
// delete its children too. Clearing FOwner keeps later events of the dying panel from finding this
// row.
void TFieldFrame::TakeOffScreen(TFFField& row)
{
  if (row.FEditControl)
  {
    row.FEditControl->hide();
    row.FEditControl->setParent(this);
  }
  if (QWidget* panel = row.FOwner)
  {
    row.FOwner = nullptr;
    panel->hide();
    ContentPNL->layout()->removeWidget(panel);
    // The panel may hold the button whose click got us here.
    panel->deleteLater();
  }
}

// Brings the screen in line with the rows' flags and order, and may be called repeatedly. Panels
// of rows that no longer show go first, then the others are placed from the top, and y sums up the
// heights. Resized is emitted at the end, once the new height is set.
void TFieldFrame::UpdateView()
{
  QFont titleFont = TitleLBL->font();
  titleFont.setPixelSize(QFontMetrics(font()).height() + 1);
  TitleLBL->setFont(titleFont);
  TitlePNL->setFixedHeight(Pix(24));

  AddFieldBTN->adjustSize();
  // The link only shows when there is something to bring in.
  bool anyHidden = std::any_of(FFields.begin(), FFields.end(),
                               [](const auto& row) { return !row->FVisible && row->FParentID == 0; });
  bool showAdd = !FFixed && (anyHidden || FOnCustomFieldRequest);
  AddFieldPNL->setFixedHeight(Pix(22));
  AddFieldPNL->setVisible(showAdd);
  int y = showAdd ? AddFieldPNL->height() : 0;

  // There are two levels: a sub-row shows if it is visible itself and its parent exists, is
  // visible and is top-level.
  auto shows = [this](const TFFField& row)
  {
    if (!row.FVisible)
      return false;
    if (row.FParentID == 0)
      return true;
    const TFFField* parent = FindFieldWithID(row.FParentID);
    return parent && parent->FVisible && parent->FParentID == 0;
  };
  for (const auto& row : FFields)
    if (row->FOwner && !shows(*row))
      TakeOffScreen(*row);

  auto* layout = static_cast<QVBoxLayout*>(ContentPNL->layout());
  int position = 0;
  // Panels already placed fill positions 0 to position - 1, and leftovers and the link stand
  // behind them. Taking a reused panel out first lets it be put in at its new place instead of
  // appearing twice.
  auto place = [&](TFFField& row)
  {
    ShowField(row);
    layout->removeWidget(row.FOwner);
    layout->insertWidget(position++, row.FOwner);
    y += row.FOwner->height();
  };
  for (const auto& row : FFields)
  {
    if (!row->FVisible || row->FParentID != 0)
      continue;
    place(*row);
    // Sub-rows follow their parent wherever they stand in FFields, in their order there.
    for (const auto& sub : FFields)
      if (sub->FParentID == row->FID && sub->FVisible)
        place(*sub);
  }

  auto m = layout->contentsMargins();
  // Unscaled, a top margin of 12, a link of 22 and two rows of 30 give 12 + 82 + 0 = 94.
  ContentPNL->setFixedHeight(m.top() + y + m.bottom());
  updateGeometry();
  emit Resized();
}

// Builds an empty panel that is tied to no row; ShowField finds its parts by object name and fills
// them, so the names here and there must agree.
QWidget* TFieldFrame::MakeRowPanel()
{
  auto* panel = new QWidget(ContentPNL);
  panel->setObjectName("FieldPNL");
  auto* rowLayout = new QHBoxLayout(panel);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);

  auto* titlePart = new QWidget(panel);
  titlePart->setObjectName("TitlePart");
  titlePart->setAutoFillBackground(true);
  titlePart->setBackgroundRole(QPalette::Base);
  auto* titleLayout = new QVBoxLayout(titlePart);
  titleLayout->setContentsMargins(0, 0, Pix(10), Pix(7));
  auto* label = new QLabel(titlePart);
  label->setObjectName(TitleLabelName);
  auto* combo = new QComboBox(titlePart);
  combo->setObjectName(TitleComboName);
  titleLayout->addWidget(label);
  titleLayout->addWidget(combo);
  titleLayout->addStretch(1);
  // activated fires on the user's choice, not when ShowField refills the combo. The row is looked
  // up at that moment, because the panel may have changed hands since it was built.
  connect(combo, &QComboBox::activated, this,
          [this, panel](int entry)
          {
            if (TFFField* row = FindFieldWithOwner(panel))
              OnFieldSelect(row, entry);
          });

  auto* inputPart = new QWidget(panel);
  inputPart->setObjectName("InputPart");
  inputPart->setAutoFillBackground(true);
  inputPart->setBackgroundRole(QPalette::Base);
  auto* inputLayout = new QVBoxLayout(inputPart);
  inputLayout->setContentsMargins(0, 0, Pix(6), Pix(7));

  auto* removePart = new QWidget(panel);
  removePart->setObjectName("RemovePart");
  removePart->setAutoFillBackground(true);
  removePart->setBackgroundRole(QPalette::Base);
  removePart->setFixedWidth(Pix(18));
  auto* removeLayout = new QVBoxLayout(removePart);
  removeLayout->setContentsMargins(0, 0, 0, 0);
  auto* remove = new QToolButton(removePart);
  remove->setObjectName(RemoveButtonName);
  remove->setAutoRaise(true);
  remove->setText(QStringLiteral("\u00D7"));
  remove->setFocusPolicy(Qt::StrongFocus);
  remove->setToolTip(GetLangStr(RemoveFieldHintText));
  removeLayout->addWidget(remove);
  removeLayout->addStretch(1);
  connect(remove, &QToolButton::clicked, this,
          [this, panel]
          {
            if (TFFField* row = FindFieldWithOwner(panel))
              RemoveBTNClick(row);
          });

  rowLayout->addWidget(titlePart);
  rowLayout->addWidget(inputPart, 1);
  rowLayout->addWidget(removePart);
  return panel;
}

// Refills the panel from the row's present state, whether it is new, reused or taken over from
// another row.
void TFieldFrame::ShowField(TFFField& row)
{
  if (!row.FOwner)
    row.FOwner = MakeRowPanel();
  QWidget* panel = row.FOwner;
  bool hasTitle = !row.FTitle.isEmpty();

  auto* titlePart = panel->findChild<QWidget*>("TitlePart", Qt::FindDirectChildrenOnly);
  // A sub-row without a title keeps the column's width, so its control lines up with its parent's.
  titlePart->setFixedWidth(hasTitle || row.FParentID != 0 ? FFieldTitlesWidth : 0);
  titlePart->setVisible(hasTitle || row.FParentID != 0);
  auto* label = panel->findChild<QLabel*>(TitleLabelName);
  auto* combo = panel->findChild<QComboBox*>(TitleComboName);
  label->setVisible(FFixed && hasTitle);
  combo->setVisible(!FFixed && hasTitle);
  if (FFixed)
    label->setText(row.FTitle);
  else
  {
    QSignalBlocker block(combo);
    combo->clear();
    // Offers the hidden top-level rows and the row itself. With A and C visible and B hidden, A's
    // combo lists A, B and C's lists B, C.
    for (const auto& other : FFields)
      if ((!other->FVisible && other->FParentID == 0) || other.get() == &row)
      {
        combo->addItem(other->FTitle, other->FID);
        if (other.get() == &row)
          combo->setCurrentIndex(combo->count() - 1);
      }
    // Has to be the last entry and carries no id; OnFieldSelect recognises it by position.
    if (FOnCustomFieldRequest)
      combo->addItem(FCustomText);
  }

  QWidget* inputPart = InputPart(panel);
  // A panel taken over from another row still holds that row's control. It goes back under the
  // frame, so it keeps its content for when its row shows again.
  for (auto* shown : inputPart->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (shown != row.FEditControl)
    {
      shown->hide();
      shown->setParent(this);
    }
  int height = 0;
  if (QWidget* control = row.FEditControl)
  {
    // Read before the control enters the layout, which may resize it.
    int ownHeight = control->height();
    auto* edit = qobject_cast<TEdit*>(control);
    if (control->parent() != inputPart)
    {
      control->setParent(inputPart);
      inputPart->layout()->addWidget(control);
    }
    // A font height of 16 and a minimum hint of 20 give, unscaled, max(23, 20) + 7 = 30. The added
    // 7 matches the bottom margin of the input part. A control that is not a TEdit keeps its own
    // height plus that margin, so 40 becomes 47.
    if (edit)
      height = std::max(QFontMetrics(edit->font()).height() + Pix(7), edit->minimumSizeHint().height()) + Pix(7);
    else
      height = std::max(ownHeight, control->minimumSizeHint().height()) + Pix(7);
    control->show();
    // Sent on each refresh although the text is the same, so whatever is connected to textChanged
    // has to cope with repeated calls.
    if (edit)
      emit edit->textChanged(edit->text());
  }
  panel->setFixedHeight(height);

  auto* removePart = panel->findChild<QWidget*>("RemovePart", Qt::FindDirectChildrenOnly);
  removePart->setVisible(!FFixed);
  // Hidden on sub-rows and when one top-level row is left, which keeps the frame from losing its
  // last row this way.
  panel->findChild<QToolButton*>(RemoveButtonName)
      ->setVisible(!FHideDeleteBtn && row.FParentID == 0 && VisibleFieldsCount() > 1);
  panel->show();
}

void TFieldFrame::FocusRow(TFFField* row)
{
  if (row && row->FEditControl && row->FEditControl->focusPolicy() != Qt::NoFocus)
    row->FEditControl->setFocus();
}

void TFieldFrame::OnFieldSelect(TFFField* current, int entry)
{
  if (!current || !current->FOwner)
    return;
  auto* combo = current->FOwner->findChild<QComboBox*>(TitleComboName);
  // Stays null if the handler returns no row or the id is not found, and then nothing changes.
  TFFField* chosen = nullptr;
  if (FOnCustomFieldRequest && entry == combo->count() - 1)
    chosen = FOnCustomFieldRequest(*this);
  else if (entry >= 0 && entry < combo->count())
    chosen = FindFieldWithID(combo->itemData(entry).toInt());
  if (!chosen || chosen == current)
    return;
  QWidget* panel = current->FOwner;
  // The panel is handed over before UpdateView runs. Left with the now hidden row, it would be
  // taken off the screen and replaced, although its combo is still handling the signal. The chosen
  // row keeps its own place in FFields, so the panel may move.
  current->FOwner = nullptr;
  current->FVisible = false;
  chosen->FVisible = true;
  chosen->FOwner = panel;
  UpdateView();
  FocusRow(chosen);
}

// The row stays in FFields with its control and content, and so can be chosen again later. The
// handler runs with the flag already cleared but before the view changes.
void TFieldFrame::RemoveBTNClick(TFFField* row)
{
  row->FVisible = false;
  if (FOnHideField)
    FOnHideField(*row);
  UpdateView();
}

void TFieldFrame::AddFieldBTNClick()
{
  TFFField* found = nullptr;
  for (const auto& row : FFields)
    if (!row->FVisible && row->FParentID == 0)
    {
      found = row.get();
      break;
    }
  if (found)
  {
    // Done before FVisible is set, so the row is not counted itself: with A, C visible and B
    // hidden in A, B, C, the count is 2 and the order becomes A, C, B.
    found->SetIndex(VisibleFieldsCount());
    found->FVisible = true;
  }
  else if (FOnCustomFieldRequest)
    found = FOnCustomFieldRequest(*this);
  // No flag is set for a row supplied by the handler, so it appears if the handler left it
  // visible.
  if (!found)
    return;
  UpdateView();
  FocusRow(found);
}
