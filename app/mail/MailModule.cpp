/*
 * Connects mail to the application's shell. The constructor registers the commands for a new
 * message and for the rules, and creates the store of new mail that the rest of the program
 * reaches through GetNewMail. CreateView builds the mail form and sets its callbacks, which lead
 * to the host, the message and compose windows and the mail threads. Commands test for a connected
 * database and for mail being switched on when they run, since both can change after registration.
 */
#include "app/mail/MailModule.h"

#include "app/mail/MailForm.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "mail/threads/NewMail.h"
#include "mail/ui/AccountWizardDialog.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MailRulesForm.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QWidget>

namespace
{
constexpr int NewMessageText = /*lang*/ 6200;
constexpr int MailRulesText = /*lang*/ 6631;
constexpr int NewMessagesText = /*lang*/ 6043;
// The new-message command's row in the shortcut table.
constexpr int NewMessageCommand = 801;

// The news of a vault end with it.
void ForgetNewMail()
{
  // A plain function without access to the module, so it goes through the published pointer, which
  // is null once the module has withdrawn it. The store is cleared before the signal, so that
  // listeners already count nothing.
  if (TNewMail* NewMail = GetNewMail())
  {
    NewMail->Clear();
    emit Notifier().NewMailChanged();
  }
}
}  // namespace

// The connections have the window as context and use this, so the module must exist for as long as
// the window's actions can fire.
TMailModule::TMailModule(IModuleHost& Host) : FHost(Host)
{
  QWidget* Window = Host.Window();
  auto* Action = new QAction(Window);
  Action->setObjectName("InsertMessage");
  SetLangTag(Action, NewMessageText);
  Action->setIcon(Window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
  QObject::connect(Action, &QAction::triggered, Window, [this] { NewMessage(); });
  Host.AddNewItemCommand({Action, NewMessageCommand, QStringLiteral("newmessage"), NewMessageText, Params::mMail});

  auto* Rules = new QAction(Window);
  Rules->setObjectName("MailRulesMI");
  SetLangTag(Rules, MailRulesText);
  QObject::connect(Rules, &QAction::triggered, Window, [this] {
    if (FHost.Connected() && Params::IsItemEnabled(itMessage))
      ShowMailRules(nullptr, FHost.DB());
  });
  // Has to come before the loop: the action is associated with a menu only after the host has
  // added it.
  Host.AddToolsCommand(Rules);
  // The command shows while mail is switched on, which the options change at any time.
  for (QObject* Menu : Rules->associatedObjects())
    if (auto* Tools = qobject_cast<QMenu*>(Menu))
      QObject::connect(Tools, &QMenu::aboutToShow, Rules,
                       [Rules] { Rules->setVisible(Params::IsItemEnabled(itMessage)); });
  // Sets the state for the time before a menu first opens.
  Rules->setVisible(Params::IsItemEnabled(itMessage));

  // Created before the NewMailChanged connection below, because ShowNewMailInTray uses FNewMail
  // without testing it.
  FNewMail = std::make_unique<TNewMail>(Host.DB());
  SetNewMail(FNewMail.get());
  TDBEvents::RegisterEvent(dbeBeforeClose, &ForgetNewMail);
  QObject::connect(&Notifier(), &TNotifier::NewMailChanged, Window, [this] { ShowNewMailInTray(); });
}

TMailModule::~TMailModule()
{
  // The published pointer is withdrawn before FNewMail frees the object, and only if it is still
  // this module's own.
  if (GetNewMail() == FNewMail.get())
    SetNewMail(nullptr);
}

void TMailModule::ShowNewMailInTray()
{
  // With mail switched off the count is 0, whatever the store holds. The number replaces %d in the
  // text.
  const int Count = Params::IsItemEnabled(itMessage) ? FNewMail->GetTrayCount() : 0;
  FHost.SetTrayNews(Params::mMail, Count, GetLangStr(NewMessagesText).replace("%d", QString::number(Count)), [this] {
    auto* View = qobject_cast<TMailForm*>(FHost.ActiveForm());
    // The folder is asked for when the tray entry is used, not when the count was set. Nothing
    // happens if it is 0 or if another module's form is active.
    if (const int32_t Folder = FNewMail->GetNewMailFolder(); View && Folder != 0)
      View->ShowFolder(Folder);
  });
}

void TMailModule::NewMessage()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itMessage))
    return;
  LogAdd("NewMessage");
  // The account the view shows, else the default one (the compose window chooses for 0).
  bool Shared = false;
  auto* View = qobject_cast<TMailForm*>(FHost.ActiveForm());
  // The form's account counts only while mail is the current view; otherwise 0 is passed on.
  TMailAccount* Account = View && FHost.ViewMode() == Params::mMail ? View->FocusedAccount(Shared) : nullptr;
  EditMailMessage(FHost.DB(), Account ? Account->GetidAccount() : 0, rtNone, QString(), 0, 0);
}

int TMailModule::ModuleId() const
{
  return Params::mMail;
}

// Folders are included because EditItem answers them by showing the folder.
bool TMailModule::EditsItemType(int ItemType) const
{
  return ItemType == itMessage || ItemType == itMailFolder;
}

TSyncForm* TMailModule::CreateView(QWidget* Parent)
{
  auto* Form = new TMailForm(FHost.DB(), Parent);
  Form->OnStatusText = [this](int Panel, const QString& Text) { FHost.SetStatusCaption(Panel, Text); };
  Form->OnOpenMessage = [this](int64_t idMessage) { ShowMailMessage(FHost.DB(), idMessage); };
  // The form's mode numbers are cast straight to TReplyType, so the two must keep the same values.
  Form->OnCompose = [this](int Mode, int32_t idAccount, int64_t idMessage) {
    EditMailMessage(FHost.DB(), idAccount, TReplyType(Mode), QString(), 0, idMessage);
  };
  Form->OnAddAccount = [this] {
    TMailAccountList Accounts(FHost.DB());
    AccountWizard(Accounts, FHost.Window());
  };
  Form->OnGetMail = [this] { GetMail(); };
  return Form;
}

// True means the item was shown. A message needs an id other than 0 and a window that opened; a
// folder needs the mail view to be active, as it is shown there. Other types give false.
bool TMailModule::EditItem(int ItemType, bool, int64_t ItemId, TUndoStack*, bool)
{
  if (ItemType == itMessage && ItemId != 0)
    return ShowMailMessage(FHost.DB(), ItemId) != nullptr;
  if (ItemType == itMailFolder)
  {
    auto* View = qobject_cast<TMailForm*>(FHost.ActiveForm());
    if (!View || FHost.ViewMode() != Params::mMail)
      return false;
    View->ShowFolder(int32_t(ItemId));
    return true;
  }
  return false;
}

void TMailModule::GetMail()
{
  if (!FHost.Connected() || !Params::IsItemEnabled(itMessage))
    return;
  LogAdd("GetMail");
  TMailAccountList Accounts(FHost.DB());
  Accounts.LoadAll();
  // Two passes, so that the check is called for every account before the first sending thread is
  // added. Ids up to AllInboxesID are left out of both.
  for (int A = 0; A < Accounts.Count(); ++A)
    if (Accounts.Get(A)->GetidAccount() > TMailAccount::AllInboxesID)
      MessageCheck(*Accounts.Get(A), true);
  for (int A = 0; A < Accounts.Count(); ++A)
    if (Accounts.Get(A)->GetidAccount() > TMailAccount::AllInboxesID)
      AddMessageThread(*Accounts.Get(A), mtmSend, false);
}

// The host takes ownership of the module, which keeps a reference to the host and so must not
// outlive it.
void InstallMailModule(IModuleHost& Host)
{
  Host.AddModule(std::make_unique<TMailModule>(Host));
}
