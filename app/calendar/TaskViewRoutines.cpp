/*
 * Keeps the calendar's current date and the registered view, and carries out moves on tree rows or
 * through that view. Drops change the items first and repaint or rebuild afterwards. SetTaskDate
 * and the view's ShowDate may call each other; the date comparison ends that loop.
 */
#include "app/calendar/TaskViewRoutines.h"

#include <QStringList>

#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Category.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"

namespace
{
ITasksView* ShownView = nullptr;
}

bool NodeIsSection(const TTreeNode* Node)
{
  return Node && Node->IsSection();
}

QString ToDoGetSelectedCategories(const TNodeTree& Tree)
{
  QStringList Categories;
  for (const TTreeNode* Node : Tree.SelectedNodes())
    if (const auto* Item = dynamic_cast<const TBaseTask*>(Node->Item); Item && Item->GetCategory().FidCategory != 0)
      Categories << QString::number(Item->GetCategory().FidCategory);
  // The ids sort as text, so 10 comes before 9.
  Categories.sort();
  Categories.removeDuplicates();
  return Categories.join(u',');
}

TToDo* GetSelected(const TNodeTree& Tree)
{
  const TTreeNode* Node = Tree.FocusedNode();
  return Node ? dynamic_cast<TToDo*>(Node->Item) : nullptr;
}

void DropToTime(TNodeTree& Tree, int SlotCode, TDateTime Time)
{
  TToDo* ToDo = GetSelected(Tree);
  if (!ToDo)
    return;
  ToDoDropToTime(*ToDo, SlotCode, Time);
  Tree.viewport()->update();
}

void SelectRecords(TNodeTree& Tree, const QString& IDs)
{
  const QStringList List = IDs.split(u',', Qt::SkipEmptyParts);
  // One listed row that is found but unselected is enough to select the whole list; ids without a
  // row are passed over.
  for (const QString& ID : List)
    if (const TTreeNode* Node = VTFindNode(Tree, ID.trimmed().toLongLong()); Node && !Tree.IsSelected(Node))
    {
      VTSelectNodes(Tree, List);
      return;
    }
}

void SetTasksView(ITasksView* View)
{
  ShownView = View;
}

ITasksView* GetTasksView()
{
  return ShownView;
}

void DropToDate(ITasksView& View, TDateTime Date)
{
  const double Earliest = DropTasksToDate(View.GetTaskList(), View.GetEditSelection(), Date);
  // A negative result leaves the date and view as they are.
  if (Earliest < 0)
    return;
  SetTaskDate(Date);
  View.UpdateTasks();
  View.ShowTimeOfDay(Earliest);
}

void SetTaskDate(TDateTime Date)
{
  if (Date == TaskDate)
    return;
  // Stored before the view is told, so a ShowDate that calls back here returns at once.
  TaskDate = Date;
  if (ShownView)
    ShownView->ShowDate(Date);
}
