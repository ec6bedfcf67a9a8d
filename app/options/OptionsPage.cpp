/*
 * Gives the option pages their common tools: reporting edits to the dialog through the shared
 * state, making controls named and tagged for translation, and keeping a check box in step with
 * its number.
 */
#include "app/options/OptionsPage.h"

#include "foundation/db/Database.h"
#include "foundation/ui/LangControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

TOptionsPage::TOptionsPage(TOptionsState& state) : FState(state) {}

void TOptionsPage::Changed()
{
  if (!FState.Loading && FState.OnChanged)
    FState.OnChanged();
}

QString TOptionsPage::DatabaseFileName() const
{
  return FState.DB && FState.DB->Connected() ? FState.DB->DatabaseName() : QString();
}

QCheckBox* TOptionsPage::NewCheckBox(const char* name, int text)
{
  return NewLangCheckBox(this, name, text);
}

QSpinBox* TOptionsPage::NewSpinBox(const char* name, int minimum, int maximum)
{
  auto* spin = new QSpinBox(this);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An edit that shows 0 is empty: the box beside it says the feature is off.
  if (minimum == 0)
    spin->setSpecialValueText(QStringLiteral(" "));
  return spin;
}

// With text 0 the button gets no tag, and its caption is left to the caller.
QPushButton* TOptionsPage::NewButton(const char* name, int text)
{
  auto* button = new QPushButton(this);
  button->setObjectName(name);
  if (text)
    SetTag(button, -text);
  return button;
}

QLabel* TOptionsPage::NewLabel(int text)
{
  return NewLangLabel(this, text);
}

// Needs a spin box that can hold 0. It listens to clicked, which setChecked does not emit, so the
// box following the value starts no loop. With startValue 90, ticking at 0 sets 90, which keeps
// the box ticked and reports the edit; unticking sets 0.
void TOptionsPage::LinkBoxAndValue(QCheckBox* box, QSpinBox* value, int startValue)
{
  connect(box, &QCheckBox::clicked, value, [box, value, startValue] {
    if (box->isChecked() && value->value() == 0)
      value->setValue(startValue);
    else if (!box->isChecked())
      value->setValue(0);
  });
  connect(value, &QSpinBox::valueChanged, box, [this, box](int v) {
    box->setChecked(v > 0);
    Changed();
  });
}

QString TOptionsPage::WithoutAmpersands(QString text)
{
  return text.remove('&');
}
