/*
 * Maps between grid cells and pixels of a canvas scrolled by a pixel offset at a given pitch,
 * measures point-to-segment distances, tests a terminal box hit, chooses an auto-scroll step near
 * the client edges and turns a line format into a pen. The functions share no state. floorDiv and
 * floorMod give rounding toward negative infinity, which pixel-to-grid conversion and scroll
 * snapping need for negative positions.
 */
#include "tan_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kravin::wiring {

namespace {

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: floorDiv(-5, 16) is 0 - 1 = -1.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The result takes the sign of b: floorMod(-5, 16) = -5 - (-1 * 16) = 11.
int floorMod(int a, int b) { return a - floorDiv(a, b) * b; }

}  // namespace

int TanGridToPixel(int index, int pitch, int scroll) { return index * pitch - scroll; }

int TanGridToPixelF(double index, int pitch, int scroll) { return static_cast<int>(index * pitch - scroll); }

int TanPixelToGrid(int p, int pitch, int scroll)
{
    // A pitch of zero or less would divide by zero, so it maps every pixel to cell 0.
    if (pitch <= 0) return 0;
    const int absolute = p + scroll;
    int cell = floorDiv(absolute, pitch);
    // Pitch 16, scroll 0: p = 25 gives cell 1, remainder 9 > 8, so 2; p = 24 leaves remainder 8
    // and stays 1; p = -5 gives cell -1, remainder 11, so 0.
    if (floorMod(absolute, pitch) > pitch / 2) ++cell;
    return cell;
}

GridCell NewCommentCell(int clientWidth, int clientHeight, int pitch, int scrollX, int scrollY)
{
    // Client 600 x 400, pitch 16, no scroll: 250 is cell 15 remainder 10, so 16; 162 is cell 10
    // remainder 2, so 10.
    return {TanPixelToGrid(std::abs(clientWidth - 100) / 2, pitch, scrollX),
            TanPixelToGrid(std::abs(clientHeight - 75) / 2, pitch, scrollY)};
}

// Pitch 16: 37 becomes 32 and -5 becomes -16; a pitch of zero or less leaves the position
// unchanged.
int GridScroll(int position, int pitch) { return pitch > 0 ? floorDiv(position, pitch) * pitch : position; }

SegmentDistance TanSegmentDistanceF(double px, double py, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    SegmentDistance d;
    if (len2 == 0) {
        d.distance = d.lineDistance = TanPointDistanceF(px, py, x1, y1);
        return d;
    }
    // The cross product over len2, times sqrt(len2), is the cross product over the length, the
    // perpendicular distance.
    d.lineDistance = std::fabs(((y1 - py) * dx - dy * (x1 - px)) / len2) * std::sqrt(len2);
    // t is where the foot of the perpendicular falls along A-B; outside 0..1 the nearer end point
    // is the distance.
    const double t = (dx * (px - x1) + (py - y1) * dy) / len2;
    if (t >= 0 && t <= 1)
        d.distance = d.lineDistance;
    else
        d.distance = std::min(TanPointDistanceF(px, py, x1, y1), TanPointDistanceF(px, py, x2, y2));
    return d;
}

SegmentDistance TanSegmentDistance(int px, int py, int x1, int y1, int x2, int y2)
{
    // The ints widen to double, so both versions give the same results.
    return TanSegmentDistanceF(px, py, x1, y1, x2, y2);
}

double TanPointDistanceF(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

bool HitTestTerminalBox(int px, int py, int column, int row, int pitch, int scrollX, int scrollY)
{
    const int half = pitch / 2;
    const int x = px + scrollX, y = py + scrollY;
    // Pitch 16, column 3, row 2: the scrolled point must lie in x 40..56 and y 32..80.
    return column * pitch - half <= x && x <= column * pitch + half && row * pitch <= y && y <= (row + 3) * pitch;
}

ScrollPoint AutoScroll(int x, int y, int clientWidth, int clientHeight, ScrollPoint scroll, int step, int maxX,
                       int maxY)
{
    // Distances are absolute, so a point just past an edge also scrolls. Growing stops unless
    // scroll + step stays strictly below the maximum, and shrinking clamps at 0.
    if (std::abs(clientHeight - y) < 32) {
        if (scroll.y + step < maxY) scroll.y += step;
    } else if (std::abs(clientWidth - x) < 32) {
        if (scroll.x + step < maxX) scroll.x += step;
    } else if (std::abs(x) < 32) {
        if (scroll.x > 0) scroll.x = std::max(0, scroll.x - step);
    } else if (std::abs(y) < 32) {
        if (scroll.y > 0) scroll.y = std::max(0, scroll.y - step);
    }
    return scroll;
}

LinePen TanLinePen(int style, int width)
{
    if (style == 0) return {false, width + 2};
    if (width == 0) return {true, 1};
    return {true, width + 1};
}

// Zoom 1.5 gives a pitch of 24 from 16; 0.3 gives 4 (4.8 truncated).
int ScaleByZoom(int v, double zoom) { return static_cast<int>(v * zoom); }

}  // namespace kravin::wiring
