#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "model/items/ZELKItem.h"
#include "platform/core/Exception.h"

class TBaseTaskList;
class TCalendar;
class TCategory;
class TParticipantList;
class TReminder;
class TReminderList;
class TRepeatInfo;
class TTaskFieldList;
class TTemplate;

// A text of an event or a to-do that cannot be stored as it is (a custom field value over
// 65,535 bytes, a title, location or tags longer than their column).
ZELK_DECLARE_EXCEPTION(ETaskValueTooLong, Exception)

// The UTF-8 bytes of a value for a column of Bytes bytes. A longer value is refused before
// anything is written, never cut unseen: ETaskValueTooLong with the language text ItemText
// ("The %s of the … is longer than %d bytes …") naming the column by the text WordText.
QByteArray FittingColumn(const QString& Text, qsizetype Bytes, int ItemText, int WordText);

// What events and to-dos share: start and end, formatted title and text, location, priority,
// completion, category, reminders, custom field values, calendar, participants with the
// organizer.
//
// The setters do nothing on an item that is read-only (on the network, by its category or by
// its calendar) or for an unchanged value; otherwise they raise the before-change event, set the
// value, stamp the item and flag it modified.
class TBaseTask : public TZELKItem
{
public:
  TBaseTask(TBaseTaskList* List, TItemType ItemType);
  TBaseTask(TBaseTaskList* List, TFromRow Row);
  ~TBaseTask() override;

  TBaseTaskList* GetTaskList() const;

  bool GetNetworkReadOnly() const override;
  bool GetStatusReadOnly() const override;
  // The item's calendar from its list's calendar list, cached.
  TCalendar* GetCalendar();
  int32_t GetCalendarColor();
  bool GetCalendarReadOnly() const;
  int32_t GetColor();

  virtual bool GetAllDay() const = 0;
  virtual TDateTime GetCalendarStartTime() const { return FStartTime; }
  virtual TDateTime GetCalendarEndTime() const { return FEndTime; }
  virtual int32_t GetidCalendar() { return FidCalendar; }

  // The subject, or the first line of the text.
  QString GetTitle() const;
  QString GetTitleHTML();
  QString GetTextHTML();
  QString GetLocationForMap() const { return FLocation.trimmed(); }
  QString GetShortText() const override;

  TCategory& GetCategory() const { return *FCategory; }
  // The item's own (earliest pending) reminder.
  TReminder& GetReminder() const { return *FReminder; }
  // All pending reminders, read on first use.
  TReminderList& GetReminders();
  bool HasReminderList() const { return static_cast<bool>(FReminders); }
  TParticipantList& GetParticipants();
  bool HasParticipantList() const { return static_cast<bool>(FParticipants); }
  bool GetOrganizerCancelled();
  QString GetOrganizerEMail();
  QString GetOrganizerName();
  void SetOrganizerCancelled(bool Value);
  void SetOrganizerEMail(const QString& Value);
  void SetOrganizerName(const QString& Value);

  virtual void SetStartTime(TDateTime Value);
  virtual void SetEndTime(TDateTime Value);
  virtual void SetTitle(const QString& Value);
  virtual void SetTitleHTML(const QString& Value);
  virtual void SetText(const QString& Value);
  virtual void SetTextHTML(const QString& Value);
  virtual void SetLocation(const QString& Value);
  virtual void SetPriority(int Value);
  virtual void SetCompletion(int Value);
  virtual void SetCompleted(TDateTime Value);
  virtual void SetAllDay(bool Value) = 0;
  virtual void SetidCalendar(int32_t Value) = 0;

  // Custom field values by position in the list's definitions.
  TTaskFieldList& GetFieldDefs() const;
  QString GetField(int Index) const;
  QString GetFieldByID(int32_t idField) const;
  QString GetFieldHTML(int Index);
  QString GetFieldByIDHTML(int32_t idField);
  void SetField(int Index, const QString& Value);
  void SetFieldHTML(int Index, const QString& Value);
  void SetFieldByID(int32_t idField, const QString& Value);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);
  bool InternalTrySetField(int Index, const QString& Value);
  bool InternalTrySetFieldHTML(int Index, const QString& Value);
  // The packed values: per field with a value its id, byte length and UTF-8 value. A value
  // over 65,535 bytes is refused with ETaskValueTooLong rather than cut.
  QByteArray GetFields();
  void SetFields(const QByteArray& Data);

  void Assign(const TZELKItem& Item, bool FullCopy) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  void StoreLinkToStream(QIODevice& Stream) override;

  TDateTime FStartTime;
  TDateTime FEndTime;
  QString FText;
  QString FTextHTML;
  bool FTextHTMLLinksLoaded = false;
  QString FLocation;
  int8_t FPriority = 0;
  int8_t FCompletion = -1;
  TDateTime FCompleted;
  QStringList FFields;
  QStringList FFieldsHTML;
  bool FFieldsHTMLLinksLoaded = false;
  QByteArray FFieldsText;
  int32_t FidCalendar = 0;
  TCalendar* FCalendar = nullptr;
  QString FOrganizerName;
  QString FOrganizerEMail;
  bool FOrganizerCancelled = false;

protected:
  // The stream rows of this class after the base item's, read but not yet taken over.
  struct TTaskStreamRows
  {
    TTaskStreamRows();
    ~TTaskStreamRows();
    TDateTime Start;
    TDateTime End;
    QString TextHTML;
    QString Location;
    int8_t Priority = 0;
    int8_t Completion = 0;
    TDateTime Completed;
    QString Fields;
    QString FieldsHTML;
    QString FieldsText;
    QString OrganizerName;
    QString OrganizerEMail;
    bool OrganizerCancelled = false;
    std::unique_ptr<TCategory> Category;
    std::unique_ptr<TReminderList> Reminders;
    std::unique_ptr<TParticipantList> Participants;
  };
  std::unique_ptr<TTaskStreamRows> ReadTaskStreamRows(QIODevice& Stream);
  void TakeTaskStreamRows(TTaskStreamRows& Rows);
  // The reminders or the participants wait to be written.
  bool TaskPartsModified() const;
  // Writes the reminders (the list when it was read, else the own reminder) and the
  // participants, in the open write transaction.
  void StoreTaskParts();
  // What the event and to-do templates share: title, text, priority, sharing, location and
  // category; then, after the concrete class has set its times, the reminders ("Reminder",
  // "Reminder1", … minutes before the start) and the rule ("RepeatInfo.…", reset first).
  void AssignTemplateTexts(const TTemplate& Template);
  void AssignTemplateReminders(const TTemplate& Template);
  static void AssignTemplateRule(TRepeatInfo& Rule, const TTemplate& Template);
  // The plain text that goes with a formatted text.
  static QString PlainOf(const QString& HTML);
  // Pads the value lists so that Index is a position in them.
  void Reach(int Index);

  std::unique_ptr<TCategory> FCategory;
  std::unique_ptr<TReminder> FReminder;
  std::unique_ptr<TReminderList> FReminders;
  std::unique_ptr<TParticipantList> FParticipants;

private:
  void Init();
  // Normalises a value for a field of that kind; Filter also drops unknown check-list pieces.
  QString NormalizeValue(int Index, const QString& Value, bool Filter) const;
};
