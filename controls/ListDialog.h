#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QTextListFormat>

class QComboBox;
class QRadioButton;
class QSpinBox;
class QTextCursor;

// A list as the list dialog sets it for the selected paragraphs: none, bullets or numbers, the
// bullet's or number's look and the level (1 to 9).
struct TListChoice
{
  enum TKind
  {
    lkNone,
    lkBullets,
    lkNumbers,
  };
  int Kind = lkNone;
  QTextListFormat::Style Style = QTextListFormat::ListDisc;
  int Level = 1;
  bool operator==(const TListChoice&) const = default;
};

// The list of the paragraph the cursor stands in; no list outside one.
TListChoice ListChoiceAt(const QTextCursor& cursor);
// Gives every paragraph the selection touches the list (one list for all), or takes their lists
// away, as one step to undo.
void ApplyListChoice(QTextCursor& cursor, const TListChoice& choice);

// Bullets and numbering of the selected paragraphs: the kind, the look of the bullet or number
// and the level.
class TListDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TListDialog(QWidget* owner);
  void Prepare(const TListChoice& choice);
  TListChoice Choice() const;

  QRadioButton* NoneRB;
  QRadioButton* BulletsRB;
  QRadioButton* NumbersRB;
  QComboBox* StyleCB;
  QSpinBox* LevelUD;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The looks of each kind, in the order the list shows them.
  static const QList<QTextListFormat::Style> BulletStyles;
  static const QList<QTextListFormat::Style> NumberStyles;

private:
  void KindClick();
};

// Asks for the list of the cursor's paragraphs and sets it; true on OK.
bool EditList(QWidget* owner, QTextCursor& cursor);
