#pragma once

#include <QString>

// Whether every address of an address list text ("Ann <a@x.org>, b@y.org") is a valid e-mail
// address. With Report, the invalid ones are listed to the user (text 6211), each by its
// address or, when it has none, by its name.
bool CheckAddress(const QString& Text, bool Report);
