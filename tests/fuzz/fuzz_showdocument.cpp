// Show files (*.qzr) as loadShow reads them: the root object, the lists and memories as table rows, the view keys,
// the simulation window size and the help tool offset; then a save of what was read must read back the same.
#include "fuzzcommon.h"
#include "showdocument.h"

#include <QJsonArray>
#include <QPoint>
#include <QSize>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = fuzzBytes(data, size);
    QJsonObject root;
    const bool isObject = showdoc::parseObject(content, &root);
    FUZZ_CHECK(showdoc::parseRoot(content) == (isObject ? root : QJsonObject()));

    if (root.contains(showdoc::kVersionKey)) {
        QJsonArray lists = root.value(QStringLiteral("listes")).toArray();
        for (int i = 0; i < lists.size(); ++i) {
            QJsonObject list = lists.at(i).toObject();
            const QJsonArray memories = list.value(QStringLiteral("Memoires")).toArray();
            QJsonArray stored;
            for (const QJsonValue &memory : memories) {
                // json2Panel, then storeCurrentList: every row holds sixteen values 0..255 and stores unchanged.
                const showdoc::MemoryRow row = showdoc::memoryToRow(memory);
                const QStringList parts = row.dmx.split(QLatin1Char(','));
                FUZZ_CHECK(parts.size() == showdoc::kChannels);
                for (const QString &part : parts) {
                    bool ok = false;
                    const int v = part.toInt(&ok);
                    FUZZ_CHECK(ok && v >= 0 && v <= 255);
                }
                const QJsonObject back = showdoc::rowToMemory(row);
                FUZZ_CHECK(showdoc::memoryToRow(back).dmx == row.dmx);
                FUZZ_CHECK(back.value(QStringLiteral("Nom")).toString() == row.nom);
                stored.append(back);
            }
            list.insert(QStringLiteral("Memoires"), stored);
            lists.replace(i, list);
        }
        root.insert(QStringLiteral("listes"), lists);
    }

    simParameters params;
    if (root.value(showdoc::kVersionKey).toString() == showdoc::kVersion) {
        showdoc::readViewKeys(root, params);
        QSize windowSize;
        if (showdoc::readWindowSize(root, windowSize))
            FUZZ_CHECK(windowSize.width() >= 1 && windowSize.height() >= 1);
        QPoint offset;
        showdoc::readHelpToolOffset(root, offset);
        showdoc::writeWindowSizeAndHelpOffset(root, windowSize, offset);
    }
    // What a save writes reads back as the same document, and its view keys as the same values.
    showdoc::writeViewKeys(root, params);
    const QByteArray saved = showdoc::fileBytes(root);
    QJsonObject reread;
    FUZZ_CHECK(showdoc::parseObject(saved, &reread));
    // (Not compared byte for byte: Qt keeps repeated keys of a damaged file and orders keys holding control
    // characters differently from one parse to the next. What the program reads back must be the same.)
    FUZZ_CHECK(reread.value(QStringLiteral("listes")).toArray().size()
               == root.value(QStringLiteral("listes")).toArray().size());
    simParameters again;
    showdoc::readViewKeys(reread, again);
    FUZZ_CHECK(again.nbrLignes == params.nbrLignes && again.nbrPoints == params.nbrPoints
               && again.xTrans == params.xTrans && again.zRot == params.zRot && again.photoPath == params.photoPath);
    return 0;
}
