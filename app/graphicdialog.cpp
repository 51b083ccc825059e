/*
 * Turns the dialog's controls into byte values for channels 9, 10 and 14 and sends them with
 * sendPotar, whose first argument is the channel number minus one. Control changes only refresh
 * the two line edits, which then hold the values to send. The button clears channel 9 and starts
 * the timer; timerfunc then reads the line edits and the channel 10 slider and sends the rest.
 */
#include "graphicdialog.h"

#include "ui_graphicdialog.h"

#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QTimer>

namespace {

constexpr int kFoldedHeight = 20;
constexpr int kUnfoldedMaximumHeight = 1000;

// Folding leaves only the title of the box; unfolding gives it back the height it had at its first toggle.
void fold(QGroupBox *box, bool on, int &rememberedHeight)
{
    // A negative value means no height is recorded yet; it must be read before the limits below
    // change it.
    if (rememberedHeight < 0)
        rememberedHeight = box->height();
    if (on) {
        // In both branches the limits change in the order that keeps the minimum from exceeding
        // the maximum, for remembered heights up to kUnfoldedMaximumHeight.
        box->setMaximumHeight(kUnfoldedMaximumHeight);
        box->setMinimumHeight(rememberedHeight);
    } else {
        box->setMinimumHeight(kFoldedHeight);
        box->setMaximumHeight(kFoldedHeight);
    }
}

} // namespace

graphicDialog::graphicDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::graphicDialog)
{
    ui->setupUi(this);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setInterval(kSendDelayMs);
    connect(m_sendTimer, &QTimer::timeout, this, &graphicDialog::timerfunc);
}

graphicDialog::~graphicDialog() = default;

int graphicDialog::channel9Value(int channel, int type, int opening)
{
    // Doubling 5 * channel puts the channel in the tens: channel 3, type 2, opening 1 gives (2 +
    // 15) * 2 + 1 = 35.
    return ((type + 5 * channel) * 2 + opening) % 256;
}

int graphicDialog::channel14Value(int slider, bool direction1)
{
    // With a slider of 0 to 127, direction 2 covers 255 down to 128, so the directions never share
    // a value: 100 gives 100 or 155.
    return direction1 ? slider : 255 - slider;
}

void graphicDialog::updateChannel9()
{
    ui->c9LineEdit->setText(QString::number(channel9Value(ui->DecCanalSpinBox->value(),
                                                          ui->typeComboBox->currentIndex(),
                                                          ui->OuvertureComboBox->currentIndex())));
}

void graphicDialog::updateChannel14()
{
    ui->c14LineEdit->setText(QString::number(channel14Value(ui->C14HorizontalSlider->value(),
                                                           ui->C14RadioButton1->isChecked())));
}

void graphicDialog::on_DecCanalSpinBox_valueChanged(int)
{
    updateChannel9();
}

void graphicDialog::on_typeComboBox_currentIndexChanged(int)
{
    updateChannel9();
}

void graphicDialog::on_OuvertureComboBox_currentIndexChanged(int)
{
    updateChannel9();
}

void graphicDialog::on_C14RadioButton1_toggled(bool)
{
    updateChannel14();
}

void graphicDialog::on_C14HorizontalSlider_valueChanged(int)
{
    updateChannel14();
}

void graphicDialog::on_pushButton_clicked()
{
    // Clearing channel 9 first stops the running modulation; the new one starts when channel 9 comes back.
    emit sendPotar(8, 0);
    // Starting a timer that is already running restarts its delay, so quick repeated clicks lead
    // to one sending.
    m_sendTimer->start(kSendDelayMs);
    qDebug().noquote() << "emit :";
}

void graphicDialog::timerfunc()
{
    // The timer is not single-shot: without this stop the values would go out again at every
    // interval.
    m_sendTimer->stop();
    // Empty line edits (no control touched yet) read as 0.
    emit sendPotar(9, ui->C10HorizontalSlider->value());
    emit sendPotar(13, ui->c14LineEdit->text().toInt());
    // Channel 9 goes last, so that channels 10 and 14 are already set when the modulation starts.
    emit sendPotar(8, ui->c9LineEdit->text().toInt());
}

void graphicDialog::on_C9GroupBox_toggled(bool on)
{
    fold(ui->C9GroupBox, on, m_c9Height);
}

void graphicDialog::on_c14GroupBox_toggled(bool on)
{
    fold(ui->c14GroupBox, on, m_c14Height);
}

void graphicDialog::changeEvent(QEvent *event)
{
    // The form has its own translations ("Carré"); they follow the language switch of the main window.
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi can put the form's own texts back into the line edits, and timerfunc sends
        // what they contain, so the computed values are saved around it.
        const QString channel9 = ui->c9LineEdit->text();
        const QString channel14 = ui->c14LineEdit->text();
        ui->retranslateUi(this);
        ui->c9LineEdit->setText(channel9);
        ui->c14LineEdit->setText(channel14);
    }
    QDialog::changeEvent(event);
}
