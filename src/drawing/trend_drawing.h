#pragma once
// The trend view of a member or of one of its test areas: every survey at
// its date along the X axis (proportional in days), the share of the
// readings in each class of the standard as lines against the left axis
// (0–100 %), and the mean as a dashed line against the right axis (mV).
// Drawn on any QPainter, as the other pictures.

#include "project_trend.h"

#include <QSize>

#include <string>

class QPainter;

namespace kelvora::drawing {

// `areaNumber` empty: the member's totals; else that area's (nothing but
// the frame when the member has no such area).
void PaintTrend(QPainter& p, QSize client, const project::MemberTrend& trend, const std::string& areaNumber = {});

}  // namespace kelvora::drawing
