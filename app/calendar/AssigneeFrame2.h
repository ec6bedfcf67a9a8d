#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TContactList;
class TToDo;

// The contacts assigned to one to-do, as chips under its notes: the add button first, then a
// chip per assignee with its avatar, its name and, while the to-do may be changed, a remove
// button. The chips flow in rows as wide as the frame, and the frame is as high as its rows
// and sits at the bottom of its parent. It hides itself while the to-do has no assignee.
//
// With StoreInDB each change is stored with the to-do at once; without, it changes only the
// to-do object, which its editor stores later.
class TAssigneeFrame2 : public QWidget
{
  Q_OBJECT

public:
  // A chip: its panel, avatar, name and remove button (none while read-only). Its place in
  // the list is the assignee's index.
  struct TChip
  {
    QWidget* Panel = nullptr;
    QLabel* Name = nullptr;
    QToolButton* RemoveBtn = nullptr;
  };

  explicit TAssigneeFrame2(QWidget* Parent);
  ~TAssigneeFrame2() override;

  // Binds the frame to a to-do (null: no assignees) and shows its assignees.
  void Load(TToDo* ToDo, bool StoreInDB);
  // Lets the assignees go; the host calls it before the to-do goes.
  void Done();
  void SetReadOnly(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void LanguageChanged();

  // The contact picker over the assignees; OK makes its choice the to-do's assignees.
  void AddBtnClick();
  // Takes the assignee at Index off the to-do.
  void DeleteExecute(int Index);
  // Opens the assignee at Index in the contact editor, modally.
  void OpenMIClick(int Index);
  // The chip's menu at Index, as the right button pops it up (Pos: global).
  void PopupChipMenu(int Index, const QPoint& Pos);

  // After each addition or removal.
  std::function<void()> OnDataChange;

  int AssigneeCount() const;
  const std::vector<TChip>& Chips() const { return FChips; }
  // The chips' rows as the last layout laid them.
  int Rows() const { return FRows; }
  // A chip's height: the add button's.
  int ChipHeight() const;

  QWidget* AssigneePan;
  QToolButton* AddBtn;
  QMenu* AssigneePM;
  QAction* OpenMI;
  QAction* AddMI;
  QAction* DeleteMI;

protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Init();
  void LoadAssignees(const QString& IDs);
  // Frees the chips and makes one per assignee, then lays them out.
  void UpdateLayout();
  // Flows the chips in rows and makes the frame as high as they need.
  void RealignAssignee();
  // The to-do's assignees become IDs (comma text), stored at once with StoreInDB.
  void SetAssignees(const QString& IDs);
  void Highlight(QWidget* Panel, bool On);
  int ChipOf(QObject* Object) const;

  QFrame* Shape1;
  std::unique_ptr<TContactList> FAssignee;
  TToDo* FToDo = nullptr;
  bool FReadOnly = false;
  bool FStoreInDB = false;
  bool FMenuPopped = false;
  std::vector<TChip> FChips;
  int FRows = 0;
  // The height the frame last took for its rows: a resize to it lays nothing out again.
  bool FRealigning = false;
};
