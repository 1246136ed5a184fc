#pragma once

#include <QAbstractButton>
#include <QPointer>

class QLineEdit;
class QVariantAnimation;

// The small cross after a text field that empties it: shown only while
// `active` and the text is not empty; otherwise fully transparent, deaf to
// clicks and hidden from assistive technology, while keeping its 16 by 16
// place in the layout. Visibility fades over 0.15 seconds. While shown it is
// the Tab stop after its field (it stays shown while it has the keyboard);
// Space or Return clears and hands the keyboard back to the field.
class ClearButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ClearButton(QWidget* parent = nullptr);
    // Follows the field's text and empties it on a click.
    explicit ClearButton(QLineEdit* field, QWidget* parent = nullptr);

    void setBoundText(const QString& text);
    // The field the keyboard returns to after a clear from the keyboard.
    void setField(QWidget* field) { m_field = field; }
    void setActive(bool active);
    bool isShown() const { return m_shown; }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override { return {16, 16}; }

Q_SIGNALS:
    // A click: the bound text is to become empty.
    void cleared();

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();

    QString m_text;
    bool m_active = false;
    bool m_shown = false;
    double m_opacity = 0;
    QVariantAnimation* m_fade;
    QPointer<QWidget> m_field;
};
