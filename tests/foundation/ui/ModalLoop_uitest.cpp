/*
 * Checks what FormShowModal returns, what is modal while it waits and what state it leaves behind.
 * The call blocks, so each test first attaches a TWhenShown to the dialog. Its action then runs
 * inside the wait and ends it by answering, closing or deleting the dialog.
 */
#include "foundation/ui/ModalLoop.h"

#include "foundation/ui/ModalOwners.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Runs the action once the form has been shown, from inside the loop that shows it.
class TWhenShown : public QObject
{
public:
  TWhenShown(QWidget* form, std::function<void()> action) : FAction(std::move(action))
  {
    form->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show && FAction)
    {
      watched->removeEventFilter(this);
      // The zero timer lets the show event finish first, since the action may delete the form that
      // is still handling it. With this as context, the action is dropped if the helper dies
      // earlier.
      QTimer::singleShot(0, this, [action = std::move(FAction)] { action(); });
    }
    return false;
  }

private:
  std::function<void()> FAction;
};

TEST(FormShowModal, ReturnsTheAnswerOfTheModalForm)
{
  QWidget owner;
  owner.show();
  QApplication::setActiveWindow(&owner);
  QDialog form(&owner);
  bool listed = false;
  bool modal = false;
  TWhenShown answer(&form, [&] {
    listed = ModalOwners().Windows().contains(&owner);
    modal = form.isVisible() && QApplication::activeModalWidget() == &form;
    form.done(7);
  });
  EXPECT_EQ(FormShowModal(&form), 7);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(modal);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(ModalOwners().IsEmpty());
  EXPECT_EQ(form.windowModality(), Qt::NonModal);
}

TEST(FormShowModal, EndsWithoutAnAnswerWhenTheFormGoes)
{
  // Closed: hidden without a result.
  QDialog closed;
  TWhenShown close(&closed, [&] { closed.close(); });
  EXPECT_EQ(FormShowModal(&closed), 0);

  // A stale answer from before does not end the loop at once.
  QDialog answered;
  // Sets a result without showing the dialog, so returning 5 would mean the old value leaked
  // through.
  answered.setResult(5);
  TWhenShown answer(&answered, [&] { answered.done(2); });
  EXPECT_EQ(FormShowModal(&answered), 2);

  // Destroyed while shown.
  auto* destroyed = new QDialog;
  // QPointer turns null on deletion, while the raw pointer would dangle.
  QPointer<QDialog> guard(destroyed);
  TWhenShown destroy(destroyed, [destroyed] { delete destroyed; });
  EXPECT_EQ(FormShowModal(destroyed), 0);
  EXPECT_TRUE(guard.isNull());
}
}
