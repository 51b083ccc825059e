#pragma once

#include <QString>
#include <QtGlobal>

// Layout and view parameters of the simulation window. They travel with the show file so that reopening a show
// restores the layout the operator was looking at.
struct simParameters
{
    quint16 nbrPoints = 8;    // points per line
    quint16 nbrLignes = 8;    // lines
    quint16 taillePoint = 6;  // point size in pixels
    quint16 formePoint = 0;   // point shape: 0 round, 1 square
    quint16 montage = 0;      // disposition: 0 star, 1 matrix, then the free-form shapes
    quint16 espaceLigne = 0;  // column spacing
    QString photoPath;        // background photo, may be empty
    qint32 xTrans = -1;       // view translation; -1 stands for the centre of the drawing area
    qint32 yTrans = -1;
    qint32 xRot = 0;          // view rotation in degrees
    qint32 yRot = 0;
    qint32 zRot = 0;
};
