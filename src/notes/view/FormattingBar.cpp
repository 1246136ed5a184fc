/*
 * Lays out a row of formatting buttons from the table and dims it while the preview shows. A click
 * hands its table entry to the view model, and previewChanged drives follow, which disables the
 * bar and fades it. The constructor sets the graphics effect before it calls follow, since follow
 * and opacity both work on it.
 */
#include "notes/view/FormattingBar.h"

#include "notes/FormattingButton.h"
#include "notes/view/NotesViewModel.h"
#include "panel/ToolButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

FormattingBar::FormattingBar(NotesViewModel& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("notes.formattingBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // Starting at 1 keeps a divider from standing before a first button of group 1.
    int group = 1;
    for (const FormattingButton& button : formattingButtons()) {
        if (button.group != group) {
            row->addWidget(new ToolDivider(this), 0, Qt::AlignVCenter);
            group = button.group;
        }
        auto* tool = new ToolButton(button.symbol, button.text, button.label, false, this);
        tool->setObjectName(QStringLiteral("notes.format.") + button.label);
        // Captured by value: the loop's reference does not outlive the constructor.
        connect(tool, &QAbstractButton::clicked, this, [this, button] { m_state.apply(button); });
        m_buttons.append(tool);
        row->addWidget(tool, 0, Qt::AlignVCenter);
    }
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    connect(&m_state, &NotesViewModel::previewChanged, this, &FormattingBar::follow);
    follow(m_state.preview());
}

double FormattingBar::opacity() const
{
    return static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->opacity();
}

void FormattingBar::follow(bool preview)
{
    setEnabled(!preview);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    effect->setOpacity(preview ? 0.35 : 1);
    // Fully drawn, the bar needs no offscreen pass.
    effect->setEnabled(preview);
}
