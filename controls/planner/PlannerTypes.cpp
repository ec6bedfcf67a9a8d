/*
 * Throws for an index below 0 or from count upwards; an empty list rejects every index.
 */
#include "controls/planner/PlannerTypes.h"

#include "platform/core/Exception.h"

#include <QString>

void CheckListIndex(int32_t index, int32_t count)
{
  if (index < 0 || index >= count)
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}
