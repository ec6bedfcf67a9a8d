/*
 * Works out what a contact's card row says and where it is drawn. The second line is chosen with
 * the name line at hand, so that the same text is not shown twice. The rectangles depend on no
 * contact, just on the row, the line height and which of the two lines has text.
 */
#include "app/contacts/ContactCardRows.h"

#include "foundation/ui/Scaling.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/views/ContactView.h"

#include <QStringList>

namespace
{
constexpr int32_t MiddleName = 16;

// Blank parts are skipped before joining, so a missing middle name leaves one blank between the
// others and not two.
QString JoinParts(TContact& Contact, std::initializer_list<int32_t> Fields)
{
  QStringList Parts;
  for (const int32_t idField : Fields)
  {
    const QString Part = Contact.GetFieldByIDHTML(idField).trimmed();
    if (!Part.isEmpty())
      Parts << Part;
  }
  return Parts.join(u' ');
}
}

QString NewSubjectHTML(TContact* Contact, int32_t AbsSortField)
{
  if (!Contact)
    return QString();
  const QString Name = AbsSortField == ContactField::LastName
                         ? JoinParts(*Contact, {ContactField::LastName, MiddleName, ContactField::FirstName})
                         : JoinParts(*Contact, {ContactField::FirstName, MiddleName, ContactField::LastName});
  // The company stands in when all three name parts are blank.
  return Name.isEmpty() ? Contact->GetFieldByIDHTML(ContactField::Company).trimmed() : Name;
}

QString NewSecondLineText(TContact* Contact, TContactView& View, int32_t AbsSortField)
{
  if (!Contact)
    return QString();
  const QString First = NewSubjectHTML(Contact, AbsSortField);
  if (AbsSortField == ContactField::FirstName || AbsSortField == ContactField::LastName)
  {
    for (const QString& Next : {Contact->GetFirstEMail(), Contact->GetFirstPhone()})
      if (!Next.trimmed().isEmpty())
        return Next.trimmed();
    const QString Company = Contact->GetFieldByIDHTML(ContactField::Company).trimmed();
    // The company may already be the name line of a contact without a name.
    return Company == First ? QString() : Company;
  }
  const QString Value = View.GetFieldText(*Contact, AbsSortField, false).trimmed();
  return Value == First ? QString() : Value;
}

// Unscaled, a top row of 300 by 48 at 0,0 with lines of 16 has its content start at 10,7. The
// avatar goes to 10,11 and the texts start at 55; the first line runs from 5 to 21 and the second
// from 17 to 33. Without a second text, the first runs down to 44.
TCardRowRects CardRowRects(QRect Row, bool FirstVisible, int LineHeight, bool FirstHasText, bool SecondHasText)
{
  QRect D = Row;
  if (FirstVisible)
    D.setTop(D.top() + 3);
  D.adjust(10, 4, -10, 0);
  TCardRowRects Result;
  Result.Avatar = QRect(D.left(), D.top() + SPix(4), SPix(32), SPix(32));
  const int TextLeft = Result.Avatar.left() + SPix(32) + SPix(10) + 3;
  const int H = LineHeight;
  Result.FirstLine =
    QRect(QPoint(TextLeft, D.top() - 2), QPoint(D.right(), SecondHasText ? D.top() + H - 2 : D.bottom() - SPix(3)));
  Result.SecondLine = FirstHasText ? QRect(QPoint(TextLeft, D.top() + H - 6), QPoint(D.right(), D.top() + 2 * H - 6))
                                   : QRect(QPoint(TextLeft, D.top()), QPoint(D.right(), D.bottom() - SPix(6)));
  return Result;
}
