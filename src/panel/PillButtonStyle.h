#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QPushButton;

// The small capsule look of the tools' few worded buttons: the label in the
// 10.5-point bold rounded face, inset 10 by 3.5, on a capsule filled with the
// accent (label in onAccent) when prominent, else with the primary colour at
// 0.09 (label primary). The whole button dims to 0.7 while held down. Tab
// reaches it (a click does not take the keyboard) and it then shows the
// focus mark, inside the capsule in onAccent on a prominent pill. A disabled
// button is drawn faded, at 0.4.
class PillButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // The two shared styles; they live as long as the application.
    static PillButtonStyle* shared(bool prominent);
    // Gives `button` the pill look (font, focus and style).
    static void apply(QPushButton* button, bool prominent);
    // A new pill button showing `text` verbatim ('&' is not a mnemonic).
    static QPushButton* button(const QString& text, bool prominent, QWidget* parent = nullptr);

    bool prominent() const { return m_prominent; }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;

private:
    explicit PillButtonStyle(bool prominent);
    bool m_prominent;
};
