#include "helptool.h"

#include "ui_helptool.h"

helpTool::helpTool(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::helpTool)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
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

void helpTool::followMainWindow(QEvent::Type type, const QPoint &mainWindowPos)
{
    if (type == QEvent::Move && isVisible())
        move(mainWindowPos + m_offset);
    else if (type == QEvent::Hide)
        hide();
}

void helpTool::on_closePushButton_clicked()
{
    hide();
}
