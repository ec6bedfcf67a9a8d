#pragma once

#include <QDialog>

#include "foundation/core/DateTime.h"

class QDateEdit;
class QPushButton;

// Asks for a range of whole days: after one day and before another, at least a day apart.
class TDateRangeDialog : public QDialog
{
  Q_OBJECT

public:
  explicit TDateRangeDialog(QWidget* owner);

  void SetRange(TDateTime after, TDateTime before);
  // Each date moves the other along so that the before-date stays at least a day later.
  void AfterDTPChange();
  void BeforeDTPChange();
  TDateTime After() const;
  TDateTime Before() const;

  QDateEdit* AfterDTP;
  QDateEdit* BeforeDTP;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  bool FAdjusting = false;
};

// True on OK; both dates come back as whole days.
bool SelectDateRange(TDateTime& after, TDateTime& before);
