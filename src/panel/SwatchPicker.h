#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct NamedColor {
    QString name;
    QColor color;
};

// The panel's colour chooser: round named swatches in a grid of five fixed
// columns (20 points wide, 6 apart, inset 10), optionally followed by a
// crossed-out "none" swatch. It only shows the choice it is given and
// reports each tap, or Space or Return on a swatch reached with Tab; the
// caller stores the choice and sets it back.
class SwatchPicker : public QWidget
{
    Q_OBJECT
public:
    using Pick = std::function<void(std::optional<int> index)>;

    static constexpr int kColumns = 5;
    static constexpr int kSwatch = 20;
    static constexpr int kGap = 6;
    static constexpr int kInset = 10;

    SwatchPicker(QList<NamedColor> colors, std::optional<int> selected, std::optional<QString> noneLabel,
                 Pick pick, QWidget* parent = nullptr);

    void setSelected(std::optional<int> selected);
    std::optional<int> selected() const { return m_selected; }

    // The colour swatches in order, then the none swatch (when there is one).
    QList<QAbstractButton*> swatches() const { return m_swatches; }
    QAbstractButton* noneSwatch() const { return m_none; }
    // The 20 by 20 rectangle of the swatch in cell `index`.
    static QRect cellRect(int index);

    QSize sizeHint() const override;

private:
    void build();
    void refresh();

    QList<NamedColor> m_colors;
    std::optional<int> m_selected;
    std::optional<QString> m_noneLabel;
    Pick m_pick;
    QList<QAbstractButton*> m_swatches;
    QAbstractButton* m_none = nullptr;
};
