#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/ui/ParentModalForm.h"

class QComboBox;
class QLabel;
class QPushButton;

// Where the items of a calendar file go: the calendar its events join and the to-do list its
// to-dos join, each asked only when the file holds such items. The boxes list what the user
// may write to.
class TiCalTargetDialog : public TParentModalForm
{
  Q_OBJECT

public:
  struct TTarget
  {
    int32_t id = 0;
    QString Name;
  };

  // Calendars and Lists are offered (an empty list hides its box); the given ids are chosen
  // first when listed.
  TiCalTargetDialog(QWidget* owner, const std::vector<TTarget>& Calendars, int32_t idCalendar,
                    const std::vector<TTarget>& Lists, int32_t idList);

  int32_t ChosenCalendar() const;
  int32_t ChosenList() const;

  QLabel* CalendarLbl;
  QComboBox* CalendarCB;
  QLabel* ListLbl;
  QComboBox* ListCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};
