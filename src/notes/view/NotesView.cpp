#include "notes/view/NotesView.h"

#include "core/PanelController.h"
#include "notes/NotesStore.h"
#include "notes/view/FormattingBar.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NoteEditor.h"
#include "notes/view/NotesViewModel.h"
#include "panel/DocumentHeader.h"
#include "panel/DocumentMenu.h"
#include "panel/FileDropTarget.h"
#include "panel/PageStyle.h"
#include "panel/PanelHeader.h"
#include "panel/TitleMenu.h"
#include "panel/ToolButton.h"
#include "panel/ToolStrip.h"
#include "root/AppModel.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int kWorkSpacing = 5;
constexpr int kWorkInset = 10;
// How wide a title may be in the menu and the delete question.
constexpr int kTitleWidth = 240;

} // namespace

Alert NotesView::openFailedAlert()
{
    return {QStringLiteral("That file couldn't be opened"),
            QStringLiteral("Tindelle opens markdown and plain text files up to 2 MB.")};
}

Alert NotesView::exportFailedAlert()
{
    return {QStringLiteral("The note couldn't be saved there"), {}};
}

Alert NotesView::trashFailedAlert(const Trash::Result& result)
{
    return Alert::trashFailed(QStringLiteral("note"), result);
}

Alert NotesView::keptAsideAlert(const QString& title, const QString& path, bool inTrash)
{
    Alert alert = Alert::keptAside(QStringLiteral("note"), title, QStringLiteral("notes folder"), path);
    if (inTrash)
        alert.message = QStringLiteral("It was moved to the Trash as \u201C%1\u201D; the note stays as it was here.")
                            .arg(QFileInfo(path).fileName());
    return alert;
}

Alert NotesView::renamedOnBothSidesAlert(const QString& title, const QString& theirName)
{
    return {QStringLiteral("\u201C%1\u201D was also renamed in another program, to \u201C%2\u201D.").arg(title, theirName),
            QStringLiteral("The name given here is kept.")};
}

NotesView::NotesView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_app(model)
    , m_state(new NotesViewModel(*model.notes, this))
    , m_alerts(*this)
{
    setObjectName(QStringLiteral("notes.view"));
    new FileDropTarget(*this, [this](const QList<QUrl>& urls) { return handleDrop(urls); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new DocumentHeader(QStringLiteral("Notes"), QStringLiteral("New note"), this);
    m_titleMenu = header->titleMenu();
    m_newButton = header->newButton();
    layout->addWidget(header);

    auto* work = new QWidget(this);
    auto* workLayout = new QVBoxLayout(work);
    workLayout->setContentsMargins(kWorkInset, 0, kWorkInset, 0);
    workLayout->setSpacing(kWorkSpacing);
    buildStrip();
    workLayout->addWidget(m_strip);
    m_page = new PageStyle(work);
    m_page->setObjectName(QStringLiteral("notes.page"));
    workLayout->addWidget(m_page, 1);
    layout->addWidget(work, 1);

    connect(header, &DocumentHeader::renamed, m_state, &NotesViewModel::rename);
    header->setMenuBuilder([this](QMenu& menu) { fillTitleMenu(menu); });
    connect(header, &DocumentHeader::newRequested, this, &NotesView::newNote);
    NotesStore& store = *model.notes;
    connect(&store, &NotesStore::notesChanged, this, [this] {
        updateTitle();
        showContent();
    });
    connect(&store, &NotesStore::currentIDChanged, this, [this] {
        updateTitle();
        showContent();
    });
    // Told once each, also when the tool was not shown at the time. A note
    // deleted while another program wrote it goes to the Trash once that
    // write settled, so its failure too may come with the tool closed.
    tellUntold(this, &store, &NotesStore::outsideVersionKeptAside, store.untoldKeptAside(),
               [this](const NotesStore::KeptAside& kept) {
                   m_alerts.alert(keptAsideAlert(shortTitle(kept.title), kept.path, kept.inTrash));
               });
    tellUntold(this, &store, &NotesStore::trashFailed, store.untoldTrashFailed(),
               [this](const NotesStore::TrashFailed& failed) {
                   m_alerts.alert(trashFailedAlert(failed.result), &m_state->trashFailed);
               });
    tellUntold(this, &store, &NotesStore::renamedOnBothSides, store.untoldRenamed(),
               [this](const NotesStore::Renamed& renamed) {
                   m_alerts.alert(renamedOnBothSidesAlert(shortTitle(renamed.title), shortTitle(renamed.theirName)));
               });
    // A file handed over at launch is told as if it had been opened here.
    tellImports(this, store.importsToTell(), [this](ImportOutcome outcome) {
        if (outcome == ImportOutcome::refused)
            m_alerts.alert(openFailedAlert(), &m_state->openFailed);
    });
    connect(m_state, &NotesViewModel::previewChanged, this, [this] {
        updateStrip();
        showContent();
    });
    updateTitle();
    updateStrip();
    showContent();
}

NotesView::~NotesView() = default;

void NotesView::buildStrip()
{
    m_strip = new ToolStrip(false, QStringLiteral("tools"));
    m_strip->setObjectName(QStringLiteral("notes.strip"));
    m_previewButton = new ToolButton(QStringLiteral("eye"), {}, QStringLiteral("Show the formatted view"));
    m_previewButton->setObjectName(QStringLiteral("notes.showPreview"));
    connect(m_previewButton, &QAbstractButton::clicked, m_state, [this] { m_state->setPreview(true); });
    m_strip->addItem(m_previewButton, QStringLiteral("preview"));
    m_sourceButton = new ToolButton(QStringLiteral("chevron.left.forwardslash.chevron.right"), {},
                                    QStringLiteral("Show the Markdown"));
    m_sourceButton->setObjectName(QStringLiteral("notes.showSource"));
    connect(m_sourceButton, &QAbstractButton::clicked, m_state, [this] {
        m_state->setPreview(false);
        // Back to the Markdown, the keys typed next go into it.
        if (m_editor) {
            m_editor->show();
            m_editor->setFocus(Qt::OtherFocusReason);
        }
    });
    m_strip->addItem(m_sourceButton, QStringLiteral("source"));
    m_strip->addItem(new ToolDivider);
    m_formattingBar = new FormattingBar(*m_state);
    // A click on a formatting button would hand the keyboard to the panel,
    // which takes clicks on empty space, and leave the rewritten selection
    // in an editor nobody types into. The bar takes such clicks itself and
    // passes the keyboard straight on to the editor (eventFilter).
    m_formattingBar->setFocusPolicy(Qt::ClickFocus);
    m_formattingBar->installEventFilter(this);
    m_strip->addItem(m_formattingBar, QStringLiteral("formatting"));
}

void NotesView::updateStrip()
{
    const bool preview = m_state->preview();
    m_previewButton->setOn(preview);
    m_sourceButton->setOn(!preview);
}

void NotesView::updateTitle()
{
    // The header cuts the title to its width itself; the rename field starts
    // from the whole title.
    const Note& note = m_app.notes->current();
    m_titleMenu->setDocument(note.id, note.title());
}

void NotesView::showContent()
{
    NotesStore& store = *m_app.notes;
    if (m_state->preview()) {
        if (!m_preview) {
            m_editor = nullptr;
            m_editorNote.clear();
            m_preview = new MarkdownPreview(*m_state);
            replaceContent(m_preview);
        }
        return;
    }
    // The editor belongs to one note: another current note gets a fresh one.
    if (m_editor && m_editorNote == store.currentID())
        return;
    m_preview = nullptr;
    m_editor = new NoteEditor(*m_state);
    m_editorNote = store.currentID();
    m_editor->setDropHandler([this](const QList<QUrl>& urls) { return handleDrop(urls); });
    replaceContent(m_editor);
}

bool NotesView::eventFilter(QObject* watched, QEvent* event)
{
    // The bar is still being given the focus while this event is delivered,
    // so the editor takes it back on the next turn of the event loop.
    if (watched == m_formattingBar && event->type() == QEvent::FocusIn && m_editor
        && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        QMetaObject::invokeMethod(
            m_editor, [editor = m_editor] { editor->setFocus(Qt::MouseFocusReason); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void NotesView::newNote()
{
    m_state->newNote();
    // Ready for the title: the caret after the new note's "# ".
    if (m_editor) {
        m_editor->moveCursor(QTextCursor::End);
        // The page's layout would show the new editor only later, and a
        // hidden widget takes no focus.
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

void NotesView::replaceContent(QWidget* next)
{
    // The page deletes the old content later; until then it must neither show
    // nor hear the tool's state.
    if (QWidget* old = m_page->content()) {
        old->hide();
        disconnect(m_state, nullptr, old, nullptr);
        disconnect(m_app.notes, nullptr, old, nullptr);
    }
    m_page->setContent(next);
}

QString NotesView::shortTitle(const QString& title) const
{
    return QFontMetrics(font()).elidedText(title, Qt::ElideRight, kTitleWidth);
}

void NotesView::fillTitleMenu(QMenu& menu)
{
    QList<DocumentMenu::Item> documents;
    for (const Note& note : m_app.notes->notes()) {
        const QString id = note.id;
        documents.append({shortTitle(note.title()), [this, id] { m_state->chooseNote(id); }});
    }
    DocumentMenu::addDocuments(menu, documents);
    DocumentMenu::addCommands(menu, {
                                        {QStringLiteral("New Note"), [this] { newNote(); }},
                                        {QStringLiteral("Open Markdown File\u2026"), [this] { openFile(); }},
                                        {QStringLiteral("Export Note\u2026"), [this] { exportNote(); }},
                                        {QStringLiteral("Delete Note\u2026"), [this] { askDelete(); }, true},
                                    });
}

void NotesView::openFile()
{
    PanelController* panel = m_app.panel;
    if (!panel)
        return;
    const std::optional<QString> path =
        panel->openFile({QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt"), QStringLiteral("text")},
                        QStringLiteral("Choose a markdown or text file to view in Tindelle"));
    if (path)
        importFile(*path);
}

void NotesView::importFile(const QString& path)
{
    if (!m_state->importFile(path))
        m_alerts.alert(openFailedAlert(), &m_state->openFailed);
}

void NotesView::exportNote()
{
    PanelController* panel = m_app.panel;
    if (!panel)
        return;
    const QList<SaveFormat> formats {
        {QStringLiteral("Markdown (.md)"), QStringLiteral("md")},
        {QStringLiteral("Plain Text (.txt)"), QStringLiteral("txt")},
    };
    const std::optional<std::pair<QString, int>> chosen = panel->saveFile(m_state->exportName(), formats);
    if (!chosen)
        return;
    if (!m_state->writeExport(chosen->first))
        m_alerts.alert(exportFailedAlert(), &m_state->exportFailed);
}

Alert NotesView::deleteQuestion() const
{
    return Alert::deleteQuestion(shortTitle(m_app.notes->current().title()),
                                 QStringLiteral("The note goes to the Trash, so you can still get it back."));
}

void NotesView::askDelete()
{
    if (!m_alerts.confirm(deleteQuestion(), QStringLiteral("Move to Trash"), &m_state->confirmDelete))
        return;
    if (const Trash::Result moved = m_state->deleteCurrent(); !moved)
        m_alerts.alert(trashFailedAlert(moved), &m_state->trashFailed);
}

bool NotesView::handleDrop(const QList<QUrl>& urls)
{
    return FileDropTarget::openFirstFile(
        *this, urls, [this](const QString& path) { importFile(path); },
        [this] { m_alerts.alert(openFailedAlert(), &m_state->openFailed); });
}
