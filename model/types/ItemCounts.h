#pragma once

#include <cstdint>

class TDB;

// The numbers the module views show beside categories, contact groups, accounts and password
// groups. Only active items (not in the trash) that the connected user may read are counted.

// Events and to-dos of the category.
int32_t GetCategoryItemCount(TDB& DB, int32_t idCategory);
// Active to-dos of the category.
int32_t GetTaskCategoryItemCount(TDB& DB, int32_t idCategory);
// Memberships of active contacts in the group.
int32_t GetContGroupItemCount(TDB& DB, int64_t idGroup);
// Active contacts of the account that are not collected addresses; with Collected, every
// active collected address whatever its account.
int32_t GetContAccountItemCount(TDB& DB, int32_t idAccount, bool Collected);
// Memberships of active password entries in the group; for group 0 every active entry.
int32_t GetPassGroupItemCount(TDB& DB, int64_t idGroup);
