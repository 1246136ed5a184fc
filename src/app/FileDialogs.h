#pragma once

#include "core/PanelController.h"

#include <QFileDialog>

#include <optional>
#include <utility>

class Defaults;

// The open and save dialogs behind the panel's file services, and the answers
// a test run gives instead of showing them.
namespace FileDialogs {

// In a test run, a text under "testOpenFile" answers the open dialog at once
// (the path need not exist). Nothing means: show the real dialog.
std::optional<QString> testOpenAnswer(bool testing, const Defaults& defaults);

// In a test run, a text under "testSaveFile" answers the save dialog at once,
// with the number under "testSaveFormat" (0 when missing) as the format index.
// The index is handed on unchecked, even outside the offered formats.
std::optional<std::pair<QString, int>> testSaveAnswer(bool testing, const Defaults& defaults);

// The filter that offers files with these extensions ("*.csv *.tsv"); every
// file when the list is empty.
QString nameFilter(const QStringList& extensions);

// Modal choice of one existing file. Nothing when cancelled.
std::optional<QString> runOpenDialog(QWidget* parent, const QStringList& extensions, const QString& message);

// Modal choice of a destination with a "Format:" chooser. Nothing when the
// format list is empty or the user cancels.
std::optional<std::pair<QString, int>> runSaveDialog(QWidget* parent, const QString& name,
                                                     const QList<SaveFormat>& formats);

} // namespace FileDialogs

// The save dialog: the chooser labelled "Format:" lists the formats' titles,
// the first chosen; choosing another gives the typed name that format's
// extension. A name without the chosen format's extension gets it when the
// user saves, before the dialog asks about replacing a file, so the answer
// is always the file the user agreed to.
class SaveDialog : public QFileDialog
{
    Q_OBJECT
public:
    SaveDialog(QWidget* parent, const QString& name, const QList<SaveFormat>& formats);

    // The index of the chosen format in the list given.
    int formatIndex() const { return m_index; }

protected:
    void accept() override;

private:
    int chosenIndex(const QString& shown) const;
    void useFormat(int index);

    QList<SaveFormat> m_formats;
    QStringList m_filters;
    int m_index = 0;
};
