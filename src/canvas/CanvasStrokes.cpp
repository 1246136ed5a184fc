#include "canvas/CanvasStrokes.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CanvasStrokes {

namespace {

// Cells are counted in blocks and blocks in super blocks: a piece passes
// over blocks whose cells are all painted without looking at the cells.
constexpr int kBlock = 16;
constexpr int kSuper = 256;
// A grid of more cells than this gets larger cells instead.
constexpr double kMaxCells = 48.0 * 1024 * 1024;

class Grid
{
public:
    Grid(const QRectF& area, double cell)
        : m_cell(cell)
        , m_origin(std::floor(area.left() / cell) * cell, std::floor(area.top() / cell) * cell)
    {
        m_w = std::max(1, int(std::ceil((area.right() - m_origin.x()) / cell)));
        m_h = std::max(1, int(std::ceil((area.bottom() - m_origin.y()) / cell)));
        m_bw = (m_w + kBlock - 1) / kBlock;
        m_bh = (m_h + kBlock - 1) / kBlock;
        m_covered.assign(size_t(m_w) * size_t(m_h), 0);
        m_blockCount.assign(size_t(m_bw) * size_t(m_bh), 0);
        m_sw = (m_w + kSuper - 1) / kSuper;
        m_superCount.assign(size_t(m_sw) * size_t((m_h + kSuper - 1) / kSuper), 0);
    }

    qint64 cells() const { return qint64(m_w) * m_h; }
    qint64 covered() const { return m_total; }
    double cell() const { return m_cell; }

    // Calls visit(x, y, t) for every cell of the grid that lies wholly
    // within the piece a–b (device pixels) of half width rho, t being where
    // along the piece it lies (0 to 1): round ends reach rho past the ends,
    // a flat end none. Blocks whose cells are all covered are skipped.
    template<typename Visit>
    void forEachInside(QPointF a, QPointF b, double rho, bool flatStart, bool flatEnd, Visit&& visit) const
    {
        // In cell units from the grid's origin.
        a = (a - m_origin) / m_cell;
        b = (b - m_origin) / m_cell;
        const double r = rho / m_cell;
        const QPointF d = b - a;
        const double len2 = QPointF::dotProduct(d, d);
        // A cell lies wholly beside a flat end when its centre is half its
        // diagonal past it.
        const double endMargin = len2 > 0 ? M_SQRT1_2 / std::sqrt(len2) : 0;
        const int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - r)));
        const int y1 = std::min(m_h - 1, int(std::ceil(std::max(a.y(), b.y()) + r)));
        // The cells across rows top..bottom that the piece can reach.
        const auto across = [&](int top, int bottom) -> std::optional<std::pair<int, int>> {
            double lo = 0, hi = 1;
            if (d.y() != 0) {
                double t0 = (top - r - a.y()) / d.y();
                double t1 = (bottom + 1 + r - a.y()) / d.y();
                if (t0 > t1)
                    std::swap(t0, t1);
                lo = std::max(0.0, t0);
                hi = std::min(1.0, t1);
                if (lo > hi)
                    return std::nullopt;
            } else if (a.y() < top - r || a.y() > bottom + 1 + r) {
                return std::nullopt;
            }
            const double xa = a.x() + lo * d.x(), xb = a.x() + hi * d.x();
            const int from = std::max(0, int(std::floor(std::min(xa, xb) - r)));
            const int to = std::min(m_w - 1, int(std::ceil(std::max(xa, xb) + r)));
            if (from > to)
                return std::nullopt;
            return std::pair {from, to};
        };
        for (int sy = y0 / kSuper; sy <= y1 / kSuper; ++sy) {
            const int superTop = std::max(y0, sy * kSuper);
            const int superBottom = std::min(y1, sy * kSuper + kSuper - 1);
            const auto superSpan = across(superTop, superBottom);
            if (!superSpan)
                continue;
            for (int sx = superSpan->first / kSuper; sx <= superSpan->second / kSuper; ++sx) {
                if (isFull(m_superCount, m_sw, sx, sy, kSuper))
                    continue;
                const int superLeft = std::max(superSpan->first, sx * kSuper);
                const int superRight = std::min(superSpan->second, sx * kSuper + kSuper - 1);
                for (int by = superTop / kBlock; by <= superBottom / kBlock; ++by) {
                    const int rowTop = std::max(superTop, by * kBlock);
                    const int rowBottom = std::min(superBottom, by * kBlock + kBlock - 1);
                    const auto span = across(rowTop, rowBottom);
                    if (!span)
                        continue;
                    const int x0 = std::max(superLeft, span->first), x1 = std::min(superRight, span->second);
                    for (int bx = x0 / kBlock; bx <= x1 / kBlock; ++bx) {
                        if (isFull(m_blockCount, m_bw, bx, by, kBlock))
                            continue;
                        const int cx0 = std::max(x0, bx * kBlock);
                        const int cx1 = std::min(x1, bx * kBlock + kBlock - 1);
                        for (int y = rowTop; y <= rowBottom; ++y) {
                            const auto row = across(y, y);
                            if (!row)
                                continue;
                            for (int x = std::max(cx0, row->first); x <= std::min(cx1, row->second); ++x) {
                                const QPointF c(x + 0.5, y + 0.5);
                                double t = len2 > 0 ? QPointF::dotProduct(c - a, d) / len2 : 0;
                                if ((flatStart && t < endMargin) || (flatEnd && t > 1 - endMargin))
                                    continue;
                                t = std::clamp(t, 0.0, 1.0);
                                const QPointF off = c - (a + t * d);
                                if (QPointF::dotProduct(off, off) <= r * r)
                                    visit(x, y, t);
                            }
                        }
                    }
                }
            }
        }
    }

    bool isCovered(int x, int y) const { return m_covered[size_t(y) * m_w + x]; }
    void cover(int x, int y)
    {
        unsigned char& c = m_covered[size_t(y) * m_w + x];
        if (c)
            return;
        c = 1;
        ++m_total;
        ++m_blockCount[size_t(y / kBlock) * m_bw + x / kBlock];
        ++m_superCount[size_t(y / kSuper) * m_sw + x / kSuper];
    }

    // Covers every cell whose centre lies outside `rect` (device pixels).
    void coverOutside(const QRectF& rect)
    {
        for (int y = 0; y < m_h; ++y) {
            const double cy = m_origin.y() + (y + 0.5) * m_cell;
            const bool rowOut = cy < rect.top() || cy > rect.bottom();
            for (int x = 0; x < m_w; ++x) {
                const double cx = m_origin.x() + (x + 0.5) * m_cell;
                if (rowOut || cx < rect.left() || cx > rect.right())
                    cover(x, y);
                else if (x > 0 && x < m_w - 1)
                    x = std::max(x, int((rect.right() - m_origin.x()) / m_cell) - 1);
            }
        }
    }
    // The cell of a device point, if it is in the grid.
    std::optional<std::pair<int, int>> cellAt(QPointF p) const
    {
        const QPointF q = (p - m_origin) / m_cell;
        const int x = int(std::floor(q.x())), y = int(std::floor(q.y()));
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return std::nullopt;
        return std::pair {x, y};
    }

private:
    // Whether every cell of a block (of `side` cells) is covered.
    bool isFull(const std::vector<int>& counts, int across, int bx, int by, int side) const
    {
        const int w = std::min(side, m_w - bx * side);
        const int h = std::min(side, m_h - by * side);
        return counts[size_t(by) * across + bx] == w * h;
    }

    double m_cell;
    QPointF m_origin;
    int m_w = 0, m_h = 0, m_bw = 0, m_bh = 0;
    std::vector<unsigned char> m_covered;
    std::vector<int> m_blockCount;
    int m_sw = 0; // super blocks across
    std::vector<int> m_superCount;
    qint64 m_total = 0;
};

// Hands the stroke to `visit` one unit at a time, in canvas points: each
// segment of a solid stroke, each dash of a dashed one (a polyline, split
// where it passes a vertex). False when `stop` gave up.
template<typename Visit>
bool forEachUnit(const QList<QPointF>& points, const Pen& pen, const CanvasDrawing::Stop& stop, Visit&& visit)
{
    for (qsizetype i = 0; i + 1 < points.size() && !pen.dashed; ++i) {
        if ((i & 0xfff) == 0 && stop && stop())
            return false;
        const QPointF unit[2] = {points[i], points[i + 1]};
        visit(unit, 2);
    }
    if (!pen.dashed)
        return true;
    const double on = 2.5 * pen.width;
    const double off = 2 * pen.width;
    if (!(on > 0))
        return true;
    std::vector<QPointF> dash;
    bool inDash = true;
    double remaining = on; // of the dash or gap under way
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if ((i & 0xfff) == 0 && stop && stop())
            return false;
        const QPointF a = points[i], b = points[i + 1];
        const double length = QLineF(a, b).length();
        double s = 0;
        while (s < length) {
            const double step = std::min(remaining, length - s);
            if (inDash) {
                if (dash.empty())
                    dash.push_back(a + (b - a) * (s / length));
                dash.push_back(a + (b - a) * ((s + step) / length));
            }
            s += step;
            remaining -= step;
            if (remaining <= 0) {
                if (inDash && dash.size() > 1)
                    visit(dash.data(), dash.size());
                dash.clear();
                inDash = !inDash;
                remaining = inDash ? on : off;
            }
        }
    }
    if (dash.size() > 1)
        visit(dash.data(), dash.size());
    return true;
}

} // namespace

std::optional<Reduced> reduce(const QList<QPointF>& points, const QTransform& toDevice, const QRectF& visible,
                              const Pen& pen, const CanvasDrawing::Stop& stop)
{
    Reduced reduced;
    if (points.size() < 2)
        return reduced;
    const double devicePerPoint = std::sqrt(std::abs(toDevice.determinant()));
    const double halfWidth = pen.width / 2 * devicePerPoint; // device pixels
    if (!(halfWidth >= 0) || !std::isfinite(halfWidth))
        return reduced;

    // Only what can reach the visible part matters.
    QRectF bounds;
    {
        double left = qInf(), top = qInf(), right = -qInf(), bottom = -qInf();
        for (const QPointF& p : points) {
            const QPointF q = toDevice.map(p);
            left = std::min(left, q.x());
            right = std::max(right, q.x());
            top = std::min(top, q.y());
            bottom = std::max(bottom, q.y());
        }
        bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    const double reach = halfWidth + 2;
    const QRectF area = bounds.adjusted(-reach, -reach, reach, reach) & visible.adjusted(-reach, -reach, reach, reach);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return reduced;
    double cell = std::max(1.0, halfWidth / 8);
    cell = std::max(cell, std::sqrt(area.width() * area.height() / kMaxCells));
    Grid grid(area, cell);
    // A cell is painted by a piece when its centre lies within it, as a
    // device without smoothing would paint it (what smoothing adds at the
    // edges is less than a pixel); a hairline paints the cells it passes
    // through.
    const double inside = std::max(halfWidth, cell / 2);
    // Cells no piece can hold count as painted, so that blocks along the
    // edges can fill up.
    grid.coverOutside(bounds.adjusted(-inside, -inside, inside, inside));

    std::vector<double> fresh; // where the uncovered cells of a segment lie
    QPointF lastEnd; // where the last kept piece ended, on the device
    const double joinReach = std::max(2 * cell, inside);
    std::vector<QPointF> device;
    // Segments from and to the same device pixels as one seen lately are
    // painted already: a stroke that goes over the same line again and
    // again costs a look-up a time, not a walk along the line.
    std::vector<quint64> seen(size_t(1) << 16, ~quint64(0));
    const auto pixelKey = [](QPointF p) {
        return (quint64(quint32(qint32(std::floor(p.x())))) & 0xffff) << 16
               | (quint64(quint32(qint32(std::floor(p.y())))) & 0xffff);
    };
    // A unit is kept, or stretches of a segment, when it holds cells not yet
    // painted; its cells are painted then.
    const bool whole = forEachUnit(points, pen, stop, [&](const QPointF* unit, size_t n) {
        device.resize(n);
        for (size_t k = 0; k < n; ++k)
            device[k] = toDevice.map(unit[k]);
        if (n == 2) {
            const quint64 from = pixelKey(device[0]), to = pixelKey(device[1]);
            const quint64 key = std::min(from, to) << 32 | std::max(from, to);
            quint64& slot = seen[(key * 0x9E3779B97F4A7C15ull) >> 48];
            if (slot == key)
                return;
            slot = key;
        }
        const auto forEachInUnit = [&](auto&& visit) {
            for (size_t k = 0; k + 1 < n; ++k)
                grid.forEachInside(device[k], device[k + 1], inside, pen.dashed && k == 0, pen.dashed && k + 2 == n,
                                   visit);
        };
        fresh.clear();
        bool anyInside = false;
        forEachInUnit([&](int x, int y, double t) {
            anyInside = true;
            if (!grid.isCovered(x, y))
                fresh.push_back(t);
        });
        // Too short or thin to cover a cell wholly: the cell of its middle
        // stands for it.
        std::optional<std::pair<int, int>> middle;
        if (!anyInside) {
            middle = grid.cellAt((device[0] + device[1]) / 2);
            if (middle && !grid.isCovered(middle->first, middle->second))
                fresh.push_back(0.5);
        }
        if (fresh.empty())
            return;
        if (middle)
            grid.cover(middle->first, middle->second);
        if (pen.dashed) {
            forEachInUnit([&](int x, int y, double) { grid.cover(x, y); });
            reduced.runs.append(QPolygonF(QList<QPointF>(unit, unit + n)));
            return;
        }
        // Kept: the stretches along the new cells, each reaching a cell and
        // a half beyond them.
        const QPointF a = device[0], b = device[1];
        std::sort(fresh.begin(), fresh.end());
        const double length = QLineF(a, b).length();
        const double margin = length > 0 ? 1.5 * cell / length : 1;
        std::vector<std::pair<double, double>> stretches;
        for (double t : fresh) {
            const double from = std::max(0.0, t - margin), to = std::min(1.0, t + margin);
            if (!stretches.empty() && from <= stretches.back().second)
                stretches.back().second = std::max(stretches.back().second, to);
            else
                stretches.push_back({from, to});
        }
        for (const auto& [t0, t1] : stretches) {
            const QPointF from = unit[0] + (unit[1] - unit[0]) * t0, to = unit[0] + (unit[1] - unit[0]) * t1;
            grid.forEachInside(a + (b - a) * t0, a + (b - a) * t1, inside, false, false,
                               [&](int x, int y, double) { grid.cover(x, y); });
            // A piece that starts close to where the last one ended goes on
            // from it, straight across what was left out between them (which
            // lies in painted cells): stroked apart, their ends' soft edges
            // would overlap into lighter seams and beads.
            if (!reduced.runs.isEmpty() && QLineF(lastEnd, a + (b - a) * t0).length() <= joinReach)
                reduced.runs.last().append(to);
            else
                reduced.runs.append(QPolygonF {from, to});
            lastEnd = a + (b - a) * t1;
        }
    });
    if (!whole)
        return std::nullopt;
    reduced.coveredCells = grid.covered();
    reduced.gridCells = grid.cells();
    reduced.cellSize = grid.cell();
    return reduced;
}

} // namespace CanvasStrokes
