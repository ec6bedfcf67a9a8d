#pragma once

#include <cstdint>

#include "foundation/db/AccessState.h"

// Keeps the program-wide access state for the lifetime of a scope and puts it back at the end:
// opening a second vault beside the open one reads that vault's rights into it, and a test sets
// the rights it needs; neither may outlive the scope.
class TScopedAccessState
{
public:
  TScopedAccessState() = default;
  ~TScopedAccessState()
  {
    Access::UserMask = FUserMask;
    Access::WriteAccessMask = FWriteAccessMask;
    Access::FullAccess = FFullAccess;
    Access::IsNetworked = FIsNetworked;
    Access::MultiUser = FMultiUser;
    Access::DefReadAccess = FDefReadAccess;
    Access::DefStatusReadOnly = FDefStatusReadOnly;
    Access::NoEditContField = FNoEditContField;
    Access::NoEditCategory = FNoEditCategory;
    Access::NoEditNoteIcon = FNoEditNoteIcon;
  }
  TScopedAccessState(const TScopedAccessState&) = delete;
  TScopedAccessState& operator=(const TScopedAccessState&) = delete;

private:
  int64_t FUserMask = Access::UserMask;
  int64_t FWriteAccessMask = Access::WriteAccessMask;
  bool FFullAccess = Access::FullAccess;
  bool FIsNetworked = Access::IsNetworked;
  bool FMultiUser = Access::MultiUser;
  int64_t FDefReadAccess = Access::DefReadAccess;
  bool FDefStatusReadOnly = Access::DefStatusReadOnly;
  bool FNoEditContField = Access::NoEditContField;
  bool FNoEditCategory = Access::NoEditCategory;
  bool FNoEditNoteIcon = Access::NoEditNoteIcon;
};
