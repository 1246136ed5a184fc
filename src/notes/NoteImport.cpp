#include "notes/NoteImport.h"

#include "platform/FileNames.h"
#include "platform/TextImport.h"

std::optional<NoteImport> readNoteImport(const QString& path)
{
    TextImport::Result text = TextImport::read(path, kMaxNoteImportBytes);
    if (!text)
        return std::nullopt;
    return NoteImport {std::move(*text.text), FileNames::baseName(path)};
}
