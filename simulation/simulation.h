#pragma once

#include "layoutgeometry.h"
#include "ledrenderer.h"
#include "simparameters.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class ledServerLink;

namespace Ui {
class simulation;
}

// The window that renders the cards' effects for the current channel values. The main window creates one
// instance (no parent) for the whole run and points it at its DMX universe. While it is shown, a frame timer
// runs the effects engine on the channels at `dmxStart`, draws every LED of the layout and streams the frame
// to the LED server.
class simulation : public QDialog
{
    Q_OBJECT

public:
    explicit simulation(QWidget *parent = nullptr);
    ~simulation() override;

    // Copies the parameter block into the window's controls (called after a show is loaded).
    void applyParameters();
    // Free-form layout shapes from the settings file; their names follow "étoile" and "matrice".
    void setShapes(const QJsonArray &shapes);
    const QJsonArray &shapes() const { return m_shapes; }
    // Re-applies the window's texts after a language change, without recomputing the layout.
    void retranslate();
    // Where the frames go: "HOST[:PORT]" (the "ledServer" setting). The link connects, and keeps reconnecting.
    void setLedServer(const QString &hostPort);
    ledServerLink *ledServer() const { return m_ledServer; }

    // Recomputes the layout from the controls and gives it to the engine (also resets the engine's effects).
    void computeGeometry();
    const layout::Geometry &geometry() const { return m_geometry; }
    // The last drawn picture (what `graphLabel` shows).
    const QImage &frameImage() const { return m_frame; }

    unsigned char *universe = nullptr;  // the main window's 512-byte DMX universe
    int dmxStart = 0;                   // universe index of the card's first channel
    simParameters params;

    // Seams: the milliseconds since start that drive the engine clock, and the two modal interactions.
    std::function<qint64()> clockSource;
    std::function<QString(QWidget *parent, const QString &caption, const QString &dir)> openFileDialog;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> informationBox;

public slots:
    // One frame: engine clock, engine input, engine frame, indicators, LED server, drawing.
    void timerfunc();
    // The modulation caption shown over the drawing while "Visu Canal 9" is checked.
    void setOverlayText(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_dispositionComboBox_currentIndexChanged(int val);
    void on_lignesSpinBox_valueChanged(int val);
    void on_nbrPointsSpinBox_valueChanged(int val);
    void on_pixelSizeSpinBox_valueChanged(int arg1);
    void on_espaceSpinBox_valueChanged(int arg1);
    void on_formeComboBox_currentIndexChanged(int index);
    void on_initRotPushButton_clicked();
    void on_photoPushButton_clicked();
    void on_visuC9CheckBox_clicked(bool checked);
    void on_holdRadioButton_toggled(bool checked);
    void on_slowRadioButton_toggled(bool checked);

private:
    void updateSpinBoxEnabling(int disposition);
    bool loadBackground(const QString &fileName);
    void feedEngine();
    void showIndicators();
    void drawFrame();
    QTransform viewTransform() const;
    int frameInterval() const;

    std::unique_ptr<Ui::simulation> ui;
    QJsonArray m_shapes;
    layout::Geometry m_geometry;
    ledRenderer m_renderer;
    ledServerLink *m_ledServer = nullptr;
    QLabel *m_overlay = nullptr;
    QTimer *m_frameTimer = nullptr;   // "frameTimer"
    QElapsedTimer m_clock;
    qint64 m_lastClockMs = 0;
    qint64 m_scaledMs = 0;      // elapsed time × 10, or × 1 while slow: engineClock = m_scaledMs / 100
    QImage m_background;        // the photo as loaded
    QImage m_scaledBackground;  // the photo at the drawing size
    QImage m_frame;             // the drawing
    QSize m_area;               // last known size of graphLabel
    QPoint m_dragAnchor;
    QString m_lastWarning;
};
