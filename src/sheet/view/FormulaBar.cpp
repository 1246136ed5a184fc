/*
 * Shows and edits the selected cell's draft in a bar, with the view model holding the edit. Typing
 * goes to the model through setDraft, and the model's signals bring refresh back to update the
 * label, the text and the marks. Focus also runs both ways: gaining it tells the model that the
 * bar is the active field, and a field change or focus request there makes followField take the
 * keyboard. Neither path circles, because refresh writes only a text that differs and followField
 * acts only while the field lacks focus.
 */
#include "sheet/view/FormulaBar.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "sheet/view/SheetViewModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <limits>

using Field = SheetViewModel::Field;

namespace {

constexpr int kHeight = 24;
constexpr int kSpacing = 5;
constexpr int kInset = 6;

// The name box: the selection's label on a faint accent plate.
class NameBox : public QLabel
{
public:
    explicit NameBox(QWidget* parent)
        : QLabel(parent)
    {
        setObjectName(QStringLiteral("sheet.barLabel"));
        // A QLabel otherwise guesses whether its text is rich text; the label is to be shown as it
        // stands.
        setTextFormat(Qt::PlainText);
        setFont(Fonts::monospaced(10, QFont::DemiBold));
        setContentsMargins(5, 1, 5, 1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel paints: two painters must not be
            // active on one widget at once. The plate goes first so that the text lies on top of
            // it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.18));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// --- value field ------------------------------------------------------------------

FormulaField::FormulaField(SheetViewModel& model, QWidget* parent)
    : QLineEdit(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("sheet.bar"));
    setFrame(false);
    // The cell's whole text, however long (the in-cell editor's field too).
    setMaxLength(std::numeric_limits<int>::max());
    setPlaceholderText(QStringLiteral("Value or =formula"));
    setFont(Fonts::monospaced(10.5));
    // Plain: no bezel and no background of its own.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited reports the user's changes only, not setText, so a draft written by refresh does
    // not come back as a new edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setDraft(text); });
}

void FormulaField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Stored before the move, while the selection is still the cell the draft belongs to.
        m_model.commit();
        m_model.move(0, 1, false);
        event->accept();
        return;
    case Qt::Key_Escape:
        m_model.cancelEdit();
        // Accepted, so the key does not travel on to the parent widget.
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void FormulaField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Covers focus gained by a click or by Tab as well as through followField. If the model
    // signals the change at once, followField finds the field focused already and does nothing.
    m_model.setField(Field::onBar());
}

// --- marks -------------------------------------------------------------------------

BarMark::BarMark(const QString& symbol, const QString& label, bool accent, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_accent(accent)
{
    // Clicking a mark leaves the keyboard where it is, so the click itself does not take focus
    // from the field being edited.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    Kit::setLabel(this, label);
}

void BarMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Looked up at each paint, so a changed palette shows at the next one.
    const QColor color = m_accent ? PanelPalette::accent(palette()) : PanelPalette::secondary(palette());
    Icons::paint(p, QRectF(rect()), m_symbol, 9, color);
}

// --- the bar ------------------------------------------------------------------------

FormulaBar::FormulaBar(SheetViewModel& model, QWidget* parent)
    : CardStyle(8, parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("sheet.formulaBar"));
    setFixedHeight(kHeight);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kInset, 0, kInset, 0);
    layout->setSpacing(kSpacing);
    m_nameBox = new NameBox(row);
    m_field = new FormulaField(model, row);
    m_cancel = new BarMark(QStringLiteral("xmark"), QStringLiteral("Cancel"), false, row);
    m_cancel->setObjectName(QStringLiteral("sheet.barCancel"));
    m_accept = new BarMark(QStringLiteral("checkmark"), QStringLiteral("Accept"), true, row);
    m_accept->setObjectName(QStringLiteral("sheet.barAccept"));
    layout->addWidget(m_nameBox, 0, Qt::AlignVCenter);
    // The only item with a stretch, so it takes the spare width, including that of the marks while
    // they are hidden.
    layout->addWidget(m_field, 1, Qt::AlignVCenter);
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addWidget(m_accept, 0, Qt::AlignVCenter);
    setContent(row);

    connect(m_cancel, &QAbstractButton::clicked, &m_model, &SheetViewModel::cancelEdit);
    // Unlike Return in the field, this does not move the selection; it stores the draft and then
    // makes the grid the active field.
    connect(m_accept, &QAbstractButton::clicked, this, [this] {
        m_model.commit();
        m_model.setField(Field::onGrid());
    });

    // refresh reads everything afresh from the model, so these signals may arrive in any order or
    // several for one change.
    connect(&m_model, &SheetViewModel::selectionChanged, this, &FormulaBar::refresh);
    connect(&m_model, &SheetViewModel::draftChanged, this, &FormulaBar::refresh);
    connect(&m_model, &SheetViewModel::inCellChanged, this, &FormulaBar::refresh);
    connect(&m_model, &SheetViewModel::sheetChanged, this, &FormulaBar::refresh);
    connect(&m_model, &SheetViewModel::fieldChanged, this, &FormulaBar::followField);
    connect(&m_model, &SheetViewModel::focusRequested, this, &FormulaBar::followField);
    // The signals report later changes only; the state at construction has to be read here.
    refresh();
}

void FormulaBar::refresh()
{
    const QString label = m_model.selection().barLabel();
    // refresh also runs while the user types, so an unchanged label is left alone and causes no
    // new layout.
    if (m_nameBox->text() != label) {
        m_nameBox->setText(label);
        m_nameBox->setAccessibleName(label);
    }
    m_field->setAccessibleName(QStringLiteral("Contents of cell ") + m_model.selected());
    // Written only on a change from outside, so typing keeps its caret.
    if (m_field->text() != m_model.draft())
        m_field->setText(m_model.draft());
    const bool editing = m_model.isEditing();
    m_cancel->setVisible(editing);
    m_accept->setVisible(editing);
}

void FormulaBar::followField()
{
    const auto& field = m_model.field();
    // With no field set, or another one active, focus stays where it is; this never gives it away.
    // The hasFocus test stops the circle in which setFocus leads to focusInEvent, setField and
    // back here.
    if (field && field->kind == Field::bar && !m_field->hasFocus())
        m_field->setFocus(Qt::OtherFocusReason);
}
