#pragma once

#include <QObject>
#include <QString>

class QModelIndex;
class TDB;
class TPasswordsForm;

// The hints of the passwords list: over an entry of the list layout its full text, over a cell
// of the table the cell's value. No hint ever shows a masked value unless masked fields are
// shown in the list ([Passwords] ShowPassField), and the password never in the full text.
class TPassEntryHints : public QObject
{
  Q_OBJECT

public:
  TPassEntryHints(TPasswordsForm& Form, TDB& DB);

  // The hint over the cell; empty for none.
  QString HintText(const QModelIndex& Index) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TPasswordsForm& FForm;
  TDB& FDB;
};
