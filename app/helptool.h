#pragma once

#include <QPoint>
#include <QWidget>
#include <memory>

namespace Ui {
class helpTool;
}

class QMouseEvent;

// The floating panel that explains the current channel values. It sits at an offset from the main window's client
// area, follows the window, stays above other windows while the main window is active, and can be dragged to a
// new offset, which is saved with the show.
class helpTool : public QWidget
{
    Q_OBJECT

public:
    static constexpr QPoint kDefaultOffset{100, 550};

    explicit helpTool(QWidget *parent = nullptr);
    ~helpTool() override;

    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint &offset);
    void setHelpText(const QString &html);
    QString helpText() const;

    // Topmost while the main window is active, an ordinary window otherwise; neither moves, resizes nor
    // activates the tool.
    void raiseAboveAll();
    void releaseAbove();
    bool isAboveAll() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_closePushButton_clicked();

private:
    void setStaysOnTop(bool on);

    std::unique_ptr<Ui::helpTool> ui;
    QPoint m_offset = kDefaultOffset;
    // Drag state recorded at the left-button press.
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressPos;
    QPoint m_pressOffset;
};
