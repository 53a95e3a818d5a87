// How a change unit ends inside the engine (change_unit.h has the units):
// kept when the write lock is released or the unit ends, abandoned when the
// table is closed with the unit under way.
#pragma once

#include "engine/internal/table.h"

namespace engine {

// Ends a unit under way (a release of the write lock
// ends it too). True when there was none.
bool EndChangeUnit(IsamTable& table);
// The table is closed with a unit under way: in save mode the unit is
// undone by replaying its journal; outside save mode a unit that changed
// the table leaves InUseFlag set.
void AbandonChangeUnit(IsamTable& table);

}  // namespace engine
