#include <gtest/gtest.h>

#include "foundation/core/Shell.h"
#include "model/types/ContactDial.h"

#include <QStringList>

// A call goes to the desktop's telephone handler as a "tel:" link holding the number as the
// user wrote it.
TEST(ContactDialTest, TheNumberGoesToTheHandlerUnchangedAndAnEmptyOneNowhere)
{
  QStringList opened;
  SetShellOpenHook([&opened](const QString& name) {
    opened << name;
    return true;
  });
  CallTo("A", "+49 (30) 123-45");
  CallTo("B", "12 34 x56");
  CallTo("C", "");
  SetShellOpenHook({});
  EXPECT_EQ(opened, QStringList({"tel:+49 (30) 123-45", "tel:12 34 x56"}));
}
