#pragma once

#include "simparameters.h"

#include <QDialog>
#include <QJsonArray>

// The window that renders the cards' effects for the current channel values. The main window creates one
// instance (no parent) for the whole run and points it at its DMX universe.
class simulation : public QDialog
{
    Q_OBJECT

public:
    explicit simulation(QWidget *parent = nullptr);
    ~simulation() override;

    // Copies the parameter block into the window's controls (called after a show is loaded).
    void applyParameters();
    // Free-form layout shapes from the settings file.
    void setShapes(const QJsonArray &shapes);
    const QJsonArray &shapes() const { return m_shapes; }
    // Re-applies the window's texts after a language change.
    void retranslate();

    unsigned char *universe = nullptr;  // the main window's 512-byte DMX universe
    int dmxStart = 0;                   // universe index of the card's first channel
    simParameters params;

private:
    QJsonArray m_shapes;
};
