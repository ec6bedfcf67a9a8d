#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "foundation/text/SearchQuery.h"

class TContact;
class TContactGroup;
class TContactView;

// Which contacts the contacts list shows: private items, the quick filters, the group, the
// account, the find text and the column filters, tested in that order. It keeps every
// contact's upper-cased text for the find between fills, so a keystroke compares texts
// instead of making them; Forget drops them once the contacts changed.
//
// Column filter lines are "<field id>=<value>": a value hides the contacts whose filter text
// for the field equals it, unless the field has an "<id>=~INCLUDE~" line, which turns its
// values into the only ones shown; "~AND~" only switches the tags test (field 95) to all
// listed tags.
class TContactsFilter
{
public:
  static inline const QString IncludeValue = QStringLiteral("~INCLUDE~");
  static inline const QString AndValue = QStringLiteral("~AND~");

  explicit TContactsFilter(TContactView& View);

  bool HidePrivate = false;
  bool QFTags = false;
  bool QFAttachment = false;
  bool QFPhones = false;
  bool QFEMails = false;
  bool QFAddresses = false;
  // The column filter lines of the group on screen; none while column filtering is off.
  std::optional<QStringList> Filters;
  // Where the find text is looked for: 0 the whole contact, a positive field id, or a
  // negative entry of the find menu (-1 its first column, -2 the second …).
  int32_t FindField = 0;

  // The group (null: none), find text and account (0: any) the tests after it use, prepared
  // once for a whole fill.
  void Prepare(TContactGroup* Group, const QString& SearchText, int32_t idAccount);
  // The visibility test with the prepared group, text and account; ExceptField's column
  // filter is left out (0: none).
  bool Visible(TContact& Contact, int32_t ExceptField = 0);
  // Prepare and Visible in one.
  bool IsContactVisible(TContact& Contact, TContactGroup* Group, int32_t ExceptField, const QString& SearchText,
                        int32_t idAccount);

  bool QFPass(TContact& Contact) const;
  bool InFilters(TContact& Contact, int32_t ExceptField) const;
  // The text a column filter compares: the view's text of the field, but the status as its
  // name, attachments as one word whatever their number, and the notes on one line.
  QString StringForFilter(TContact& Contact, int32_t idField) const;
  // Whether the upper-cased term occurs where the find field says.
  bool Find(TContact& Contact, const QString& Term);
  // The field the find field names; 0 the whole contact, -1 a menu entry without a column.
  int32_t FindFieldID() const;

  // Keeps the contact's find text ahead of a find (the list warms them while the user is idle).
  void KeepText(TContact& Contact);
  bool HasText(const TContact& Contact) const { return FTexts.contains(&Contact); }
  // The kept texts are dropped (the contacts or the find field changed).
  void Forget() { FTexts.clear(); }
  // One contact's kept text is dropped (it changed or leaves the list).
  void Forget(const TContact& Contact) { FTexts.remove(&Contact); }

private:
  TContactView& FView;
  bool FHasGroup = false;
  QSet<QString> FMembers;
  int32_t FidAccount = 0;
  bool FHasSearch = false;
  TFindQuery FQuery;
  int32_t FTextsField = 0;
  QHash<const TContact*, QString> FTexts;
  // The contact's kept find text, made when it is missing.
  const QString& TextOf(TContact& Contact);
};
