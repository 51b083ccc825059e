#include "helptool.h"

#include "ui_helptool.h"

#include <QDebug>
#include <QMouseEvent>
#include <QWindow>

helpTool::helpTool(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::helpTool)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the tool (its "X", or the main window being minimised) must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
}

helpTool::~helpTool() = default;

void helpTool::setOffset(const QPoint &offset)
{
    m_offset = offset;
}

void helpTool::setHelpText(const QString &html)
{
    ui->helpTextEdit->setHtml(html);
}

QString helpTool::helpText() const
{
    return ui->helpTextEdit->toHtml();
}

void helpTool::raiseAboveAll()
{
    setStaysOnTop(true);
}

void helpTool::releaseAbove()
{
    setStaysOnTop(false);
}

bool helpTool::isAboveAll() const
{
    const QWindow *window = windowHandle();
    const Qt::WindowFlags flags = window ? window->flags() : windowFlags();
    return flags.testFlag(Qt::WindowStaysOnTopHint);
}

void helpTool::setStaysOnTop(bool on)
{
    // Changing the widget's flags would recreate (and hide) a shown window; the native window takes the new
    // stacking hint in place, without moving or activating it.
    if (QWindow *window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        if (on && isVisible())
            window->raise();
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void helpTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    qDebug().noquote() << "Left" << pos();
    m_dragging = true;
    m_pressGlobal = event->screenPos().toPoint();
    m_pressPos = pos();
    m_pressOffset = m_offset;
}

void helpTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->screenPos().toPoint() - m_pressGlobal;
    move(m_pressPos + delta);
    m_offset = m_pressOffset + delta;
}

void helpTool::on_closePushButton_clicked()
{
    close();
}
