#pragma once

#include <QWidget>

class BrowserModel;
class ClearButton;
class HeaderButton;
class Prefs;
class QLabel;
class QPushButton;
class SteadyTextField;
class ToolStrip;
class WebPage;

// The browser tool: a toolbar (Back, the address field, the star, Reload or
// Stop), the favourite chips, and the model's web view scaled to the panel's
// width, with a card over it when a page didn't open. Links and files dropped
// anywhere on the tool open as pages. The view keeps only the address field's
// editing state; everything else is the model's. The web view is asked for
// when the tool first comes on screen, never before.
class BrowserView : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserView(BrowserModel& model, QWidget* parent = nullptr);
    // `drafts` keeps text typed in the address field and not entered for the
    // next time the tool shows, in this run or the next.
    BrowserView(BrowserModel& model, Prefs* drafts, QWidget* parent = nullptr);
    ~BrowserView() override;

    QString typed() const;
    bool isEditing() const { return m_editing; }
    bool isOverAddress() const { return m_overAddress; }

    HeaderButton* backButton() const { return m_back; }
    SteadyTextField* addressField() const { return m_field; }
    ClearButton* clearButton() const { return m_clear; }
    HeaderButton* starButton() const { return m_star; }
    HeaderButton* reloadButton() const { return m_reload; }
    ToolStrip* favoritesStrip() const { return m_strip; }
    // The chips in strip order; none while the strip shows its hint.
    QList<QPushButton*> favoriteChips() const;
    QWidget* failureCard() const { return m_card; }
    QLabel* failureText() const { return m_failureText; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    WebPage* webPage() const { return m_page; }

    // Where the address typed and not entered is kept.
    static inline const QString kDraftKey = QStringLiteral("addressDraft");

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makePageArea();
    void rebuildFavorites();
    void keepFocusInStrip(qsizetype chip);
    void updateNavigation();
    void updateStar();
    void updateFailure();
    void takeAddress();
    void setEditing(bool editing);
    void setOverAddress(bool over);
    void placeCard();
    void updateSecondaryText();

    BrowserModel& m_model;
    Prefs* m_drafts = nullptr;
    bool m_editing = false;
    bool m_overAddress = false;
    bool m_focusFromWindow = false;

    HeaderButton* m_back = nullptr;
    QWidget* m_addressCard = nullptr;
    SteadyTextField* m_field = nullptr;
    ClearButton* m_clear = nullptr;
    HeaderButton* m_star = nullptr;
    HeaderButton* m_reload = nullptr;
    ToolStrip* m_strip = nullptr;
    QWidget* m_pageArea = nullptr;
    WebPage* m_page = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_tryAgain = nullptr;
};
