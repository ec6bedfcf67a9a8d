#pragma once

#include <QString>
#include <functional>

namespace ZelkTest
{
// Files that take long to make, such as a new vault (its creation script runs for most of a
// second), are made once for each build of the test program and copied for each test. ctest
// runs tests side by side in processes of their own: the first that needs a template makes it
// under a lock in the build tree while the others wait for it, and every test gets a copy of its
// own. A rebuilt program makes its templates anew, so they always come from the code under test.
//
// Copies the template Name to Target (readable and writable by the owner only) and returns
// Target; Make(Path) makes the template at Path when this build has none yet.
QString CopyOfTemplate(const QString& Name, const std::function<void(const QString& Path)>& Make,
                       const QString& Target);
}
