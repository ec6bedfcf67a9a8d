#pragma once

#include <QString>

// What opening, creating and restoring a vault share inside foundation/db; not for use
// elsewhere.
namespace DatabaseOpening
{
// The embedded engine checks no password; the program always sends this one.
extern const QString EmbeddedUser;
extern const QString EmbeddedPassword;
bool IsMainThread();
// Why a vault does not open, as an error message under the caption of every such message.
void ShowOpenError(const QString& Text);
}
