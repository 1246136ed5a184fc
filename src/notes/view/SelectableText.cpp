#include "notes/view/SelectableText.h"

#include "panel/PanelPalette.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

SelectableText::SelectableText(QWidget* parent)
    : QWidget(parent)
{
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SelectableText::setRuns(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont)
{
    m_document.clear();
    m_document.setDefaultFont(font);
    QTextCursor cursor(&m_document);
    for (const InlineRun& run : runs) {
        QTextCharFormat format;
        if (run.code) {
            format.setFont(codeFont);
        } else {
            format.setFontWeight(run.bold ? QFont::Bold : font.weight());
            format.setFontItalic(run.italic);
        }
        format.setFontStrikeOut(run.strike);
        format.setFontUnderline(run.underline);
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
        }
        // Line breaks in a run are inserted as they are; a paragraph of the
        // preview never holds a block break.
        cursor.insertText(run.text, format);
    }
    colorLinks();
    m_anchor = m_position = -1;
    updateGeometry();
    update();
}

void SelectableText::setPlainText(const QString& text, const QFont& font)
{
    m_document.clear();
    m_document.setDefaultFont(font);
    QTextCursor(&m_document).insertText(text);
    m_anchor = m_position = -1;
    updateGeometry();
    update();
}

void SelectableText::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

void SelectableText::colorLinks()
{
    // Links show in the accent, which follows the panel's tone.
    QList<std::pair<int, int>> links;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                links.append({it.fragment().position(), it.fragment().length()});
        }
    }
    QTextCharFormat format;
    format.setForeground(PanelPalette::accent(palette()));
    for (const auto& [position, length] : std::as_const(links)) {
        QTextCursor cursor(&m_document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void SelectableText::setStruckThrough(bool struck)
{
    QTextCursor cursor(&m_document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontStrikeOut(struck);
    cursor.mergeCharFormat(format);
    update();
}

QString SelectableText::selectedText() const
{
    if (m_anchor < 0 || m_anchor == m_position)
        return {};
    QTextCursor cursor(&m_document);
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void SelectableText::selectAll()
{
    m_anchor = 0;
    m_position = m_document.characterCount() - 1;
    update();
}

void SelectableText::clearSelection()
{
    m_anchor = m_position = -1;
    update();
}

void SelectableText::layoutFor(int width) const
{
    if (!qFuzzyCompare(m_document.textWidth(), double(width)))
        m_document.setTextWidth(width);
}

int SelectableText::heightForWidth(int width) const
{
    layoutFor(width);
    return int(std::ceil(m_document.size().height()));
}

double SelectableText::idealWidth() const
{
    return m_document.idealWidth();
}

double SelectableText::firstBaseline() const
{
    layoutFor(width());
    const QTextBlock block = m_document.begin();
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return QFontMetricsF(m_document.defaultFont()).ascent();
    const QTextLine line = block.layout()->lineAt(0);
    return block.layout()->position().y() + line.y() + line.ascent();
}

double SelectableText::firstLineHeight() const
{
    layoutFor(width());
    const QTextBlock block = m_document.begin();
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return QFontMetricsF(m_document.defaultFont()).height();
    return block.layout()->lineAt(0).height();
}

void SelectableText::resizeEvent(QResizeEvent*)
{
    layoutFor(width());
}

void SelectableText::paintEvent(QPaintEvent*)
{
    layoutFor(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text,
                             m_secondary ? PanelPalette::secondary(palette()) : PanelPalette::primary(palette()));
    if (m_anchor >= 0 && m_anchor != m_position) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(&m_document);
        selection.cursor.setPosition(m_anchor);
        selection.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QColor back = PanelPalette::accent(palette());
        back.setAlphaF(0.3);
        selection.format.setBackground(back);
        context.selections.append(selection);
    }
    m_document.documentLayout()->draw(&painter, context);
}

int SelectableText::positionAt(const QPointF& point) const
{
    layoutFor(width());
    const int hit = m_document.documentLayout()->hitTest(point, Qt::FuzzyHit);
    return hit < 0 ? 0 : hit;
}

QString SelectableText::linkAt(const QPointF& point) const
{
    layoutFor(width());
    return m_document.documentLayout()->anchorAt(point);
}

void SelectableText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = event->position();
    m_pressedLink = linkAt(event->position());
    m_anchor = m_position = positionAt(event->position());
    update();
}

void SelectableText::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        return;
    }
    if (!m_dragging
        && (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_position = positionAt(event->position());
    update();
}

void SelectableText::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    clearSelection();
    const QString link = linkAt(event->position());
    if (!link.isEmpty() && link == m_pressedLink)
        Q_EMIT linkActivated(link);
    else
        Q_EMIT clicked();
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextCursor cursor(&m_document);
    cursor.setPosition(positionAt(event->position()));
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = cursor.anchor();
    m_position = cursor.position();
    m_pressed = false;
    update();
}

void SelectableText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &SelectableText::copy);
    copyAction->setEnabled(!selectedText().isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, &SelectableText::selectAll);
    menu.exec(event->globalPos());
}

void SelectableText::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void SelectableText::focusOutEvent(QFocusEvent* event)
{
    // A context menu takes the focus for a moment; the selection stays for it.
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void SelectableText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        colorLinks();
        update();
    }
    QWidget::changeEvent(event);
}
