// Clipboard exchange (values, memories, lists), the export of the show, the main window's own drag handlers, the
// library dock, the help tool and the documentation window.
#include "tablecells.h"
#include "mainwindow.h"
#include "safefile.h"

#include "clipboardformats.h"
#include "helpdialog.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "librairies.h"
#include "showdocument.h"

#include "ui_mainwindow.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QModelIndex>

namespace {

constexpr int kDmxTab = 0;
constexpr int kMemoriesTab = 1;
const QString kExportFilter = QStringLiteral("JSON Files (*.json)");
constexpr int kNarrowWidth = 860;
constexpr int kWideWidth = 1000;
constexpr int kWindowHeight = 560;

// The clipboard's text; empty when it holds none (an empty text counts as none: it would only zero channel 1).
QString clipboardText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

// ---- Clipboard ----------------------------------------------------------------------------------------------

void MainWindow::on_actionCopy8_triggered()
{
    if (ui->tabWidget->currentIndex() >= 2)
        return;
    QVector<int> values;
    for (int i = 0; i < 8; ++i)
        values.append(channelValue(i));
    setClipboardText(clipfmt::channelsText(values, 8));
}

void MainWindow::on_actionCopy16_triggered()
{
    if (ui->tabWidget->currentIndex() >= 2)
        return;
    QVector<int> values;
    for (int i = 0; i < showdoc::kChannels; ++i)
        values.append(channelValue(i));
    setClipboardText(clipfmt::channelsText(values, showdoc::kChannels));
}

void MainWindow::on_actionColler_triggered()
{
    const QString text = clipboardText();
    if (text.isEmpty() || ui->tabWidget->currentIndex() != kDmxTab)
        return;
    const QVector<int> values = clipfmt::parsePasteValues(text);
    for (int i = 0; i < values.size(); ++i)
        setPotar(i, values.at(i));
}

void MainWindow::clipboardCopyKey()
{
    qDebug().noquote() << "CTRL+C";
    const int tab = ui->tabWidget->currentIndex();
    if (tab == kDmxTab) {
        on_actionCopy16_triggered();
    } else if (tab == kMemoriesTab) {
        const int row = m_memoryTable->currentRow();
        if (row < 0)
            return;
        setClipboardText(clipfmt::memoryText({tablecells::text(m_memoryTable, row, kaltoTableWidget::NomColumn),
                                              tablecells::text(m_memoryTable, row, kaltoTableWidget::TpsColumn),
                                              tablecells::text(m_memoryTable, row, kaltoTableWidget::DmxColumn)}));
    }
}

void MainWindow::clipboardPasteKey()
{
    const QString text = clipboardText();
    if (text.isEmpty())
        return;
    const int tab = ui->tabWidget->currentIndex();
    if (tab == kDmxTab) {
        const QVector<int> values = clipfmt::parseKeyPasteValues(text);
        for (int i = 0; i < values.size(); ++i)
            setPotar(i, values.at(i));
    } else if (tab == kMemoriesTab) {
        // Only a whole memory replaces the current row; a row is never invented for it.
        const int row = m_memoryTable->currentRow();
        clipfmt::Memory memory;
        if (row < 0 || row >= m_memoryTable->rowCount() || !clipfmt::parseMemoryText(text, memory))
            return;
        const QVector<showdoc::MemoryRow> before = memoryRows();
        m_memoryTable->setItem(row, kaltoTableWidget::NomColumn, new QTableWidgetItem(memory.nom));
        auto *values = new QTableWidgetItem(memory.dmx);
        values->setFlags(values->flags() & ~Qt::ItemIsEditable);
        m_memoryTable->setItem(row, kaltoTableWidget::DmxColumn, values);
        m_memoryTable->setItem(row, kaltoTableWidget::TpsColumn, new QTableWidgetItem(memory.tps));
        fillMemoriesCombo();
        ui->memoiresComboBox->setCurrentIndex(row);
        recordMemories(showcmd::Step::PasteMemory, before, row);
    }
}

void MainWindow::on_list2ClipboardPushButton_clicked()
{
    QVector<clipfmt::Memory> memories;
    for (int row = 0; row < m_memoryTable->rowCount(); ++row) {
        memories.append({tablecells::text(m_memoryTable, row, kaltoTableWidget::NomColumn),
                         tablecells::text(m_memoryTable, row, kaltoTableWidget::TpsColumn),
                         tablecells::text(m_memoryTable, row, kaltoTableWidget::DmxColumn)});
    }
    setClipboardText(clipfmt::listText(memories));
}

void MainWindow::on_clipboard2ListPushButton_clicked()
{
    const QString text = clipboardText();
    if (text.isEmpty())
        return;
    const QVector<clipfmt::ListLine> lines = clipfmt::parseListText(text);
    if (lines.isEmpty())
        return;
    // Line i goes to row r0 + i, so skipped lines leave old rows between pasted ones; without a current row the
    // list goes after the last row. Past the end of the table, memories are appended rather than lost.
    const int first = m_memoryTable->currentRow() >= 0 ? m_memoryTable->currentRow() : m_memoryTable->rowCount();
    const QVector<showdoc::MemoryRow> before = memoryRows();
    for (const clipfmt::ListLine &line : lines) {
        const int row = qMin(first + line.line, m_memoryTable->rowCount());
        m_memoryTable->insertMemory(row, line.memory.nom, line.memory.tps, line.memory.dmx);
    }
    fillMemoriesCombo();
    // The whole list is one step.
    recordMemories(showcmd::Step::PasteList, before, first);
}

void MainWindow::on_exportSLPushButton_clicked()
{
    const QString startDir = m_exportFileName.isEmpty() ? QDir::currentPath() : m_exportFileName;
    commitPendingEdits();
    m_exportFileName = showdoc::withDefaultSuffix(
        m_prompts->saveFileName(this, tr("Enregistrer sous"), startDir, kExportFilter), QStringLiteral("json"));
    addScreenToJSON();
    // The export is a copy for another program: the show file itself is still unsaved, so the dirty flag stays.
    QString error;
    if (m_exportFileName.isEmpty() || !safefile::writeAtomically(m_exportFileName, showdoc::fileBytes(m_root), &error)) {
        qWarning("Couldn't open save file.");
        if (!error.isEmpty())
            qWarning().noquote() << error;
    }
}

// ---- Drag and drop onto the window itself (only the memory table takes drops) -------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    Q_UNUSED(event)
    qDebug().noquote() << "DragEnterEvent";
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    qDebug().noquote() << "Accept";
    event->accept();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    Q_UNUSED(event)
    qDebug().noquote() << "Drop";
}

// ---- Library dock -------------------------------------------------------------------------------------------

void MainWindow::on_libNameComboBox_currentIndexChanged(int index)
{
    // The combo box is filled while the library object is still being built; it shows library 0 itself then.
    if (m_libraries)
        m_libraries->showLibrary(index);
}

void MainWindow::on_libTableWidget_clicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QStringList parts = tablecells::text(ui->libTableWidget, index.row(), 2).split(QLatin1Char(','));
    for (int i = 0; i < showdoc::kChannels; ++i)
        setPotar(i, i < parts.size() ? showdoc::dmxValue(parts.at(i)) : 0);
}

void MainWindow::on_libTableWidget_activated(const QModelIndex &index)
{
    Q_UNUSED(index)
}

void MainWindow::on_librairieCheckBox_clicked()
{
    if (ui->librairieCheckBox->isChecked()) {
        ui->dockWidget->show();
        resize(kWideWidth, kWindowHeight);
    } else {
        ui->dockWidget->hide();
        resize(kNarrowWidth, kWindowHeight);
    }
}

void MainWindow::on_dockWidget_visibilityChanged(bool visible)
{
    qDebug().noquote() << (visible ? "true" : "false");
    // The window is wide only while the dock is shown docked beside it.
    if (!visible) {
        m_libWide = 0;
        resize(kNarrowWidth, kWindowHeight);
        return;
    }
    if (ui->dockWidget->isFloating() && m_libWide == 1) {
        m_libWide = 0;
        resize(kNarrowWidth, kWindowHeight);
    }
    if (!ui->dockWidget->isFloating() && m_libWide == 0) {
        m_libWide = 1;
        resize(kWideWidth, kWindowHeight);
    }
}

// ---- Help tool and documentation ----------------------------------------------------------------------------

void MainWindow::on_actionAide_triggered()
{
    qDebug().noquote().nospace() << "Show HTool: " << x() << m_helpTool->offset().x();
    m_helpTool->move(mapToGlobal(QPoint(0, 0)) + m_helpTool->offset());
    m_helpTool->show();
}

void MainWindow::forwardToHelpTool(QEvent *event)
{
    if (!m_helpTool)
        return;
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_helpTool->raiseAboveAll();
        break;
    case QEvent::WindowDeactivate:
        m_helpTool->releaseAbove();
        break;
    case QEvent::Move:
        // Frame x, client-area y: the window's geometry is already the new one while its move event runs (the
        // event's own position is the frame's for some moves and the client area's for others).
        m_helpTool->move(QPoint(pos().x(), geometry().y()) + m_helpTool->offset());
        break;
    case QEvent::Hide:
        m_helpTool->close();
        break;
    default:
        break;
    }
}

void MainWindow::on_actionDocumentation_triggered()
{
    m_helpDialog->show();
    m_helpDialog->raise();
    m_helpDialog->activateWindow();
}
