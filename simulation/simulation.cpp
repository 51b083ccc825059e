#include "simulation.h"

#include <QIcon>

simulation::simulation(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/img/simulOn.png")));
    setModal(false);
    retranslate();
}

simulation::~simulation() = default;

void simulation::applyParameters()
{
    // The parameter block is the reference; the drawing controls read it when they are built.
}

void simulation::setShapes(const QJsonArray &shapes)
{
    m_shapes = shapes;
}

void simulation::retranslate()
{
    setWindowTitle(tr("Simulation"));
}
