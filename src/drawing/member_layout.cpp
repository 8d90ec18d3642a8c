/*
 * Flattens one project member and one of its surveys into the layout the member pictures draw,
 * converting the stored texts to QString on the way.
 */
#include "member_layout.h"

namespace kelvora::drawing {

MemberLayout LayoutOf(const project::Member& member, const project::Survey* survey)
{
    MemberLayout m;
    if (!survey)
        survey = member.Latest();
    m.title = QString::fromStdString(member.name);
    if (survey)
        m.title += QStringLiteral("  %1").arg(QString::fromStdString(survey->date));
    m.width = member.width;
    m.height = member.height;
    for (const project::AxisLabel& l : member.axisLabels)
        m.axisLabels.push_back({l.axis, l.position, QString::fromStdString(l.text)});
    // `a` has to stay a reference: the layout keeps the address of its area, which in a loop copy
    // would dangle.
    if (survey)
        for (const project::ProjectArea& a : survey->areas)
            m.areas.push_back({&a.area, a.placement.x, a.placement.y, a.placement.rotation});
    return m;
}

}  // namespace kelvora::drawing
