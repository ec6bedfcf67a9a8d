#pragma once

#include <QObject>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <functional>

class QAbstractItemView;
class QTreeWidget;

// How the tag explorer's lists order and draw their rows.

// Tag names in the explorer's order: without regard to case, as the user's language sorts them.
int CompareTagNames(const QString& A, const QString& B);

// A tag row; counts sort with equal counts by name, ascending whichever way the counts go.
class TTagRow : public QTreeWidgetItem
{
public:
  TTagRow(const QString& Tag, int Count);
  bool operator<(const QTreeWidgetItem& Other) const override;

  QString Tag;
  int Count;
};

// The name column's chip and the count column's number.
class TTagRowDelegate : public QStyledItemDelegate
{
public:
  TTagRowDelegate(QTreeWidget* Tree, const int& ButtonHeight);

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  const int& FButtonHeight;
};

// The tags of an item as coloured chips, in the item list's tags column.
class TItemTagsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// A colour line of the colour filter: a swatch framed in the text colour.
class TColorFilterDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The message shown over an empty list when a search text found nothing.
class TEmptyNote : public QObject
{
public:
  TEmptyNote(QAbstractItemView* View, std::function<QString()> Text);
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  std::function<QString()> FText;
};
