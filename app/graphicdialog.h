#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class graphicDialog;
}

class QTimer;

// The channel 9/10/14 modulation dialog (Ctrl+G): the modulated channel, waveform and opening become the byte
// values of channels 9 and 14, sent to the main window's channel panel by "Re-Lancer".
class graphicDialog : public QDialog
{
    Q_OBJECT

public:
    // Delay between clearing channel 9 and sending the new values, so the card restarts the modulation.
    static constexpr int kSendDelayMs = 300;

    explicit graphicDialog(QWidget *parent = nullptr);
    ~graphicDialog() override;

    // Channel 9: modulated channel (1 to 8) in the tens, waveform (0 square .. 3 random) and opening (0
    // "Traversant", 1 "Rideau") in the units: ((type + 5 * channel) * 2 + opening) modulo 256.
    static int channel9Value(int channel, int type, int opening);
    // Channel 14: the slider (0 to 127) in direction 1, 255 minus it in direction 2.
    static int channel14Value(int slider, bool direction1);

    // The timer that sends the second half of "Re-Lancer".
    QTimer *sendTimer() const { return m_sendTimer; }

signals:
    void sendPotar(int num, int val);

public slots:
    // Second half of "Re-Lancer": channels 10, 14 and then 9 get the dialog's values.
    void timerfunc();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_DecCanalSpinBox_valueChanged(int value);
    void on_typeComboBox_currentIndexChanged(int index);
    void on_OuvertureComboBox_currentIndexChanged(int index);
    void on_C14RadioButton1_toggled(bool checked);
    void on_C14HorizontalSlider_valueChanged(int value);
    void on_pushButton_clicked();
    void on_C9GroupBox_toggled(bool on);
    void on_c14GroupBox_toggled(bool on);

private:
    void updateChannel9();
    void updateChannel14();

    std::unique_ptr<Ui::graphicDialog> ui;
    QTimer *m_sendTimer = nullptr;
    // Height of each foldable box when it was first folded or unfolded; unfolding restores it.
    int m_c9Height = -1;
    int m_c14Height = -1;
};
