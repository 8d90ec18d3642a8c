#pragma once
// A member of a project as the member pictures draw it: one survey's areas
// at their placements, the member's outline and axis labels.

#include "member_map.h"
#include "project_file.h"

namespace kelvora::drawing {

// `survey` null: the member's latest survey. The layout points into the
// survey's areas, which must outlive it.
MemberLayout LayoutOf(const project::Member& member, const project::Survey* survey = nullptr);

}  // namespace kelvora::drawing
