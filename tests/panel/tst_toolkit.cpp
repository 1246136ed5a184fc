/*
 * Checks the small building blocks of a tool panel: buttons with their icons, dividers, popup
 * cards, and the card and page surfaces. Most cases set a palette made from a tone and a colour
 * scheme, render the widget into a transparent image and compare chosen pixels with the expected
 * colour and opacity. Others send clicks or read the accessibility interface. The pixel positions
 * depend on fixed widget sizes, so a change of size in the widgets means new coordinates here.
 */
#include "core/Tone.h"
#include "panel/CardStyle.h"
#include "panel/PageStyle.h"
#include "panel/PanelPalette.h"
#include "panel/PopupCard.h"
#include "panel/ToolButton.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QTest>

// Makes the enum known to Qt's meta-type system, so it can be the column type that the popup card
// test adds and fetches.
Q_DECLARE_METATYPE(ColorScheme)

namespace {

// Builds the palette from the tone's accent and the colour meant to lie on it, both taken for the
// same scheme; mixing schemes would give the pixel tests wrong expectations.
QPalette tonePalette(Tone tone, ColorScheme scheme)
{
    return PanelPalette::forScheme(scheme, accent(tone, scheme), onAccent(tone, scheme));
}

QImage renderOf(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent and leaving out the window background makes each pixel's alpha
    // tell how strongly the widget itself painted there.
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The most opaque pixel's colour: the glyph's core.
QColor strongest(const QImage& img)
{
    // The strict comparison keeps the first of equally opaque pixels, and an image with nothing
    // painted gives back a colour with alpha 0.
    QColor best(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > best.alpha())
                best = img.pixelColor(x, y);
    return best;
}

// Paints its whole rectangle in one flat colour, so a missing pixel at a corner shows that the
// surrounding surface clipped it.
class Fill : public QWidget
{
public:
    explicit Fill(QColor c)
        : m_c(c)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_c); }
    QColor m_c;
};

} // namespace

class TestToolKit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toolButtonCarriesItsLabel();
    void toolButtonOnState();
    void toolButtonFaceTakesClicksEverywhere();
    void toolIconFollowsTheTone();
    void toolDividerIsInert();
    void popupCardFramesItsContent();
    void popupCardHidesWhatItCovers_data();
    void popupCardHidesWhatItCovers();
    void cardAndPageTint_data();
    void cardAndPageTint();
    void pageCutsItsContentCardsDoNot();
};

void TestToolKit::toolButtonCarriesItsLabel()
{
    ToolButton both(QStringLiteral("bold"), QStringLiteral(".0"), QStringLiteral("Bold"));
    QCOMPARE(both.size(), QSize(20, 18));
    QCOMPARE(both.toolTip(), QStringLiteral("Bold"));
    QCOMPARE(both.accessibleName(), QStringLiteral("Bold"));
    // The name is read through the interface as well, since that is the route assistive tools
    // take.
    QCOMPARE(QAccessible::queryAccessibleInterface(&both)->text(QAccessible::Name), QStringLiteral("Bold"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&both)->role(), QAccessible::Button);
    // Neither symbol nor text: an empty face that still has its label and takes clicks.
    ToolButton empty(QString(), QString(), QStringLiteral("Nothing"));
    int runs = 0;
    connect(&empty, &QAbstractButton::clicked, [&] { ++runs; });
    QTest::mouseClick(&empty, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QCOMPARE(empty.toolTip(), QStringLiteral("Nothing"));
    // (10, 9) is the middle of the 20 by 18 face, where a glyph or text would be expected.
    QCOMPARE(renderOf(&empty).pixelColor(10, 9).alpha(), 0);
}

void TestToolKit::toolButtonOnState()
{
    ToolButton button(QStringLiteral("italic"), QString(), QStringLiteral("Italic"), true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(button.isOn());
    QVERIFY(iface->state().selected);
    QVERIFY(iface->state().checked);
    // A click runs the command once and leaves the state to the caller.
    int runs = 0;
    connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // A button that toggled itself would be off by now.
    QVERIFY(button.isOn());
    button.setOn(false);
    // state() is asked again on the same interface, so it has to reflect the button's current
    // state.
    QVERIFY(!iface->state().selected);
}

void TestToolKit::toolButtonFaceTakesClicksEverywhere()
{
    ToolButton button(QStringLiteral("underline"), QString(), QStringLiteral("Underline"));
    int runs = 0;
    connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
    // These are the first and last pixels of the 20 by 18 face, far from the glyph: the clickable
    // area must not shrink to the drawn shape.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(19, 17));
    QCOMPARE(runs, 2);
}

void TestToolKit::toolIconFollowsTheTone()
{
    QWidget host;
    // Both buttons are children of the host, so they inherit its palette and are deleted with it.
    auto* on = new ToolButton(QStringLiteral("bold"), QString(), QStringLiteral("Bold"), true, &host);
    auto* off = new ToolButton(QStringLiteral("bold"), QString(), QStringLiteral("Bold"), false, &host);
    // Going through two tones on the same widgets proves that a palette change reaches icons that
    // already exist.
    for (Tone tone : {Tone::indigo, Tone::tangerine}) {
        host.setPalette(tonePalette(tone, ColorScheme::light));
        const QColor a = accent(tone, ColorScheme::light);
        // On: the glyph in the accent over a 0.18 accent plate.
        const QImage img = renderOf(on);
        const QColor plate = img.pixelColor(1, 9);
        // 0.18 * 255 = 45.9, which rounds to 46.
        QCOMPARE(plate.alpha(), qRound(0.18 * 255));
        // Premultiplied storage leaves about 46 steps per channel at this alpha, so a channel read
        // back can be several units off. The three differences together may reach 11.
        QVERIFY(std::abs(plate.red() - a.red()) + std::abs(plate.green() - a.green())
                    + std::abs(plate.blue() - a.blue()) < 12);
        QCOMPARE(strongest(img).rgb(), a.rgb());
    }
    // Off: primary at 0.7 and no plate.
    const QImage img = renderOf(off);
    QCOMPARE(img.pixelColor(1, 9).alpha(), 0);
    const QColor core = strongest(img);
    // Masking off the alpha byte leaves the colour alone, which must be black: the host still has
    // the light palette from the last round of the loop.
    QCOMPARE(core.rgb() & 0xFFFFFF, 0u);
    // 0.85 is the share of primary's own opacity and 0.7 that of the off state: 0.85 * 0.7 * 255 =
    // 151.7, so about 152, give or take 2.
    QVERIFY(std::abs(core.alpha() - qRound(0.85 * 0.7 * 255)) <= 2);

    // The short text face.
    ToolIcon text(QString(), QStringLiteral(".00"), false);
    text.setPalette(tonePalette(Tone::blush, ColorScheme::dark));
    QVERIFY(strongest(renderOf(&text)).alpha() > 0);
    QCOMPARE(text.size(), QSize(20, 18));
}

void TestToolKit::toolDividerIsInert()
{
    ToolDivider divider;
    QCOMPARE(divider.size(), QSize(7, 12));
    // With this attribute Qt passes mouse events to whatever lies beneath the divider.
    QVERIFY(divider.testAttribute(Qt::WA_TransparentForMouseEvents));
    divider.setPalette(tonePalette(Tone::blush, ColorScheme::light));
    const QImage img = renderOf(&divider);
    // The line is one pixel wide in the middle of the 7 columns: column 3 has alpha 33 (0.85 *
    // 0.15 * 255 = 32.5), its neighbours nothing.
    QCOMPARE(img.pixelColor(3, 6).alpha(), qRound(0.85 * 0.15 * 255));
    QCOMPARE(img.pixelColor(2, 6).alpha(), 0);
    QCOMPARE(img.pixelColor(4, 6).alpha(), 0);
}

void TestToolKit::popupCardFramesItsContent()
{
    auto* label = new QLabel(QStringLiteral("SUM(number, …)"));
    label->setContentsMargins(7, 4, 7, 4);
    PopupCard* card = popupCard(label);
    card->setPalette(tonePalette(Tone::blush, ColorScheme::light));
    card->show();
    card->adjustSize();
    // Lets pending layout work finish before the geometry is read.
    QCoreApplication::processEvents();
    QCOMPARE(label->geometry().topLeft(), QPoint(4, 2));
    // The label starts at x 4 with another 4 free on its right, hence 8; above it there are 2,
    // which make up the whole extra height.
    QCOMPARE(card->width(), label->width() + 8);
    QCOMPARE(card->height(), label->height() + 2); // no room below
    QCOMPARE(card->cardRect(), label->geometry());
    QCOMPARE(card->content(), label);
    QVERIFY(card->graphicsEffect());
    // Without a parent nothing else deletes the card.
    delete card;
}

void TestToolKit::popupCardHidesWhatItCovers_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("light") << ColorScheme::light;
    QTest::newRow("dark") << ColorScheme::dark;
}

// No blur lies behind a card here, so nothing of what it covers (the grid's
// letters, say) may show through it: inside it, only its own material.
void TestToolKit::popupCardHidesWhatItCovers()
{
    QFETCH(ColorScheme, scheme);
    QWidget host;
    host.setPalette(tonePalette(Tone::blush, scheme));
    host.resize(200, 60);
    // Black and white stripes stand for busy content beneath.
    class Stripes : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            // x moves in steps of 2, so x % 4 is 0 or 2: column 0 is black, 2 white, 4 black
            // again.
            for (int x = 0; x < width(); x += 2)
                p.fillRect(x, 0, 1, height(), x % 4 ? Qt::white : Qt::black);
        }
    };
    auto* stripes = new Stripes(&host);
    stripes->setGeometry(host.rect());
    auto* label = new QLabel(QStringLiteral("AVERAGE(number1, …)"));
    label->setContentsMargins(7, 4, 7, 4);
    PopupCard* card = popupCard(label, &host);
    card->setGeometry(10, 10, 180, 40);
    card->raise();
    const QImage img = renderOf(&host);
    const QColor material = PanelPalette::floatingMaterial(host.palette());
    // The comparison below makes sense for an opaque material; a translucent one would blend with
    // the stripes.
    QCOMPARE(material.alpha(), 255);
    // Between the card's border and its text, columns over black and over white.
    for (int x : {16, 17, 18, 19}) {
        // The card's content starts at 10 + 4 = 14 and its text at 21, after the label's margin of
        // 7, so x 16 to 19 hits bare material. Column 16 lies over a black stripe and 18 over a
        // white one.
        const QColor seen = img.pixelColor(x, 10 + 2 + 20);
        QVERIFY2(std::abs(seen.red() - material.red()) <= 1 && std::abs(seen.blue() - material.blue()) <= 1,
                 qPrintable(QStringLiteral("x %1: %2 over the stripes, %3 expected").arg(x).arg(seen.name(), material.name())));
    }
}

void TestToolKit::cardAndPageTint_data()
{
    QTest::addColumn<bool>("page");
    QTest::newRow("card") << false;
    QTest::newRow("page") << true;
}

void TestToolKit::cardAndPageTint()
{
    QFETCH(bool, page);
    // Index 0 holds the light scheme and 1 the dark one, so the two can be compared after the
    // loop.
    QColor centre[2], hairline[2];
    for (int dark = 0; dark < 2; ++dark) {
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QWidget host;
        host.setPalette(tonePalette(Tone::blush, scheme));
        host.resize(120, 80);
        // The two wrap calls return different pointer types, and the conditional needs a common
        // one.
        QWidget* surface = page ? static_cast<QWidget*>(PageStyle::wrap(new QWidget, &host))
                                : static_cast<QWidget*>(CardStyle::wrap(new QWidget, 8, &host));
        surface->setGeometry(10, 10, 100, 60);
        const QImage img = renderOf(surface);
        centre[dark] = img.pixelColor(50, 30);
        hairline[dark] = img.pixelColor(50, 0);
        // A card's frost is full strength: opaque.
        QCOMPARE(centre[dark].alpha(), 255);
        // Page: no hairline along the bottom; card: one all round.
        const QColor bottom = img.pixelColor(50, 59);
        // One check serves both rows: for a page the bottom pixel must equal the centre, for a
        // card it must differ.
        QCOMPARE(bottom == centre[dark], page);
    }
    // The light wash is brighter; the hairline differs from the fill in both.
    QVERIFY(centre[0].lightness() > centre[1].lightness() + 100);
    QVERIFY(hairline[0] != centre[0]);
    QVERIFY(hairline[1] != centre[1]);
}

void TestToolKit::pageCutsItsContentCardsDoNot()
{
    QWidget host;
    host.resize(200, 100);
    // Both surfaces hold the same red content side by side, so any difference at a corner comes
    // from the surface.
    PageStyle* page = PageStyle::wrap(new Fill(Qt::red), &host);
    page->setGeometry(0, 0, 100, 100);
    CardStyle* card = CardStyle::wrap(new Fill(Qt::red), 12, &host);
    card->setGeometry(100, 0, 100, 100);
    host.show();
    [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(&host);
    // grab() includes the host's own background, so a clipped corner shows something other than
    // red.
    const QImage img = host.grab().toImage();
    // The page's rounded top corner cuts the content, its square bottom corner does not.
    QVERIFY(img.pixelColor(0, 0) != QColor(Qt::red));
    QCOMPARE(img.pixelColor(3, 99), QColor(Qt::red));
    // A card leaves its content whole.
    QCOMPARE(img.pixelColor(100, 0), QColor(Qt::red));
}

QTEST_MAIN(TestToolKit)
#include "tst_toolkit.moc"
