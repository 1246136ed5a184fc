#include "sheet/view/CellEditor.h"

#include "platform/Fonts.h"
#include "sheet/view/SheetSelection.h"
#include "sheet/view/SheetViewModel.h"

#include <QKeyEvent>
#include <QPainter>

#include <limits>

CellEditor::CellEditor(SheetViewModel& model, QWidget* parent)
    : QLineEdit(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("sheet.editor"));
    setFrame(false);
    // A cell holds whatever its file can: a line field's own limit of 32,767
    // characters would cut a longer text, unsaid, at the next Return.
    setMaxLength(std::numeric_limits<int>::max());
    setTextMargins(4, 0, 4, 0);
    setFont(Fonts::rounded(10.5));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setDraft(text); });
}

void CellEditor::place(const QString& ref, const QRectF& cellRect)
{
    if (ref != m_ref) {
        m_ref = ref;
        setAccessibleName(QStringLiteral("Editing cell ") + ref);
    }
    setGeometry(cellRect.toAlignedRect());
}

bool CellEditor::endingKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.editorReturn();
        return true;
    case Qt::Key_Tab:
        m_model.editorTab();
        return true;
    case Qt::Key_Backtab:
        m_model.editorTab(true);
        return true;
    case Qt::Key_Escape:
        m_model.editorEscape();
        return true;
    default:
        return false;
    }
}

bool CellEditor::event(QEvent* event)
{
    // Tab ends the edit here instead of moving focus to the next control.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && endingKey(key))
            return true;
    }
    return QLineEdit::event(event);
}

void CellEditor::keyPressEvent(QKeyEvent* event)
{
    if (endingKey(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CellEditor::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!m_ref.isEmpty())
        m_model.setField(SheetViewModel::Field::inCell(m_ref));
}

void CellEditor::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // The outline reaches one point above and left of the cell (unless it is
    // in row 1 or column A); the grid draws that strip, the editor the rest.
    const SheetRefs::CellPos pos = SheetRefs::parseRef(m_ref);
    const double dx = pos.column == 0 ? 0 : 1;
    const double dy = pos.row == 1 ? 0 : 1;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 1.5);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(-dx, -dy, width() + dx, height() + dy).adjusted(0.75, 0.75, -0.75, -0.75));
}
