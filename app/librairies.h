#pragma once

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTableWidget>

#include "showdocument.h"

// A library file's content, read without any widget: the version and the libraries, or nothing when the content
// has no "QZRLib_V" key (anything that is not a JSON object has none).
struct LibraryFile
{
    QString version;
    QJsonArray libraries;
};
bool parseLibraryFile(const QByteArray &content, LibraryFile *file);
// The name of a library (its "Liste") and its memories as table rows, in order.
QString libraryName(const QJsonValue &library);
QVector<showdoc::MemoryRow> libraryRows(const QJsonValue &library);

// The read-only libraries of ready-made memories ("internalLib.json" in the working folder), shown in the main
// window's dock. The dialog itself is never shown: it fills the dock's combo box and table that the main window
// hands over. The program never writes the library file.
class Librairies : public QDialog
{
    Q_OBJECT

public:
    static const QString kFileName;

    // With both widgets given, the libraries are loaded at once (as setWidgets does).
    explicit Librairies(QComboBox *nameComboBox = nullptr, QTableWidget *table = nullptr,
                        QWidget *parent = nullptr);
    ~Librairies() override;

    // Remembers the dock's combo box and table, then loads "internalLib.json".
    void setWidgets(QComboBox *nameComboBox, QTableWidget *table);
    // Reads a library file and lists its libraries in the combo box; false when nothing could be read.
    bool loadLibraries(const QString &fileName);
    // Shows the memories of library `index` in the table; an index that names no library changes nothing.
    void showLibrary(int index);

    QComboBox *nameComboBox() const { return m_nameComboBox; }
    QTableWidget *table() const { return m_table; }
    int libraryCount() const { return m_libraries.size(); }
    const QJsonObject &currentLibrary() const { return m_currentLibrary; }

private:
    QPointer<QComboBox> m_nameComboBox;
    QPointer<QTableWidget> m_table;
    QJsonArray m_libraries;
    QJsonObject m_currentLibrary;
};
