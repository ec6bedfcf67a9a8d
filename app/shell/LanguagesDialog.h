#pragma once

#include "foundation/ui/ParentModalForm.h"

class QComboBox;
class QPushButton;

// The language choice of the very first start, shown when no language file matches the
// desktop's language.
class TLanguagesDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TLanguagesDialog(QWidget* owner = nullptr);

  // Each item is a language name with its index in the language table as its data.
  QComboBox* LanguagesCB;
  QPushButton* OKBtn;
};

// With more than one language file: asks, and makes the chosen language the program's. Closing
// the dialog keeps the current language.
void SelectLanguage(QWidget* owner = nullptr);
