// The main window's side of DMX over IP: the "dmxNetwork" setting, the output tick, the panel while a network
// source drives the universe, the menu entry and its dialog. The protocols live in comm/ (DmxNetwork).
#include "mainwindow.h"

#include "channelpanel.h"
#include "dmxnetwork.h"
#include "dmxnetworkdialog.h"
#include "ui_mainwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalMapper>
#include <QSlider>

namespace {
const QString kDmxNetwork = QStringLiteral("dmxNetwork");
}

void MainWindow::startDmxNetwork()
{
    bool cidCreated = false;
    const DmxNetworkSettings settings = DmxNetworkSettings::fromSettings(m_settings, &cidCreated);
    // The CID names this installation for good: made once, then kept with the other settings. A settings file
    // without the key stays without it until something is set (nothing is sent before).
    if (m_settings.contains(kDmxNetwork) && cidCreated)
        m_settings.insert(kDmxNetwork, settings.toJson(m_settings.value(kDmxNetwork).toObject()));

    m_dmxNetwork = new DmxNetwork(this);
    m_dmxNetwork->setObjectName(QStringLiteral("dmxNetwork"));
    connect(m_dmxNetwork, &DmxNetwork::inputStateChanged, this, &MainWindow::refreshNetworkInputState);
    connect(m_dmxNetwork, &DmxNetwork::sendFailed, this,
            [this](const QString &output, const QString &error) {
                ui->statusBar->showMessage(DmxNetworkDialog::sendFailedText(output, error), 5000);
            });
    m_dmxNetwork->apply(settings);

    // The state shown above the sliders while a network source drives them, with the button that takes the
    // panel back once the sources are gone.
    m_networkInputBar = new QWidget(this);
    m_networkInputBar->setObjectName(QStringLiteral("networkInputBar"));
    m_networkInputBar->setStyleSheet(QStringLiteral("#networkInputBar { background-color: rgb(255, 220, 120); }"));
    m_networkInputBar->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(m_networkInputBar);
    layout->setContentsMargins(6, 2, 6, 2);
    m_networkInputLabel = new QLabel(m_networkInputBar);
    m_networkInputLabel->setObjectName(QStringLiteral("networkInputLabel"));
    m_takeBackButton = new QPushButton(m_networkInputBar);
    m_takeBackButton->setObjectName(QStringLiteral("takeBackPushButton"));
    connect(m_takeBackButton, &QPushButton::clicked, this, &MainWindow::takeBackPanel);
    layout->addWidget(m_networkInputLabel, 1);
    layout->addWidget(m_takeBackButton);
    ui->dmxPanelsVerticalLayout->insertWidget(0, m_networkInputBar);
    m_networkInputBar->hide();

    m_dmxNetworkAction = new QAction(this);
    m_dmxNetworkAction->setObjectName(QStringLiteral("actionDmxNetwork"));
    ui->menuFichier->addSeparator();
    ui->menuFichier->addAction(m_dmxNetworkAction);
    connect(m_dmxNetworkAction, &QAction::triggered, this, &MainWindow::showDmxNetworkDialog);

    m_dmxNetworkDialog = new DmxNetworkDialog(this);
    m_dmxNetworkDialog->setNetwork(m_dmxNetwork);
    m_dmxNetworkDialog->setApplyFunction([this](const DmxNetworkSettings &s) { applyDmxNetworkSettings(s); });
    retranslateDmxNetwork();
}

void MainWindow::applyDmxNetworkSettings(const DmxNetworkSettings &settings)
{
    m_dmxNetwork->apply(settings);
    m_settings.insert(kDmxNetwork, settings.toJson(m_settings.value(kDmxNetwork).toObject()));
    refreshNetworkInputState();
}

void MainWindow::showDmxNetworkDialog()
{
    m_dmxNetworkDialog->setSettings(m_dmxNetwork->settings());
    m_dmxNetworkDialog->show();
    m_dmxNetworkDialog->raise();
}

void MainWindow::retranslateDmxNetwork()
{
    if (!m_dmxNetworkAction)
        return;
    m_dmxNetworkAction->setText(DmxNetworkDialog::menuText());
    m_takeBackButton->setText(DmxNetworkDialog::takeBackText());
    refreshNetworkInputState();
}

const unsigned char *MainWindow::dmxNetworkStep()
{
    if (!m_dmxNetwork)
        return m_universe.data();
    // The panel's channels as they stand until the input takes over: what the panel gives back, and what a
    // black-out keeps of the program's own universe meanwhile (at the panel's address).
    if (!m_dmxNetwork->inputDriving()) {
        for (int i = 0; i < panel::kChannels; ++i)
            m_panelBeforeNetwork[size_t(i)] = channelValue(i);
    }
    QByteArray own(panel::kChannels, '\0');
    for (int i = 0; i < panel::kChannels; ++i)
        own[i] = char(m_panelBeforeNetwork[size_t(i)]);
    m_dmxNetwork->setOwnChannels(m_dmxOffset, own);
    const unsigned char *forOutputs = m_dmxNetwork->step(m_universe.data());
    if (m_dmxNetwork->inputDriving())
        followUniverseOnPanel();
    return forOutputs;
}

void MainWindow::followUniverseOnPanel()
{
    // The sliders show what arrives without writing it back: the universe is the network's now.
    // They follow what the desk sends even under black-out, as a desk's faders stay where they are.
    const DmxMerger::Look &look = m_dmxNetwork->inputLook();
    m_potarMapper->blockSignals(true);
    for (int i = 0; i < panel::kChannels; ++i) {
        const int byte = m_dmxOffset + i;
        if (byte < kUniverseSize)
            m_potars[size_t(i)]->setValue(look[size_t(byte)]);
    }
    m_potarMapper->blockSignals(false);
    refreshEffectDescription();
    refreshModulationDescription();
}

void MainWindow::refreshNetworkInputState()
{
    if (!m_networkInputBar)
        return;
    const bool driving = m_dmxNetwork->inputDriving();
    if (driving) {
        const DmxNetworkSettings &s = m_dmxNetwork->settings();
        m_networkInputLabel->setText(DmxNetworkDialog::inputStateText(
            m_dmxNetwork->inputSourceName(), m_dmxNetwork->inputHolding(), s.input.protocol, s.input.universe));
    } else if (m_networkInputBar->isVisibleTo(this)) {
        // Given back: the panel shows again what it held before the network took over.
        m_potarMapper->blockSignals(true);
        for (int i = 0; i < panel::kChannels; ++i)
            m_potars[size_t(i)]->setValue(m_panelBeforeNetwork[size_t(i)]);
        m_potarMapper->blockSignals(false);
        // Its channels go back into the universe by the panel's own rule, so a black-out set or cleared while
        // the network drove is kept (and "Recopie" copies them again).
        for (int i = 0; i < panel::kChannels; ++i)
            potarsAction(i);
        refreshEffectDescription();
        refreshModulationDescription();
    }
    m_takeBackButton->setEnabled(m_dmxNetwork->inputHolding());
    m_networkInputBar->setVisible(driving);
    for (QSlider *slider : m_potars)
        slider->setEnabled(!driving);
}

void MainWindow::networkBlackoutChanged(bool on)
{
    if (!m_dmxNetwork)
        return;
    // The network keeps the program's own universe through it: its channels (given at each tick) come back when
    // black-out clears, as they do without a network input.
    m_dmxNetwork->setBlackout(on);
}

void MainWindow::takeBackPanel()
{
    if (m_dmxNetwork->takeBack())
        dmxNetworkStep(); // gives the universe back now rather than at the next tick
}
