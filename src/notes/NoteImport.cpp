/*
 * Checks a note's bytes or file against the size and text rules, then pairs the text with a name
 * taken from the file name, or gives the reason for refusal.
 */
#include "notes/NoteImport.h"

#include "platform/FileNames.h"
#include "platform/TextImport.h"

NoteImportResult importNoteBytes(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.size() > kMaxNoteImportBytes)
        return {std::nullopt, NoteImportRefusal::tooLarge};
    std::optional<QString> text = TextImport::decode(bytes);
    if (!text)
        return {std::nullopt, NoteImportRefusal::notText};
    // The refusal is value-initialized to unreadable, the enum's first value, so it means
    // something only when note is empty.
    return {NoteImport{std::move(*text), FileNames::baseName(fileName)}, {}};
}

NoteImportResult importNoteFile(const QString& path)
{
    const TextImport::Result read = TextImport::read(path, kMaxNoteImportBytes);
    if (!read) {
        switch (read.refusal) {
        case TextImport::Refusal::tooLarge: return {std::nullopt, NoteImportRefusal::tooLarge};
        case TextImport::Refusal::notText: return {std::nullopt, NoteImportRefusal::notText};
        default: return {std::nullopt, NoteImportRefusal::unreadable};
        }
    }
    return {NoteImport{*read.text, FileNames::baseName(path)}, {}};
}
