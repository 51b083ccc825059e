#include "librairies.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

Librairies::Librairies(QComboBox *nameComboBox, QTableWidget *table, QWidget *parent)
    : QDialog(parent)
    , m_nameComboBox(nameComboBox)
    , m_table(table)
{
    setObjectName(QStringLiteral("Librairies"));
    resize(400, 300);
    setWindowTitle(tr("Dialog"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
}

Librairies::~Librairies() = default;
