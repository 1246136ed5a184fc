/*
 * Builds the canvas page around one CanvasViewModel and keeps its parts in step. The constructor
 * stacks header, strip and area and gives the strip, the area, the element bar and the pickers
 * that same view state. The header's signals go to the state and its menu to the files helper,
 * while the store's signals come back as a new title. The pinch handling is installed while the
 * view is shown, and in the destructor it goes before the widgets, which go before the state.
 */
#include "canvas/view/CanvasView.h"

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasElementBar.h"
#include "canvas/view/CanvasFiles.h"
#include "canvas/view/CanvasPickers.h"
#include "canvas/view/CanvasPinch.h"
#include "canvas/view/CanvasStrip.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/PageStyle.h"
#include "panel/DocumentHeader.h"
#include "panel/PanelHeader.h"
#include "panel/TitleMenu.h"
#include "root/AppModel.h"

#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int kWorkSpacing = 5;
constexpr int kWorkInset = 10;
// The canvas area sits 8 inside its page at the left, right and top.
constexpr int kAreaInset = 8;

} // namespace

CanvasView::CanvasView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_app(model)
    , m_state(new CanvasViewModel(*model.canvas, this))
{
    setObjectName(QStringLiteral("canvas.view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new DocumentHeader(QStringLiteral("Canvases"), QStringLiteral("New canvas"), this);
    m_titleMenu = header->titleMenu();
    m_newButton = header->newButton();
    layout->addWidget(header);

    m_files = new CanvasFiles(*this);

    auto* work = new QWidget(this);
    auto* workLayout = new QVBoxLayout(work);
    workLayout->setContentsMargins(kWorkInset, 0, kWorkInset, 0);
    workLayout->setSpacing(kWorkSpacing);
    m_strip = new CanvasStrip(*m_state, [this] { m_files->openImage(); });
    workLayout->addWidget(m_strip);
    m_page = new PageStyle(work);
    m_page->setObjectName(QStringLiteral("canvas.page"));
    auto* inset = new QWidget;
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(kAreaInset, kAreaInset, kAreaInset, 0);
    m_area = new CanvasArea(*m_state);
    m_area->setElementBar(new CanvasElementBar(*m_state));
    insetLayout->addWidget(m_area);
    m_page->setContent(inset);
    // The stretch of 1 gives the page all the height that the strip leaves.
    workLayout->addWidget(m_page, 1);
    layout->addWidget(work, 1);

    m_pickers = new CanvasPickers(*m_state, m_page);
    // The pickers are in none of the layouts built here, so they get the page's size through this
    // filter.
    m_page->installEventFilter(this);

    m_pinch = new CanvasPinch(*this);

    connect(header, &DocumentHeader::renamed, m_state, &CanvasViewModel::rename);
    header->setMenuBuilder([this](QMenu& menu) { m_files->fillMenu(menu); });
    connect(header, &DocumentHeader::newRequested, m_state, &CanvasViewModel::newCanvas);
    connect(model.canvas, &CanvasStore::docsChanged, this, &CanvasView::updateTitle);
    connect(model.canvas, &CanvasStore::currentIDChanged, this, &CanvasView::updateTitle);
    // The store's signals tell of later changes, so the first title has to be set by hand.
    updateTitle();
}

CanvasView::~CanvasView()
{
    // The widgets go before the view state they read, which as the first
    // child would otherwise be deleted first.
    m_pinch->remove();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void CanvasView::updateTitle()
{
    const CanvasDoc& doc = m_app.canvas->current();
    m_titleMenu->setDocument(doc.id.toString(), doc.name);
}

void CanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_pinch->install();
}

void CanvasView::hideEvent(QHideEvent* event)
{
    m_pinch->remove();
    QWidget::hideEvent(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event)
{
    // A widget already has its new size when its resize event arrives, so rect() is current here.
    // The event is passed on rather than swallowed, so the page still handles it.
    if (watched == m_page && event->type() == QEvent::Resize)
        m_pickers->setGeometry(m_page->rect());
    return QWidget::eventFilter(watched, event);
}
