#pragma once

#include <QPainterPath>
#include <QPointF>

enum class Sign { Plus, Minus, Times, Divide };

// The sign as a filled outline centred on `centre`, reaching `reach` from it to
// each side, drawn with bars `thickness` wide. Outlines rather than font glyphs,
// so that all four signs keep the same weight and size in every picture.
QPainterPath signPath(Sign sign, QPointF centre, qreal reach, qreal thickness);
