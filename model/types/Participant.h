#pragma once

#include <QString>
#include <cstdint>

#include "model/items/ObjectList.h"

class QIODevice;
class TFbSQL;
class TZELKItem;

// The reply state of a participant; the organizer is stored as a participant of its own.
enum TParticipantStatus : uint8_t
{
  tpsNeedsAction,
  tpsAccepted,
  tpsDeclined,
  tpsTentative,
  tpsOrganizer,
  tpsOrganizerCancelled,
};

// An attendee of a meeting (an event or a to-do). Every change through a setter flags the
// participant and stamps its item.
class TParticipant
{
public:
  explicit TParticipant(TZELKItem* ParentItem);

  void SetEmail(const QString& Value);
  void SetName(const QString& Value);
  void SetidContact(int64_t Value);
  void SetStatus(TParticipantStatus Value);
  void SetOptional(bool Value);
  void SetInviteAsked(bool Value);
  void SetInviteSent(bool Value);

  void Assign(const TParticipant& Source, bool FullCopy);
  void LoadFromSQL(TFbSQL& Row);
  void StoreToSQL(TFbSQL& Statement);
  void Store(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  int64_t FidParticipant;
  TZELKItem* FParentItem;
  bool FModified = false;
  QString FEmail;
  QString FName;
  int64_t FidContact = 0;
  bool FOptional = false;
  TParticipantStatus FStatus = tpsNeedsAction;
  bool FInviteAsked = false;
  bool FInviteSent = false;

private:
  void Changed();
};

// The attendees of one event or to-do; the organizer lives on the item.
class TParticipantList : public TObjectList<TParticipant>
{
public:
  explicit TParticipantList(TZELKItem* ParentItem) : FParentItem(ParentItem) {}

  TParticipant* Items(int Index) const { return Get(Index); }
  TParticipant* AddNew();
  void Clear() override;
  void Delete(int Index);
  void Remove(TParticipant* Participant);
  void Assign(const TParticipantList& Source, bool FullCopy);
  TParticipant* FindByAddress(const QString& Email) const;
  // The last participant of that row id: its index (-1 when none), or itself (nullptr).
  int IndexOfParticipant(int64_t idParticipant) const;
  TParticipant* FindParticipant(int64_t idParticipant) const;
  // "Name <address>" (commas dropped from names) or the address, joined by ",".
  QString AsText() const;
  // One line per participant: its name, or "Name <address>" / the address.
  QString AsTextList(bool NamesOnly) const;

  void Load();
  // Takes the organizer rows out of the list into the item's organizer.
  void LoadFromSQL(TFbSQL& Statement);
  void Store(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  TZELKItem* FParentItem;
  bool FModified = false;
};
