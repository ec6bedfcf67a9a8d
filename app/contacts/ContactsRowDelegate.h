#pragma once

#include "controls/VTEditors.h"

#include <QImage>
#include <QWidget>

class TContact;
class TContactsForm;
class TNodeTree;

// Paints the contacts list's rows: the cells of the list modes (values as tag text with the
// find text marked, links blue and underlined, tags as chips, round photo thumbnails) and the
// two-line cards of card mode with the avatar; it also measures each row, since the focused
// row grows while the photo column shows. Its cells are edited in place through the editors
// the view creates for them.
class TContactsRowDelegate : public TVTEditDelegate
{
  Q_OBJECT

public:
  TContactsRowDelegate(TContactsForm& Form, TNodeTree& Tree);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The row's height may have changed (it took or lost the focus): the list measures it again.
  void RowChanged(const QModelIndex& Index);

private:
  void PaintCard(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  void PaintCell(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  // The status column: the privacy and read-only image, then the users who may read it.
  void PaintStatus(QPainter& Painter, const TContact& Contact, const QRect& Rect, const QColor& Text,
                   bool Highlighted) const;
  QColor Background(const QModelIndex& Index) const;

  TContactsForm& FForm;
  TNodeTree& FTree;
  QImage FMask;
};

// The filter glyphs over the list's header: one at each column's right edge while column
// filtering is on, marked on the columns that have filter lines. It lies over the header and
// lets every mouse event through.
class TFilterGlyphs : public QWidget
{
  Q_OBJECT

public:
  TFilterGlyphs(TContactsForm& Form, TNodeTree& Tree);
  // The glyph's picture: light or dark, with or without filter lines.
  static QImage Glyph(int Index);
  // The width at a column's right end where a press opens the column's filter pop-up.
  static constexpr int GlyphArea = 20;
  // The column whose glyph is at Pos of the header, -1 for none (or while filtering is off).
  int GlyphColumnAt(QPoint Pos) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TContactsForm& FForm;
  TNodeTree& FTree;
};
