#include "app/accounts/AddAccountsDialog.h"
#include "app/exchange/DatabaseFileExchange.h"
#include "app/exchange/ExclusiveDialog.h"
#include "app/exchange/MessageExport.h"
#include "app/exchange/ContactExchangeCommands.h"
#include "app/exchange/PassExchangeCommands.h"
#include "app/notes/EmojiDialog.h"
#include "app/notes/EmojiPalette.h"
#include "app/notes/NotePropDialog.h"
#include "app/notes/NoteEditForm.h"
#include "app/notes/NotesModule.h"
#include "app/passwords/NoteIconImages.h"
#include "controls/SelIconDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/passwords/FetchIconThread.h"
#include "app/calendar/CalendarModule.h"
#include "app/calendar/TaskDialog.h"
#include "app/calendar/ToDoDialog.h"
#include "app/calendar/ReminderSound.h"
#include "app/calendar/TasksSubForm.h"
#include "app/calendar/ToDoModule.h"
#include "app/contacts/ContactsForm.h"
#include "app/contacts/ContactsModule.h"
#include "app/mail/MailForm.h"
#include "app/mail/MailModule.h"
#include "app/passwords/PasswordsModule.h"
#include "app/shell/Application.h"
#include "app/shell/ExceptionDialog.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/Theme.h"
#include "controls/HyperlinkDialog.h"
#include "controls/LiveSpellDriver.h"
#include "controls/SpellDictMenu.h"
#include "foundation/ui/ZELKSpellForm.h"
#include "app/shell/TerminationSignals.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/db/SQLTrace.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ActiveControlLog.h"
#include "foundation/ui/StatusForm.h"
#include "foundation/ui/WidgetPrompt.h"
#include "mail/MessageConvert.h"
#include "model/items/Attachment.h"
#include "model/mail/Message.h"
#include "mail/html/MessagePrint.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThread.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/AccountWizardDialog.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MessageEditForm.h"
#include "foundation/core/Shell.h"
#include "services/sendmail/SendMail.h"
#include "services/ui/WebViewForm.h"
#include "foundation/ui/WebModule.h"
#include "mail/ui/MailThreadsForm.h"
#include "mail/ui/MessageForm.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/android/RichSheetConverter.h"
#include "mobile/protocol/PhoneListeners.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneSync.h"
#include "foundation/db/SchemaUpgrade.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MessageList.h"
#include "model/mail/UpdateMessagesThread.h"
#include "model/types/ContactList.h"
#include "model/types/TaskList.h"
#include "model/types/PassEntryList.h"
#include "platform/core/ProcessHardening.h"
#include "platform/desktop/SingleInstance.h"
#include "relations/dialogs/SelLinksDialog.h"
#include "relations/dialogs/SynchrForm.h"
#include "sync/cloud/OwnCloudSyncThread.h"
#include "sync/threads/SynchrThread.h"
#include "sync/ui/CloudLoginDialog.h"
#include "sync/ui/SyncWizardDialog.h"
#include "sync/ui/CloudSyncPrompts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <memory>

#ifdef ZELK_STUB_MODULE
// The desktop scenarios' build of the program (zelkvault_stubmodule) has a stub module beside
// the passwords one, plugged in as the next modules will be.
void InstallStubModule(IModuleHost& host);
#endif

namespace
{
QStringList Arguments(int argc, char* argv[])
{
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
  {
    QString argument = QString::fromLocal8Bit(argv[i]);
    // The desktop may pass a vault file as a "file:" address.
    if (i > 0 && argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
      argument = QUrl(argument).toLocalFile();
    arguments << argument;
  }
  return arguments;
}

// A failure before any window exists: on standard error always, in a message box when
// there is a screen to show it on.
int Fail(const QString& text)
{
  std::fprintf(stderr, "%s\n", qPrintable(text));
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal")
    QMessageBox::critical(nullptr, "Error", text);
  return 1;
}

// The main window's modules and commands, and the hooks through which lower code reaches it.
void InstallMainWindowHooks(TMainForm& mainForm, TSingleInstance& instance, TStatusWindow& statusWindow)
{
  InstallPasswordsModule(mainForm);
  InstallNotesModule(mainForm);
  // The note properties' icon gallery shows the program's icon pictures, which the passwords
  // module keeps.
  TNotePropDialog::OnSelectIcon = [](QWidget* owner, TNoteIconList& icons, int32_t& id) {
    LoadNoteIcons(icons);
    return SelectIcon(NoteIconImages(), icons, id, false, false, true, owner);
  };
  TNotePropDialog::OnIconPicture = [](TNoteIconList& icons, int32_t id, int side, qreal ratio) {
    return NoteIconPixmap(icons, id, side, ratio);
  };
#ifdef ZELK_STUB_MODULE
  // The stub takes the contacts module's number.
  InstallStubModule(mainForm);
#else
  InstallContactsModule(mainForm);
#endif
  InstallCalendarModule(mainForm);
  InstallToDoModule(mainForm);
  InstallMailModule(mainForm);
  TMessageForm::SaveMessageAsFile = [](TMessage& message) { return MessageSaveAsFile(message); };
  // A message made into an event, a to-do or a note, titled with a link back to it.
  TMailForm::ConvertMessage = [&mainForm](int itemType, TMessage& message) {
    const QString title = ConvertTitle(message);
    TAttachmentList* attachments = &message.GetAttachments();
    if (itemType == itTask)
      TaskFromOther(mainForm, title, ConvertText(message), attachments, false, &message);
    else if (itemType == itToDo)
      ToDoFromOther(mainForm, title, ConvertText(message), attachments, false, &message);
    else if (itemType == itNote)
    {
      bool plainText = false;
      const QString body = ConvertNoteBody(message, plainText);
      NoteFromMessage(mainForm, title, body, attachments, false, &message, QString(), plainText);
    }
  };
  // A contact made into an event, a to-do or a note, titled with a link back to it.
  TContactsForm::ConvertContact = [&mainForm](int itemType, const QString& title, const QString& body,
                                              TAttachmentList* attachments, bool silent, TContact& source) {
    if (itemType == itTask)
      return TaskFromOther(mainForm, title, body, attachments, silent, &source);
    if (itemType == itToDo)
      return ToDoFromOther(mainForm, title, body, attachments, silent, &source);
    if (itemType == itNote)
      return NoteFromMessage(mainForm, title, body, attachments, silent, &source, QString(), true) != 0;
    return false;
  };
  // An agenda item made into a note.
  TTasksSubForm::MakeNote = [](IModuleHost& host, const QString& title, const QString& body, TBaseTask& source,
                               bool silent) {
    return NoteFromMessage(host, title.toHtmlEscaped(), body, nullptr, silent, &source, QString(), false);
  };
  // File > Import and Export: other programs' password lists, then other vaults.
  CreatePassExchangeCommands(mainForm);
  CreateContactExchangeCommands(mainForm);
  new TDatabaseFileExchange(mainForm);
  // Calendar imports that meet a busy event ask in the conflict window.
  InstallExclusivePrompt();
  // Cloud profiles run as cloud syncs; their questions go to the dialogs.
  TOwnCloudSyncThread::Register();
  SetCloudSyncPrompts(std::make_shared<TCloudSyncDialogs>());
  // Items a phone sync finds changed on both sides are put to the user in the conflict list.
  TSynchrThread::SetSynchrItemsHandler(SynchrItems);
  // File > ZELK Cloud signs in and makes the vault's cloud profile.
  mainForm.OnCloudLogin = [&mainForm] {
    if (mainForm.Connected())
      CloudLogin(mainForm.DB());
  };
  mainForm.OnSyncWizard = [&mainForm](TSyncType type) {
    if (mainForm.Connected())
      SynchrWizard(mainForm.DB(), type);
  };
  // Mail accounts receive and send through their threads, shown in the mail threads window;
  // their errors go to the status bar's notice panel while the bar is shown.
  InstallMailRuns();
  TMailThreadsForm::Install();
  InstallMessageWindows();
  // Messages saved as PDF look as they print from the message window, the date at each page's
  // foot included; a long one is laid out and painted on several cores as when printed to a file.
  SetMessagePrinter([](TMessage& message, QStringList& tempFiles) { return MessagePrintObject(message, &tempFiles); });
  SetMessagePdfWriter(WriteMessagesPdf);
  // "Send by e-mail" and "mailto:" links open the compose window while the vault has a mail
  // account.
  const auto currentDB = [&mainForm]() -> TDB* { return mainForm.Connected() ? &mainForm.DB() : nullptr; };
  InstallComposeWindows(currentDB);
  // A user without a mail account is offered the account wizard where one is needed.
  InstallAccountWizard(currentDB);
  // Tools > Add account... starts the mail account wizard, the cloud sign-in or a sync wizard.
  TAddAccountsDialog::OnMailWizard = [](TDB& db, QWidget* owner) {
    TMailAccountList accounts(db);
    AccountWizard(accounts, owner);
  };
  CreateAddAccountsCommand(mainForm);
  // The wizard signs in to a mail provider in the embedded window when the browser engine is
  // there, else in the system browser.
  if (EmbeddedBrowserAvailable())
    TAccountWizardDialog::QueryCode = [](const QString& url) { return OC_QueryCode(url); };
  TMailThreadsForm::StatusBarVisible = [&mainForm] { return mainForm.StatusBar1 && mainForm.StatusBar1->isVisible(); };
  TMailThreadsForm::ShowAccountError = [&mainForm](int32_t idAccount) { mainForm.ShowAccountError(idAccount); };
  TMailThread::OnStatusbarText = [&mainForm](const QString& text, uint32_t threadId) {
    mainForm.StatusbarText(text, threadId, true);
  };
  // The link dialog of every formatted-text editor picks items in the item picker, several at
  // once, as links into text.
  THyperlinkDialog::SelectItemLinks = [](QWidget* owner, TDB* db, QString& captions, QString& links) {
    return db && SelectLinks(owner, *db, captions, links, true, true, 0);
  };
  // Spelling in every formatted-text editor; the check dialog's Dictionaries opens the options.
  static TLiveSpellDriver spellDriver;
  SetSpellDriver(&spellDriver);
  TZELKSpellFrm::OnDictionaries = [&mainForm] {
    mainForm.ToolsOptions(QString::fromLatin1(TOptionsDialog::PageNames[TOptionsDialog::pgSpelling]));
  };
  TSpellDictMenu::ShowSpellingOptions = [&mainForm](QWidget*) {
    mainForm.ToolsOptions(QString::fromLatin1(TOptionsDialog::PageNames[TOptionsDialog::pgSpelling]));
  };
  TMessageForm::ShowOptionsHook = [&mainForm](QWidget*) { mainForm.ToolsOptions(QString()); };
  // The compose window's emoji palette shows the notes' emoji pictures and reports the key of
  // the one picked.
  TMessageEditForm::OnMakeEmojiPalette = [](QWidget* parent, std::function<void(const QString&)> picked) {
    auto* palette = new TEmojiPalette(parent);
    TEmojiDialog& holder = TEmojiDialog::Instance();
    holder.LoadEmoji();
    palette->SetEmojiList(&holder.EmojiList());
    palette->OnCellClick = [picked = std::move(picked)](int index) {
      const std::vector<TEmoji>& list = TEmojiDialog::Instance().EmojiList();
      if (index >= 0 && index < int(list.size()))
        picked(list[size_t(index)].Key);
    };
    return static_cast<QWidget*>(palette);
  };
  instance.OnHandOff = [&mainForm](const QString& text) { return mainForm.HandOff(text); };
  // Workers' texts go to the status bar while no status window is open.
  statusWindow.OnStatusbarText = [&mainForm](const QString& text, uint32_t threadId) {
    mainForm.StatusbarText(text, threadId, false);
  };
  mainForm.OnRunOptions = [&mainForm](const QString& page, bool& reopen) {
    const TOptionsResult result =
      ShowOptions(&mainForm, mainForm.Connected() ? &mainForm.DB() : nullptr, page, [&mainForm] {
        Params::SaveParam();
        mainForm.FontSizeChanged();
      });
    reopen = result.NeedReopen;
    if (result.ThemeChanged)
      mainForm.ThemeChanged();
    return result.Changed;
  };
  HandleTerminationSignals([form = QPointer<TMainForm>(&mainForm)] {
    if (form)
      form->EndSession();
  });
}

// Undoes the hooks once the window is closed, before the objects they name go away.
void RemoveMainWindowHooks(TSingleInstance& instance, TStatusWindow& statusWindow)
{
  // Site-icon fetches of closed windows end before the libraries they use go away.
  TFetchIconThread::StopAll();
  instance.OnHandOff = nullptr;
  TSynchrThread::SetSynchrItemsHandler(nullptr);
  // The compose windows went with the vault.
  SetComposeMail(nullptr);
  SetShellOpenHook({});
  TZELKSpellFrm::OnDictionaries = nullptr;
  TMessageForm::ShowOptionsHook = nullptr;
  SetSpellDriver(nullptr);
  // The window closed its vault and stopped the workers: nobody reports any more.
  statusWindow.OnStatusbarText = nullptr;
}
}

int main(int argc, char* argv[])
{
  // Before anything reads a password or a vault: the process leaves no core dump and no other
  // process of the user may attach to it and read its memory.
  ProcessHardening::HardenProcess();
  std::setlocale(LC_ALL, "");
  const QStringList arguments = Arguments(argc, argv);

  // A start with "/jumplist" only hands its text to the running instance and ends: it
  // reads no settings, writes nothing and shows nothing.
  if (Params::IsJumpListStart(arguments))
  {
    QCoreApplication core(argc, argv);
    Params::InitProgramFacts(QCoreApplication::applicationFilePath());
    Params::InitDirs();
    Params::SendParams(arguments);
    return 0;
  }

  // The browser engine comes with the web module when a window first shows web content; it
  // shares drawing contexts with the windows, which is asked for before the application exists.
  PrepareWebModule();
  TApplication application(argc, argv);
  QGuiApplication::setApplicationDisplayName(Params::ProductInfo[Params::piProductName]);
  QGuiApplication::setDesktopFileName("zelkvault");
  // Core code asks the user through this from here on.
  TWidgetPrompt prompt;
  SetPrompt(&prompt);
  // Reminders that come due play their sounds through Qt Multimedia.
  TMediaSoundPlayer soundPlayer;
  SetSoundPlayer(&soundPlayer);
  Params::InitProgramFacts(QCoreApplication::applicationFilePath());
  Params::InitDirs();

  // One copy runs per user: a second start hands its arguments to the running one (which
  // comes forward, or opens the vault file given) and ends without touching the settings.
  TSingleInstance instance(TSingleInstance::DefaultServerName());
  if (!instance.Listen() && !instance.ServerName().isEmpty() && !instance.OwnsLock())
  {
    Params::SendParams(arguments);
    SetSoundPlayer(nullptr);
    SetPrompt(nullptr);
    return 0;
  }
  Params::EmptyTempFolder();
  // The phone server announces itself when the service discovery library is installed.
  Bonjour::Load();
  InstalliPhoneSync();
  InstallAndroidSync();
  // Notes go to an Android phone as their sheets' HTML, made from and into the tabs' RTF.
  static TRichSheetConverter noteSheets(TRichSheetConverter::RTFCodec());
  NoteSheets::SetConverter(&noteSheets);

  try
  {
    Params::InitParam();
  }
  catch (const ELanguageFileError& e)
  {
    return Fail(e.Message());
  }
  catch (const EIniFileError& e)
  {
    return Fail(e.Message());
  }
  Params::DeleteStartupFiles();
  // The phone servers stay closed from the start when the user paused them.
  TPhoneListeners::Instance().LoadPaused();
  std::unique_ptr<TLog> log;
  try
  {
    log = std::make_unique<TLog>(Params::ProductInfo[Params::piModuleName]);
    SetMainLog(log.get());
  }
  catch (const ELogError&)
  {
    // Without a log file the program still runs; the error reports keep their recent lines.
  }
  InstallPassItemListMakers();
  InstallContactItemListMakers();
  InstallTaskItemListMakers();
  InstallMessageItemListMaker();
  Data::SetUpdateMessages(Data::UpdateMessages);
  if (Params::IsZELKDarkTheme())
    ApplyTheme(application, true);
  ExceptionReport::InitializeHandler();
  StartTimer();
  // Long operations from here on report in the status window (and workers on the status bar).
  TStatusWindow statusWindow;
  SetStatusDisplay(&statusWindow);
  {
    TMainForm mainForm(arguments);
    InstallMainWindowHooks(mainForm, instance, statusWindow);
    mainForm.show();
    QApplication::exec();
    RemoveMainWindowHooks(instance, statusWindow);
  }
  // No window answers a worker any more: its calls to the main thread are refused.
  MainThreadCall::CloseCalls(true);
  SetStatusDisplay(nullptr);
  StopTimer();
  ExceptionReport::UnInitializeHandler();
  int result = 0;
  try
  {
    Params::SaveParam();
  }
  catch (const EIniFileError& e)
  {
    result = Fail(e.Message());
  }
  SetMainLog(nullptr);
  log.reset();
  Data::CloseSQLLog();
  Params::EmptyTempFolder();
  SetSoundPlayer(nullptr);
  SetPrompt(nullptr);
  return result;
}
