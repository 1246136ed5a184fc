#include "sheet/engine/SheetStore.h"

#include "core/ArrivingFiles.h"
#include "core/DocumentId.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"
#include "platform/FileNames.h"
#include "platform/SafeFile.h"
#include "platform/TextImport.h"
#include "sheet/engine/Evaluator.h"
#include "sheet/engine/SheetMerge.h"
#include "sheet/engine/Sorting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringBuilder>
#include <QTimer>

#include <cmath>

namespace {

const QString kCurrentSheetKey = QStringLiteral("currentSheet");
const QString kLegacyFile = QStringLiteral("sheets.json");

// A stored size is a whole number within its limits, halves rounded away
// from zero. Not-a-number has no size and is refused.
std::optional<double> limitedSize(double value, double lowest, double highest)
{
    if (std::isnan(value))
        return std::nullopt;
    if (value <= lowest)
        return lowest;
    return std::round(std::min(value, highest));
}

Sheet sampleSheet()
{
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    sheet.name = QStringLiteral("Desk budget");
    sheet.cells = {
        {"A1", "Item"},  {"B1", "Cost"}, {"A2", "Desk lamp"},    {"B2", "48"},   {"A3", "Monitor arm"},
        {"B3", "129"},   {"A4", "Fern"}, {"B4", "22.5"},         {"A5", "Sticky notes"}, {"B5", "6.75"},
        {"A6", "Total"}, {"B6", "=SUM(B2:B5)"},
    };
    return sheet;
}

Sheet emptySheet(const QString& name)
{
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    sheet.name = name;
    return sheet;
}

} // namespace

SheetStore::SheetStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Sheets"), QStringLiteral("json"), std::move(trash))
    , m_defaults(defaults)
    , m_waits(
          this, [this](const QUuid& id) { return outsideOf(id); },
          [this](const QUuid& id) {
              if (const qsizetype at = indexOf(id); at >= 0)
                  save(Sheet(m_sheets[at]));
          })
{
    load(dataDirectory);
    // A sheet's own file changed in place: its bytes are compared, as a
    // change within one tick of the clock may keep its size and dates.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        for (SettledFile* outside : std::as_const(m_outside)) {
            if (outside->path() == path)
                outside->noticeChange(true);
        }
        watch(path);
    });
    // Renamed over, removed and made again: the folder tells.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        for (SettledFile* outside : std::as_const(m_outside))
            outside->noticeChange(false);
    });
    if (QFileInfo(m_folder.path()).isDir())
        m_watcher.addPath(m_folder.path());
    for (const Sheet& sheet : std::as_const(m_sheets))
        outsideOf(sheet.id);
    m_arrivals = new ArrivingFiles(
        m_folder, SheetFile::kMaxFileBytes, [this] { return heldFiles(); },
        [this](const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp) {
            return takeArrived(entry, bytes, stamp);
        },
        &m_watcher, this);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SheetStore::finishWrites);
}

SheetStore::~SheetStore()
{
    if (!m_waits.isEmpty())
        finishWrites();
}

void SheetStore::watch(const QString& path)
{
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
}

SettledFile* SheetStore::outsideOf(const QUuid& id)
{
    if (SettledFile* outside = m_outside.value(id))
        return outside;
    auto* outside = new SettledFile(SheetFile::kMaxFileBytes, SettledFile::Watching::byOwner, this);
    const QString path = storedPath(id);
    outside->setPath(path);
    if (const auto known = m_synced.constFind(id); known != m_synced.cend())
        outside->setKnown(known->stamp, known->bytes);
    connect(outside, &SettledFile::settled, this,
            [this, id](const SafeFile::ReadResult& version, const FileStamp& stamp) { takeSettled(id, version, stamp); });
    // What landed in a file swapped out is merged by the next write.
    connect(outside, &SettledFile::displacedWritten, this, [this, id] {
        if (const qsizetype at = indexOf(id); at >= 0)
            save(Sheet(m_sheets[at]));
    });
    m_outside.insert(id, outside);
    watch(path);
    return outside;
}

void SheetStore::takeSettled(const QUuid& id, const SafeFile::ReadResult& version, const FileStamp& stamp)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    const bool waited = m_waits.end(id);
    std::optional<Sheet> theirs = version ? decodeFor(id, *version) : std::nullopt;
    if (!theirs) {
        // Gone: a waiting change puts the sheet back; removed while nothing
        // waited, it stays removed on disk.
        if (!version && version.error == SafeFile::ReadError::missing) {
            if (waited)
                save(Sheet(m_sheets[i]));
            return;
        }
        // No sheet (not one, unreadable, too large, a folder): most often a
        // program part way through writing one. After a while longer the
        // sheet as it is here goes to disk and theirs aside, told; left
        // alone, the sheet would be missing from the list at the next start.
        m_waits.waitFor(id, outsideOf(id)->timing().shortMs);
        return;
    }
    const auto known = m_synced.constFind(id);
    const std::optional<Sheet> base = known != m_synced.cend() ? decodeFor(id, known->bytes) : std::nullopt;
    SheetMerge::Conflicts conflicts;
    Sheet merged = mergedOutside(id, base, m_sheets[i], *theirs, &conflicts);
    knowVersion(id, stamp, *version, *theirs);
    const bool changed = !(merged == m_sheets[i]);
    m_sheets[i] = merged;
    if (changed)
        Q_EMIT sheetsChanged();
    // What only we hold goes to disk with theirs.
    if (!(merged == *theirs))
        save(merged);
    if (conflicts.any())
        keepTheirs(merged.name, *theirs, conflicts);
}

void SheetStore::finishWrites()
{
    m_waits.finishAll();
}

void SheetStore::load(const QString& dataDirectory)
{
    m_currentID = DocumentId::read(m_defaults.stringValue(kCurrentSheetKey)).value_or(QUuid::createUuid());
    m_folder.create();
    m_folder.putAwayLeftovers();

    // The single file of earlier versions moves into the folder, one file per
    // sheet; sheets it could not write yet are shown from it all the same.
    QList<Sheet> unmigrated;
    const QString legacy = dataDirectory + u'/' + kLegacyFile;
    const SafeFile::ReadResult legacyBytes = SafeFile::read(legacy, SheetFile::kMaxFileBytes);
    if (std::optional<QList<Sheet>> legacySheets = legacyBytes ? SheetFile::decodeList(*legacyBytes) : std::nullopt;
        legacySheets && !legacySheets->isEmpty()) {
        QList<DocumentFolder::LegacyDocument> documents;
        for (const Sheet& sheet : std::as_const(*legacySheets)) {
            // Read from JSON, so every number is finite and the sheet encodes.
            documents.append({DocumentId::text(sheet.id), SheetFile::encode(sheet).value_or(QByteArray())});
        }
        const QStringList missing = m_folder.migrate(legacy, documents, SheetFile::kMaxFileBytes);
        for (Sheet& sheet : *legacySheets) {
            if (missing.contains(DocumentId::text(sheet.id)))
                unmigrated.append(std::move(sheet));
        }
    }

    // Sheets are listed in the order they were made; the file's name plays no
    // part (a sheet's identity is the one inside it).
    struct Read {
        DocumentFolder::Entry entry;
        Sheet sheet;
        FileStamp stamp;
        QByteArray bytes;
    };
    QList<Read> read;
    for (const DocumentFolder::Entry& entry : m_folder.list(DocumentFolder::Order::oldestCreatedFirst)) {
        // Taken before reading: a change landing meanwhile shows as one later.
        const FileStamp stamp = fileStamp(entry.path);
        const SafeFile::ReadResult bytes = DocumentFolder::read(entry, SheetFile::kMaxFileBytes);
        std::optional<Sheet> sheet = bytes ? SheetFile::decode(*bytes) : std::nullopt;
        // An unreadable file is skipped and left exactly where it is. When it
        // is named by an id, a save of that id would write over it: a sheet
        // of that id read from another file stays out of this run.
        if (const std::optional<QUuid> own =
                m_folder.unreadableOwnFile(entry, bytes, sheet ? std::optional(sheet->id) : std::nullopt))
            m_unwritable.insert(*own);
        if (sheet)
            read.append({entry, std::move(*sheet), stamp, *bytes});
    }
    // Each id is the sheet of its own file "<ID>.json" when that was read,
    // else of the first file holding it. Every other file holding it (a
    // sync client's conflict copy) is a sheet of its own under its own
    // name, kept in that file, so editing one never changes the other.
    QList<DocumentFolder::Entry> entries;
    QList<QUuid> ids;
    for (const Read& one : std::as_const(read)) {
        entries.append(one.entry);
        ids.append(one.sheet.id);
    }
    const QList<DocumentFolder::Role> roles = m_folder.roles(entries, ids, m_unwritable);
    QHash<QUuid, QString> holderNames;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (roles[i] == DocumentFolder::Role::holder)
            holderNames.insert(ids[i], read[i].sheet.name);
    }
    for (qsizetype i = 0; i < read.size(); ++i)
        place(read[i].entry, std::move(read[i].sheet), roles[i], holderNames.value(ids[i]), read[i].stamp,
              read[i].bytes);
    for (Sheet& sheet : unmigrated) {
        if (indexOf(sheet.id) < 0 && !m_unwritable.contains(sheet.id))
            m_sheets.append(std::move(sheet));
    }

    if (m_sheets.isEmpty())
        m_sheets.append(sampleSheet());

    const bool named = std::any_of(m_sheets.cbegin(), m_sheets.cend(),
                                   [this](const Sheet& s) { return s.id == m_currentID; });
    if (!named)
        setCurrentID(m_sheets.first().id);
}

void SheetStore::place(const DocumentFolder::Entry& entry, Sheet sheet, DocumentFolder::Role role,
                       const QString& holderName, const FileStamp& stamp, const QByteArray& bytes)
{
    const QUuid original = sheet.id;
    switch (role) {
    case DocumentFolder::Role::written:
        // Deleting the sheet it became retires it too.
        m_otherFiles[DocumentFolder::copyId(original, entry)].append(entry.path);
        return;
    case DocumentFolder::Role::copy:
        sheet.id = DocumentFolder::copyId(original, entry);
        sheet.name = DocumentFolder::copyName(sheet.name, holderName, entry, original);
        m_paths.insert(sheet.id, entry.path);
        break;
    case DocumentFolder::Role::holder:
        // The sheet of a file of another name is written to "<ID>.json"
        // at its first change, as a copy is, and that file then retired:
        // left, it would come back as a copy at the next start.
        if (entry.path != m_folder.filePath(DocumentId::text(sheet.id)))
            m_paths.insert(sheet.id, entry.path);
        break;
    }
    knowVersion(sheet.id, stamp, bytes, sheet);
    m_sheets.append(std::move(sheet));
}

QSet<QString> SheetStore::heldFiles() const
{
    QSet<QString> held;
    for (const Sheet& sheet : m_sheets) {
        held.insert(storedPath(sheet.id));
        held.insert(filePath(sheet.id));
    }
    for (const QStringList& files : m_otherFiles) {
        for (const QString& file : files)
            held.insert(file);
    }
    return held;
}

bool SheetStore::takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes,
                             const FileStamp& stamp)
{
    // No sheet (yet): offered again once it changes.
    std::optional<Sheet> sheet = bytes ? SheetFile::decode(*bytes) : std::nullopt;
    if (!sheet)
        return false;
    // As at the start: the sheet of its id, unless a sheet of that id is
    // listed already, which makes it a copy of its own.
    const QUuid id = sheet->id;
    const qsizetype holder = indexOf(id);
    // Its own file, damaged at the start, now mended.
    if (holder < 0 && entry.path == filePath(id))
        m_unwritable.remove(id);
    DocumentFolder::Role role = DocumentFolder::Role::holder;
    if (holder >= 0 || m_unwritable.contains(id))
        role = indexOf(DocumentFolder::copyId(id, entry)) >= 0 ? DocumentFolder::Role::written
                                                               : DocumentFolder::Role::copy;
    place(entry, std::move(*sheet), role, holder >= 0 ? m_sheets[holder].name : QString(), stamp, *bytes);
    if (role == DocumentFolder::Role::written)
        return true;
    outsideOf(m_sheets.constLast().id);
    Q_EMIT sheetsChanged();
    return true;
}

void SheetStore::setCurrentID(const QUuid& id)
{
    m_defaults.setValue(kCurrentSheetKey, DocumentId::text(id));
    if (id == m_currentID)
        return;
    Q_EMIT currentAboutToChange();
    m_currentID = id;
    Q_EMIT currentIDChanged();
}

QString SheetStore::filePath(const QUuid& id) const
{
    return m_folder.filePath(DocumentId::text(id));
}

QString SheetStore::storedPath(const QUuid& id) const
{
    const auto copy = m_paths.constFind(id);
    return copy != m_paths.cend() ? *copy : filePath(id);
}

qsizetype SheetStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].id == id)
            return i;
    }
    return -1;
}

void SheetStore::knowVersion(const QUuid& id, const FileStamp& stamp, const QByteArray& bytes, const Sheet& sheet)
{
    Synced& synced = m_synced[id];
    synced.stamp = stamp;
    synced.bytes = bytes;
    synced.recent.add(sheet, sheet.cells.size() + 1);
}

Sheet SheetStore::mergedOutside(const QUuid& id, const std::optional<Sheet>& known, const Sheet& ours,
                                const Sheet& theirs, SheetMerge::Conflicts* conflicts) const
{
    Sheet nothing;
    nothing.id = id;
    const QList<Sheet> versions = m_synced.value(id).recent.candidates(known.value_or(nothing));
    return SheetMerge::merged(SheetMerge::closestBase(versions, theirs), ours, theirs, conflicts);
}

void SheetStore::keepTheirs(const QString& ourName, Sheet theirs, const SheetMerge::Conflicts& conflicts)
{
    keepTheirsAsCopy(*this, m_sheets, &SheetStore::sheetsChanged, ourName, conflicts.described(), std::move(theirs));
}

std::optional<Sheet> SheetStore::decodeFor(const QUuid& id, const QByteArray& bytes) const
{
    return DocumentFolder::readAs(SheetFile::decode(bytes), id, m_paths.contains(id));
}

bool SheetStore::keepAside(const QString& name, const QString& path)
{
    const QString aside = m_folder.keepAside(path, QStringLiteral("Unreadable sheet"));
    m_keptAside.add({name, aside});
    Q_EMIT outsideVersionKeptAside(name, aside);
    return true;
}

SafeFile::WriteResult SheetStore::save(const Sheet& sheet)
{
    const QUuid id = sheet.id;
    const QString path = filePath(id);
    // A copy still in the file it was found in is written to a file of its
    // own id; its old file goes once that write landed.
    const std::optional<QString> copyFile =
        m_paths.contains(id) ? std::optional<QString>(m_paths.value(id)) : std::nullopt;
    Sheet writing = sheet;
    // Another program is still writing the file: the change waits in
    // memory, and goes to disk merged with theirs once it settled.
    SettledFile* outsideFile = outsideOf(id);
    if (m_waits.contains(id) || outsideFile->check()) {
        m_waits.waitFor(id);
        return {};
    }
    const std::optional<QByteArray> bytes = SheetFile::encode(writing);
    if (!bytes || bytes->size() > SheetFile::kMaxFileBytes) {
        const SafeFile::WriteResult refused {bytes ? SafeFile::WriteError::tooLarge : SafeFile::WriteError::failed};
        Q_EMIT writeFinished(path, writing.name, refused);
        return refused;
    }
    const auto known = m_synced.constFind(id);
    const std::optional<QByteArray> knownBytes =
        known == m_synced.cend() || copyFile ? std::nullopt : std::optional<QByteArray>(known->bytes);
    // Another program's version found in the way is merged from the version
    // both started from; one that is no sheet is kept aside, never lost.
    bool outside = false;
    // Theirs, when both changed one key at once.
    std::optional<std::pair<Sheet, SheetMerge::Conflicts>> bothChanged;
    const auto merge = [&](const QByteArray& base, const QByteArray&, const SafeFile::Displaced& theirs) {
        SafeFile::Settlement settled;
        if (!theirs.bytes && theirs.bytes.error == SafeFile::ReadError::missing)
            return settled;
        const std::optional<Sheet> other = theirs.bytes ? decodeFor(id, *theirs.bytes) : std::nullopt;
        // Emptied, cut far shorter or no sheet in the very moment of the
        // write: most often a program part way through writing the file. It
        // finds the file back in place, and the change waits for it to
        // settle; a version already waited out is taken as it is.
        if (SettledFile::isPassing(theirs, base, other.has_value(), outsideFile->knownBytes())) {
            settled.putBack = true;
            return settled;
        }
        if (!other) {
            // Empty, or no sheet at all: kept beside the sheets, never lost.
            if (!theirs.bytes || !theirs.bytes->isEmpty())
                settled.keptAside = keepAside(writing.name, theirs.path);
            return settled;
        }
        SheetMerge::Conflicts conflicts;
        Sheet next = mergedOutside(id, decodeFor(id, base), writing, *other, &conflicts);
        if (conflicts.any())
            bothChanged.emplace(*other, conflicts);
        if (m_synced.contains(id))
            m_synced[id].recent.add(*other, other->cells.size() + 1);
        if (next == writing)
            return settled;
        if (std::optional<QByteArray> merged = SheetFile::encode(next)) {
            writing = std::move(next);
            outside = true;
            settled.rewrite = std::move(*merged);
        } else {
            settled.keptAside = keepAside(writing.name, theirs.path);
        }
        return settled;
    };
    FileStamp stamp;
    const SafeFile::ReplaceResult result =
        SafeFile::replace(path, *bytes, knownBytes, SheetFile::kMaxFileBytes, merge, &stamp);
    if (result.putBack) {
        if (const qsizetype i = indexOf(id); i >= 0)
            m_sheets[i] = std::move(writing);
        m_waits.waitFor(id);
        outsideFile->noticeChange();
        return {};
    }
    if (result) {
        knowVersion(id, stamp, *result.onDisk, writing);
        // A copy now has a file of its own id, and its old file goes; one
        // that can't go now goes with the sheet when it is deleted.
        if (copyFile) {
            if (!m_folder.retire(*copyFile, DocumentId::text(id)))
                m_otherFiles[id].append(*copyFile);
            m_paths.remove(id);
            outsideFile->setPath(path);
        }
        outsideFile->setKnown(stamp, *result.onDisk);
        watch(path);
    } else if (result.onDisk && result.onDisk != knownBytes) {
        // The other program's version went back in place: the sheet holds
        // both until the next write succeeds.
        m_synced[id].stamp = FileStamp();
        m_synced[id].bytes = *result.onDisk;
    }
    const QString name = writing.name;
    if (outside) {
        if (const qsizetype i = indexOf(id); i >= 0)
            m_sheets[i] = std::move(writing);
    }
    Q_EMIT writeFinished(path, name, result.result);
    if (outside)
        Q_EMIT sheetsChanged();
    if (bothChanged)
        keepTheirs(name, bothChanged->first, bothChanged->second);
    return result.result;
}

bool SheetStore::writeAgain(const QString& file)
{
    for (const Sheet& sheet : std::as_const(m_sheets)) {
        if (filePath(sheet.id) == file) {
            save(Sheet(sheet));
            return true;
        }
    }
    return false;
}

const Sheet& SheetStore::current() const
{
    for (const Sheet& sheet : m_sheets) {
        if (sheet.id == m_currentID)
            return sheet;
    }
    return m_sheets.first();
}

Sheet* SheetStore::editableCurrent()
{
    for (Sheet& sheet : m_sheets) {
        if (sheet.id == m_currentID)
            return &sheet;
    }
    return nullptr;
}

void SheetStore::change(const std::function<void(Sheet&)>& edit, bool write)
{
    Sheet* sheet = editableCurrent();
    if (!sheet)
        return;
    const Sheet before = *sheet;
    edit(*sheet);
    const bool changed = !(*sheet == before);
    if (write)
        save(Sheet(*sheet));
    if (changed)
        Q_EMIT sheetsChanged();
}

void SheetStore::saveCurrent()
{
    if (const Sheet* sheet = editableCurrent())
        save(Sheet(*sheet));
}

QString SheetStore::raw(const QString& key) const
{
    return current().cells.value(key);
}

double SheetStore::width(const QString& columnLetter) const
{
    const Sheet& sheet = current();
    return sheet.widths ? sheet.widths->value(columnLetter, kDefaultWidth) : kDefaultWidth;
}

double SheetStore::height(qint64 row) const
{
    const Sheet& sheet = current();
    return sheet.heights ? sheet.heights->value(QString::number(row), kDefaultHeight) : kDefaultHeight;
}

CellFormat SheetStore::format(const QString& key) const
{
    const Sheet& sheet = current();
    return sheet.formats ? sheet.formats->value(key) : CellFormat();
}

qint64 SheetStore::lastUsedRow() const
{
    std::optional<qint64> highest;
    const QMap<QString, QString>& cells = current().cells;
    for (auto it = cells.keyBegin(); it != cells.keyEnd(); ++it) {
        const std::optional<qint64> row = CellKey::readInteger(QStringView(*it).mid(1));
        if (row && (!highest || *row > *highest))
            highest = row;
    }
    return highest.value_or(1);
}

void SheetStore::set(const QString& key, const QString& text)
{
    change([&](Sheet& sheet) {
        const QString trimmed = trimCellText(text);
        if (trimmed.isEmpty())
            sheet.cells.remove(key);
        else
            sheet.cells.insert(key, trimmed);
    });
}

void SheetStore::clear(const QStringList& keys)
{
    change([&](Sheet& sheet) {
        for (const QString& key : keys)
            sheet.cells.remove(key);
    });
}

void SheetStore::setWidth(const QString& columnLetter, double width, bool save)
{
    const std::optional<double> value = limitedSize(width, kMinWidth, kMaxWidth);
    if (!value)
        return;
    change(
        [&](Sheet& sheet) {
            if (!sheet.widths)
                sheet.widths.emplace();
            sheet.widths->insert(columnLetter, *value);
        },
        save);
}

void SheetStore::setHeight(qint64 row, double height, bool save)
{
    const std::optional<double> value = limitedSize(height, kMinHeight, kMaxHeight);
    if (!value)
        return;
    change(
        [&](Sheet& sheet) {
            if (!sheet.heights)
                sheet.heights.emplace();
            sheet.heights->insert(QString::number(row), *value);
        },
        save);
}

void SheetStore::addSheet()
{
    m_sheets.append(emptySheet(QStringLiteral("Sheet %1").arg(m_sheets.size() + 1)));
    Q_EMIT sheetsChanged();
    setCurrentID(m_sheets.last().id);
    saveCurrent();
}

void SheetStore::rename(const QString& name)
{
    if (!editableCurrent() || trimCellText(name).isEmpty())
        return;
    change([&](Sheet& sheet) { sheet.name = name; });
}

Trash::Result SheetStore::deleteCurrent()
{
    const QUuid id = current().id;
    QStringList others = m_otherFiles.take(id);
    // A copy still in its old file: that file, and any of its own id.
    if (const auto copy = m_paths.constFind(id); copy != m_paths.cend())
        others.prepend(*copy);
    const Trash::Result moved = m_folder.trashDocument(DocumentId::text(id), others);
    if (!moved) {
        if (!others.isEmpty())
            m_otherFiles.insert(id, others);
        return moved;
    }
    m_paths.remove(id);
    m_synced.remove(id);
    m_waits.end(id);
    delete m_outside.take(id);
    const qsizetype removed = m_sheets.removeIf([&id](const Sheet& s) { return s.id == id; });
    if (m_sheets.isEmpty())
        m_sheets.append(emptySheet(QStringLiteral("Sheet 1")));
    if (removed > 0)
        Q_EMIT sheetsChanged();
    setCurrentID(m_sheets.first().id);
    saveCurrent();
    return {};
}

void SheetStore::updateFormats(const QStringList& keys, const FormatEdit& edit)
{
    change([&](Sheet& sheet) {
        sheet.formats = applyFormatEdit(sheet.formats.value_or(QMap<QString, CellFormat>()), keys, edit);
    });
}

void SheetStore::clearFormatting(const QStringList& keys)
{
    updateFormats(keys, clearFormatEdit());
}

void SheetStore::sort(qint64 firstRow, qint64 lastRow, const QString& column, bool ascending)
{
    const Sheet* sheet = editableCurrent();
    if (!sheet)
        return;
    std::optional<Sorting::SortedCells> sorted =
        Sorting::sortRows(sheet->cells, sheet->formats, firstRow, lastRow, column, ascending);
    if (!sorted)
        return;
    change([&](Sheet& s) {
        s.cells = std::move(sorted->cells);
        s.formats = std::move(sorted->formats);
    });
}

std::optional<QString> SheetStore::autoSum(const QString& key) const
{
    const QMap<QString, QString>& cells = current().cells;
    return Sorting::autoSum(Evaluator(Evaluator::Cells(cells.begin(), cells.end())), key);
}

SheetStore::ImportOutcome SheetStore::importFile(const QString& path)
{
    // Only a regular file, and only up to the limit: the size is checked
    // before anything is read.
    const TextImport::Result text = TextImport::read(path, Delimited::kMaxImportBytes);
    if (!text)
        return ImportOutcome::refused;
    const QString separator = Delimited::detectSeparator(*text, path);
    const Delimited::LimitedTable table =
        Delimited::parseLimited(*text, separator, Delimited::kMaxImportRows, Delimited::kMaxImportFields);
    if (table.rows.isEmpty())
        return ImportOutcome::refused;
    Delimited::ImportedCells imported = Delimited::cellsFromTable(table, Delimited::decimalMarkFor(separator, table));

    Sheet sheet = emptySheet(FileNames::baseName(path));
    sheet.cells = std::move(imported.cells);
    m_sheets.append(std::move(sheet));
    Q_EMIT sheetsChanged();
    setCurrentID(m_sheets.last().id);
    saveCurrent();
    return imported.cut ? ImportOutcome::cutOff : ImportOutcome::imported;
}

SheetStore::ImportOutcome SheetStore::importAndTell(const QString& path)
{
    return m_imports.keep(importFile(path));
}

QString SheetStore::exportText(const QString& separator) const
{
    const QMap<QString, QString>& cells = current().cells;
    // The extent covers the sheet's own cells; keys beyond row 100 (only in
    // hand-edited files) show nowhere and would make the text unbounded.
    qint64 lastRow = 0;
    int lastColumn = 0;
    for (auto it = cells.keyBegin(); it != cells.keyEnd(); ++it) {
        const std::optional<CellKey::Position> p = CellKey::parse(*it);
        if (!p || p->row > CellKey::kRowCount)
            continue;
        lastRow = qMax(lastRow, p->row);
        lastColumn = qMax(lastColumn, p->column);
    }
    if (lastRow < 1)
        return QString();

    const Evaluator evaluator(Evaluator::Cells(cells.begin(), cells.end()));
    const QStringList& letters = CellKey::columns();
    QString out;
    for (qint64 row = 1; row <= lastRow; ++row) {
        const QString number = QString::number(row);
        for (int column = 0; column <= lastColumn; ++column) {
            if (column > 0)
                out += separator;
            const FormulaResult result = evaluator.value(letters[column] + number);
            QString field;
            if (result.isError()) {
                field = result.error().code();
            } else {
                const V& value = result.value();
                switch (value.kind()) {
                case V::Kind::Num: field = numberText(value.numValue()); break;
                case V::Kind::Str: field = value.strValue(); break;
                case V::Kind::Bool: field = value.boolValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
                case V::Kind::Blank: break;
                }
            }
            out += Delimited::quoteField(field, separator);
        }
        out += QLatin1String(Delimited::kLineEnd);
    }
    return out;
}

namespace {

void remapSheet(Sheet& sheet, const StructuralEdit::Transform& transform)
{
    sheet.cells = StructuralEdit::remapCells(sheet.cells, transform);
    // Present from now on, also when empty.
    sheet.formats = StructuralEdit::remapValues(sheet.formats.value_or(QMap<QString, CellFormat>()), transform);
}

void shiftHeights(Sheet& sheet, qint64 from, qint64 by)
{
    if (sheet.heights)
        sheet.heights = StructuralEdit::shiftRowHeights(*sheet.heights, from, by);
}

void shiftWidths(Sheet& sheet, int from, int by)
{
    if (sheet.widths)
        sheet.widths = StructuralEdit::shiftColumnWidths(*sheet.widths, from, by);
}

} // namespace

void SheetStore::remap(const StructuralEdit::Transform& transform)
{
    change([&](Sheet& sheet) { remapSheet(sheet, transform); });
}

void SheetStore::shiftRowHeights(qint64 from, qint64 by)
{
    const Sheet* sheet = editableCurrent();
    if (!sheet || !sheet->heights)
        return;
    change([&](Sheet& s) { shiftHeights(s, from, by); });
}

void SheetStore::shiftColumnWidths(int from, int by)
{
    const Sheet* sheet = editableCurrent();
    if (!sheet || !sheet->widths)
        return;
    change([&](Sheet& s) { shiftWidths(s, from, by); });
}

void SheetStore::insertRow(qint64 at)
{
    change([&](Sheet& sheet) {
        remapSheet(sheet, StructuralEdit::rowInserted(at));
        shiftHeights(sheet, at, 1);
    });
}

void SheetStore::insertColumn(int at)
{
    change([&](Sheet& sheet) {
        remapSheet(sheet, StructuralEdit::columnInserted(at));
        shiftWidths(sheet, at, 1);
    });
}

void SheetStore::deleteRows(qint64 first, qint64 last)
{
    first = qMax<qint64>(first, 1);
    last = qMin<qint64>(last, CellKey::kRowCount);
    if (first > last)
        return;
    change([&](Sheet& sheet) {
        for (qint64 row = last; row >= first; --row) {
            remapSheet(sheet, StructuralEdit::rowDeleted(row));
            shiftHeights(sheet, row, -1);
        }
    });
}

void SheetStore::deleteColumns(int first, int last)
{
    first = qMax(first, 0);
    last = qMin(last, CellKey::kColumnCount - 1);
    if (first > last)
        return;
    change([&](Sheet& sheet) {
        for (int column = last; column >= first; --column) {
            remapSheet(sheet, StructuralEdit::columnDeleted(column));
            shiftWidths(sheet, column, -1);
        }
    });
}
