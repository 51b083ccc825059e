// The library file "internalLib.json": the libraries and their memories as the dock's table shows them.
#include "fuzzcommon.h"
#include "librairies.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LibraryFile file;
    if (!parseLibraryFile(fuzzBytes(data, size), &file))
        return 0;
    for (const QJsonValue &library : qAsConst(file.libraries)) {
        // The name is dropped: the call only has to survive a value of any JSON type.
        libraryName(library);
        const QVector<showdoc::MemoryRow> rows = libraryRows(library);
        // A library that is not an object, or whose key holds no array, counts as empty here and
        // must give no rows.
        FUZZ_CHECK(rows.size() == library.toObject().value(QStringLiteral("Memoires")).toArray().size());
        for (const showdoc::MemoryRow &row : rows)
            FUZZ_CHECK(row.dmx.count(QLatin1Char(',')) == showdoc::kChannels - 1);
    }
    return 0;
}
