/*
 * Keeps a row of formatting buttons bound to one text field of its window, chosen by focus. A
 * focus change or showing the toolbar runs UpdateEditFrame, which picks the field and passes it to
 * SetEditFrame; Bind then swaps the buttons' placeholder actions for the field's own, so state and
 * clicks go straight to the field. FItems holds the row from left to right with the wanted
 * visibility of each item. UpdateToolbarItems hides what does not fit and notes the buttons in
 * FMoved, from which FillMoreMenu builds the overflow menu.
 */
#include "controls/TagToolBarFrame.h"

#include "controls/AttachmentsFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/ToolbarIcons.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int SelectTagsTag = -3229;
constexpr int MoreTag = -548;

// The hint of a toolbar item, its caption in the overflow menu.
QString HintOf(const QWidget* item)
{
  // Tags are negative, so the subtraction adds: tag -450 gives string 10450, while the caption in
  // AddButton is string 450.
  return GetLangStr(10000 - Tag(item));
}
}

// Searches depth first in child order and returns the first match. Child windows are skipped, so a
// field in a dialog owned by this window is not taken. The inside of a field is not searched
// either: one that fails the focus test is passed over whole.
TTagEditFrame* FindTEF(QWidget* control, bool focusedOnly)
{
  if (!control)
    return nullptr;
  for (QObject* child : control->children())
  {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow())
      continue;
    if (auto* field = qobject_cast<TTagEditFrame*>(widget))
    {
      if (!focusedOnly || field->RichViewEdit->hasFocus())
        return field;
      continue;
    }
    if (TTagEditFrame* found = FindTEF(widget, focusedOnly))
      return found;
  }
  return nullptr;
}

TTagToolBarFrame::TTagToolBarFrame(QWidget* parent) : QFrame(parent)
{
  setObjectName("TagToolBarFrame");
  setMinimumWidth(SPix(this, 240));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  TBXToolbar1 = new QWidget(this);
  TBXToolbar1->setObjectName("TBXToolbar1");
  auto* row = new QHBoxLayout(TBXToolbar1);
  row->setContentsMargins(SPix(this, 8), SPix(this, 9), 0, SPix(this, 9));
  row->setSpacing(SPix(this, 2));
  layout->addWidget(TBXToolbar1);
  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::HLine);
  Shape1->setFixedHeight(1);
  layout->addWidget(Shape1);

  BoldBtn = AddButton("BoldBtn", /*lang*/ -450);
  ItalicBtn = AddButton("ItalicBtn", /*lang*/ -451);
  UnderlineBtn = AddButton("UnderlineBtn", /*lang*/ -452);
  StrikeBtn = AddButton("StrikeBtn", /*lang*/ -475);
  AddSeparator();
  FontColorBtn = AddButton("FontColorBtn", /*lang*/ -455);
  FontBackColorBtn = AddButton("FontBackColorBtn", /*lang*/ -456);
  AddSeparator();
  BulletsBtn = AddButton("BulletsBtn", /*lang*/ -466);
  NumberingBtn = AddButton("NumberingBtn", /*lang*/ -465);
  AddSeparator();
  SelectTagsBtn = AddButton("SelectTagsBtn", SelectTagsTag);
  HyperlinkBtn = AddButton("HyperlinkBtn", /*lang*/ -470);
  InsDateTimeBtn = AddButton("InsDateTimeBtn", /*lang*/ -476);
  AttachFileBtn = AddButton("AttachFileBtn", /*lang*/ -2322);
  AssigneeBtn = AddButton("AssigneeBtn", /*lang*/ -2317);
  // Hidden through SetItemVisible rather than hide(), since UpdateToolbarItems shows again
  // whatever is still marked as wanted.
  for (QToolButton* hidden : {SelectTagsBtn, HyperlinkBtn, AttachFileBtn, AssigneeBtn})
    SetItemVisible(hidden, false);
  // The stretch must stay directly before the overflow button: AddHostItem finds its insertion
  // point by counting back one from that button.
  row->addStretch(1);
  LastMoreSMI = new QToolButton(TBXToolbar1);
  LastMoreSMI->setObjectName("LastMoreSMI");
  SetTag(LastMoreSMI, MoreTag);
  LastMoreSMI->setFocusPolicy(Qt::NoFocus);
  LastMoreSMI->setAutoRaise(true);
  LastMoreSMI->setToolButtonStyle(Qt::ToolButtonIconOnly);
  LastMoreSMI->setIcon(NoteToolbarIcon(MoreTag));
  LastMoreSMI->setIconSize(QSize(SPix(this, 16), SPix(this, 16)));
  LastMoreSMI->setPopupMode(QToolButton::InstantPopup);
  FMoreMenu = new QMenu(LastMoreSMI);
  FMoreMenu->setObjectName("LastMoreMenu");
  LastMoreSMI->setMenu(FMoreMenu);
  // Filled at each opening, so the entries match the buttons that are out of the row at that
  // moment.
  connect(FMoreMenu, &QMenu::aboutToShow, this, [this] { FillMoreMenu(); });
  LastMoreSMI->hide();
  row->addWidget(LastMoreSMI);

  // The colour buttons drop their palettes down; a click on the button itself applies the
  // colour its bar shows.
  for (QToolButton* button : {FontColorBtn, FontBackColorBtn})
  {
    auto* menu = new QMenu(button);
    menu->setObjectName(button == FontColorBtn ? "FontColorMenu" : "FontBackColorMenu");
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The style draws the arrow's part as narrow at any scale: room beside the colour bar keeps
    // the two parts and the next button apart.
    button->setMinimumWidth(button->sizeHint().width() + SPix(this, 6));
    // The palette is rebuilt at each opening for the field served then, so it marks that field's
    // current colour. A background of clWindow is passed as clNone, the same reading
    // UpdateColorIcons uses.
    connect(menu, &QMenu::aboutToShow, this, [this, button, menu] {
      TTagEditFrame* field = FTagEditFrame;
      if (!field)
        return;
      if (button == FontColorBtn)
        UpdateColorMenu(menu, field->LastFontColor(), clWindowText, QString(), [field](QAction* item) {
          field->SetFontColor(ActionColor(item));
        });
      else
        UpdateColorMenu(menu, field->LastBackColor() == clWindow ? clNone : field->LastBackColor(), clNone, QString(),
                        [field](QAction* item) { field->SetBackColor(ActionColor(item)); });
    });
  }
  // The panel is looked up at the click instead of being remembered, because the field served may
  // have changed since.
  connect(AttachFileBtn, &QToolButton::clicked, this, [this] {
    if (TAttachmentsFrame* panel = AttachmentsPanel())
      panel->AddBtnClick();
  });
  connect(AssigneeBtn, &QToolButton::clicked, this, [this] {
    if (OnAssignee)
      OnAssignee();
  });
  // The field to serve follows the focus as it moves, in any window.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEditFrame(); });
  // Comes last because it touches the buttons, the placeholders and the overflow button. A null
  // field still runs the whole binding, which gives the toolbar its first state.
  SetEditFrame(nullptr);
}

QToolButton* TTagToolBarFrame::AddButton(const char* name, int tag)
{
  auto* button = new QToolButton(TBXToolbar1);
  button->setObjectName(name);
  SetTag(button, tag);
  // The field keeps the focus while its buttons are clicked.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  const int side = SPix(this, 16);
  button->setIconSize(QSize(side, side));
  // The placeholder stands in while no field is served. Its parent is the button, and that matters
  // twice: Bind finds it by this parent, and FillMoreMenu uses it to tell a placeholder from a
  // field's command.
  auto* placeholder = new QAction(button);
  placeholder->setIcon(NoteToolbarIcon(tag));
  placeholder->setText(GetLangStr(-tag));
  placeholder->setToolTip(GetLangStr(10000 - tag));
  placeholder->setEnabled(tag == SelectTagsTag);
  button->setDefaultAction(placeholder);
  FPlaceholders << placeholder;
  static_cast<QHBoxLayout*>(TBXToolbar1->layout())->addWidget(button);
  FItems.append({button, true});
  return button;
}

void TTagToolBarFrame::AddSeparator()
{
  auto* line = new QFrame(TBXToolbar1);
  line->setFrameShape(QFrame::VLine);
  line->setFixedWidth(SPix(this, 6));
  static_cast<QHBoxLayout*>(TBXToolbar1->layout())->addWidget(line);
  // Separators are listed too, so they give way together with the buttons, but they get no entry
  // in the overflow menu.
  FItems.append({line, true});
}

void TTagToolBarFrame::AddHostItem(QWidget* item)
{
  auto* row = static_cast<QHBoxLayout*>(TBXToolbar1->layout());
  item->setParent(TBXToolbar1);
  // Before the stretch that keeps the overflow button at the right.
  row->insertWidget(row->indexOf(LastMoreSMI) - 1, item);
  FItems.append({item, !item->isHidden()});
  UpdateToolbarItems();
}

// Changes what is wanted, not what is finally seen: a wanted item can still be moved to the
// overflow menu. Use this for items of the row, as a direct show or hide is undone by the next
// UpdateToolbarItems.
void TTagToolBarFrame::SetItemVisible(QWidget* item, bool visible)
{
  for (TItem& entry : FItems)
    if (entry.Widget == item)
    {
      if (entry.Wanted == visible)
        return;
      entry.Wanted = visible;
      item->setVisible(visible);
    }
  UpdateToolbarItems();
}

TAttachmentsFrame* TTagToolBarFrame::AttachmentsPanel() const
{
  return FTagEditFrame ? FTagEditFrame->FindAttachmentsFrame() : nullptr;
}

void TTagToolBarFrame::UpdateEditFrame()
{
  TTagEditFrame* field = nullptr;
  if (isVisible() && isEnabled())
    if (QWidget* form = window(); form && form->isVisible())
    {
      // The focused field comes first; failing that, the first field found in the window, so the
      // buttons work before anything is focused.
      field = FindTEF(form, true);
      if (!field)
        field = FindTEF(form, false);
    }
  // The focus moving within the field's own window to a control that is no field leaves the
  // toolbar with the field it served, as long as that is still there.
  if (!field && FTagEditFrame && isVisible())
    return;
  // A hidden toolbar arrives here with null and lets go of its field; showEvent looks for one
  // again.
  SetEditFrame(field);
}

void TTagToolBarFrame::SetEditFrame(TTagEditFrame* value)
{
  TAttachmentsFrame* panel = value ? value->FindAttachmentsFrame() : nullptr;
  // Null passes even when no field was set before, which the constructor relies on. The same field
  // again skips the rebinding and only refreshes the enabled states below.
  if (value != FTagEditFrame || !value)
  {
    // Drops every connection from the old field to the toolbar, or its format changes would go on
    // redrawing the colour bars.
    if (FTagEditFrame)
      disconnect(FTagEditFrame, nullptr, this, nullptr);
    FTagEditFrame = value;
    Bind();
    if (value)
      connect(value, &TTagEditFrame::OnFormatChanged, this, [this] { UpdateColorIcons(); });
    SetItemVisible(AssigneeBtn, bool(OnAssignee));
    SetItemVisible(AttachFileBtn, panel != nullptr);
    SetLangStr(this);
  }
  // Set on every call and after Bind, which enables both buttons for any field; here read-only
  // panels and fields are taken into account.
  AttachFileBtn->setEnabled(panel && !panel->ReadOnly());
  AssigneeBtn->setEnabled(value && value->isEnabled() && !value->RichViewEdit->isReadOnly());
  SetItemVisible(HyperlinkBtn, false);
}

void TTagToolBarFrame::Bind()
{
  TTagEditFrame* field = FTagEditFrame;
  // Pairs each button with the field's action through a member pointer, so one loop serves any
  // field. Buttons missing from the table keep their placeholder for good.
  const struct
  {
    QToolButton* Button;
    QAction* TTagEditFrame::*Action;
  } bindings[] = {
    {BoldBtn, &TTagEditFrame::Bold},
    {ItalicBtn, &TTagEditFrame::Italic},
    {UnderlineBtn, &TTagEditFrame::Underline},
    {StrikeBtn, &TTagEditFrame::Strike},
    {FontColorBtn, &TTagEditFrame::FontColor},
    {FontBackColorBtn, &TTagEditFrame::FontBgColor},
    {BulletsBtn, &TTagEditFrame::BulletsList},
    {NumberingBtn, &TTagEditFrame::NumberingList},
    {HyperlinkBtn, &TTagEditFrame::Hyperlink},
    {InsDateTimeBtn, &TTagEditFrame::InsDateTimeDialog},
  };
  for (const auto& binding : bindings)
  {
    QAction* placeholder = nullptr;
    for (QAction* own : FPlaceholders)
      if (own->parent() == binding.Button)
        placeholder = own;
    if (field)
    {
      QAction* action = field->*binding.Action;
      // The field's action takes over the toolbar's icon, since the button draws the icon of its
      // default action.
      action->setIcon(placeholder->icon());
      binding.Button->setDefaultAction(action);
    }
    else
      binding.Button->setDefaultAction(placeholder);
  }
  AttachFileBtn->setEnabled(field != nullptr);
  AssigneeBtn->setEnabled(field != nullptr);
  // Brings the actions up to date now that the buttons show them; the colour bars follow, drawn on
  // whichever actions were just bound.
  if (field)
    field->UpdateActions();
  UpdateColorIcons();
}

void TTagToolBarFrame::UpdateColorIcons()
{
  TTagEditFrame* field = FTagEditFrame;
  const TColor font = field ? field->LastFontColor() : clNone;
  const TColor back = field && field->LastBackColor() != clWindow ? field->LastBackColor() : clNone;
  // The bar shows the colour the button gives; the window colour looks like none at all.
  FontColorBtn->defaultAction()->setIcon(ColorBarIcon(-455, font == clWindow ? clNone : font));
  FontBackColorBtn->defaultAction()->setIcon(ColorBarIcon(-456, back));
}

void TTagToolBarFrame::resizeEvent(QResizeEvent* event)
{
  QFrame::resizeEvent(event);
  UpdateToolbarItems();
}

void TTagToolBarFrame::showEvent(QShowEvent* event)
{
  QFrame::showEvent(event);
  // The field comes first because binding can change which items are wanted, and the arrangement
  // must work from the final set.
  UpdateEditFrame();
  UpdateToolbarItems();
}

bool TTagToolBarFrame::event(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange || event->type() == LanguageChangedEvent)
    SetLangStr(this);
  return QFrame::event(event);
}

void TTagToolBarFrame::UpdateToolbarItems()
{
  // Showing and hiding items can cause a resize that calls back into this method; the flag stops
  // that. The second test covers calls made while the constructor is still adding buttons.
  if (FArranging || !LastMoreSMI)
    return;
  FArranging = true;
  // Everything back in its place first, then out again from the right while it does not fit.
  for (const TItem& item : FItems)
    item.Widget->setVisible(item.Wanted);
  FMoved.clear();
  LastMoreSMI->hide();
  QLayout* row = TBXToolbar1->layout();
  const auto needed = [row] {
    // The layout caches its size hint, so it is invalidated to measure the row after each item
    // hidden.
    row->invalidate();
    return row->sizeHint().width();
  };
  if (parentWidget() && parentWidget()->width() > 1)
  {
    // With a width of 240 at scale 1 the limit is 235. A row needing 270 loses items from the
    // right until it needs 235 or less. The overflow button is shown before the next measurement,
    // so its own width is counted.
    for (qsizetype i = FItems.size() - 1; i >= 0 && needed() > width() - SPix(this, 5); --i)
    {
      const TItem& item = FItems[i];
      if (!item.Wanted)
        continue;
      LastMoreSMI->show();
      item.Widget->hide();
      if (qobject_cast<QToolButton*>(item.Widget) || qobject_cast<QAbstractButton*>(item.Widget))
        FMoved.prepend(item.Widget);
    }
  }
  FArranging = false;
}

void TTagToolBarFrame::FillMoreMenu()
{
  // Deletes the entries the menu made itself; the field's actions belong to others and survive.
  FMoreMenu->clear();
  for (QWidget* item : FMoved)
  {
    auto* button = qobject_cast<QAbstractButton*>(item);
    if (!button)
      continue;
    auto* tool = qobject_cast<QToolButton*>(item);
    QAction* command = tool ? tool->defaultAction() : nullptr;
    QAction* entry = nullptr;
    // A command not owned by the button is the field's own, so it goes in as it is, with its state
    // and shortcut. Placeholders and host buttons get a new entry that clicks the hidden button
    // instead.
    if (command && command->parent() != tool)
    {
      entry = command;
      // The colour commands keep their palettes in the menu.
      if (tool->menu())
      {
        tool->menu()->setTitle(HintOf(item));
        tool->menu()->setIcon(command->icon());
        FMoreMenu->addMenu(tool->menu());
      }
      else
        FMoreMenu->addAction(entry);
      continue;
    }
    else
    {
      entry = FMoreMenu->addAction(button->icon(), button->text());
      entry->setEnabled(button->isEnabled());
      connect(entry, &QAction::triggered, button, [button] { button->click(); });
    }
    // Tagged items are named by their hint; other host buttons keep their own text.
    if (Tag(item) < 0)
      entry->setText(HintOf(item));
    entry->setToolTip(button->toolTip());
  }
}
