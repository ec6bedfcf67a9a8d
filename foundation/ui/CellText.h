#pragma once

class QPainter;
class QStyleOptionViewItem;

// A list cell shows one line of its text, cut with "…" where the cell ends, yet the style lays
// out and shapes the whole text to find that place, and again to cut it: for a note of a few
// hundred characters in a narrow column that was most of the time a list takes to paint. A long
// one-line text is therefore shortened beforehand to a beginning that already overflows the
// cell, which the style cuts at the very same place; everything after it could never show.
// Texts of several lines, wrapped ones, texts cut anywhere but at their end, and texts that
// read right to left are left whole.
void CutOverflowingCellText(QStyleOptionViewItem& Option);

// Draws a list cell as QStyledItemDelegate::paint does, from the option the delegate's
// initStyleOption filled, with its text shortened by CutOverflowingCellText.
void DrawItemCell(QPainter& Painter, QStyleOptionViewItem& Option);
