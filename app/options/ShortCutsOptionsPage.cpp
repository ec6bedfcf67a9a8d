/*
 * Lets the user give commands new shortcuts by pressing keys in a tree. FShortCuts is the working
 * copy: the tree is rebuilt from it after a change, and the settings are written in Store alone. A
 * key press reaches the event filter first, becomes a 16-bit code in the key-down handler and ends
 * in ShortCutHKChange, which settles conflicts. Each tree item carries its row index in FShortCuts
 * under Qt::UserRole, which is how the handlers get from the current item to its command. The
 * tree's enabled state doubles as the on/off switch for the shortcuts.
 */
#include "app/options/ShortCutsOptionsPage.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int ShortCutConflictText = /*lang*/ 1505;
constexpr int ShortCutsOffText = /*lang*/ 55;
constexpr int ShortCutsOnText = /*lang*/ 56;
constexpr int NoShortCutText = /*lang*/ 899;
}  // namespace

TShortCutsOptionsPage::TShortCutsOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  ShortCutsVT = new QTreeWidget(this);
  ShortCutsVT->setObjectName("ShortCutsVT");
  ShortCutsVT->setHeaderHidden(true);
  // The filter sits on the tree because keys are read while a command is current there; the
  // read-only field just displays the result.
  ShortCutsVT->installEventFilter(this);
  ShortCutHK = new QLineEdit(this);
  ShortCutHK->setObjectName("ShortCutHK");
  ShortCutHK->setReadOnly(true);
  ShortCutNoneBtn = NewButton("ShortCutNoneBtn", /*lang*/ 61);
  ShortCutResetBtn = NewButton("ShortCutResetBtn", /*lang*/ 57);
  // No text yet: Load picks the caption from the stored on/off state.
  ShortCutDisableBtn = NewButton("ShortCutDisableBtn", 0);
  connect(ShortCutsVT, &QTreeWidget::currentItemChanged, this, [this] { ShortCutsVTFocus(); });
  connect(ShortCutNoneBtn, &QPushButton::clicked, this, &TShortCutsOptionsPage::ShortCutNoneBtnClick);
  connect(ShortCutResetBtn, &QPushButton::clicked, this, &TShortCutsOptionsPage::ShortCutResetBtnClick);
  connect(ShortCutDisableBtn, &QPushButton::clicked, this, &TShortCutsOptionsPage::ShortCutDisableBtnClick);

  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(NewLabel(/*lang*/ 1503));
  keyRow->addWidget(ShortCutHK, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ShortCutNoneBtn);
  buttons->addWidget(ShortCutResetBtn);
  buttons->addStretch();
  buttons->addWidget(ShortCutDisableBtn);
  auto* layout = new QVBoxLayout(this);
  auto* hint = NewLabel(/*lang*/ 1504);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addWidget(ShortCutsVT, 1);
  layout->addLayout(keyRow);
  layout->addLayout(buttons);
}

void TShortCutsOptionsPage::UpdateShortCutsTree()
{
  // Read before clear() deletes the items. -1 means nothing was current, and the first command is
  // then chosen.
  const int current = ShortCutsVT->currentItem() ? ShortCutsVT->currentItem()->data(0, Qt::UserRole).toInt() : -1;
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  ShortCutsVT->clear();
  QTreeWidgetItem* heading = nullptr;
  QTreeWidgetItem* focus = nullptr;
  for (int i = 0; i < FShortCuts.Count(); ++i)
  {
    const TShortCutList::TRow& row = FShortCuts.Row(i);
    // A command hangs under the last heading met, so the rows must begin with a heading and keep a
    // group's commands directly behind it.
    QTreeWidgetItem* node = row.Id == 0 ? new QTreeWidgetItem(ShortCutsVT) : new QTreeWidgetItem(heading);
    node->setText(0, TShortCutList::Caption(row));
    node->setData(0, Qt::UserRole, i);
    if (row.Id == 0)
    {
      heading = node;
      QFont bold = node->font(0);
      bold.setBold(true);
      node->setFont(0, bold);
      // Leaving out the selectable flag keeps a heading from being selected like a command. The
      // handlers still test Id, in case a heading is the current item.
      node->setFlags(Qt::ItemIsEnabled);
    }
    else if (i == current || (current < 0 && !focus))
      focus = node;
  }
  ShortCutsVT->expandAll();
  ShortCutsVT->setCurrentItem(focus);
  // Put back to what it was, not to false, as a caller may itself be loading.
  FState.Loading = wasSetting;
  ShortCutsVTFocus();
}

// Shows the current command's shortcut from the list and forgets half-typed modifiers. A refused
// conflict and the release of the last modifier use it to undo what the field showed meanwhile.
void TShortCutsOptionsPage::ShortCutsVTFocus()
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  const int index = node ? node->data(0, Qt::UserRole).toInt() : -1;
  const bool command = index >= 0 && FShortCuts.Row(index).Id != 0;
  FPendingShortCut = 0;
  ShortCutHK->setEnabled(command && ShortCutsVT->isEnabled());
  ShortCutHK->setText(command
                        ? (FShortCuts.Row(index).ShortCut ? TShortCutList::ShortCutText(FShortCuts.Row(index).ShortCut)
                                                          : GetLangStr(NoShortCutText))
                        : QString());
}

// Turns a key press into a shortcut: the low byte is the key, 0x2000 Shift, 0x4000 Ctrl and 0x8000
// Alt. While modifiers alone are down they are shown but not assigned; Ctrl and Shift together
// give 0x6000.
void TShortCutsOptionsPage::ShortCutsVTKeyDown(QKeyEvent* event)
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  if (!node || FShortCuts.Row(node->data(0, Qt::UserRole).toInt()).Id == 0)
    return;
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers =
    event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  uint16_t modifierBits = 0;
  if (modifiers & Qt::ShiftModifier)
    modifierBits |= 0x2000;
  if (modifiers & Qt::ControlModifier)
    modifierBits |= 0x4000;
  if (modifiers & Qt::AltModifier)
    modifierBits |= 0x8000;
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_CapsLock ||
      key == Qt::Key_Meta)
  {
    FPendingShortCut = modifierBits;
    ShortCutHK->setText(TShortCutList::ShortCutText(FPendingShortCut));
    return;
  }
  // A zero low byte means the key has no shortcut code, and the press is dropped.
  const uint16_t code = KeyToShortCut(QKeyCombination(modifiers, Qt::Key(key)));
  if ((code & 0xFF) == 0)
    return;
  // Cleared first, so that the key releases which follow leave the field alone.
  FPendingShortCut = 0;
  ShortCutHKChange(code);
}

void TShortCutsOptionsPage::ShortCutsVTKeyUp(QKeyEvent* event)
{
  if (FPendingShortCut == 0)
    return;
  // These are the modifiers left after the release. With 0x6000 pending, letting go of Shift
  // leaves 0x4000; letting go of Ctrl then leaves 0, and the command's own shortcut is shown
  // again.
  const Qt::KeyboardModifiers held = event->modifiers();
  if (!(held & Qt::ShiftModifier))
    FPendingShortCut &= ~0x2000;
  if (!(held & Qt::ControlModifier))
    FPendingShortCut &= ~0x4000;
  if (!(held & Qt::AltModifier))
    FPendingShortCut &= ~0x8000;
  if (FPendingShortCut)
    ShortCutHK->setText(TShortCutList::ShortCutText(FPendingShortCut));
  else
    ShortCutsVTFocus();
}

// Gives the current command the shortcut; 0 takes its shortcut away. The list changes before the
// tree is rebuilt, since the tree draws its captions from the list.
void TShortCutsOptionsPage::ShortCutHKChange(uint16_t shortCut)
{
  const QTreeWidgetItem* node = ShortCutsVT->currentItem();
  if (!node)
    return;
  const int index = node->data(0, Qt::UserRole).toInt();
  if (FShortCuts.Row(index).Id == 0)
    return;
  // A modifier alone is no shortcut.
  if (shortCut != 0 && (shortCut & 0xFF) == 0)
    return;
  // The shortcut moves only on Yes: the other command is then set to 0. Any other answer leaves
  // both commands as they were.
  if (const int other = FShortCuts.FindConflict(index, shortCut); other >= 0)
  {
    const QString keyText = TShortCutList::ShortCutText(shortCut);
    const auto name = [](const TShortCutList::TRow& row) { return WithoutAmpersands(GetLangStr(row.TextId)); };
    const QString question = FormatText(GetLangStr(ShortCutConflictText),
                                        {keyText, name(FShortCuts.Row(other)), keyText, name(FShortCuts.Row(index))});
    if (PromptMessageBox(question, GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
    {
      ShortCutsVTFocus();
      return;
    }
    FShortCuts.Set(other, 0);
  }
  FShortCuts.Set(index, shortCut);
  UpdateShortCutsTree();
  Changed();
}

void TShortCutsOptionsPage::ShortCutNoneBtnClick()
{
  FShortCuts.ClearAll();
  UpdateShortCutsTree();
  Changed();
}

void TShortCutsOptionsPage::ShortCutResetBtnClick()
{
  FShortCuts.ResetAll();
  UpdateShortCutsTree();
  Changed();
}

void TShortCutsOptionsPage::ShortCutDisableBtnClick()
{
  // The button flips the tree's enabled state, which Store later saves. The focus method must run
  // afterwards, because it enables the key field by that state.
  const bool enable = !ShortCutsVT->isEnabled();
  ShortCutsVT->setEnabled(enable);
  ShortCutDisableBtn->setText(GetLangStr(enable ? ShortCutsOffText : ShortCutsOnText));
  ShortCutsVTFocus();
  Changed();
}

void TShortCutsOptionsPage::Load()
{
  // The shortcuts are not read again here: the list got the stored ones when it was constructed.
  UpdateShortCutsTree();
  ShortCutsVT->setEnabled(Params::ShortCuts.Enabled);
  ShortCutHK->setEnabled(Params::ShortCuts.Enabled);
  ShortCutDisableBtn->setText(GetLangStr(Params::ShortCuts.Enabled ? ShortCutsOffText : ShortCutsOnText));
}

void TShortCutsOptionsPage::Store()
{
  FShortCuts.Store();
  Params::ShortCuts.Enabled = ShortCutsVT->isEnabled();
}

bool TShortCutsOptionsPage::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == ShortCutsVT && ShortCutsVT->isEnabled())
  {
    if (event->type() == QEvent::KeyPress)
    {
      auto* key = static_cast<QKeyEvent*>(event);
      // Without a modifier these keys move through the tree. With one, as in Ctrl+Home, they are
      // taken as shortcuts.
      const bool plainNavigation =
        key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown || key->key() == Qt::Key_End ||
         key->key() == Qt::Key_Home || key->key() == Qt::Key_Left || key->key() == Qt::Key_Up ||
         key->key() == Qt::Key_Right || key->key() == Qt::Key_Down);
      // Tab, Return, Enter and Escape pass through with or without modifiers, so the dialog stays
      // usable by keyboard, and none of them can be assigned here.
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Return ||
          key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape || plainNavigation)
        return false;
      // The key is consumed, or the tree's search by typed letters could move to another command.
      ShortCutsVTKeyDown(key);
      return true;
    }
    if (event->type() == QEvent::KeyRelease)
    {
      ShortCutsVTKeyUp(static_cast<QKeyEvent*>(event));
      return false;
    }
  }
  return TOptionsPage::eventFilter(watched, event);
}
