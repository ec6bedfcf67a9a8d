#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

// A choice among a few options, one radio button each.
class TRBDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TRBDialog(QWidget* owner);

  // One radio button per line of the items text, the window wide enough for the
  // longest.
  void SetItems(const QString& items, const QString& groupCaption, const QString& label);
  int ItemIndex() const;
  void SetItemIndex(int index);

  QLabel* Label1;
  QGroupBox* RadioGroup1;
  QButtonGroup* Buttons;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* event) override;
};

// itemIndex in/out, changed only on OK. The question how to add files as
// attachments (text 2322) starts at the choice of [Options]
// AddAttachmentByDefault and stores the answer there.
bool RBDialog(QWidget* owner, const QString& caption, const QString& label, int& itemIndex, const QString& items,
              const QString& groupCaption);
