#pragma once

#include <QEvent>
#include <QPoint>
#include <QWidget>
#include <memory>

namespace Ui {
class helpTool;
}

// The floating panel that explains the current channel values. It sits at an offset from the main window; the
// offset is saved with the show.
class helpTool : public QWidget
{
    Q_OBJECT

public:
    explicit helpTool(QWidget *parent = nullptr);
    ~helpTool() override;

    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint &offset);
    void setHelpText(const QString &html);
    QString helpText() const;
    // The main window reports its moves and hides so the tool keeps its place beside it.
    void followMainWindow(QEvent::Type type, const QPoint &mainWindowPos);

private slots:
    void on_closePushButton_clicked();

private:
    std::unique_ptr<Ui::helpTool> ui;
    QPoint m_offset{100, 550};
};
