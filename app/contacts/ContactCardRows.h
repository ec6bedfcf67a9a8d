#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

class TContact;
class TContactView;

// The two lines of a contact's row in card mode, and where its avatar and lines go.

// The name line: first name, middle name, last name (last name first when the list sorts by
// it), else the company; empty for no contact.
QString NewSubjectHTML(TContact* Contact, int32_t AbsSortField);
// The second line: sorted by a name, the first e-mail address, else the first phone, else the
// company unless the name line shows it; sorted by anything else, that field's value unless it
// repeats the name line.
QString NewSecondLineText(TContact* Contact, TContactView& View, int32_t AbsSortField);

struct TCardRowRects
{
  QRect Avatar;
  QRect FirstLine;
  QRect SecondLine;
};
// The avatar and line rectangles of a card row drawn in Row (the row's rectangle over every
// column), for a text height of LineHeight; FirstVisible: the list's top row, which starts a
// little lower. A line without text gives the room to the other.
TCardRowRects CardRowRects(QRect Row, bool FirstVisible, int LineHeight, bool FirstHasText, bool SecondHasText);
