#pragma once

#include <cstdint>

// The kinds of stored items. The value is part of every item id and of stored data,
// so the order is fixed. It lives this low because the settings already need it (which
// types this edition offers, which module a type belongs to).
enum TItemType : uint8_t
{
  itContact,
  itContGroup,
  itNote,
  itTask,  // a calendar event
  itToDo,
  itAttachment,
  itNoteTab,
  itMessage,
  itMailFolder,
  itMailAccount,
  itPassEntry,
  itPassGroup,
  itNoteTree,
  itToDoList,
  itMailIdentity,
  itSMTPServer,
  itAnchor,
  itCalendar,
};

inline constexpr int ItemTypeCount = itCalendar + 1;
