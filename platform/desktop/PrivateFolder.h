#pragma once

#include <QString>

// Makes (when missing) a folder that only the current user may enter, mode 0700, and
// checks it: a folder of that name that is a link, is not a folder or belongs to
// another user is refused, since in a shared folder such as /tmp it could be a trap
// laid by someone else. True when the folder is ours and private.
bool MakePrivateFolder(const QString& folder);

// A private folder for this user under the system's temporary folder, named
// prefix + "-" + user id; when that name is taken by someone else, a fresh uniquely
// named folder. Ends in "/"; empty when nothing could be made.
QString PrivateFolderUnderTemp(const QString& prefix);
