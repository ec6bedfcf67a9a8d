#pragma once

#include <QDateEdit>

// A day typed or picked from its calendar pop-up, as the event editor's date fields take it:
// Tab leaves the field, as from every other field of the editor, instead of stepping through
// its day, month and year (the separators and the arrow keys step through them).
class TDayEdit : public QDateEdit
{
  Q_OBJECT

public:
  explicit TDayEdit(QWidget* parent = nullptr);

protected:
  bool focusNextPrevChild(bool next) override;
};
