#include "canvas/CanvasStrokes.h"

#include <QLineF>

#include <algorithm>
#include <array>
#include <climits>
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

// A polygon around a stroke's points on the device, made of the lines
// farthest out in sixteen directions: each side stands where the points end
// in its direction. Cheap for millions of points, and unlike a rectangle it
// cuts the corners a stroke never reaches.
struct Hull {
    static constexpr int kSides = 16;
    static QPointF direction(int k)
    {
        const double a = 2 * M_PI * k / kSides;
        return {std::cos(a), std::sin(a)};
    }
    std::array<double, kSides> extent; // how far the points reach in each direction
    Hull() { extent.fill(-qInf()); }
    void add(QPointF p)
    {
        for (int k = 0; k < kSides; ++k)
            extent[k] = std::max(extent[k], QPointF::dotProduct(p, kDirections[k]));
    }
    // Its bounds.
    QRectF rect() const { return QRectF(QPointF(-extent[kSides / 2], -extent[3 * kSides / 4]), QPointF(extent[0], extent[kSides / 4])); }

private:
    static inline const std::array<QPointF, kSides> kDirections = [] {
        std::array<QPointF, kSides> d;
        for (int k = 0; k < kSides; ++k)
            d[k] = direction(k);
        return d;
    }();
};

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
        m_rowCount.assign(size_t(m_bw) * size_t(m_h), 0);
        m_sw = (m_w + kSuper - 1) / kSuper;
        const int sh = (m_h + kSuper - 1) / kSuper;
        m_superCount.assign(size_t(m_sw) * size_t(sh), 0);
        m_superLeft.resize(m_superCount.size());
        for (int sy = 0; sy < sh; ++sy) {
            for (int sx = 0; sx < m_sw; ++sx) {
                constexpr int n = kSuper / kBlock;
                m_superLeft[size_t(sy) * m_sw + sx] = {sx * n, std::min(m_bw, sx * n + n) - 1, sy * n,
                                                       std::min(m_bh, sy * n + n) - 1};
            }
        }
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
                // Only the part of the super block where blocks are not full.
                const Left& left = m_superLeft[size_t(sy) * m_sw + sx];
                const int leftTop = std::max(superTop, left.top * kBlock);
                const int leftBottom = std::min(superBottom, left.bottom * kBlock + kBlock - 1);
                if (leftTop > leftBottom)
                    continue;
                const auto leftSpan = across(leftTop, leftBottom);
                if (!leftSpan)
                    continue;
                const int superLeft = std::max({leftSpan->first, sx * kSuper, left.left * kBlock});
                const int superRight =
                    std::min({leftSpan->second, sx * kSuper + kSuper - 1, left.right * kBlock + kBlock - 1});
                if (superLeft > superRight)
                    continue;
                for (int by = leftTop / kBlock; by <= leftBottom / kBlock; ++by) {
                    const int rowTop = std::max(leftTop, by * kBlock);
                    const int rowBottom = std::min(leftBottom, by * kBlock + kBlock - 1);
                    const auto span = across(rowTop, rowBottom);
                    if (!span)
                        continue;
                    const int x0 = std::max(superLeft, span->first), x1 = std::min(superRight, span->second);
                    for (int bx = x0 / kBlock; bx <= x1 / kBlock; ++bx) {
                        if (isFull(m_blockCount, m_bw, bx, by, kBlock))
                            continue;
                        const int cx0 = std::max(x0, bx * kBlock);
                        const int cx1 = std::min(x1, bx * kBlock + kBlock - 1);
                        const int blockWidth = std::min(kBlock, m_w - bx * kBlock);
                        for (int y = rowTop; y <= rowBottom; ++y) {
                            if (m_rowCount[size_t(y) * m_bw + bx] == blockWidth)
                                continue;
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
        ++m_rowCount[size_t(y) * m_bw + x / kBlock];
        int& block = m_blockCount[size_t(y / kBlock) * m_bw + x / kBlock];
        ++block;
        ++m_superCount[size_t(y / kSuper) * m_sw + x / kSuper];
        if (block == std::min(kBlock, m_w - x / kBlock * kBlock) * std::min(kBlock, m_h - y / kBlock * kBlock))
            blockFilled(x / kSuper, y / kSuper);
    }

    // Covers every cell whose centre lies beyond `reach` of `hull` (device
    // pixels), which no piece inside the hull can paint: so that blocks
    // along the edges and in the corners can fill up.
    void coverUnreachable(const Hull& hull, double reach)
    {
        for (int y = 0; y < m_h; ++y) {
            const double cy = m_origin.y() + (y + 0.5) * m_cell;
            // The centres of this row within reach, in cell units.
            double lo = -qInf(), hi = qInf();
            for (int k = 0; k < Hull::kSides; ++k) {
                const QPointF d = Hull::direction(k);
                const double limit = hull.extent[k] + reach - d.y() * cy;
                if (std::abs(d.x()) < 1e-9) {
                    if (limit < 0)
                        hi = -qInf();
                } else if (d.x() > 0) {
                    hi = std::min(hi, limit / d.x());
                } else {
                    lo = std::max(lo, limit / d.x());
                }
            }
            const double from = std::ceil((lo - m_origin.x()) / m_cell - 0.5);
            const double to = std::floor((hi - m_origin.x()) / m_cell - 0.5);
            const int first = int(std::clamp(from, 0.0, double(m_w)));
            const int last = int(std::clamp(to, -1.0, double(m_w - 1)));
            for (int x = 0; x < m_w; ++x) {
                if (x == first && last >= first)
                    x = last + 1;
                if (x < m_w)
                    cover(x, y);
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
    // The blocks of a super block that are not full lie within these (in
    // blocks from the grid's origin; none when left > right).
    struct Left {
        int left, right, top, bottom;
    };

    // A block of the super block filled up: what is left shrinks.
    void blockFilled(int sx, int sy)
    {
        Left& left = m_superLeft[size_t(sy) * m_sw + sx];
        Left now {INT_MAX, -1, INT_MAX, -1};
        for (int by = left.top; by <= left.bottom; ++by) {
            for (int bx = left.left; bx <= left.right; ++bx) {
                if (isFull(m_blockCount, m_bw, bx, by, kBlock))
                    continue;
                now = {std::min(now.left, bx), std::max(now.right, bx), std::min(now.top, by), std::max(now.bottom, by)};
            }
        }
        left = now;
    }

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
    std::vector<unsigned char> m_rowCount; // covered cells of each block's rows
    std::vector<Left> m_superLeft;
    int m_sw = 0; // super blocks across
    std::vector<int> m_superCount;
    qint64 m_total = 0;
};

// Segments from and to the same device pixels (and for dashes, at the same
// pixel of the pattern) as one seen lately are painted already: a stroke
// that goes over the same line again and again costs a look-up a time, not
// a walk along the line.
class SeenSegments
{
public:
    // Whether the segment a–b (device pixels) was seen lately; remembers it.
    bool seen(QPointF a, QPointF b, bool ordered, quint64 phase = 0)
    {
        quint64 from = pixelKey(a), to = pixelKey(b);
        if (!ordered && from > to)
            std::swap(from, to);
        const Key key {from << 32 | to, phase};
        Key& slot = m_slots[((key.ends ^ key.phase * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
        if (slot.ends == key.ends && slot.phase == key.phase)
            return true;
        slot = key;
        return false;
    }

private:
    struct Key {
        quint64 ends = ~quint64(0);
        quint64 phase = ~quint64(0);
    };
    static quint64 pixelKey(QPointF p)
    {
        return (quint64(quint32(qint32(std::floor(p.x())))) & 0xffff) << 16
               | (quint64(quint32(qint32(std::floor(p.y())))) & 0xffff);
    }
    // Small enough to stay in the cache: most segments of a long stroke are
    // new ones.
    static constexpr int kBits = 12;
    std::vector<Key> m_slots = std::vector<Key>(size_t(1) << kBits);
};

// The reduction of a solid stroke: each segment is walked over the grid,
// and the stretches of it along cells not yet painted are kept.
void reduceSolid(const QList<QPointF>& points, const QTransform& toDevice, Grid& grid, double inside,
                 const CanvasDrawing::Stop& stop, bool& stopped, Reduced& reduced)
{
    const double cell = grid.cell();
    std::vector<double> fresh; // where the uncovered cells of a segment lie
    QPointF lastEnd; // where the last kept piece ended, on the device
    const double joinReach = std::max(2 * cell, inside);
    SeenSegments seen;
    QPointF b = toDevice.map(points[0]);
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if ((i & 0xfff) == 0 && stop && stop()) {
            stopped = true;
            return;
        }
        const QPointF a = b;
        b = toDevice.map(points[i + 1]);
        if (isGap(points[i]) || isGap(points[i + 1]) || seen.seen(a, b, false))
            continue;
        fresh.clear();
        bool anyInside = false;
        grid.forEachInside(a, b, inside, false, false, [&](int x, int y, double t) {
            anyInside = true;
            if (!grid.isCovered(x, y))
                fresh.push_back(t);
        });
        // Too short or thin to cover a cell wholly: the cell of its middle
        // stands for it.
        if (!anyInside) {
            const auto middle = grid.cellAt((a + b) / 2);
            if (middle && !grid.isCovered(middle->first, middle->second)) {
                fresh.push_back(0.5);
                grid.cover(middle->first, middle->second);
            }
        }
        if (fresh.empty())
            continue;
        // Kept: the stretches along the new cells, each reaching a cell and
        // a half beyond them.
        const QPointF from = points[i], to = points[i + 1];
        std::sort(fresh.begin(), fresh.end());
        const double length = QLineF(a, b).length();
        const double margin = length > 0 ? 1.5 * cell / length : 1;
        std::vector<std::pair<double, double>> stretches;
        for (double t : fresh) {
            const double t0 = std::max(0.0, t - margin), t1 = std::min(1.0, t + margin);
            if (!stretches.empty() && t0 <= stretches.back().second)
                stretches.back().second = std::max(stretches.back().second, t1);
            else
                stretches.push_back({t0, t1});
        }
        for (const auto& [t0, t1] : stretches) {
            grid.forEachInside(a + (b - a) * t0, a + (b - a) * t1, inside, false, false,
                               [&](int x, int y, double) { grid.cover(x, y); });
            const QPointF end = from + (to - from) * t1;
            // A piece that starts close to where the last one ended goes on
            // from it, straight across what was left out between them (which
            // lies in painted cells): stroked apart, their ends' soft edges
            // would overlap into lighter seams and beads.
            if (!reduced.runs.isEmpty() && QLineF(lastEnd, a + (b - a) * t0).length() <= joinReach)
                reduced.runs.last().append(end);
            else
                reduced.runs.append(QPolygonF {from + (to - from) * t0, end});
            lastEnd = a + (b - a) * t1;
        }
    }
}

// The reduction of a dashed stroke. Dashes of 2.5 widths with gaps of 2 run
// from the stroke's start; a dash is kept, whole, when it holds cells not yet
// painted. Only the dashes that can hold such cells are looked at: a segment
// whose cells (with round ends, and the cells of dashes too short to hold
// one wholly) are all painted is passed over with the pattern moved on by
// its length, and in other segments only the dashes where unpainted cells
// lie are looked at. So the work follows the cells, not the length of the
// path: millions of dashes over painted cells cost nothing.
class DashReducer
{
public:
    DashReducer(Grid& grid, Reduced& reduced, const QTransform& toDevice, double inside, double on, double off)
        : m_grid(grid)
        , m_reduced(reduced)
        , m_toDevice(toDevice)
        , m_inside(inside)
        , m_on(on)
        , m_period(on + off)
        , m_devicePerPoint(std::sqrt(std::abs(toDevice.determinant())))
    {
    }

    // The next segment of the stroke, in canvas points.
    void segment(QPointF a, QPointF b)
    {
        const double length = QLineF(a, b).length();
        if (!(length > 0) || !std::isfinite(length))
            return;
        const QPointF da = m_toDevice.map(a), db = m_toDevice.map(b);
        const auto at = [&](double s) { return a + (b - a) * (s / length); };
        // Whether the segment can hold a dash's unpainted cell; if so, where
        // such cells lie along it (in canvas points from a).
        const bool painted =
            m_seen.seen(da, db, true, quint64(std::floor(m_phase * m_devicePerPoint))) || !freshAlong(da, db, length);
        // The dash under way, or one starting at a.
        const bool inDash = m_phase < m_on;
        const double flip = inDash ? m_on - m_phase : m_period - m_phase; // where the dash or gap ends
        if (inDash) {
            if (m_dash.empty())
                m_dash.push_back(a);
            m_dash.push_back(at(std::min(flip, length)));
            m_piecePainted.push_back(painted);
            if (flip <= length)
                finishDash();
        }
        if (flip > length) {
            m_phase += length;
            return;
        }
        // Dashes starting within the segment, one a period.
        const double first = inDash ? flip + m_period - m_on : flip;
        if (first >= length) {
            // In a gap at b, or at the start of a dash.
            m_phase = inDash && first > length ? m_on + (length - flip) : 0;
            return;
        }
        qint64 starts = qint64(std::floor((length - first) / m_period)) + 1;
        while (starts > 1 && first + double(starts - 1) * m_period >= length)
            --starts;
        const double last = first + double(starts - 1) * m_period;
        m_phase = length - last;
        // Those ending within it: the ones where unpainted cells lie.
        const qint64 whole = m_phase >= m_on ? starts : starts - 1;
        if (!painted && whole > 0)
            dashesAt(first, whole, [&](double s) {
                m_dash = {at(s), at(s + m_on)};
                m_piecePainted = {false};
                finishDash();
            });
        // The last one goes on into the next segment.
        if (whole < starts) {
            m_dash = {at(last), b};
            m_piecePainted = {painted};
        }
    }

    // A gap in the path: the dash under way ends where the path breaks, and
    // the pattern goes on `length` canvas points further.
    void skip(double length)
    {
        finish();
        m_piecePainted.clear();
        const double phase = std::fmod(m_phase + length, m_period);
        m_phase = std::isfinite(phase) && phase > 0 ? phase : 0;
    }

    // The end of the stroke: the dash under way is a dash.
    void finish()
    {
        if (m_dash.size() > 1)
            finishDash();
        m_dash.clear();
    }

private:
    // Collects where the cells within reach of the segment a–b (device) that
    // are not painted yet lie; false when there are none.
    bool freshAlong(QPointF a, QPointF b, double length)
    {
        m_fresh.clear();
        // A dash too short to hold a cell wholly stands for the cell of its
        // middle, which lies within half a cell's diagonal of the segment.
        const double reach = m_inside + m_grid.cell() * M_SQRT1_2;
        m_grid.forEachInside(a, b, reach, false, false, [&](int x, int y, double t) {
            if (!m_grid.isCovered(x, y))
                m_fresh.push_back(t * length);
        });
        return !m_fresh.empty();
    }

    // Calls visit(start) for the dashes among `count` starting at `first`,
    // a period apart, near which unpainted cells lie, in order.
    template<typename Visit>
    void dashesAt(double first, qint64 count, Visit&& visit)
    {
        // A cell of a dash lies beside it, or holds its middle.
        const double slack = m_grid.cell() * M_SQRT1_2 / m_devicePerPoint;
        m_candidates.clear();
        for (double s : m_fresh) {
            const qint64 from = std::max<qint64>(0, qint64(std::ceil((s - slack - m_on - first) / m_period)));
            const qint64 to = std::min<qint64>(count - 1, qint64(std::floor((s + slack - first) / m_period)));
            for (qint64 j = from; j <= to; ++j)
                m_candidates.push_back(j);
        }
        std::sort(m_candidates.begin(), m_candidates.end());
        m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
        for (qint64 j : m_candidates)
            visit(first + double(j) * m_period);
    }

    // Keeps the dash made, whole, when it holds cells not yet painted, and
    // paints its cells.
    void finishDash()
    {
        const size_t n = m_dash.size();
        const bool allPainted =
            std::all_of(m_piecePainted.cbegin(), m_piecePainted.cend(), [](bool painted) { return painted; });
        if (n < 2 || allPainted) {
            m_dash.clear();
            m_piecePainted.clear();
            return;
        }
        ++m_reduced.dashesLookedAt;
        m_device.resize(n);
        for (size_t k = 0; k < n; ++k)
            m_device[k] = m_toDevice.map(m_dash[k]);
        // Dashes end flat, and bend round at the stroke's corners.
        const auto forEachIn = [&](size_t k, auto&& visit) {
            m_grid.forEachInside(m_device[k], m_device[k + 1], m_inside, k == 0, k + 2 == n, visit);
        };
        bool fresh = false, anyInside = false;
        for (size_t k = 0; k + 1 < n; ++k) {
            if (m_piecePainted[k])
                continue;
            forEachIn(k, [&](int x, int y, double) {
                anyInside = true;
                fresh = fresh || !m_grid.isCovered(x, y);
            });
        }
        if (!fresh && !anyInside) {
            for (size_t k = 0; k + 1 < n && !anyInside; ++k) {
                if (m_piecePainted[k])
                    forEachIn(k, [&](int, int, double) { anyInside = true; });
            }
            // Too short or thin to cover a cell wholly: the cell of its
            // middle stands for it.
            if (!anyInside) {
                const auto middle = m_grid.cellAt((m_device[0] + m_device[1]) / 2);
                if (middle && !m_grid.isCovered(middle->first, middle->second)) {
                    fresh = true;
                    m_grid.cover(middle->first, middle->second);
                }
            }
        }
        if (fresh) {
            for (size_t k = 0; k + 1 < n; ++k)
                forEachIn(k, [&](int x, int y, double) { m_grid.cover(x, y); });
            m_reduced.runs.append(QPolygonF(QList<QPointF>(m_dash.cbegin(), m_dash.cend())));
        }
        m_dash.clear();
        m_piecePainted.clear();
    }

    Grid& m_grid;
    Reduced& m_reduced;
    const QTransform& m_toDevice;
    const double m_inside;
    const double m_on;
    const double m_period;
    const double m_devicePerPoint;
    // How far into the pattern the stroke is: a dash while less than m_on.
    double m_phase = 0;
    // The dash under way (canvas points), and for each of its pieces whether
    // its segment's cells were all painted.
    std::vector<QPointF> m_dash;
    std::vector<bool> m_piecePainted;
    std::vector<QPointF> m_device;
    std::vector<double> m_fresh;
    std::vector<qint64> m_candidates;
    SeenSegments m_seen;
};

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
    Hull hull;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if ((i & 0xfffff) == 0 && stop && stop())
            return std::nullopt;
        if (!isGap(points[i]))
            hull.add(toDevice.map(points[i]));
    }
    const QRectF bounds = hull.rect();
    const double reach = halfWidth + 2;
    const QRectF area = bounds.adjusted(-reach, -reach, reach, reach) & visible.adjusted(-reach, -reach, reach, reach);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return reduced;
    double cell = std::max(1.0, halfWidth / 8);
    cell = std::max(cell, std::sqrt(area.width() * area.height() / kMaxCells));
    Grid grid(area, cell);
    // A cell is painted by a piece when it lies wholly within it (its centre
    // half a diagonal inside the edge): a pixel that smoothing paints only in
    // part is left to a later piece to paint whole, or it would show as a
    // light speck. A hairline paints the cells it passes through.
    const double inside = std::max(halfWidth - cell * M_SQRT1_2, cell / 2);
    // Cells no piece can hold count as painted, so that blocks along the
    // edges can fill up; a piece paints the cells within `inside` of it, or
    // the cell of its middle.
    grid.coverUnreachable(hull, std::max(inside, cell * M_SQRT1_2) + 1e-6 * cell);

    bool stopped = false;
    if (!pen.dashed) {
        reduceSolid(points, toDevice, grid, inside, stop, stopped, reduced);
    } else if (2.5 * pen.width > 0) {
        DashReducer dashes(grid, reduced, toDevice, inside, 2.5 * pen.width, 2 * pen.width);
        if (isGap(points.first()))
            dashes.skip(points.first().y());
        for (qsizetype i = 0; i + 1 < points.size() && !stopped; ++i) {
            if ((i & 0xfff) == 0 && stop && stop())
                stopped = true;
            else if (isGap(points[i + 1]))
                dashes.skip(points[i + 1].y());
            else if (!isGap(points[i]))
                dashes.segment(points[i], points[i + 1]);
        }
        dashes.finish();
    }
    if (stopped)
        return std::nullopt;
    reduced.coveredCells = grid.covered();
    reduced.gridCells = grid.cells();
    reduced.cellSize = grid.cell();
    return reduced;
}

} // namespace CanvasStrokes
