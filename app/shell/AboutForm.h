#pragma once

#include "foundation/ui/ParentModalForm.h"

class QLabel;
class QPushButton;

// The about box: the product picture, name and version, the maker's notice and web address,
// the translator of a translated interface, and the build.
class TAboutForm : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TAboutForm(QWidget* owner = nullptr);

  QLabel* Image1;
  QLabel* NameLab;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label1;
  QLabel* TranslatorLab;
  QLabel* BuildLab;
  QPushButton* OKBtn;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Fills the texts of the current language.
  void Prepare();
};

void ShowAbout(QWidget* owner = nullptr);
