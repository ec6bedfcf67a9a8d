#include "foundation/ui/RBDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace
{
constexpr int AddAsAttachmentsText = /*lang*/ 2322;
} // namespace

TRBDialog::TRBDialog(QWidget* owner) : TParentModalForm(owner)
{
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->hide();
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName("RadioGroup1");
  Buttons = new QButtonGroup(this);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  SetLangStr(this);
}

void TRBDialog::SetItems(const QString& items, const QString& groupCaption, const QString& label)
{
  qDeleteAll(Buttons->buttons());
  const QStringList lines = TextToLines(items);
  RadioGroup1->setTitle(groupCaption);
  const int margin = DialogLayout::Margin();
  const QFontMetrics metrics(font());
  const int rowHeight = metrics.height() + SPix(this, 8);
  int textWidth = 0;
  for (const QString& line : lines)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  // The radio indicator, the group's frame and the window's margins around the
  // longest item.
  const int clientWidth = std::max(SPix(this, 209), SPix(this, 48) + textWidth + 2 * margin);
  const int width = clientWidth - 2 * margin;

  int y = margin;
  Label1->setText(label);
  Label1->setVisible(!label.isEmpty());
  if (!label.isEmpty())
  {
    const int height = DialogLayout::WrappedHeight(Label1, width);
    Label1->setGeometry(margin, y, width, height);
    y += height + SPix(this, 10);
  }
  // The rows begin below the group's title.
  int rowTop = (groupCaption.isEmpty() ? 0 : metrics.height()) + SPix(this, 8);
  for (int i = 0; i < lines.size(); ++i)
  {
    auto* button = new QRadioButton(lines[i], RadioGroup1);
    Buttons->addButton(button, i);
    button->setGeometry(SPix(this, 12), rowTop, width - SPix(this, 20),
                        std::max(rowHeight, button->sizeHint().height()));
    rowTop += std::max(rowHeight, button->sizeHint().height());
  }
  RadioGroup1->setGeometry(margin, y, width, rowTop + SPix(this, 8));
  y += RadioGroup1->height() + SPix(this, 14);

  // Tab goes from the choices to the buttons (they were made first).
  if (!Buttons->buttons().isEmpty())
  {
    setTabOrder(Buttons->buttons().constLast(), OKBtn);
    setTabOrder(OKBtn, CancelBtn);
  }
  const QList<QPushButton*> buttons{OKBtn, CancelBtn};
  DialogLayout::PlaceButtons(buttons, clientWidth - margin, y);
  setFixedSize(clientWidth, y + DialogLayout::ButtonHeight(buttons) + margin);
}

int TRBDialog::ItemIndex() const
{
  return Buttons->checkedId();
}

void TRBDialog::SetItemIndex(int index)
{
  if (QAbstractButton* button = Buttons->button(index))
    button->setChecked(true);
}

void TRBDialog::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  // The choice has the keyboard, as a group of choices does: the arrow keys move it and Enter
  // answers. Left to the window's activation, the first button (OK) took it, and an arrow key
  // there only moved on to Cancel, which Enter then pressed.
  if (QAbstractButton* chosen = Buttons->checkedButton())
    chosen->setFocus(Qt::TabFocusReason);
  ForceForeground(this);
}

bool RBDialog(QWidget* owner, const QString& caption, const QString& label, int& itemIndex, const QString& items,
              const QString& groupCaption)
{
  TRBDialog dialog(owner);
  dialog.setWindowTitle(caption);
  dialog.SetItems(items, groupCaption, label);
  const bool attachQuestion = caption == GetLangStr(AddAsAttachmentsText);
  dialog.SetItemIndex(attachQuestion ? (Params::Options.AddAttachmentByDefault ? 0 : 1) : itemIndex);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  itemIndex = dialog.ItemIndex();
  if (attachQuestion)
    Params::Options.AddAttachmentByDefault = itemIndex == 0;
  return true;
}
