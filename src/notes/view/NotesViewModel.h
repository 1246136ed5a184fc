#pragma once

#include "notes/FormattingButton.h"
#include "notes/NotesStore.h"
#include "notes/TextRange.h"

#include <QObject>
#include <QString>

#include <optional>

// The notes tool's state and the rules that change it, without widgets:
// whether the formatted view shows, the editor's selection, the revision
// that tells the editor to take the store's text, and the commands of the
// title menu, the formatting bar and the preview. All note data lives in the
// store; this keeps no copy of any text.
class NotesViewModel : public QObject
{
    Q_OBJECT
public:
    // An export name longer than this many UTF-8 bytes is cut: with ".md"
    // added it must stay within the 255 bytes a file name may have.
    static constexpr qsizetype kMaxExportNameBytes = 240;

    explicit NotesViewModel(NotesStore& store, QObject* parent = nullptr);

    NotesStore& store() const { return m_store; }

    bool preview() const { return m_preview; }
    void setPreview(bool preview);

    // As last reported by the editor or set by a formatting command, in
    // UTF-16 units of the current note's text.
    const std::optional<TextRange>& selection() const { return m_selection; }
    void setSelection(std::optional<TextRange> selection) { m_selection = selection; }
    int revision() const { return m_revision; }
    // The revision that brought another program's change last (0 for none):
    // the editor begins a new undo history there, as Undo takes back the
    // user's own edits, never another program's.
    int outsideRevision() const { return m_outsideRevision; }

    // The dialogs' flags, true while each is shown.
    bool confirmDelete = false;
    bool openFailed = false;
    bool exportFailed = false;
    bool trashFailed = false;

    void newNote();
    void chooseNote(const QString& id);
    void rename(const QString& typed);

    // Reads a markdown or plain-text file into a new, named, current note
    // and shows it formatted; false when the file was refused.
    bool importFile(const QString& path);

    // The suggested file name for exporting the current note.
    QString exportName() const;
    // Writes the current note's text as UTF-8 to a chosen destination;
    // false when that failed.
    bool writeExport(const QString& path) const;

    Trash::Result deleteCurrent();

    // One click of a formatting button: nothing while the formatted view
    // shows; otherwise the text, the revision and the selection change
    // together.
    void apply(const FormattingButton& button);
    // A click on a check box of the formatted view.
    void toggleCheck(int line);

Q_SIGNALS:
    void previewChanged(bool preview);
    // A formatting command, or another program, replaced the text: the
    // editor takes it, and the selection, once.
    void revisionChanged(int revision);

private:
    void takeOutsideChange(const QString& id);

    NotesStore& m_store;
    bool m_preview = false;
    std::optional<TextRange> m_selection;
    int m_revision = 0;
    int m_outsideRevision = 0;
};

// A note's title as a file name: "/" and ":" become "-", and the name is cut
// to at most maxBytes of UTF-8 without splitting a character.
QString noteExportName(const QString& title, qsizetype maxBytes = NotesViewModel::kMaxExportNameBytes);
