#include "notes/view/NotesViewModel.h"

#include "notes/MarkdownBlock.h"
#include "platform/FileNames.h"
#include "platform/SafeFile.h"

#include <QTextBoundaryFinder>

NotesViewModel::NotesViewModel(NotesStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // Queued: the store may learn of the change in the middle of the
    // editor's own keystroke, and the editor takes new text only after it.
    connect(&m_store, &NotesStore::noteChangedOutside, this, &NotesViewModel::takeOutsideChange,
            Qt::QueuedConnection);
}

void NotesViewModel::takeOutsideChange(const QString& id)
{
    if (id != m_store.currentID())
        return;
    // The editor's document keeps its caret through the replacement as well
    // as it can, and reports where that is; an old range would be wrong.
    // Only a caret where the user is typing goes with its line, which the
    // merge may have moved past the change (another machine's line put in
    // right before it, one begun with the same words after it).
    const std::optional<TextRange> was = std::exchange(m_selection, std::nullopt);
    if (was && was->length == 0) {
        if (const std::optional<qsizetype> caret = m_store.caretAfterOutsideChange(was->location))
            m_selection = TextRange {*caret, 0};
    }
    m_outsideRevision = ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

void NotesViewModel::setPreview(bool preview)
{
    if (m_preview == preview)
        return;
    m_preview = preview;
    Q_EMIT previewChanged(preview);
}

void NotesViewModel::newNote()
{
    m_selection.reset();
    m_store.newNote(QStringLiteral("# "));
    setPreview(false);
}

void NotesViewModel::chooseNote(const QString& id)
{
    m_selection.reset();
    m_store.setCurrentID(id);
}

void NotesViewModel::rename(const QString& typed)
{
    m_store.rename(typed);
}

bool NotesViewModel::importFile(const QString& path)
{
    m_selection.reset();
    if (m_store.importFile(path) != ImportOutcome::imported)
        return false;
    setPreview(true);
    return true;
}

QString NotesViewModel::exportName() const
{
    return noteExportName(m_store.current().title());
}

bool NotesViewModel::writeExport(const QString& path) const
{
    return bool(SafeFile::write(path, m_store.text().toUtf8(), SafeFile::Folders::mustExist));
}

Trash::Result NotesViewModel::deleteCurrent()
{
    m_selection.reset();
    return m_store.deleteCurrent();
}

void NotesViewModel::apply(const FormattingButton& button)
{
    if (m_preview)
        return;
    const TextEdit edit = applyFormattingButton(button, m_store.text(), m_selection);
    m_store.setText(edit.text);
    ++m_revision;
    m_selection = edit.selection;
    Q_EMIT revisionChanged(m_revision);
}

void NotesViewModel::toggleCheck(int line)
{
    m_store.setText(::toggleCheck(m_store.text(), line));
}

QString noteExportName(const QString& title, qsizetype maxBytes)
{
    const QString name = FileNames::exportName(title);
    if (name.toUtf8().size() <= maxBytes)
        return name;
    // Cut between user-perceived characters, so no accent or emoji is torn.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype cut = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        bytes += QStringView(name).sliced(start, end - start).toUtf8().size();
        if (bytes > maxBytes)
            break;
        cut = end;
        start = end;
    }
    return name.first(cut);
}
