#pragma once

#include <QImage>

// Two drawings of the same thing compared pixel by pixel, as ink (darker
// than mid grey) or not: how many pixels the first inks, how many differ, and
// how many of either's ink lies more than a pixel from the other's.
struct InkCompare {
    int painted = 0;
    int differing = 0;
    int astray = 0;

    InkCompare(const QImage& whole, const QImage& kept)
    {
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const bool a = inked(whole, x, y), b = inked(kept, x, y);
                painted += a;
                differing += a != b;
                astray += (a && !near(kept, x, y)) || (b && !near(whole, x, y));
            }
        }
    }

private:
    static bool inked(const QImage& image, int x, int y)
    {
        return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
    }
    static bool near(const QImage& image, int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (inked(image, x + dx, y + dy))
                    return true;
        return false;
    }
};
