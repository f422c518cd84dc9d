#pragma once

#include <QPoint>
#include <QRect>
#include <cmath>

// The design is laid out in twips: 1/1440 inch, 15 twips to a pixel at 96 dpi.
// Positions and sizes round to whole pixels; drawing radii stay fractional.
// Qt scales the resulting device-independent pixels on high-DPI screens.
namespace twips {

inline constexpr double kPerPixel = 15.0;

inline int toPixels(int tw) { return static_cast<int>(std::lround(tw / kPerPixel)); }
inline double toPixelsF(double tw) { return tw / kPerPixel; }
inline double fromPixels(double px) { return px * kPerPixel; }

inline QPoint point(int x, int y) { return {toPixels(x), toPixels(y)}; }
inline QRect rect(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

} // namespace twips
