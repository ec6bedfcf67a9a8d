#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class QIODevice;
class TDB;
class TFbSQL;
class TZELKItem;

// When a reminder of an event, a to-do or a contact date shows, how (sound kind and file,
// message kind and text), what program it starts and whom it mails. Time 0 is no reminder.
// Every change through a setter flags the reminder and stamps its item; the reminder of an
// event or to-do also becomes the item's own reminder, so that always shows the last edit.
class TReminder
{
public:
  // A new id, then Reset.
  explicit TReminder(TZELKItem* ParentItem);
  virtual ~TReminder();
  TReminder(const TReminder&) = delete;
  TReminder& operator=(const TReminder&) = delete;

  // Time 0, the default sound, a message without own text (text, program and address stay).
  void Reset();

  int64_t GetidReminder() const { return FidReminder; }
  TDateTime GetTime() const { return FTime; }
  void SetTime(TDateTime Value);
  void SetSoundType(int8_t Value);
  void SetSoundFile(const QString& Value);
  void SetMessageType(int8_t Value);
  void SetMessageText(const QString& Value);
  void SetRunProgram(const QString& Value);
  void SetEmail(const QString& Value);

  void Assign(const TReminder& Reminder, bool FullCopy);
  // The last seven columns of the row (id, time, sound kind and file, message kind and text,
  // program); a missing row or an unexpected column gives a reset reminder.
  void LoadFromSQL(TFbSQL& Statement);
  void StoreToSQL(TFbSQL& Statement);
  // Writes a modified reminder (update, else insert); time 0 deletes every reminder row of
  // its item.
  void Store(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  // The sound of new reminders, as the reminder dialog last chose it, and the address it
  // last sent a reminder to (offered for the next one); for the run only.
  static inline int8_t DefaultSoundType = 0;
  static inline QString DefaultSoundFile;
  static inline QString LastReminderEmail;

  int64_t FidReminder;
  TZELKItem* FParentItem;
  bool FModified = false;
  TDateTime FTime;
  int8_t FSoundType = 0;
  QString FSoundFile;
  int8_t FMessageType = 1;
  QString FMessageText;
  QString FRunProgram;
  QString FEmail;

protected:
  void Changed();
  virtual TDB& GetDB() const;
};

// The reminder of a contact's date field (a birthday, an anniversary): stored as 20 yearly
// rows from the next anniversary on.
class TContFieldReminder : public TReminder
{
public:
  TContFieldReminder(TDB& DB, int32_t idField, int64_t idContact);

  // The first row of the field; a generated message reads as empty.
  void Load();
  // FTime holds the field's date plus the time of day to remind at.
  void Store(int DaysBefore, bool CheckModified, bool InTransaction);

  int64_t FidContact;
  int32_t FidField;

protected:
  TDB& GetDB() const override { return FDB; }

private:
  TDB& FDB;
};

// The reminders of one event or to-do, owned.
class TReminderList : public TObjectList<TReminder>
{
public:
  explicit TReminderList(TZELKItem* ParentItem);
  ~TReminderList() override;

  TReminder* AddNew();
  TReminder* Items(int Index) const { return Get(Index); }
  void Assign(const TReminderList& Reminders, bool FullCopy);
  int IndexOfReminder(int64_t ID) const;
  TReminder* FindReminder(int64_t ID) const;
  // Emptying a non-empty list flags it and takes the item's own reminder away.
  void Clear() override;
  void Delete(int Index);
  int Remove(TReminder* Reminder);
  // Moves every reminder by Delta days.
  void ChangeTime(double Delta);

  void LoadFromSQL(TFbSQL& Statement);
  // The pending reminders of the item; with IncludeViewed also those already shown.
  void Load(bool IncludeViewed);
  void Store(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  TZELKItem* FParentItem;
  bool FModified = false;
};
