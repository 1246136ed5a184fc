#pragma once

#include "core/DocumentFolder.h"
#include "core/ImportsToTell.h"
#include "core/OutsideNotices.h"
#include "core/RecentVersions.h"
#include "core/SettledFile.h"
#include "platform/FileDates.h"
#include "sheet/engine/CellFormatCommands.h"
#include "sheet/engine/Delimited.h"
#include "sheet/engine/Sheet.h"
#include "sheet/engine/SheetMerge.h"
#include "sheet/engine/StructuralEdit.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ArrivingFiles;
class Defaults;

// The owner of every sheet: one JSON file per sheet in the "Sheets" folder of
// the data directory, and the current sheet remembered under "currentSheet".
// Each changing operation edits the current sheet in memory and writes its
// whole file at once (a failure is reported and the change stays in memory).
// Signals fire only on real changes; writes happen either way.
//
// Another program (a sync client, a script) may write a sheet's file too: a
// write never replaces a version the store has not read, but merges it in
// cell by cell (SheetMerge). Every sheet's file is watched: another
// program's version is taken once it has settled (SettledFile), shown at
// once, and merged with a change not yet on disk; a change made while the
// file is still being written waits for it. A second file holding a sheet's id (a sync
// client's conflict copy) is a sheet of its own with its own cells; its
// first change writes it under an id of its own. A sheet file another
// program adds to the folder is listed, last, once it is whole
// (ArrivingFiles).
class SheetStore : public QObject, public OutsideNotices
{
    Q_OBJECT
public:
    static constexpr double kDefaultWidth = 62;
    static constexpr double kDefaultHeight = 20;
    static constexpr double kMinWidth = 28;
    static constexpr double kMaxWidth = 260;
    static constexpr double kMinHeight = 16;
    static constexpr double kMaxHeight = 120;

    // Deleted sheets and the migrated legacy file go to `trash`.
    SheetStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent = nullptr);
    // A change still waiting for another program's write reaches the disk.
    ~SheetStore() override;

    const QList<Sheet>& sheets() const { return m_sheets; }
    QUuid currentID() const { return m_currentID; }
    // Every assignment writes "currentSheet", also of the same value.
    void setCurrentID(const QUuid& id);
    const QString& folder() const { return m_folder.path(); }
    // "<ID>.json", the file the sheet is written to.
    QString filePath(const QUuid& id) const;

    // Writes one sheet's file whole and atomically. Another program's
    // version found there is merged in, and the sheet then holds both.
    SafeFile::WriteResult save(const Sheet& sheet);
    // Writes the sheet kept at `file` again (its last write failed); false
    // when no sheet is kept there.
    bool writeAgain(const QString& file);
    // Waits (a few seconds at most) for files another program is still
    // writing, and writes the changes that waited for them; at quit.
    void finishWrites();

    // --- Reading the current sheet (the one named by currentID, else the first).
    const Sheet& current() const;
    QString raw(const QString& key) const;
    double width(const QString& columnLetter) const;
    double height(qint64 row) const;
    CellFormat format(const QString& key) const;
    // The highest row among the cell keys, 1 for a sheet without any.
    qint64 lastUsedRow() const;

    // --- Cells, sizes and sheets.
    void set(const QString& key, const QString& text);
    void clear(const QStringList& keys);
    // A resize drag passes save = false for every step and calls
    // save(current()) when it ends.
    void setWidth(const QString& columnLetter, double width, bool save);
    void setHeight(qint64 row, double height, bool save);
    void addSheet();
    void rename(const QString& name);
    // Moves the current sheet's file to the Trash and removes the sheet; a
    // sheet whose file can't be moved stays, in the store and on disk, and
    // the result says why. A sheet never written has no file to move.
    Trash::Result deleteCurrent();

    // --- Formats.
    void updateFormats(const QStringList& keys, const FormatEdit& edit);
    void clearFormatting(const QStringList& keys);

    // --- Sorting and the sum shortcut.
    void sort(qint64 firstRow, qint64 lastRow, const QString& column, bool ascending);
    std::optional<QString> autoSum(const QString& key) const;

    // --- CSV and TSV.
    // Refused: missing, not a regular file, too large, not text, or without
    // rows, and no sheet was added. Cut off: rows or fields were cut.
    using ImportOutcome = ::ImportOutcome;
    ImportOutcome importFile(const QString& path);
    // The same, for a file handed over at launch, where no dialog is open to
    // tell how it went: an outcome short of a whole import is kept for the
    // sheet tool to tell.
    ImportOutcome importAndTell(const QString& path);
    ImportsToTell& importsToTell() { return m_imports; }
    QString exportText(const QString& separator) const;

    // --- Structural edits.
    void remap(const StructuralEdit::Transform& transform);
    void shiftRowHeights(qint64 from, qint64 by);
    void shiftColumnWidths(int from, int by);
    // The rows-and-columns commands as one change each: the same steps as
    // remap() and the shifts above, one row or column at a time (deleting
    // from the last to the first), written once at the end instead of after
    // every step, so a long delete costs one write and never leaves a
    // half-done sheet on disk. Rows and columns off the sheet are ignored.
    void insertRow(qint64 at);
    void insertColumn(int at);
    void deleteRows(qint64 first, qint64 last);
    void deleteColumns(int first, int last);

Q_SIGNALS:
    // The sheets or the contents of one of them changed.
    void sheetsChanged();
    // Another sheet is about to become current (chosen, added, imported, or
    // the current one deleted); current() is still the one being left.
    void currentAboutToChange();
    void currentIDChanged();
    // Every write of a document's file, with the name the user knows it by
    // and how it ended: a failed one leaves the old file as it was and the
    // document as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);
    // Another program's version of sheet `name` was no sheet (not one,
    // unreadable, too large) and was kept at `path` beside the sheets; the
    // sheet stays as it is here. Emitted in the middle of a write.
    void outsideVersionKeptAside(const QString& name, const QString& path);
    // Another program changed what was changed here at once (`what`, as
    // SheetMerge::Conflicts::described() words it): the sheet `name` keeps
    // the change made here, and the other program's whole version is a
    // sheet of its own, `copyName`.
    void changedOnBothSides(const QString& name, const QStringList& what, const QString& copyName);

private:
    void load(const QString& dataDirectory);
    // Takes a sheet read from a file into the list: as the sheet of its id
    // (`role` holder), or as a copy of its own (see DocumentFolder::roles);
    // `holderName` is the name of the sheet holding its id.
    void place(const DocumentFolder::Entry& entry, Sheet sheet, DocumentFolder::Role role,
               const QString& holderName, const FileStamp& stamp, const QByteArray& bytes);
    // The files the sheets were read from or are written to.
    QSet<QString> heldFiles() const;
    // A sheet file another program added, whole: listed, watched; false
    // when it is no sheet.
    bool takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp);
    Sheet* editableCurrent();
    // Applies a change to the current sheet (when currentID names one),
    // signals when it really changed, and writes it when asked.
    void change(const std::function<void(Sheet&)>& edit, bool write = true);
    void saveCurrent();

    qsizetype indexOf(const QUuid& id) const;
    // Where the sheet's version is now: a copy not yet written is still in
    // the file it was found in.
    QString storedPath(const QUuid& id) const;
    // A sheet's file read as that sheet: its own id, or any id in a file of
    // another name (a copy keeps the id it was copied with until written).
    std::optional<Sheet> decodeFor(const QUuid& id, const QByteArray& bytes) const;
    // Another program's version that is no sheet at all goes aside beside
    // the sheets, under a name of its own, never written over.
    // The user is told (outsideVersionKeptAside).
    bool keepAside(const QString& name, const QString& path);
    // The other program's version of a sheet both sides changed at once,
    // kept as a sheet of its own with its own id and file, and told of.
    void keepTheirs(const QString& ourName, Sheet theirs, const SheetMerge::Conflicts& conflicts);
    // The watch on a sheet's file, made on first use.
    SettledFile* outsideOf(const QUuid& id);
    void watch(const QString& path);
    // Another program's version of the sheet's file, settled: taken in,
    // merged with a change not yet written, and written when it waited.
    void takeSettled(const QUuid& id, const SafeFile::ReadResult& version, const FileStamp& stamp);

    DocumentFolder m_folder;
    Defaults& m_defaults;
    QList<Sheet> m_sheets;
    QUuid m_currentID;
    // Copies not yet written, and the file each was found in.
    QHash<QUuid, QString> m_paths;
    // Files each sheet was read from besides "<ID>.json", so deleting the
    // sheet retires them too.
    QHash<QUuid, QStringList> m_otherFiles;
    // Each sheet's file as the store last read or wrote it: any other
    // version there is another program's.
    struct Synced {
        FileStamp stamp;
        QByteArray bytes;
        // The versions this store read or wrote lately: another program may
        // have read one of them and written its change on it.
        RecentVersions<Sheet> recent {kRecentCells};
    };
    // Weighed by their cells: a few versions of a huge sheet are not all kept.
    static constexpr qsizetype kRecentCells = 2'000'000;
    void knowVersion(const QUuid& id, const FileStamp& stamp, const QByteArray& bytes, const Sheet& sheet);
    // Theirs merged into ours, from the version theirs most likely started
    // from: the one known (`known`, else nothing) or one read or written lately.
    Sheet mergedOutside(const QUuid& id, const std::optional<Sheet>& known, const Sheet& ours, const Sheet& theirs,
                        SheetMerge::Conflicts* conflicts = nullptr) const;
    QHash<QUuid, Synced> m_synced;
    QHash<QUuid, SettledFile*> m_outside;
    // Sheets whose change waits for another program's write to settle.
    SettleWaits m_waits;
    ImportsToTell m_imports;
    // The folder and every sheet file in it.
    QFileSystemWatcher m_watcher;
    // Ids whose own file is there but can't be read as them.
    QSet<QUuid> m_unwritable;
    ArrivingFiles* m_arrivals = nullptr;
};
