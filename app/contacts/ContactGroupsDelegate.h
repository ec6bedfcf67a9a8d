#pragma once

#include "controls/VTEditors.h"

class TContactsForm;
class TNodeTree;
class QHelpEvent;

// The rows of the contacts view's groups tree: the name as the tree draws it, then, while the
// counts are shown, the number of contacts in a smaller grey font, whose hint says what it
// counts. Renaming in place goes through the editors of TVTEditDelegate.
class TContactGroupsDelegate : public TVTEditDelegate
{
  Q_OBJECT

public:
  TContactGroupsDelegate(TNodeTree& Tree, TContactsForm& Form);

  // The hint of the count; elsewhere the row's own.
  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // Where the row's name is drawn.
  QRect NameRect(const QModelIndex& Index) const;
  // Where the count of the row is drawn; empty without a count.
  QRect CountRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

private:
  // The tag text of a group row's name; empty for the other rows.
  QString GroupName(const QModelIndex& Index) const;
  QFont CountFont(const QFont& TreeFont) const;

  TNodeTree& FTree;
  TContactsForm& FForm;
};
