#include "sheet/view/FunctionHelp.h"

#include "core/PanelController.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/PopupCard.h"
#include "platform/Fonts.h"
#include "root/AppModel.h"
#include "sheet/view/SheetPalette.h"
#include "sheet/view/SheetViewModel.h"

#include <QEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using Field = SheetViewModel::Field;
using FormulaHelp::Piece;

namespace {

constexpr double kTextSize = 9.5;
constexpr int kRowInsetX = 7;
constexpr int kRowInsetY = 3;
constexpr int kCardInsetX = 7;
constexpr int kCardInsetY = 4;

// A font shrunk as far as `minimumScale` so that `text` fits `width`.
QFont fitted(QFont font, const QString& text, double width, double minimumScale)
{
    const double full = QFontMetricsF(font).horizontalAdvance(text);
    if (full > width && full > 0) {
        const double scale = std::max(minimumScale, width / full);
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

QString colourName(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

constexpr char16_t kEllipsis = u'\u2026';

// The signatures are set in the monospaced face, whose "…" at this size is
// three specks on the baseline that read as "_". The ellipsis is set in the
// proportional face at the same size and weight, whose dots stand apart.
QFont ellipsisFace(const QFont& signature)
{
    QFont face = Fonts::system(kTextSize, QFont::Weight(signature.weight()));
    face.setPointSizeF(signature.pointSizeF());
    return face;
}

// One line of signature text in `font`, its ellipses in the proportional
// face; cut with a plain ellipsis only when it cannot fit `box`.
void drawSignature(QPainter& p, const QRectF& box, const QString& text, const QFont& font)
{
    QTextLayout layout(text, font, p.device());
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat ellipsis;
    ellipsis.setFont(ellipsisFace(font));
    for (qsizetype at = text.indexOf(kEllipsis); at >= 0; at = text.indexOf(kEllipsis, at + 1))
        formats.append({int(at), 1, ellipsis});
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    if (line.naturalTextWidth() > box.width()) {
        p.setFont(font);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
        return;
    }
    line.draw(&p, {box.left(), box.top() + (box.height() - line.height()) / 2});
}

} // namespace

// --- suggestion rows ----------------------------------------------------------------

SuggestionRow::SuggestionRow(const SheetFunction& function, QWidget* parent)
    : QAbstractButton(parent)
    , m_name(function.name)
    , m_signature(function.signature())
    , m_detail(FormulaHelp::suggestionDetail(function))
{
    setObjectName(QStringLiteral("sheet.suggestion.") + function.name);
    // The highlighted row reads as selected, as in any list.
    Kit::setAccessibleTraits(this, {.selectable = true});
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(FormulaHelp::suggestionLabel(function));
}

QSize SuggestionRow::sizeHint() const
{
    return {120, kHeight};
}

void SuggestionRow::setHighlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    setChecked(on);
    update();
    // The keyboard stays in the editor; a screen reader follows the
    // highlight as the list's current row.
    if (on) {
        QAccessibleEvent event(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void SuggestionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_highlighted) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.18));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
    }
    const QRectF inner = QRectF(rect()).adjusted(kRowInsetX, kRowInsetY, -kRowInsetX, -kRowInsetY);
    const double half = inner.height() / 2;

    // The signature shrinks to 0.7 of its size before it is cut.
    const QFont sigFont =
        fitted(Fonts::monospaced(kTextSize, QFont::Bold), m_signature, inner.width(), 0.7);
    p.setPen(PanelPalette::primary(palette()));
    const QRectF top(inner.left(), inner.top(), inner.width(), half);
    drawSignature(p, top, m_signature, sigFont);

    const QFont detailFont = Fonts::system(kTextSize);
    p.setFont(detailFont);
    p.setPen(PanelPalette::secondary(palette()));
    const QRectF bottom(inner.left(), inner.top() + half, inner.width(), half);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(detailFont).elidedText(m_detail, Qt::ElideRight, inner.width()));
}

// --- the help ---------------------------------------------------------------------

FunctionHelp::FunctionHelp(SheetViewModel& model, AppModel& app, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_app(app)
{
    setObjectName(QStringLiteral("sheet.help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The suggestion list: a column of rows that scrolls without indicators.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("sheet.suggestions"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rows);
    m_listCard = new PopupCard(m_scroll, this);
    layout->addWidget(m_listCard);

    // The argument card: the signature over a line about the argument.
    m_argCard = new QWidget;
    m_argCard->setObjectName(QStringLiteral("sheet.argumentHelp"));
    auto* cardLayout = new QVBoxLayout(m_argCard);
    cardLayout->setContentsMargins(kCardInsetX, kCardInsetY, kCardInsetX, kCardInsetY);
    cardLayout->setSpacing(1);
    m_signature = new QLabel(m_argCard);
    m_signature->setTextFormat(Qt::RichText);
    m_signature->setWordWrap(true);
    m_hint = new QLabel(m_argCard);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setFont(Fonts::system(kTextSize));
    // One element for assistive technology, named by both lines.
    Kit::setAccessibleHidden(m_signature, true);
    Kit::setAccessibleHidden(m_hint, true);
    cardLayout->addWidget(m_signature);
    cardLayout->addWidget(m_hint);
    m_argCardFrame = new PopupCard(m_argCard, this);
    layout->addWidget(m_argCardFrame);

    m_listCard->hide();
    m_argCardFrame->hide();
    hide();

    connect(&m_model, &SheetViewModel::draftChanged, this, &FunctionHelp::refresh);
    connect(&m_model, &SheetViewModel::fieldChanged, this, &FunctionHelp::refresh);
    connect(&m_model, &SheetViewModel::inCellChanged, this, &FunctionHelp::refresh);
    refresh();
}

QList<SuggestionRow*> FunctionHelp::rows() const
{
    return m_rows->findChildren<SuggestionRow*>(Qt::FindDirectChildrenOnly);
}

void FunctionHelp::insertFunction(const QString& name)
{
    m_model.setDraft(FormulaHelp::withFunction(m_model.draft(), name));
    // A click on the list may have taken the keyboard on its way: it goes
    // back to where the formula is typed, the cell's editor or the bar.
    m_model.setField(m_model.inCell() ? Field::inCell(m_model.selected()) : Field::onBar());
    m_model.reclaimFocus();
    if (QPointer<PanelController> panel = m_app.panel) {
        QTimer::singleShot(0, panel, [panel] {
            if (panel)
                panel->moveCaretToEnd();
        });
    }
}

void FunctionHelp::takeKeysFrom(QWidget* editor)
{
    if (editor)
        editor->installEventFilter(this);
}

bool FunctionHelp::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the editor's own handling, Tab included (which would
    // otherwise end a cell edit or move the keyboard on).
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && suggestionKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool FunctionHelp::suggestionKey(int key)
{
    if (m_showing != Showing::suggestions || m_names.isEmpty())
        return false;
    switch (key) {
    case Qt::Key_Down:
        highlight(std::min(m_highlighted + 1, int(m_names.size()) - 1));
        return true;
    case Qt::Key_Up:
        // Up from the first row leaves the list: nothing is highlighted.
        if (m_highlighted < 0)
            return false;
        highlight(m_highlighted - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (m_highlighted < 0)
            return false;
        insertFunction(m_names.at(m_highlighted));
        return true;
    default:
        return false;
    }
}

void FunctionHelp::highlight(int row)
{
    m_highlighted = row;
    const QList<SuggestionRow*> list = rows();
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setHighlighted(i == row);
    if (row >= 0 && row < list.size())
        m_scroll->ensureWidgetVisible(list.at(row), 0, 0);
}

void FunctionHelp::refresh()
{
    const auto& field = m_model.field();
    const bool barHasKeyboard = field && field->kind == Field::bar;
    if (!FormulaHelp::shows(barHasKeyboard, m_model.inCell())) {
        m_showing = Showing::nothing;
    } else if (const QList<SheetFunction> found = SheetFunction::suggestions(m_model.draft()); !found.isEmpty()) {
        // A list always wins over the argument card.
        showSuggestions(found);
        m_showing = Showing::suggestions;
    } else if (const auto help = FormulaHelp::argumentHelp(m_model.draft())) {
        showArgumentHelp(*help);
        m_showing = Showing::argumentHelp;
    } else {
        m_showing = Showing::nothing;
    }
    if (m_showing != Showing::suggestions)
        highlight(-1);
    m_listCard->setVisible(m_showing == Showing::suggestions);
    m_argCardFrame->setVisible(m_showing == Showing::argumentHelp);
    // The argument card is only to read: clicks reach the grid beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_showing == Showing::argumentHelp);
    setVisible(m_showing != Showing::nothing);
    place();
}

void FunctionHelp::showSuggestions(const QList<SheetFunction>& functions)
{
    QStringList names;
    for (const SheetFunction& f : functions)
        names << f.name;
    if (names != m_names) {
        m_names = names;
        m_highlighted = -1;
        for (SuggestionRow* row : rows())
            delete row;
        for (const SheetFunction& f : functions) {
            auto* row = new SuggestionRow(f, m_rows);
            const QString name = f.name;
            connect(row, &QAbstractButton::clicked, this, [this, name] { insertFunction(name); });
            m_rowsLayout->addWidget(row);
        }
        m_scroll->verticalScrollBar()->setValue(0);
    }
    const int rowsHeight = SuggestionRow::kHeight * int(functions.size());
    m_scroll->setFixedHeight(std::min(kListHeight, rowsHeight));
}

void FunctionHelp::showArgumentHelp(const FormulaHelp::ArgumentHelp& help)
{
    const QPalette& pal = palette();
    // At most two lines, shrinking to 0.8 of the size before the text is cut.
    const int room = std::max(40, (parentWidget() ? parentWidget()->width() : this->width()) - 8 - 2 * kCardInsetX);
    QFont sigFont = Fonts::monospaced(kTextSize, QFont::Bold);
    sigFont = fitted(sigFont, help.signatureText(), 2.0 * room, 0.8);
    const QString ellipsis = QStringLiteral("<span style=\"font-family:'%1'\">\u2026</span>")
                                 .arg(QFontInfo(ellipsisFace(sigFont)).family().toHtmlEscaped());
    QString html;
    for (const Piece& piece : help.signature) {
        QString style;
        switch (piece.role) {
        case Piece::normal: style = QStringLiteral("color:%1").arg(colourName(PanelPalette::primary(pal))); break;
        case Piece::other: style = QStringLiteral("color:%1").arg(colourName(PanelPalette::secondary(pal))); break;
        case Piece::current:
            style = QStringLiteral("color:%1;text-decoration:underline").arg(colourName(PanelPalette::accent(pal)));
            break;
        }
        QString text = piece.text.toHtmlEscaped();
        text.replace(QChar(kEllipsis), ellipsis);
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
    }
    m_signature->setFont(sigFont);
    m_signature->setMaximumHeight(int(std::ceil(QFontMetricsF(sigFont).lineSpacing() * 2)));
    m_signature->setText(html);

    QPalette hintPal = m_hint->palette();
    hintPal.setColor(QPalette::WindowText,
                     help.warning ? paletteColor(0).shade(PanelPalette::isDark(pal)) : PanelPalette::secondary(pal));
    m_hint->setPalette(hintPal);
    m_hint->setText(help.hint);
    m_argCard->setAccessibleName(help.signatureText() + QStringLiteral(", ") + help.hint);
}

void FunctionHelp::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The signature's colours are written into its text: follow a new tone.
    if (event->type() == QEvent::PaletteChange && m_showing == Showing::argumentHelp)
        refresh();
}

QSize FunctionHelp::sizeHint() const
{
    // Worked out here rather than from the layouts, which settle only on the
    // next turn of the event loop while the help must follow every keystroke.
    const int w = parentWidget() ? parentWidget()->width() : width();
    const QMargins room = m_listCard->layout()->contentsMargins();
    switch (m_showing) {
    case Showing::suggestions: return {w, room.top() + room.bottom() + m_scroll->height()};
    case Showing::argumentHelp: {
        const int inner = w - room.left() - room.right();
        return {w, room.top() + room.bottom() + m_argCard->layout()->totalHeightForWidth(inner)};
    }
    case Showing::nothing: break;
    }
    return {w, 0};
}

void FunctionHelp::place()
{
    if (!parentWidget() || m_showing == Showing::nothing)
        return;
    setGeometry(0, 0, parentWidget()->width(), sizeHint().height());
    raise();
}
