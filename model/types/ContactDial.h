#pragma once

#include <QString>

// Dials a contact's number: "tel:" and the number as it stands go to the desktop's handler of
// telephone links, which places the call. The name is the contact's, for the call's record; an
// empty number dials nothing.
void CallTo(const QString& Name, const QString& Number);
