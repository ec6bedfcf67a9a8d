/*
 * Gives a database account its rights on the vault's objects, removes a vault user together with
 * the traces of that user, and reads the account names a server knows. The statements are built
 * from fixed lists of names, once each on first use, and the functions in Data run them against
 * the database they are given. Granting and deleting both work in write transaction 1, which a
 * caller may already hold open when it grants. The TDatabase methods at the end pass themselves to
 * these functions, and the one for server names first picks the login out of the connection's own
 * parameters.
 */
#include "foundation/db/DatabaseUsers.h"

#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "platform/core/Exception.h"
#include "platform/firebird/FbService.h"

namespace
{
// The longest identifier the engine accepts, in bytes.
constexpr int MaxAccountNameBytes = 31;

// Prefix has to end in a space, as nothing is put between it and the name: "SELECT ON " and
// "USERVIEW" give "SELECT ON USERVIEW".
QStringList Prefixed(const char* Prefix, const char* const* Names, size_t Count)
{
  QStringList Entries;
  for (size_t I = 0; I < Count; ++I)
    Entries << QString::fromLatin1(Prefix) + QString::fromLatin1(Names[I]);
  return Entries;
}

// Every table whose rows carry ReadAccess and WriteAccess masks, history tables included (and
// last, as clearing an item's masks adds a history row of its own): a version restored from
// the history must not bring a freed bit back.
const char* const MaskTables[] = {
  "Contacts",     "Groups",      "Notes",      "NoteTabs",     "NoteTrees",       "Tasks",
  "ToDos",        "ToDoLists",   "PassEntries", "PassGroups",  "Calendars",       "HistContacts",
  "HistGroups",   "HistNotes",   "HistNoteTabs", "HistPassEntries", "HistTasks",  "HistToDos"};
}

namespace Data
{
// Each entry is the middle of a statement, the right and its object; Grant puts GRANT before it
// and TO with the account after it.
const QStringList& GrantScript()
{
  static const char* const All[] = {
    "ACCOUNTS", "ACCOUNTUSERDATAVIEW", "ANCHOREDITVIEW", "ASSIGNEES", "ATTACHMENTEDITVIEW", "DBPARAMS",
    "CALENDAREDITVIEW", "CALENDARUSERDATAVIEW", "CONTACTFIELDS", "CONTACTFIELDUSERDATAVIEW", "CONTACTEDITVIEW",
    "FIELDEDITVIEW", "GROUPEDITVIEW", "GROUPUSERDATAVIEW", "HISTCONTACTVIEW", "HISTGROUPVIEW", "HISTNOTEVIEW",
    "HISTNOTETABVIEW", "HISTPASSENTRYVIEW", "HISTTASKVIEW", "HISTTODOVIEW", "INDEXVIEW", "LINKS", "MAILACCOUNTVIEW",
    "MAILFOLDERVIEW", "MAILICONVIEW", "MAILIDENTITYVIEW", "MAILSMTPSERVERVIEW", "MESSAGESTRANS", "MESSAGEVIEW",
    "MESSAGEEMAILVIEW", "MAILRULEVIEW", "MAILRULECONDITIONVIEW", "MAILRULEACTIONVIEW", "NOTEEDITVIEW",
    "NOTEUSERDATAVIEW", "NOTETABEDITVIEW", "NOTETABUSERDATAVIEW", "NOTETREEEDITVIEW", "NOTETREEUSERDATAVIEW",
    "PARAMVIEW", "PARAM2VIEW", "PARTICIPANTVIEW", "PASSENTRYFIELDS", "PASSENTRYFIELDUSERDATAVIEW",
    "PASSENTRYEDITVIEW", "PASSENTRYUSERDATAVIEW", "PASSGROUPEDITVIEW", "PASSGROUPUSERDATAVIEW", "PGPKEYVIEW",
    "REMINDERACTIVEVIEW", "REMINDEREDITVIEW", "REMINDERUSERDATAVIEW", "REPEATINFO", "RECEIVEDMESSAGEVIEW",
    "SYNCINFOVIEW", "TAGCOLORS", "TASKFIELDS", "TASKFIELDUSERDATAVIEW", "TASKEDITVIEW", "TASKUSERDATAVIEW",
    "TEMPLATEVIEW", "THREADVIEW", "TODOEDITVIEW", "TODOUSERDATAVIEW", "TODOLISTEDITVIEW", "TODOLISTUSERDATAVIEW",
    "TRASHVIEW", "VIEWPARAMVIEW"};
  // Objects an account may only read. CATEGORIES and NOTEICONS stand here because writing to them
  // depends on the flags given to Grant, which then adds ALL on them.
  static const char* const Select[] = {
    "ACCOUNTFULLVIEW", "ANCHORFULLVIEW", "ATTACHMENTNAMEVIEW", "ATTACHMENTFULLVIEW", "CALENDARFULLVIEW", "CATEGORIES",
    "CONTACTFIELDFULLVIEW", "FIELDFULLVIEW", "GROUPFULLVIEW", "NOTEFULLVIEW", "NOTETABFULLVIEW", "NOTETREEFULLVIEW",
    "NOTEICONS", "PASSENTRYFIELDFULLVIEW", "PASSENTRYFULLVIEW", "PASSGROUPFULLVIEW", "REMINDERFULLVIEW",
    "TASKFIELDFULLVIEW", "TASKFULLVIEW", "TODOFULLVIEW", "TODOLISTFULLVIEW", "USERVIEW"};
  static const char* const Execute[] = {
    "CATEGORYITEMCOUNT", "EDITCHECK", "GROUPHASPARENT", "MAILFOLDERHASPARENT", "MESSAGEHASPARENT", "NEXTREMINDER",
    "NOTEHASPARENT", "PASSGROUPHASPARENT", "TODOHASPARENT", "SELECTSUBGROUPS", "SELECTSUBNOTES",
    "SELECTSUBPASSGROUPS", "SELECTSUBTODOS"};
  static const QStringList Script = Prefixed("ALL ON ", All, std::size(All)) +
                                    Prefixed("SELECT ON ", Select, std::size(Select)) +
                                    Prefixed("EXECUTE ON PROCEDURE ", Execute, std::size(Execute));
  return Script;
}

// Each text ends at its equals sign and is no statement until DeleteUser appends the user's
// number. Rows that belong to the user are deleted, while items the user last edited stay and name
// user 1 as their editor.
const QStringList& DelUserScript()
{
  static const QStringList Script = {
    "delete from ContactFieldUserData where idUser=", "update Contacts set idEditor=1 where idEditor=",
    "delete from Fields where idUser=", "update Groups set idEditor=1 where idEditor=",
    "delete from GroupUserData where idUser=", "delete from MailAccounts where idUser=",
    "delete from MailRules where idUser=", "update Notes set idEditor=1 where idEditor=",
    "delete from NoteUserData where idUser=", "update NoteTabs set idEditor=1 where idEditor=",
    "delete from NoteTabUserData where idUser=", "update NoteTrees set idEditor=1 where idEditor=",
    "delete from NoteTreeUserData where idUser=", "delete from Params where idUser=",
    "delete from PassEntryFieldUserData where idUser=", "update PassEntries set idEditor=1 where idEditor=",
    "delete from PassEntryUserData where idUser=", "update PassGroups set idEditor=1 where idEditor=",
    "delete from PassGroupUserData where idUser=", "delete from PGPKeys where idUser=",
    "delete from ReminderUserData where idUser=", "delete from SyncInfo where idUser=",
    "delete from TaskFieldUserData where idUser=", "update Tasks set idEditor=1 where idEditor=",
    "delete from Templates where idUser=", "delete from Threads where idUser=",
    "update ToDos set idEditor=1 where idEditor=", "delete from ToDoUserData where idUser=",
    "update ToDoLists set idEditor=1 where idEditor=", "delete from ToDoListUserData where idUser=",
    "delete from Users where idUser=", "delete from ViewParams where idUser=",
    // Per-user rows the list above leaves behind; a deleted user's values must not outlive them.
    "delete from Params2 where idUser=", "delete from AccountUserData where idUser=",
    "delete from CalendarUserData where idUser=", "delete from TaskUserData where idUser=",
    "update Calendars set idEditor=1 where idEditor="};
  return Script;
}

// P0 holds the bits to take away. With P0 = 4, a mask of 13 becomes 9, and a mask of 9 lacks the
// bit and is left alone. A mask of -1 is kept whole: it has every bit set, so clearing one would
// turn it into an ordinary mask, -5 in this example. The row is updated when either mask holds the
// bit, which is why each column tests for -1 again.
const QStringList& ClearAccessScript()
{
  static const QStringList Script = [] {
    QStringList Entries;
    // One statement per table, so an item whose masks change gets one history row, and only
    // rows that hold the bit change, so no other row gets a new editor or a history row.
    for (const char* Table : MaskTables)
      Entries << QStringLiteral("update %1 set ReadAccess=iif(ReadAccess=-1,-1,bin_and(ReadAccess,bin_not(:P0))),"
                                "WriteAccess=iif(WriteAccess=-1,-1,bin_and(WriteAccess,bin_not(:P0))) "
                                "where (ReadAccess<>-1 and bin_and(ReadAccess,:P0)<>0) or "
                                "(WriteAccess<>-1 and bin_and(WriteAccess,:P0)<>0)")
                   .arg(QLatin1String(Table));
    return Entries;
  }();
  return Script;
}

// The limit counts UTF-8 bytes, not characters: 15 Cyrillic letters take 30 bytes and pass, 16
// take 32 and are refused. Blank names and control characters are refused too, while inner spaces
// and quotation marks pass, so a name needs QuotedAccountName before it enters a statement.
bool IsAccountName(const QString& UserName)
{
  if (UserName.trimmed().isEmpty() || UserName.toUtf8().size() > MaxAccountNameBytes)
    return false;
  for (const QChar C : UserName)
    if (C.unicode() < 0x20 || C.unicode() == 0x7F)
      return false;
  return true;
}

// The result is pasted into SQL as a delimited identifier, so a quotation mark inside the name is
// doubled, or it would end the identifier early: a"b becomes "a""b". The length is checked on the
// name as given, before the doubling.
QString QuotedAccountName(const QString& UserName)
{
  if (!IsAccountName(UserName))
    throw Exception(QStringLiteral("\"%1\" cannot be the name of a database account.").arg(UserName.left(40)));
  QString Quoted = UserName;
  Quoted.replace('"', QLatin1String("\"\""));
  return '"' + Quoted + '"';
}

// With InTransaction set, transaction 1 belongs to the caller: it must be open already, and it is
// neither committed nor rolled back here, even when an exception leaves this function.
void Grant(TDB& DB, const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
           bool InTransaction)
{
  // The name is checked before the transaction starts, so a refused name leaves nothing to roll
  // back.
  const QString Account = QuotedAccountName(UserName);
  if (!InTransaction)
    DB.StartTransaction(1);
  try
  {
    // One statement of its own: the texts are used once each and would only crowd the pool.
    TSQL SQL(&DB.DB(), &DB.GetWriteTR(1));
    // One statement object serves every grant, so it is closed before it takes the next text.
    const auto Run = [&SQL](const QString& Text) {
      SQL.Close();
      SQL.SetSQL(Text);
      SQL.ExecQuery();
    };
    for (const QString& Entry : GrantScript())
    {
      // The try stands inside the loop, so a failed entry is passed over and the next one still
      // runs.
      try
      {
        Run("GRANT " + Entry + " TO " + Account);
      }
      catch (const Exception&)
      {
        // An object this vault lacks must not cost the account the others.
      }
    }
    // These grants stand outside the inner try: unlike an entry of the list, a failure here ends
    // the whole call and undoes a transaction started here.
    if (EditCategory)
      Run("GRANT ALL ON CATEGORIES TO " + Account);
    if (EditContField)
      Run("GRANT ALL ON CONTACTFIELDS TO " + Account);
    if (EditNoteIcon)
      Run("GRANT ALL ON NOTEICONS TO " + Account);
    SQL.Close();
  }
  catch (...)
  {
    if (!InTransaction && DB.InTransaction(1))
      DB.RollbackTransaction(1);
    throw;
  }
  if (!InTransaction)
    DB.CommitTransaction(1);
}

// The user's rows and editor marks go first, then the user's bit in the access masks of the items
// that remain.
void DeleteUser(TDB& DB, int32_t idUser, int64_t UserMask)
{
  // User 1 administers the vault and inherits the items of every deleted user.
  if (idUser == 1)
    throw Exception(QStringLiteral("The vault's first user cannot be deleted."));
  // The number is pasted as text, which an integer allows without quoting: for user 7 one
  // statement reads "delete from Users where idUser=7", followed by the marker.
  for (const QString& Statement : DelUserScript())
    DB.ExecWriteSQL(1, Statement + QString::number(idUser) + QStringLiteral(" /*$NoCr*/"), true);
  // With no bit to clear, the conditions of the second script would match no row, yet each of its
  // tables would still be searched.
  if (UserMask == 0)
    return;
  for (const QString& Statement : ClearAccessScript())
    DB.ExecWriteSQL(1, Statement, UserMask, true);
}

// Login holds lines of the form name=value, handed to the service as its parameters; the names are
// read between attaching and detaching.
QStringList GetServerUserNames(const QString& ServerName, const QStringList& Login)
{
  TFbService Service;
  Service.ServerName = ServerName;
  Service.Params = Login;
  Service.Attach();
  const QStringList Names = Service.GetUserNames();
  Service.Detach();
  return Names;
}
}

// ---------------------------------------------------------------------------------------------
// TDatabase

void TDatabase::Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
                      bool InTransaction)
{
  Data::Grant(*this, UserName, EditCategory, EditContField, EditNoteIcon, InTransaction);
}

void TDatabase::DeleteUser(int32_t idUser, int64_t UserMask)
{
  Data::DeleteUser(*this, idUser, UserMask);
}

QStringList TDatabase::GetServerUserNames()
{
  QStringList Login;
  // Only the user name and the password are passed on, whatever else the connection's parameters
  // hold.
  for (const QString& Line : DBParams())
  {
    // Just the part before the first equals sign is compared, without regard to case, and the line
    // is then taken whole, so a password that itself contains an equals sign arrives uncut.
    const QString Name = Line.section('=', 0, 0).trimmed();
    if (Name.compare("user_name", Qt::CaseInsensitive) == 0 || Name.compare("password", Qt::CaseInsensitive) == 0)
      Login << Line;
  }
  return Data::GetServerUserNames(ExtractServerName(DatabaseName()), Login);
}
