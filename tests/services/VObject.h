#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// python3-vobject, an independent vCard writer and reader (fixtures/vobject_cards.py), run by
// the Debian python that scripts/install-deps gives it.
class TCDContact;

namespace VObject
{
// count contacts written by vobject, each a whole vCard text ending with CR LF.
QStringList MakeCards(int count);
// vobject's reading of each card (see the script for the keys); fails the test when vobject
// cannot read them.
QList<QJsonObject> ReadCards(const QStringList& cards);
// The contact's typed fields equal vobject's reading of the same card (a row of ReadCards).
void ExpectReadsLike(const TCDContact& contact, const QJsonObject& row);
}
