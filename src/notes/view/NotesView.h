#pragma once

#include "panel/AlertHost.h"

#include <QUrl>
#include <QWidget>

class AppModel;
class FormattingBar;
class MarkdownPreview;
class NewButton;
class NoteEditor;
class NotesViewModel;
class PageStyle;
class QMenu;
class TitleMenu;
class ToolButton;
class ToolStrip;

// The notes tool: the header with the note menu and the new-note button, the
// strip with the editor/preview switch and the formatting bar, and below it
// the current note as markdown source or formatted. Files dropped anywhere
// on the tool are imported as notes. The view state lives in a
// NotesViewModel made afresh with each view; all notes live in the store.
class NotesView : public QWidget
{
    Q_OBJECT
public:
    static Alert openFailedAlert();
    static Alert exportFailedAlert();
    static Alert trashFailedAlert(const Trash::Result& result);
    // Another program left a version of a note that is no text: it was
    // moved out of the way rather than written over.
    static Alert keptAsideAlert(const QString& title, const QString& path, bool inTrash);
    // Another program renamed a note that was renamed here at once.
    static Alert renamedOnBothSidesAlert(const QString& title, const QString& theirName);

    explicit NotesView(AppModel& model, QWidget* parent = nullptr);
    ~NotesView() override;

    NotesViewModel& state() const { return *m_state; }
    TitleMenu* titleMenu() const { return m_titleMenu; }
    NewButton* newButton() const { return m_newButton; }
    ToolStrip* strip() const { return m_strip; }
    ToolButton* previewButton() const { return m_previewButton; }
    ToolButton* sourceButton() const { return m_sourceButton; }
    FormattingBar* formattingBar() const { return m_formattingBar; }
    NoteEditor* editor() const { return m_editor; }
    MarkdownPreview* preview() const { return m_preview; }

    // Tests record the alerts and answer the question instead of showing them.
    void setAlertSink(AlertHost::AlertSink sink) { m_alerts.setAlertSink(std::move(sink)); }
    void setConfirmSink(AlertHost::ConfirmSink sink) { m_alerts.setConfirmSink(std::move(sink)); }

    // The title menu's entries as they are now.
    void fillTitleMenu(QMenu& menu);
    // A new note, shown in the editor with the caret in it.
    void newNote();
    void openFile();
    void importFile(const QString& path);
    void exportNote();
    void askDelete();
    // The first dropped address is imported (after the drop has finished);
    // false (refused) when nothing was dropped.
    bool handleDrop(const QList<QUrl>& urls);
    Alert deleteQuestion() const;

    // A title as shown in the menu, the header and the delete question: cut
    // with an ellipsis where it would be wider than a menu should be.
    QString shortTitle(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStrip();
    void showContent();
    void replaceContent(QWidget* next);
    void updateTitle();
    void updateStrip();

    AppModel& m_app;
    NotesViewModel* m_state;
    TitleMenu* m_titleMenu;
    NewButton* m_newButton;
    ToolStrip* m_strip = nullptr;
    ToolButton* m_previewButton = nullptr;
    ToolButton* m_sourceButton = nullptr;
    FormattingBar* m_formattingBar = nullptr;
    PageStyle* m_page;
    NoteEditor* m_editor = nullptr;
    MarkdownPreview* m_preview = nullptr;
    QString m_editorNote;
    AlertHost m_alerts;
};
