#pragma once

#include <QWidget>

class ElidedLabel;
class QPushButton;
class SecondaryText;

// What the agenda's place shows before the user has let Tindelle read the
// calendars: a line, a few words on where the events come from when there is
// room for them, and the button that asks. When the calendar service could
// not be reached, one more line says so and the button tries again.
class AccessPrompt : public QWidget
{
    Q_OBJECT
public:
    static const QString kDetailText;
    static const QString kUnavailableText;

    explicit AccessPrompt(QWidget* parent = nullptr);

    void setUnavailable(bool unavailable);
    // Whether the words on where events come from fit and are shown.
    bool detailed() const;
    QPushButton* button() const { return m_button; }

    // The short variant's size: the detail never makes the tool taller.
    QSize minimumSizeHint() const override;
    // It takes the room it is given and picks the variant that fits.
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    void allowClicked();

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void chooseVariant();

    ElidedLabel* m_title;
    SecondaryText* m_unavailable;
    SecondaryText* m_detail;
    QPushButton* m_button;
};
