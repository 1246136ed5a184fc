// The to-do file reader on arbitrary bytes: it never crashes, it answers as
// the general JSON reader does, and whatever it accepts is written back and
// read again as the same list.
#include "todo/TodoItem.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TodoFileContents first = readTodoFile(bytes);
    const TodoFileContents general = readTodoFileInGeneral(bytes);
    if (first.error != general.error || first.items != general.items)
        std::abort();
    if (!first.ok())
        return 0;
    const TodoFileContents again = readTodoFile(writeTodoFile(first.items));
    if (!again.ok() || again.items != first.items)
        std::abort();
    return 0;
}
