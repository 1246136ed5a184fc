#include "sheet/view/SheetView.h"

#include "core/PanelController.h"
#include "panel/DocumentHeader.h"
#include "panel/DocumentMenu.h"
#include "panel/KitSupport.h"
#include "panel/PageStyle.h"
#include "panel/PanelHeader.h"
#include "panel/TitleMenu.h"
#include "panel/TypedText.h"
#include "root/AppModel.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetTools.h"
#include "sheet/view/SheetViewModel.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Work-area spacing and insets.
constexpr int kWorkSpacing = 5;
constexpr int kWorkInset = 10;

} // namespace

SheetView::SheetView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_app(model)
    , m_state(new SheetViewModel(*model.sheets, this))
{
    setObjectName(QStringLiteral("sheet.view"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new DocumentHeader(QStringLiteral("Sheets"), QStringLiteral("New sheet"), this);
    m_titleMenu = header->titleMenu();
    m_newButton = header->newButton();
    layout->addWidget(header);

    auto* work = new QWidget(this);
    m_workArea = new QVBoxLayout(work);
    m_workArea->setContentsMargins(kWorkInset, 0, kWorkInset, 0);
    m_workArea->setSpacing(kWorkSpacing);
    auto* page = new PageStyle(work);
    m_page = page;
    m_page->setObjectName(QStringLiteral("sheet.page"));
    m_grid = new SheetGrid(*m_state);
    page->setContent(m_grid);
    m_workArea->addWidget(m_page, 1);
    layout->addWidget(work, 1);
    m_page->installEventFilter(this);

    connect(header, &DocumentHeader::renamed, m_state, &SheetViewModel::renameSheet);
    header->setMenuBuilder([this](QMenu& menu) { fillTitleMenu(menu); });
    connect(header, &DocumentHeader::newRequested, m_state, &SheetViewModel::newSheet);
    connect(model.sheets, &SheetStore::sheetsChanged, this, &SheetView::updateTitle);
    connect(model.sheets, &SheetStore::currentIDChanged, this, &SheetView::updateTitle);
    connect(m_state, &SheetViewModel::caretToEndRequested, this, [this] {
        if (PanelController* panel = m_app.panel)
            panel->moveCaretToEnd();
    });
    // The sheet's focus target is none while the keyboard is elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
    updateTitle();
    // The toolbar, formula bar, help, context menus and file commands.
    SheetTools::install(*this);
    orderTabStops();
}

void SheetView::orderTabStops()
{
    // Top to bottom: the header, the toolbar, the formula bar, then the grid,
    // which keeps Tab for its own moves (Control-Tab leaves it).
    Kit::chainTabOrder({m_titleMenu, m_newButton, m_toolStrip, m_formulaBar, m_grid});
}

SheetView::~SheetView() = default;

bool SheetView::event(QEvent* event)
{
    // Leaving the sheet keeps the cell being typed, whether the keyboard is
    // in the cell or in the formula bar.
    if (event->type() == TypedText::settleEvent()) {
        m_state->keepDraft();
        return true;
    }
    return QWidget::event(event);
}

void SheetView::updateTitle()
{
    const Sheet& sheet = m_app.sheets->current();
    m_titleMenu->setDocument(sheet.id.toString(), sheet.name);
}

void SheetView::fillTitleMenu(QMenu& menu)
{
    QList<DocumentMenu::Item> documents;
    for (const Sheet& sheet : m_app.sheets->sheets()) {
        const QUuid id = sheet.id;
        documents.append({sheet.name, [this, id] { m_state->switchSheet(id); }});
    }
    DocumentMenu::addDocuments(menu, documents);
    DocumentMenu::addCommands(menu, {{QStringLiteral("New Sheet"), [this] { m_state->newSheet(); }}});
    if (m_fileCommands)
        m_fileCommands(menu);
}

void SheetView::followFocus(QWidget* now)
{
    // Focus that stays within the sheet is reported by the input that takes
    // it; focus that leaves it clears the target.
    if (now && isAncestorOf(now))
        return;
    if (m_state->field())
        m_state->setField(std::nullopt);
}

void SheetView::setToolStrip(QWidget* strip)
{
    // The earlier widget leaves the layout at once, not when it is deleted.
    if (m_toolStrip) {
        m_workArea->removeWidget(m_toolStrip);
        m_toolStrip->hide();
        m_toolStrip->deleteLater();
    }
    m_toolStrip = strip;
    m_workArea->insertWidget(0, strip);
    orderTabStops();
}

void SheetView::setFormulaBar(QWidget* bar)
{
    if (m_formulaBar) {
        m_workArea->removeWidget(m_formulaBar);
        m_formulaBar->hide();
        m_formulaBar->deleteLater();
    }
    m_formulaBar = bar;
    m_workArea->insertWidget(m_toolStrip ? 1 : 0, bar);
    orderTabStops();
}

void SheetView::setHelpOverlay(QWidget* overlay)
{
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = overlay;
    overlay->setParent(m_page);
    overlay->raise();
    placeOverlay();
    overlay->show();
}

void SheetView::placeOverlay()
{
    if (m_overlay)
        m_overlay->setGeometry(0, 0, m_page->width(), m_overlay->sizeHint().height());
}

void SheetView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state->setDraft(m_state->editableText(m_state->selected()));
}

bool SheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Resize)
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}
