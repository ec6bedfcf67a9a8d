/*
 * Works the tools around the event editor's fields against a database and checks both the open
 * window and the rows a save leaves behind. The fixture supplies the main window, the database and
 * the Open, Settle and WhenShown helpers; the class adds helpers that store contacts and templates
 * and read links back. A test stores its items, opens an editor, acts on it, lets pending work
 * finish with Settle, and then looks at the result. WhenShown has to be set up before the action
 * that brings up its dialog, and an editor left open can be mistaken for the next one.
 */
#include "TaskDialogFixture.h"

#include "controls/FindDialog.h"
#include "controls/TagToolBarFrame.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/Template.h"
#include "model/types/Contact.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/dialogs/TemplatesDialog.h"
#include "relations/tags/SelectTagsDialog.h"

#include <QAction>
#include <QTextCursor>

// The event editor's tools around its fields: events made from other items, stored at once or
// shown; the template bar; the tag picker and the main window's tag command; find in the
// notes; and the participants' contacts linked when the event is saved.
namespace
{
class TaskDialogToolsTest : public TaskDialogTest
{
protected:
  // The one event editor open, or none.
  static TTaskDialog* OpenEditor()
  {
    // Returns the first editor among the top-level windows, so a test that opens several in turn
    // must delete the earlier ones before asking again.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<TTaskDialog*>(window))
        return dialog;
    return nullptr;
  }
  // Field 5 takes the e-mail address that saving an event later compares with its participants.
  // Just the id leaves the function, because the list the contact came from ends here.
  int64_t StoreContact(const QString& name, const QString& address)
  {
    TContactList contacts(DB());
    TContact* contact = contacts.AddNew();
    contact->SetFullName(name);
    contact->SetFieldByID(5, address);
    contact->Store(false);
    return contact->GetidItem();
  }
  // The ids of the contacts the event's stored non-text links name, ascending.
  std::vector<int64_t> LinkedContacts(int64_t idTask)
  {
    // Reads the event into a fresh list, so the answer shows what was stored and not what an open
    // editor still holds.
    TTaskList events(DB());
    events.Load(QString::number(idTask));
    std::vector<int64_t> ids;
    // An event that was never stored gives no ids; without this return Items(0) would be asked of
    // an empty list.
    if (events.Count() == 0)
      return ids;
    TLinkList& links = events.Items(0)->GetNonTextLinks();
    links.Load();
    for (int i = 0; i < links.Count(); ++i)
      ids.push_back(URLExtactItemID(links[i]->GetLink()));
    // Callers compare whole vectors, so the order in which links were stored must not matter; an
    // expected list of several ids has to be sorted too.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Sends real key events, so the field's own handling of Enter turns the text into a participant.
  // Settle lets that finish before the caller goes on.
  void AddParticipant(TTaskDialog* dialog, const QString& address)
  {
    dialog->ParticEd->setFocus();
    QTest::keyClicks(dialog->ParticEd, address);
    QTest::keyClick(dialog->ParticEd, Qt::Key_Return);
    Settle();
  }
  // Loads the templates of the one type, takes the entry of that name from the list, sets its type
  // and default mark, and stores the list.
  void StoreTemplate(const QString& name, TTemplateType type, bool isDefault)
  {
    TTemplateList templates(DB());
    templates.Load(type);
    TTemplate* made = templates.FindTemplate(name, true);
    made->SetType(type);
    made->SetDefault(isDefault);
    templates.Store(false);
  }
};

TEST_F(TaskDialogToolsTest, AnEventMadeFromAnotherItemIsStoredAtOnceWithoutAWindowOrShownToEdit)
{
  // The to-do is never stored: TaskFromOther gets the object itself, so the list holding it must
  // live until both calls are done.
  TToDoList toDos(DB());
  TToDo* toDo = toDos.AddNew();
  toDo->SetTitle("Call back");
  toDo->SetStartTime(At(3, 5, 8, 0));
  toDo->SetDueDate(At(3, 5, 9, 30));
  toDo->SetTags("client, phone");

  ASSERT_TRUE(TaskFromOther(*FForm, "Call back", "About the offer", nullptr, true, toDo));
  Settle();
  EXPECT_EQ(OpenEditor(), nullptr) << "stored at once, no window";
  // Exactly one row must exist before its id is read below, since that query names no particular
  // event.
  ASSERT_EQ(DB().ReadFieldAsInteger("select count(*) from Tasks"), 1);
  TTaskList stored(DB());
  stored.Load(QString::number(DB().ReadFieldAsInt64("select idTask from Tasks")));
  ASSERT_EQ(stored.Count(), 1);
  TTask& event = *stored.Items(0);
  EXPECT_EQ(event.GetTitle(), "Call back");
  EXPECT_EQ(event.FText, "About the offer");
  EXPECT_EQ(event.FStartTime.ToQDateTime(), QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
  EXPECT_EQ(event.FEndTime.ToQDateTime(), QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
  EXPECT_EQ(event.GetTags(), "client, phone");

  // Without saving at once the editor shows the same event, not stored yet.
  ASSERT_TRUE(TaskFromOther(*FForm, "Call again", QString(), nullptr, false, toDo));
  Settle();
  TTaskDialog* dialog = OpenEditor();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->SaveAndNewBtn->isEnabled());
  EXPECT_EQ(dialog->Task().GetTags(), "client, phone");
  // Still the one row of the first call: the second event lives in its editor alone.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Tasks"), 1);
}

TEST_F(TaskDialogToolsTest, TheTemplateBarListsEventTemplatesAndChoosesTheDefaultOnlyForAnEmptyNewEvent)
{
  // This one is a default as well, but for to-dos, so a bar that mixed up the types would list it
  // or even choose it.
  StoreTemplate("Chores", ttToDo, true);
  StoreTemplate("Weekly", ttTask, false);
  StoreTemplate("Standup", ttTask, true);
  const int64_t stored = StoreEvent(At(3, 5, 10, 0), At(3, 5, 11, 0));
  TToDoList toDos(DB());
  TToDo* toDo = toDos.AddNew();
  toDo->SetTitle("Call back");
  const struct
  {
    const char* What;
    // Each case opens its editor only when its turn comes, after the previous one is deleted. The
    // functions capture by reference, so the to-do and the stored id must outlive the loop.
    std::function<TTaskDialog*()> Open;
    QString Chosen;
  } cases[] = {
    {"a new empty event", [&] { return Open(0); }, "Standup"},
    {"a new event given a title",
     [&] {
       // The given title alone makes the new event no longer empty, which is enough to keep the
       // default "Standup" from being chosen.
       TaskFromOther(*FForm, "Call back", QString(), nullptr, false, toDo);
       Settle();
       return OpenEditor();
     },
     GetLangStr(1308)},
    {"a stored event", [&] { return Open(stored); }, GetLangStr(1308)},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.What);
    TTaskDialog* dialog = c.Open();
    ASSERT_NE(dialog, nullptr);
    QComboBox& choice = *dialog->TemplatePanelFrame1->TemplatesCB;
    EXPECT_EQ(choice.currentText(), c.Chosen);
    EXPECT_GE(choice.findText("Weekly"), 0);
    EXPECT_LT(choice.findText("Chores"), 0) << "a to-do's template is not offered";
    EXPECT_FALSE(dialog->Modified()) << "a template changes nothing of the event";
    // Without this the next OpenEditor could return the editor of the case before.
    DeleteWindowsOf<TTaskDialog>();
  }

  // The bar shows with the more options, saves event templates, and the read-only box locks it.
  TTaskDialog* dialog = Open(stored);
  dialog->show();
  EXPECT_FALSE(dialog->TemplatePanelFrame1->isVisible());
  dialog->MoreOptBtn->click();
  EXPECT_TRUE(dialog->TemplatePanelFrame1->isVisible());
  SetTemplateNameInput([](QWidget*, TTemplateType type, TTemplateNameAnswer& answer) {
    EXPECT_EQ(type, ttTask);
    answer.Name = "Review";
    return true;
  });
  dialog->TemplatePanelFrame1->SaveBtn->click();
  // An empty function takes the scripted answer away again, so it does not outlast this one save.
  SetTemplateNameInput({});
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TemplateView where Name='Review' and TemplateType=1"), 1);
  // The box is toggled by clicks, so the order of the two values matters: the first click locks
  // the bar, the second frees it.
  for (const bool readOnly : {true, false})
  {
    dialog->ReadOnlyCB->click();
    EXPECT_EQ(dialog->TemplatePanelFrame1->isEnabled(), !readOnly) << readOnly;
  }
}

TEST_F(TaskDialogToolsTest, ThePickersTagsAndTheMainWindowsTagCommandReachTheEventUnlessItIsReadOnly)
{
  TTaskDialog* dialog = Open(StoreEvent(At(3, 5, 10, 0), At(3, 5, 11, 0)));
  // Kept now, so that the stored event can be found after the save without touching the dialog.
  const int64_t id = dialog->TaskId();
  // Wide enough for the whole toolbar; a narrow one keeps the picker in its overflow menu.
  dialog->resize(1000, 700);
  dialog->show();
  Settle();
  ASSERT_TRUE(dialog->TagToolBarFrame1->SelectTagsBtn->isVisible());
  EXPECT_EQ(dialog->TagToolBarFrame1->SelectTagsBtn->defaultAction(), dialog->SelectTagsAC);
  // The picker can tick only a tag it lists, so "work" has to be known before the picker opens.
  Params::Tags.TagNames = QStringList{"home", "work"};
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* picker) {
    picker->SetNodeState("work", TSelectTagsDialog::tsChecked);
    picker->OKBtn->click();
  });
  dialog->SelectTagsAC->trigger();
  Settle();
  EXPECT_EQ(dialog->Task().GetTags(), "work");
  EXPECT_TRUE(dialog->Modified());
  // AddTag appends to what the picker chose: "work" and then "urgent" give "work, urgent".
  dialog->AddTag("urgent");
  EXPECT_EQ(dialog->Task().GetTags(), "work, urgent");

  dialog->ReadOnlyCB->click();
  EXPECT_FALSE(dialog->SelectTagsAC->isEnabled());
  dialog->AddTag("late");
  EXPECT_EQ(dialog->Task().GetTags(), "work, urgent") << "a read-only event takes no tag";
  dialog->ReadOnlyCB->click();
  EXPECT_TRUE(dialog->SelectTagsAC->isEnabled());
  ASSERT_TRUE(dialog->OKBtnClick(dialog->OKBtn));
  Settle();
  TTaskList events(DB());
  events.Load(QString::number(id));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.Items(0)->GetTags(), "work, urgent");
}

TEST_F(TaskDialogToolsTest, CtrlFFindsInTheNotesWhereverTheFocusIs)
{
  TTaskDialog* dialog = Open(0);
  dialog->show();
  dialog->TextMem->SetText("<p>Room booked. Bring the agenda and the minutes.</p>");
  for (QWidget* from : {static_cast<QWidget*>(dialog->TextMem->RichViewEdit),
                        static_cast<QWidget*>(dialog->TitleEd->RichViewEdit)})
  {
    SCOPED_TRACE(from->objectName().toStdString());
    // The first pass leaves "agenda" selected. Moving the cursor to the start drops that
    // selection, so the second pass cannot succeed without searching again.
    QTextCursor start = dialog->TextMem->RichViewEdit->textCursor();
    start.movePosition(QTextCursor::Start);
    dialog->TextMem->RichViewEdit->setTextCursor(start);
    from->setFocus();
    // The search is run from inside the shown dialog, on the notes, whichever field received the
    // key.
    WhenShown<TFindDialog>([dialog](TFindDialog* find) {
      find->FindCB->setEditText("agenda");
      dialog->TextMem->OnFind(find);
      find->close();
    });
    QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
    Settle();
    ASSERT_NE(dialog->TextMem->FindDialog(), nullptr);
    EXPECT_EQ(dialog->TextMem->RichViewEdit->textCursor().selectedText(), "agenda");
  }
}

TEST_F(TaskDialogToolsTest, SavingLinksTheEventToTheContactOfEachParticipantOnce)
{
  const int64_t ann = StoreContact("Ann Lee", "Ann@Example.org");
  const int64_t bob = StoreContact("Bob Roe", "bob@example.org");
  // This address starts with Ann Lee's whole address, so a comparison by beginning would link the
  // wrong contact.
  const int64_t other = StoreContact("Ann Other", "ann@example.org.uk");
  TTaskDialog* dialog = Open(0);
  // A new event has its id before its first save, so the same id finds it afterwards.
  const int64_t id = dialog->TaskId();
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Review");
  // Found letter case aside; an address no contact holds links nothing.
  AddParticipant(dialog, "ann@example.org");
  AddParticipant(dialog, "nobody@example.org");
  ASSERT_TRUE(dialog->OKBtnClick(dialog->OKBtn));
  Settle();
  EXPECT_EQ(LinkedContacts(id), std::vector<int64_t>{ann});

  // Saved again with a second participant: the first contact is not linked twice, and a link
  // the user made stays.
  dialog = Open(id);
  // Added in the editor's event, not through a participant: saving must add the missing contact
  // links without dropping this one.
  dialog->Task().GetNonTextLinks().AddNew()->SetLink(GetItemLink(DB(), itContact, other, 0));
  AddParticipant(dialog, "bob@example.org");
  ASSERT_TRUE(dialog->OKBtnClick(dialog->OKBtn));
  Settle();
  std::vector<int64_t> expected{ann, bob, other};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(LinkedContacts(id), expected);
}

TEST_F(TaskDialogToolsTest, DeleteSaysWhenItAlsoAnswersOrCancelsAMeeting)
{
  // Gives these three texts a form the test can predict, such as "T949", so the button's caption
  // tells which one was chosen.
  TTestLanguage language{13, 949, 6195};
  const struct
  {
    const char* What;
    TParticipantStatus Status;  // of the one participant
    bool InviteSent;
    bool OrganizerCancelled;
    int Text;
  } cases[] = {
    {"never invited", tpsNeedsAction, false, false, 13},
    {"invited, no answer", tpsNeedsAction, true, false, 949},
    {"accepted", tpsAccepted, true, false, 949},
    {"declined", tpsDeclined, true, false, 13},
    {"cancelled by the organizer", tpsAccepted, true, true, 6195},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.What);
    TTaskList events(DB());
    TTask* event = events.AddNew();
    event->SetTitle("Review");
    event->SetStartTime(At(3, 5, 10, 0));
    event->SetEndTime(At(3, 5, 11, 0));
    TParticipant* ann = event->GetParticipants().AddNew();
    ann->SetEmail("ann@example.org");
    ann->SetStatus(c.Status);
    ann->SetInviteSent(c.InviteSent);
    if (c.OrganizerCancelled)
    {
      event->SetOrganizerEMail("boss@example.org");
      event->SetOrganizerCancelled(true);
    }
    // Stored before the editor opens, since Open takes an id and the caption must follow from the
    // loaded event.
    event->Store(false);
    TTaskDialog* dialog = Open(event->GetidItem());
    EXPECT_EQ(dialog->DeleteBtn->text(), QStringLiteral("T%1").arg(c.Text));
    DeleteWindowsOf<TTaskDialog>();
  }
  // A new event has nothing to cancel yet.
  EXPECT_EQ(Open(0)->DeleteBtn->text(), "T13");
}
}  // namespace
