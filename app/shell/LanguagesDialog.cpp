/*
 * Offers the language names in alphabetical order while each entry carries its index in the
 * Languages() table, so sorting does not disturb the choice. SelectLanguage runs the dialog
 * modally and passes the chosen entry's index to SetLanguage only when OK ended it.
 */
#include "app/shell/LanguagesDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Scaling.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

TLanguagesDialog::TLanguagesDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("LanguagesDialog");
  setWindowTitle(Params::ProductInfo[Params::piProductName] + " language");
  // Literal texts: no language is chosen yet.
  auto* label = new QLabel("Please choose program language:", this);
  LanguagesCB = new QComboBox(this);
  LanguagesCB->setObjectName("LanguagesCB");
  LanguagesCB->setMaxVisibleItems(12);
  auto* view = new QListView(LanguagesCB);
  view->setStyleSheet(QString("QListView::item { height: %1px; }").arg(SPix(this, 16)));
  LanguagesCB->setView(view);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });

  // Each name is paired with its table index before sorting: French at 0 and Danish at 1 are
  // listed as Danish, French with data 1, 0, so picking the first row yields 1.
  std::vector<std::pair<QString, int>> names;
  for (int i = 0; i < int(Languages().size()); ++i)
    names.emplace_back(Languages()[i].Name, i);
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
  for (const auto& [name, index] : names)
  {
    LanguagesCB->addItem(name, index);
    // The entry just added is the last row, hence count() - 1. Without a match the combo box stays
    // on its first row.
    if (index == CurrentLanguage())
      LanguagesCB->setCurrentIndex(LanguagesCB->count() - 1);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(label);
  layout->addWidget(LanguagesCB);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn}));
  LanguagesCB->setMinimumWidth(SPix(this, 240));
}

void SelectLanguage(QWidget* owner)
{
  // With no language or a single one there is nothing to choose.
  if (Languages().size() <= 1)
    return;
  TLanguagesDialog dialog(owner);
  if (dialog.ShowParentModal() == IDOK)
    SetLanguage(dialog.LanguagesCB->currentData().toInt());
}
