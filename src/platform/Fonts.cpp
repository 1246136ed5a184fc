#include "platform/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>

namespace {

// Each weight of the rounded font registers as its own family (the medium and
// light faces are "Quicksand Medium" and "Quicksand Light"); keep the family
// that carries each weight.
struct Rounded {
    bool attempted = false;
    QMap<int, QString> familyByWeight; // QFont::Weight -> family
};

Rounded& roundedFaces()
{
    static Rounded r;
    return r;
}

int weightOfFile(const QString& fileName)
{
    if (fileName.contains(QLatin1String("Light")))
        return QFont::Light;
    if (fileName.contains(QLatin1String("Medium")))
        return QFont::Medium;
    if (fileName.contains(QLatin1String("Bold")))
        return QFont::Bold;
    return QFont::Normal;
}

} // namespace

namespace Fonts {

bool registerRounded(const QString& folder)
{
    Rounded& r = roundedFaces();
    r.attempted = true;
    if (!r.familyByWeight.isEmpty())
        return true;
    const auto files = QDir(folder).entryList({QStringLiteral("Quicksand*.ttf")}, QDir::Files);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(file));
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            r.familyByWeight.insert(weightOfFile(file), families.first());
    }
    return !r.familyByWeight.isEmpty();
}

bool hasRounded()
{
    return !roundedFaces().familyByWeight.isEmpty();
}

double pointSizeFor(double layoutPoints)
{
    double dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return layoutPoints * 72.0 / dpi;
}

QFont rounded(double layoutPoints, QFont::Weight weight)
{
    // The first use registers the faces from the system folder, unless the
    // application already chose where to take them from.
    if (!roundedFaces().attempted)
        registerRounded();
    const auto& families = roundedFaces().familyByWeight;
    if (families.isEmpty())
        return system(layoutPoints, weight);
    // Semibold and heavier take the bold face; the faces in between take the
    // nearest lighter one that exists.
    int want = weight >= QFont::DemiBold ? QFont::Bold : weight;
    auto it = families.upperBound(want);
    if (it != families.begin())
        --it;
    QFont font(it.value());
    font.setPointSizeF(pointSizeFor(layoutPoints));
    // The bold face is registered under the plain family name with the Bold style.
    font.setWeight(it.key() == QFont::Bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont system(double layoutPoints, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSizeFor(layoutPoints));
    font.setWeight(weight);
    return font;
}

QFont monospaced(double layoutPoints, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSizeFor(layoutPoints));
    font.setWeight(weight);
    return font;
}

} // namespace Fonts
