/*
 * Reads a JSON library file and presents it in two widgets it is handed: library names in a combo
 * box, one library's memories in a table. The free functions turn JSON into plain values and touch
 * no widget; the class passes their results on to the widgets. loadLibraries keeps the parsed
 * array in m_libraries and showLibrary indexes into it, so nothing can be shown before a load has
 * succeeded.
 */
#include "librairies.h"
#include "safefile.h"

#include "tablecells.h"
#include "showdocument.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QFile>
#include <QVBoxLayout>

const QString Librairies::kFileName = QStringLiteral("internalLib.json");

namespace {

const QString kVersionKey = QStringLiteral("QZRLib_V");

} // namespace

bool parseLibraryFile(const QByteArray &content, LibraryFile *file)
{
    const QJsonObject root = showdoc::parseRoot(content);
    if (!root.contains(kVersionKey))
        return false;
    // Only the version key decides success: a missing or non-array "listes" becomes an empty
    // array, and the file still counts as read, with no libraries.
    file->version = root.value(kVersionKey).toString();
    file->libraries = root.value(QStringLiteral("listes")).toArray();
    return true;
}

QString libraryName(const QJsonValue &library)
{
    // An entry that is not an object, or has no "Liste" text, gives an empty name rather than an
    // error.
    return library.toObject().value(QStringLiteral("Liste")).toString();
}

QVector<showdoc::MemoryRow> libraryRows(const QJsonValue &library)
{
    const QJsonArray memories = library.toObject().value(QStringLiteral("Memoires")).toArray();
    QVector<showdoc::MemoryRow> rows;
    rows.reserve(memories.size());
    for (const QJsonValue &memory : memories)
        rows.append(showdoc::memoryToRow(memory));
    return rows;
}

Librairies::Librairies(QComboBox *nameComboBox, QTableWidget *table, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Librairies"));
    resize(400, 300);
    setWindowTitle(tr("Dialog"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);

    if (nameComboBox && table)
        setWidgets(nameComboBox, table);
}

Librairies::~Librairies() = default;

void Librairies::setWidgets(QComboBox *nameComboBox, QTableWidget *table)
{
    // The widgets must be stored before the load at the end, which fills them through these
    // members.
    m_nameComboBox = nameComboBox;
    m_table = table;
    // The combo box is editable so a name can be typed to find a library; typing must not invent one.
    if (m_nameComboBox)
        m_nameComboBox->setInsertPolicy(QComboBox::NoInsert);
    // Library rows are only ever dragged out (copied) into the memory table.
    if (m_table) {
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setDragEnabled(true);
        m_table->setAcceptDrops(false);
        m_table->setDragDropMode(QAbstractItemView::DragOnly);
        m_table->setDefaultDropAction(Qt::CopyAction);
    }
    loadLibraries(kFileName);
}

bool Librairies::loadLibraries(const QString &fileName)
{
    qDebug().noquote() << "Chargement des librairies";
    // Only a regular file of sane size: a FIFO named internalLib.json would block the start.
    QByteArray content;
    if (!safefile::readRegularFile(fileName, &content)) {
        qWarning("Couldn't open internalLib file.");
        return false;
    }
    LibraryFile file;
    if (!parseLibraryFile(content, &file)) {
        qDebug().noquote() << "Pas trouvé QZRLib_V";
        return false;
    }
    qDebug().noquote().nospace() << "Fichier librairie Version " << file.version;
    // Reached only after both reading and parsing succeeded, so a failed load leaves the previous
    // libraries in place.
    m_libraries = file.libraries;
    qDebug().noquote().nospace() << "Nombre de Listes " << m_libraries.size();

    if (m_nameComboBox) {
        for (const QJsonValue &library : qAsConst(m_libraries))
            m_nameComboBox->addItem(libraryName(library));
    }
    // With an empty array, index 0 is out of range and the table stays as it was.
    showLibrary(0);
    return true;
}

void Librairies::showLibrary(int index)
{
    if (index < 0 || index >= m_libraries.size() || !m_table)
        return;
    m_currentLibrary = m_libraries.at(index).toObject();
    qDebug().noquote().nospace() << "Liste : " << libraryName(m_currentLibrary);
    const QVector<showdoc::MemoryRow> rows = libraryRows(m_currentLibrary);
    const int count = rows.size();
    for (int k = 0; k < count; ++k) {
        const showdoc::MemoryRow &row = rows.at(k);
        // Existing rows are reused; k then equals the row count, so the insertion appends. With 2
        // rows and 3 memories, rows 0 and 1 are overwritten and row 2 is added.
        if (k >= m_table->rowCount())
            m_table->insertRow(k);
        tablecells::cell(m_table, k, 0)->setText(row.nom);
        QTableWidgetItem *values = tablecells::cell(m_table, k, 2);
        values->setText(row.dmx);
        // Clears the edit flag alone, so the cell's other flags, such as those for selecting and
        // dragging, are kept.
        values->setFlags(values->flags() & ~Qt::ItemIsEditable);
        tablecells::cell(m_table, k, 1)->setText(row.tps);
    }
    // Drops rows left from a longer library: 5 rows and 3 memories remove rows 4 and 3. A library
    // without memories empties the table.
    while (m_table->rowCount() > count)
        m_table->removeRow(m_table->rowCount() - 1);
}
