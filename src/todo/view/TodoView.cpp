#include "todo/view/TodoView.h"

#include "core/Prefs.h"
#include "panel/CardStyle.h"
#include "panel/ClearButton.h"
#include "panel/KitSupport.h"
#include "panel/PageStyle.h"
#include "panel/PanelHeader.h"
#include "panel/SymbolButton.h"
#include "panel/TypedText.h"
#include "panel/TypedTimeEdit.h"
#include "platform/Fonts.h"
#include "platform/WallClock.h"
#include "root/AppModel.h"
#include "todo/ReminderText.h"
#include "todo/TodoStore.h"
#include "todo/view/TimeCard.h"
#include "todo/view/TodoList.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Puts the subtitle's baseline on the title's: both sit in the 22-point
// header row, the title centred in it.
void alignBaselines(HeaderTitle* title, HeaderSubtitle* subtitle)
{
    const QFontMetrics big(title->font());
    const QFontMetrics small(subtitle->font());
    const int row = 22;
    const int baseline = (row - big.height()) / 2 + big.ascent();
    title->setFixedHeight(row);
    subtitle->setFixedHeight(row);
    subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    subtitle->setContentsMargins(0, std::max(0, baseline - small.ascent()), 0, 0);
}

} // namespace

TodoView::TodoView(AppModel& model, QWidget* parent)
    : TodoView(*model.todo, parent, model.prefs)
{
}

Alert TodoView::keptAsideAlert(const QString& path)
{
    return {QStringLiteral("Another program's version of the to-do list can't be read"),
            QStringLiteral("It was kept beside the list as \u201C%1\u201D; the list stays as it was here.")
                .arg(QFileInfo(path).fileName())};
}

Alert TodoView::changedOnBothSidesAlert(const QStringList& shown, const QList<TodoItem>& theirs)
{
    QStringList named;
    for (const QString& text : shown)
        named.append(QStringLiteral("\u201C%1\u201D").arg(text));
    QStringList versions;
    for (const TodoItem& item : theirs) {
        QString version = QStringLiteral("\u201C%1\u201D, ").arg(item.text)
                          + (item.remind ? QStringLiteral("reminder ") + ReminderText::full(*item.remind)
                                         : QStringLiteral("no reminder"));
        if (item.done)
            version += QStringLiteral(", done");
        versions.append(version);
    }
    return {QStringLiteral("%1 %2 changed here and in another program at once.")
                .arg(Alert::listed(named), named.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")),
            QStringLiteral("Yours %1 kept. The other program's: %2.")
                .arg(named.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), versions.join(QStringLiteral("; ")))};
}

TodoView::TodoView(TodoStore& store, QWidget* parent, Prefs* prefs)
    : QWidget(parent)
    , m_store(store)
    , m_prefs(prefs)
    , m_alerts(*this)
{
    // Told once each, also when the tool was not shown at the time.
    tellUntold(this, &store, &TodoStore::outsideVersionKeptAside, store.untoldKeptAside(),
               [this](const QString& path) { m_alerts.alert(keptAsideAlert(path)); });
    tellUntold(this, &store, &TodoStore::changedOnBothSides, store.untoldChangedOnBothSides(),
               [this](const QList<TodoItem>& theirs) {
                   QStringList shown;
                   for (const TodoItem& their : theirs) {
                       const auto ours = std::find_if(m_store.items().cbegin(), m_store.items().cend(),
                                                      [&](const TodoItem& item) { return item.id == their.id; });
                       shown.append(ours != m_store.items().cend() ? ours->text : their.text);
                   }
                   m_alerts.alert(changedOnBothSidesAlert(shown, theirs));
               });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new PanelHeader(this);
    auto* title = new HeaderTitle(QStringLiteral("To Do"), header);
    m_subtitle = new HeaderSubtitle(QString(), header);
    alignBaselines(title, m_subtitle);
    header->addLeading(title);
    header->addLeading(m_subtitle);
    layout->addWidget(header);

    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(10, 0, 10, 0);
    columnLayout->setSpacing(5);
    layout->addWidget(column, 1);

    // The add row: the plus, the field and its clear button, on a card.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(3, 0, 4, 0);
    rowLayout->setSpacing(5);
    m_addButton = new SymbolButton(QStringLiteral("plus"), 9, SymbolButton::Tint::accent, {16, 16}, row);
    m_addButton->setLabels(QStringLiteral("Add"), QStringLiteral("Add"));
    m_field = new AddField(QStringLiteral("Add a to do"), row);
    m_field->setObjectName(QStringLiteral("todo.field"));
    // A placeholder is not read as a name: the field says what it is for.
    m_field->setAccessibleName(QStringLiteral("Add a to do"));
    m_clear = new ClearButton(row);
    m_clear->setField(m_field);
    rowLayout->addWidget(m_addButton, 0, Qt::AlignVCenter);
    rowLayout->addWidget(m_field, 1, Qt::AlignVCenter);
    rowLayout->addWidget(m_clear, 0, Qt::AlignVCenter);
    m_addRow = CardStyle::wrap(row, 8, column);
    m_addRow->setFixedHeight(24);
    m_addRow->setAttribute(Qt::WA_Hover);
    m_addRow->installEventFilter(this);
    columnLayout->addWidget(m_addRow);

    m_notice = new QLabel(column);
    m_notice->setObjectName(QStringLiteral("todo.notice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setFont(Fonts::rounded(11));
    m_notice->setForegroundRole(QPalette::PlaceholderText);
    m_notice->setContentsMargins(4, 4, 4, 4);
    columnLayout->addWidget(m_notice);

    connect(m_addButton, &QAbstractButton::clicked, this, &TodoView::addDraft);
    connect(m_field, &AddField::submitted, this, &TodoView::addDraft);
    // The field holds the draft; the clear button needs only whether there is one.
    connect(m_field, &AddField::edited, this,
            [this] { m_clear->setBoundText(m_field->isEmpty() ? QString() : QStringLiteral("draft")); });
    connect(m_field, &AddField::editingChanged, this, [this](bool editing) {
        m_typing = editing;
        updateClear();
    });
    connect(m_clear, &ClearButton::cleared, this, &TodoView::clearDraft);
    // What was typed and not added when the tool was last left.
    if (m_prefs) {
        const QString kept = m_prefs->todoDraft();
        if (!kept.isEmpty()) {
            m_field->setItemText(kept);
            m_clear->setBoundText(QStringLiteral("draft"));
        }
    }

    // The list on the page, with the time card laid over its bottom edge.
    m_list = new TodoList(m_store);
    m_page = PageStyle::wrap(m_list, column);
    m_page->installEventFilter(this);
    columnLayout->addWidget(m_page, 1);
    connect(m_list, &TodoList::pickTime, this, &TodoView::pickTime);
    // Tab: the add button, the field, its clear button while it shows, then
    // the list's current row.
    Kit::chainTabOrder({m_addButton, m_field, m_clear, m_list});
    connect(m_list, &TodoList::tabStopChanged, this,
            [this](TodoRow* row) { Kit::chainTabOrder({m_clear, row}); });

    connect(&m_store, &TodoStore::itemsChanged, this, &TodoView::updateSubtitle);
    connect(&m_store, &TodoStore::readinessChanged, this, &TodoView::updateReadiness);
    updateReadiness();
}

bool TodoView::event(QEvent* event)
{
    // The tool, the panel or the run is being left: a row being edited is
    // written, and the add field's text kept.
    if (event->type() == TypedText::settleEvent()) {
        m_list->finishEditing();
        keepDraft();
        return true;
    }
    return QWidget::event(event);
}

void TodoView::keepDraft()
{
    if (!m_prefs)
        return;
    const QString typed = m_field->itemText();
    if (typed.size() > Prefs::kMaxTodoDraft && m_store.isReady()) {
        // Megabytes would weigh on every write of the settings, and might
        // not fit in them: the list keeps them as they were typed.
        addDraft();
        return;
    }
    if (typed != m_prefs->todoDraft())
        m_prefs->setTodoDraft(typed);
}

TodoView::~TodoView()
{
    // An open editor keeps what was typed when the tool goes away.
    m_list->finishEditing();
}

QString TodoView::subtitleText(qsizetype openCount)
{
    return openCount == 0 ? QStringLiteral("All done") : QString::number(openCount) + QStringLiteral(" left");
}

QString TodoView::noticeText(const TodoStore& store)
{
    if (store.isLoading())
        return QStringLiteral("Opening your list…");
    if (store.isTooLarge())
        return QStringLiteral("This list is too large to open. Its file is left exactly as it is.");
    return {};
}

void TodoView::updateSubtitle()
{
    m_subtitle->setText(m_store.isReady() ? subtitleText(m_store.open().size()) : QString());
}

// Nothing can be added to a list that isn't there to add to.
void TodoView::updateReadiness()
{
    const QString notice = noticeText(m_store);
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    m_addRow->setEnabled(m_store.isReady());
    updateSubtitle();
}

void TodoView::updateClear()
{
    m_clear->setActive(m_typing || m_overField);
}

void TodoView::addDraft()
{
    m_store.add(m_field->itemText());
    clearDraft();
}

void TodoView::clearDraft()
{
    m_field->setItemText({});
    m_clear->setBoundText({});
    // Added or cleared, it is not kept for the next start either.
    if (m_prefs && !m_prefs->todoDraft().isEmpty())
        m_prefs->setTodoDraft({});
}

void TodoView::pickTime(const TodoItem& item)
{
    dropCard();
    m_card = new TimeCard(m_store, item, WallClock::now().toUTC(), m_page);
    connect(m_card, &TimeCard::closed, this, &TodoView::closeTimeCard);
    placeCard();
    m_card->show();
    m_card->raise();
    m_card->picker()->setFocus(Qt::OtherFocusReason);
}

void TodoView::closeTimeCard()
{
    if (!m_card)
        return;
    const QUuid id = m_card->item().id;
    const QWidget* focus = QApplication::focusWidget();
    const bool keyboardInCard = !focus || focus == m_card || m_card->isAncestorOf(focus);
    dropCard();
    if (keyboardInCard)
        m_list->focusItem(id);
}

void TodoView::dropCard()
{
    if (!m_card)
        return;
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
}

void TodoView::placeCard()
{
    if (!m_card)
        return;
    // Its texts wrap at narrow widths: the height follows the width.
    const int wanted = m_card->hasHeightForWidth() ? m_card->heightForWidth(m_page->width()) : -1;
    const int height = std::min(wanted > 0 ? wanted : m_card->sizeHint().height(), m_page->height());
    m_card->setGeometry(0, m_page->height() - height, m_page->width(), height);
}

void TodoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

bool TodoView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_addRow) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter) {
            m_overField = true;
            updateClear();
        } else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) {
            m_overField = false;
            updateClear();
        }
    }
    if (watched == m_page && event->type() == QEvent::Resize)
        placeCard();
    return QWidget::eventFilter(watched, event);
}
