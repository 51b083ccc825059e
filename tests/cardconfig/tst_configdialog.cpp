// The widget configuration dialog, headless, against in-process virtual cards: the form, the model rules, the
// line table and its LED budget, the live line test, address and line, reading and writing binary and JSON
// cards, files through scripted prompts, the clipboard and the status bar.
#include "cardform.h"
#include "cardsimbus.h"
#include "cardsimport.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "prompts.h"
#include "qtrdm.h"
#include "waits.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Compared as a whole string, so a change in spacing fails the tests as well as a change of
// colour. Expected on the UID field, and on the address field while a line number sets the
// address.
const QString kGrey = QStringLiteral("background-color: rgb(180, 180, 180);");
// Must stay equal to the six UID bytes makeRecord writes at offset 2. The tests also spell it out
// as text, "7a7000000042", in field contents, in the write question and in the name of the card's
// folder.
constexpr quint64 kUid = 0x7A7000000042ULL;

// Globals because a Qt message handler is a plain function pointer and can carry no object. They
// keep their lines after a LogCapture ends, until the next one starts.
QStringList g_debug;
QStringList g_warnings;

// Warnings go to one list and every other type, critical messages included, to the other. While it
// is installed nothing is printed, so the text of a qFatal in find() also lands in a list just
// before the process aborts.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    (type == QtWarningMsg ? g_warnings : g_debug) << message;
}

// Collects the debug and warning lines written while it lives.
struct LogCapture
{
    // Put back by the destructor, so captures must end in the reverse order of their start.
    QtMessageHandler previous;
    // The lists are emptied first, so that a line logged by an earlier test or data row can't
    // satisfy a contains() check here. For the same reason a capture started inside another would
    // wipe the outer one's lines.
    LogCapture()
    {
        g_debug.clear();
        g_warnings.clear();
        previous = qInstallMessageHandler(collect);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

// The spaces just group the digits for the reader: "7A 70" gives the two bytes 0x7A and 0x70.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Reads the size lists of the data tables: "60,0,40" gives 60, 0, 40. An empty string gives an
// empty vector, since empty parts are skipped, and a part that is not a number counts as 0.
QVector<int> ints(const QString &list)
{
    QVector<int> v;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        v << part.toInt();
    return v;
}

QStringList repeated(int count, const QString &text)
{
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << text;
    return l;
}

// Low byte first: 600 is 0x0258 and is stored as 58 02. The array must already reach offset + 1.
void putLe16(QByteArray &b, int offset, int value)
{
    b[offset] = char(value & 0xFF);
    b[offset + 1] = char((value >> 8) & 0xFF);
}

// A 92-byte record laid out by hand, so the dialog's own mapping is checked against the wire layout.
QByteArray makeRecord(int address, int mode, const QVector<int> &sizes, const QByteArray &name = "Salle",
                      const QVector<int> &offsets = {})
{
    // Starting from zeros leaves unused line sizes, unused offsets and the rest of the name field
    // at 0, which is what the dialog has to write back for them.
    QByteArray r(92, '\0');
    putLe16(r, 0, address);
    // The bytes of kUid, most significant first, unlike the 16-bit numbers of the record.
    r.replace(2, 6, hex("7A 70 00 00 00 42"));
    // Non-zero values in bytes that no test edits through the form, as at 53 and 86 to 91.
    // Comparing whole records then also shows whether the dialog carries such bytes through
    // unchanged.
    r.replace(8, 2, hex("C1 C2"));
    // The name has bytes 10 to 45, 36 in all, since the mode follows at 46. Replacing as many
    // bytes as the name has keeps the record at 92.
    r.replace(10, name.size(), name);
    r[46] = char(mode);
    r[47] = char(2);
    // Differs from the form's starting value of 20 and lies within the spin box's 15 to 40, so a
    // field that was not filled from the record shows up and the value is not clamped.
    r[48] = char(25);
    r[49] = char(0x09); // S, LED type 2
    // A line of size 0 adds nothing to the line count, even between two lines in use: sizes 60, 0,
    // 40 give a total of 100 and 2 lines.
    int total = 0, lines = 0;
    // At most eight sizes: the eighth takes bytes 68 and 69, and a ninth would land on the first
    // offset at 70. Eight offsets likewise end at 85, just before the bytes set at 86.
    for (int i = 0; i < sizes.size(); ++i) {
        putLe16(r, 54 + 2 * i, sizes[i]);
        total += sizes[i];
        lines += sizes[i] != 0;
    }
    for (int i = 0; i < offsets.size(); ++i)
        putLe16(r, 70 + 2 * i, offsets[i]);
    putLe16(r, 50, total);
    // Counted from the sizes, which suits a slave record. For a master the byte has another use,
    // so binaryMasterLineCount overwrites it after the call.
    r[52] = char(lines);
    r[53] = char(3);
    r.replace(86, 6, hex("D1 D2 D3 D4 D5 D6"));
    return r;
}

// Stops the whole run on a wrong name instead of returning null to callers that use the result at
// once. QVERIFY can't serve here because it leaves the function with a bare return, which a
// function returning a value does not allow.
template<class T> T *find(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("missing widget %s", name);
    return found;
}

// One dialog on a virtual DMX line, with waits recorded instead of slept and scripted prompts.
struct Rig
{
    // The member order matters, because members are destroyed in reverse. The port inside out
    // keeps a pointer to bus, and out and the dialog are given pointers to rdm, so bus and rdm
    // come first and the dialog last.
    CardSimBus bus;
    qtRdm rdm;
    DmxOutput out{std::make_unique<CardSimDirectPort>(&bus), &rdm};
    QList<int> waits;
    // The lambda writes to waits through this. So waits is declared before it and outlives it, and
    // a Rig must stay where it was built, neither copied nor moved.
    ScopedGlintrowSleep sleep{[this](int ms) { waits << ms; }};
    ScriptedPrompts prompts;
    configDialog dialog;

    // Puts no card on the line: a test adds its own, and does so before setModele when the model
    // is one that reads the card as it opens. A failed QVERIFY here leaves the constructor only,
    // so the test function still goes on, already marked as failed.
    Rig()
    {
        QVERIFY(out.openDmxWidget());
        dialog.setRdm(&rdm);
        dialog.setPrompts(&prompts);
        dialog.setUid(kUid);
    }

    void addJsonCard(const QByteArray &json, int model = 4, int pageSize = 128)
    {
        SimCard c;
        c.uid = kUid;
        c.model = model;
        c.version = 0x00030102;
        c.jsonConfig = json;
        c.readPageSize = pageSize;
        bus.addCard(c);
    }
    void addBinaryCard(const QByteArray &record, int model = 2)
    {
        SimCard c;
        c.uid = kUid;
        c.model = model;
        c.version = 0x00030009;
        c.record = record;
        bus.addCard(c);
    }
    // Returns a copy, so the result shows the card at the moment of the call. Call it again after
    // each action whose effect is to be checked.
    SimCard card() const { return bus.card(kUid); }
    // The dialog's own waits, without the 150 ms every RDM request waits for its reply.
    QList<int> dialogWaits() const
    {
        // Works on a copy, so rig.waits keeps the full list. A wait of exactly 150 ms made by the
        // dialog itself would be dropped here too.
        QList<int> w = waits;
        w.removeAll(150);
        return w;
    }

    template<class T> T *w(const char *name) { return find<T>(&dialog, name); }
    QTableWidget *table() { return w<QTableWidget>("confLignesTableWidget"); }
    // The row must exist: item() returns null for a cell without an item, and this reads through
    // it. Tests that depend on the number of rows check rowCount or the whole column.
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    // Has one entry for each row of the table, so comparing it with a full list checks the number
    // of rows as well as the texts.
    QStringList column(int column)
    {
        QStringList c;
        for (int r = 0; r < table()->rowCount(); ++r)
            c << cell(r, column);
        return c;
    }
    // What an edit in the table does: the item's text changes.
    void type(int row, int column, const QString &text) { table()->item(row, column)->setText(text); }
    // Entry 1 is "Master". A single entry of a combo box can be disabled only through its model,
    // which by default is a QStandardItemModel, hence the cast.
    bool masterEntryEnabled()
    {
        auto *model = qobject_cast<QStandardItemModel *>(w<QComboBox>("S8ModeComboBox")->model());
        return model->item(1)->isEnabled();
    }
    // The first argument of messageChanged is the new text. Clearing the status bar adds an empty
    // string to the list, which readFailures has to take out.
    QStringList statusMessages(QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &args : spy)
            texts << args.at(0).toString();
        return texts;
    }
};

// Text that is not valid JSON, or whose top level is not an object, gives an empty object, so a
// comparison with a filled one fails instead of crashing.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

namespace {
// With GLINTROW_SCREENSHOT_DIR set, a picture of the widget goes there (to look at the dialogs; never checked).
void screenshotFor(QWidget *widget, const QString &name)
{
    // Does nothing when the variable is unset or empty. The folder has to exist already, and a
    // failed save goes unnoticed because the result is not checked.
    const QString dir = qEnvironmentVariable("GLINTROW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// QtTest runs the private slots in the order declared here, initTestCase first, and calls a slot
// once for each row its _data partner adds. Tests share no cards or dialogs, as each builds its
// own. What they do share is the working folder in m_folder, which lasts as long as this object,
// and the process-wide log lists and clipboard.
class TestConfigDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
private slots:
    void initTestCase()
    {
        // The card history goes to cards/ in the working folder: a folder of this run's own.
        QVERIFY(m_folder.isValid());
        // Relative paths such as cards/7a7000000042 in typedValuesSurviveReshows resolve here from
        // now on. If this fails, QtTest skips the tests that follow.
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }
    void anotherCardStartsEmpty();
    void typedValuesSurviveReshows();
    void loadedFileAsksBeforeWriting();
    void formProperties_data();
    void formProperties();
    void formTableAndLists();
    void setModele_data();
    void setModele();
    void ledBudget_data();
    void ledBudget();
    void shortLineSizes();
    void binaryAddressAndLine_data();
    void binaryAddressAndLine();
    void flashRefused_data();
    void flashRefused();
    void writeConfigImage_data();
    void writeConfigImage();
    void initNotAcknowledged();
    void cardLeavesDuringWrite();
    void lineTest_data();
    void lineTest();
    void masterModeModel4_data();
    void masterModeModel4();
    void ambrelOutput();
    void binaryReadAndFlash();
    void jsonReadAndFlash();
    void readFailures_data();
    void readFailures();
    void saveAndLoad();
    void loadFailures_data();
    void loadFailures();
    void failedSaveKeepsFile_data();
    void failedSaveKeepsFile();
    void clipboard();
    void statusBarClears();
    void retranslateKeepsValues();
    void recordCardsShowTheirFieldsOnly_data();
    void recordCardsShowTheirFieldsOnly();
    void binaryMasterLineCount();
    void binaryFileFitsTheRecord();
    void nothingCutOff();
};

// One row for each property of the form as it is before any model or card is set. The rows hold
// the exact French and English texts, so a changed label has to be changed here too.
void TestConfigDialog::formProperties_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // Names the row after what it checks, for example "groupBox.title", so a failure tells the
    // widget and the property without a look at the table.
    auto row = [](const char *object, const char *property, const QVariant &v) {
        QTest::addRow("%s.%s", object, property) << QString::fromLatin1(object) << QString::fromLatin1(property) << v;
    };
    row("configDialog", "windowTitle", QStringLiteral("Configuration"));
    row("configDialog", "size", QSize(800, 543));
    row("modelNameLabel", "text", QStringLiteral("Carte 8 sorties"));
    row("SaveConfigPushButton", "text", QStringLiteral("SaveConfig"));
    row("loadConfigPushButton", "text", QStringLiteral("Load Config"));
    row("S8TotalLedsLineEdit", "readOnly", true);
    row("S8TestLengthHorizontalSlider", "minimum", 0);
    row("S8TestLengthHorizontalSlider", "maximum", 800);
    row("S8TestLengthHorizontalSlider", "pageStep", 1);
    row("S8LengthTestLabel", "text", QStringLiteral("0"));
    row("S8MaxValLabel", "text", QStringLiteral("0"));
    row("groupBox", "title", QStringLiteral("Montage"));
    row("S8RegroupeesCheckBox", "text", QStringLiteral("Sorties regroupees"));
    row("S8MontageSCheckBox", "text", QStringLiteral("Montage S"));
    row("S8DonneesGroupBox", "title", QStringLiteral("Données"));
    row("S8RafraichissementSpinBox", "minimum", 15);
    row("S8RafraichissementSpinBox", "maximum", 40);
    row("S8RafraichissementSpinBox", "value", 20);
    row("configGroupBox", "title", QStringLiteral("Général"));
    row("LireConfigPushButton", "text", QStringLiteral("Lire Config"));
    row("FlasherConfigPushButton", "text", QStringLiteral("Flasher Config"));
    row("progressBar", "maximum", 10);
    row("progressBar", "value", 0);
    row("progressBar", "textVisible", false);
    row("pushButton", "text", QStringLiteral("Copier la config"));
    row("uidLineEdit", "readOnly", true);
    row("uidLineEdit", "styleSheet", kGrey);
    row("versionLineEdit", "readOnly", true);
    row("nomLineEdit", "text", QStringLiteral("qzr"));
    row("S8DmxAddrLineEdit", "text", QStringLiteral("1"));
    row("S8DmxAddrEndLabel", "text", QStringLiteral("->"));
    row("S8numeroLigneSpinBox", "minimum", 1);
    row("S8numeroLigneSpinBox", "maximum", 64);
    row("S8LigneEndLabel", "text", QStringLiteral("->"));
    row("dmxDefaultContinueRadioButton", "text", QStringLiteral("Continue"));
    row("dmxDefaultContinueRadioButton", "checked", true);
    row("dmxDefaultPlayListRadioButton", "text", QStringLiteral("Play List"));
    row("IPaddrLabel", "text", QStringLiteral("Adresse IP :"));
    row("pointCoupureLabel", "text", QStringLiteral("Pixel cut"));
    row("pointCoupureLineEdit", "toolTip", QStringLiteral("1er pixel du 2ième univers DMX"));
    row("ligneCoupureLabel", "text", QStringLiteral("Ligne coupure"));
    row("ligneCoupureLineEdit", "toolTip", QStringLiteral("N° de la première ligne sur l'univers DMX 2"));
    // Pairs of a letter and a word, which is why the inner loop steps by 2. The letter goes into
    // the object name and the word into the tool tip: c253RLineEdit has "Couleur 253 : Rouge". Two
    // channels and four colours make eight rows.
    const char *colours[] = {"R", "Rouge", "G", "Vert", "B", "Bleu", "W", "Blanc"};
    for (const char *c : {"253", "254"}) {
        for (int i = 0; i < 8; i += 2) {
            const QByteArray name = QByteArray("c") + c + colours[i] + "LineEdit";
            row(name.constData(), "toolTip", QStringLiteral("Couleur %1 : %2").arg(c, colours[i + 1]));
        }
    }
    row("outmodeLabel", "text", QStringLiteral("Sortie :"));
    row("outLedRadioButton", "text", QStringLiteral("Led"));
    row("outLedRadioButton", "checked", true);
    row("outDmxRadioButton", "text", QStringLiteral("DMX"));
}

// Uses a bare dialog with no line, prompts or UID, so the values are those the form is built with
// and not what a setter put there.
void TestConfigDialog::formProperties()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    configDialog d;
    // findChild looks at children and not at the object itself, so the rows about the dialog need
    // this case of their own.
    QObject *o = object == QLatin1String("configDialog") ? static_cast<QObject *>(&d)
                                                         : d.findChild<QObject *>(object);
    QVERIFY2(o, qPrintable(object));
    // A property name that doesn't exist gives an invalid QVariant, which equals none of the
    // expected values, so a misspelt row fails.
    QCOMPARE(o->property(property.toLatin1().constData()), expected);
}

// Checks what formProperties can't reach through a property name: the cells, the combo box
// entries, and which widgets can be seen and used before a model is set.
void TestConfigDialog::formTableAndLists()
{
    Rig rig;
    QTableWidget *t = rig.table();
    QCOMPARE(t->rowCount(), 8);
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Nbr Leds"));
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Start offset"));
    // At least 80 pixels each, wider where the header's text needs it (nothingCutOff).
    QVERIFY(t->columnWidth(0) >= 80);
    QVERIFY(t->columnWidth(1) >= 80);
    QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->currentRow(), 0);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(rig.cell(r, c), QStringLiteral("0"));
            // The cast gives both sides the same type, which QCOMPARE requires, whatever integer
            // or flag type textAlignment() returns.
            QCOMPARE(Qt::Alignment(t->item(r, c)->textAlignment()), Qt::AlignCenter);
        }
    }
    auto items = [](QComboBox *box) {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    };
    // An entry's position is the mode number in the records: 0 slave, 1 master, 2 both, as
    // binaryAddressAndLine checks. Reordering the entries would change what is written to cards.
    QCOMPARE(items(rig.w<QComboBox>("S8ModeComboBox")),
             (QStringList{"Slave", "Master", "Master + Slave"}));
    // Here too the position is the stored value: LED type 2 in a record selects the third entry,
    // and choosing entry 1 in masterModeModel4 writes ledType 1. New entries belong at the end.
    QCOMPARE(items(rig.w<QComboBox>("S8DonneesComboBox")),
             (QStringList{"GRB (WS2812)", "BGR", "RGB (UCS2903)", "RBG", "GBR", "BRG", "RGBW", "GRBW"}));
    QCOMPARE(rig.w<QLabel>("modelNameLabel")->font().pointSize(), 12);
    // The UID is shown as twelve lower-case hex digits.
    QCOMPARE(rig.w<QLineEdit>("uidLineEdit")->text(), QStringLiteral("7a7000000042"));
    QVERIFY(!rig.dialog.statusBar()->isSizeGripEnabled());
    // Every widget starts visible and enabled; the model and mode rules decide afterwards. Writing waits for a
    // record (read from the card or loaded).
    QVERIFY(!rig.w<QPushButton>("FlasherConfigPushButton")->isEnabled());
    for (QWidget *child : rig.dialog.findChildren<QWidget *>()) {
        // Names starting with "qt_" and empty names belong to parts Qt makes inside its own
        // widgets, such as scroll bar containers, whose state is not the form's business. The
        // write button has just been checked as disabled.
        if (child->objectName().startsWith(QLatin1String("qt_")) || child->objectName().isEmpty()
            || child->objectName() == QLatin1String("FlasherConfigPushButton"))
            continue;
        // isVisibleTo asks whether the widget would show if the dialog did. isVisible would be
        // false for all of them, since this dialog is not shown.
        QVERIFY2(child->isVisibleTo(&rig.dialog), qPrintable(child->objectName()));
        QVERIFY2(child->isEnabled(), qPrintable(child->objectName()));
    }
}

// For each model code, what the form has to show. ledMax is the budget of the whole card, not of
// one line, and appears in the total's tool tip. An empty version means that opening the model
// does not ask the card for it.
void TestConfigDialog::setModele_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("ledMax");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("ipShown");
    QTest::addColumn<bool>("pixelCutShown");
    QTest::addColumn<bool>("outModeShown");
    QTest::addColumn<bool>("masterEntry");
    QTest::addColumn<bool>("regroupees");
    QTest::addColumn<QString>("version");
    // The 92-byte record has no pixel cut and no output mode: its cards show neither.
    QTest::newRow("1") << 1 << "Carte 8 sorties (Led)" << 850 << 8 << false << false << false << true << true << "";
    QTest::newRow("2") << 2 << "Carte 8 sorties (DMX)" << 340 << 8 << false << false << false << true << true << "";
    QTest::newRow("3") << 3 << "Carte 8 sorties (Led)" << 850 << 8 << false << false << false << false << true
                       << "0.3.1.2";
    QTest::newRow("4") << 4 << "Carte 8 sorties (DMX)" << 340 << 8 << false << true << false << true << true
                       << "0.3.1.2";
    // The card's text in this test has no outMode, so the output is LED, and a model 21 card with
    // LED output can't be master. ambrelOutput covers the same card with DMX output.
    QTest::newRow("21: LED output, no master") << 21 << "Carte Ambrel DMXIN" << 250 << 8 << false << true << true
                                               << false << false << "0.3.1.2";
    QTest::newRow("30: 32 lines, no version") << 30 << "Calculateur Ethernet" << 2000 << 32 << true << true << true
                                              << true << true << "";
    // Codes without a model of their own leave the form as it is.
    QTest::newRow("10: nothing of its own") << 10 << "Carte 8 sorties" << 850 << 8 << true << true << true << true
                                            << true << "";
    // Model 0 without a version is a record card.
    QTest::newRow("256 is 0 in 8 bits") << 256 << "Carte 8 sorties" << 850 << 8 << true << false << false << true
                                        << true << "";
}

// Every row puts the same JSON card on the line, also for models that don't read it on opening.
// The name field then tells whether setModele read the card: "Lue" if it did, and the form's
// starting "qzr" if not.
void TestConfigDialog::setModele()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(int, ledMax);
    QFETCH(int, rows);
    QFETCH(bool, ipShown);
    QFETCH(bool, pixelCutShown);
    QFETCH(bool, outModeShown);
    QFETCH(bool, masterEntry);
    QFETCH(bool, regroupees);
    QFETCH(QString, version);
    Rig rig;
    rig.addJsonCard(R"({"modele":4,"nomCarte":"Lue","masterMode":0})", code);
    LogCapture log;
    rig.dialog.setModele(code);
    // Only the low 8 bits of the code count: 256 is handled and reported as 0.
    QVERIFY(g_debug.contains(QStringLiteral("set Modele : %1").arg(code & 0xFF)));
    QCOMPARE(rig.dialog.modele(), code & 0xFF);
    QCOMPARE(rig.w<QLabel>("modelNameLabel")->text(), label);
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->toolTip(), QStringLiteral("%1 Leds Max").arg(ledMax));
    QCOMPARE(rig.table()->rowCount(), rows);
    // The card's text has no lineSizes, so every row is 0, and the comparison also confirms the
    // number of rows after a change to 32.
    QCOMPARE(rig.column(0), repeated(rows, QStringLiteral("0")));
    QCOMPARE(rig.w<QLineEdit>("IPaddrLineEdit")->isVisibleTo(&rig.dialog), ipShown);
    QCOMPARE(rig.w<QLabel>("IPaddrLabel")->isVisibleTo(&rig.dialog), ipShown);
    QCOMPARE(rig.w<QLineEdit>("pointCoupureLineEdit")->isVisibleTo(&rig.dialog), pixelCutShown);
    QCOMPARE(rig.w<QLabel>("outmodeLabel")->isVisibleTo(&rig.dialog), outModeShown);
    QCOMPARE(rig.masterEntryEnabled(), masterEntry);
    QCOMPARE(rig.w<QCheckBox>("S8RegroupeesCheckBox")->isEnabled(), regroupees);
    QCOMPARE(rig.w<QLineEdit>("versionLineEdit")->text(), version);
    // JSON models read the card as they open.
    const bool json = code == 3 || code == 4 || code == 21 || code == 30;
    // Codes 1, 2, 10 and 256 leave the name alone even though a card that could answer is on the
    // line.
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), json ? QStringLiteral("Lue") : QStringLiteral("qzr"));
}

// The typed size is cut to what the other rows leave of the model's budget, and the slider's
// maximum is that same remainder, at least 1. With 340 LEDs and 100 + 100 + 100 in use, typing 100
// gives 40. With 200 + 200 already over 340, the cell becomes 0, the total stays 400 and the
// slider's maximum is 1.
void TestConfigDialog::ledBudget_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("sizes"); // what the card reported
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("sliderMaximum");
    QTest::newRow("binary 2: fourth row gets what is left") << 2 << "100,100,100" << 3 << "100" << "40" << "340"
                                                            << 40;
    QTest::newRow("JSON 4: fourth row gets what is left") << 4 << "100,100,100" << 3 << "100" << "40" << "340" << 40;
    QTest::newRow("binary 2: others already over") << 2 << "0,200,200" << 3 << "10" << "0" << "400" << 1;
    QTest::newRow("JSON 4: others already over") << 4 << "0,200,200" << 3 << "10" << "0" << "400" << 1;
    QTest::newRow("binary 1: within budget") << 1 << "100" << 1 << "250" << "250" << "350" << 750;
    QTest::newRow("JSON 30: row 20 of 32") << 30 << "" << 20 << "2500" << "2000" << "2000" << 2000;
    // The text stays in the cell as typed and adds 0 to the total, so the slider may go up to 340
    // - 100 = 240.
    QTest::newRow("not a number counts as 0") << 4 << "100" << 2 << "abc" << "abc" << "100" << 240;
}

// Fills the table by the route of each kind of card, a record handed to the dialog or a JSON card
// read on opening, and then edits one cell. Both routes must end in the same budget rule.
void TestConfigDialog::ledBudget()
{
    QFETCH(int, model);
    QFETCH(QString, sizes);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, cell);
    QFETCH(QString, total);
    QFETCH(int, sliderMaximum);
    Rig rig;
    // In these rows models 1 and 2 stand for the 92-byte record, and 4 and 30 for JSON.
    const bool binary = model <= 2;
    if (binary) {
        rig.dialog.setModele(model);
        rig.dialog.setBinaryConfig(makeRecord(1, 0, ints(sizes)));
    } else {
        QJsonArray a;
        for (int s : ints(sizes))
            a.append(s);
        rig.addJsonCard(QJsonDocument(QJsonObject{{"lineSizes", a}}).toJson(QJsonDocument::Compact), model);
        // This call reads the card added just above, so the card has to be on the line first.
        rig.dialog.setModele(model);
    }
    rig.type(row, 0, typed);
    QCOMPARE(rig.cell(row, 0), cell);
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->text(), total);
    QCOMPARE(rig.w<QSlider>("S8TestLengthHorizontalSlider")->maximum(), sliderMaximum);
    QCOMPARE(rig.w<QLabel>("S8MaxValLabel")->text(), QString::number(sliderMaximum));
    // Sizes are two bytes each from offset 54. Only the low byte is compared, which is enough for
    // the 40, 0 and 250 these rows end with.
    if (binary) // the record follows the table
        QCOMPARE(quint8(rig.dialog.binaryRecord().at(54 + 2 * row)), quint8(cell.toInt() & 0xFF));
    // The slider shows the edited row without sending a line test of its own.
    QCOMPARE(rig.w<QSlider>("S8TestLengthHorizontalSlider")->value(), std::min(cell.toInt(), sliderMaximum));
    QCOMPARE(rig.w<QLabel>("S8LengthTestLabel")->text(),
             QString::number(rig.w<QSlider>("S8TestLengthHorizontalSlider")->value()));
    // A line test lights LEDs on the card, so merely typing a size must not send one, although the
    // slider moves.
    QVERIFY(rig.card().lastLineTest.isEmpty());
}

// A lineSizes array may be shorter or longer than the table. Starting every row at 7 and 5 makes
// it visible which cells were written and which were left.
void TestConfigDialog::shortLineSizes()
{
    Rig rig;
    rig.addJsonCard(R"({"lineSizes":[7,7,7,7,7,7,7,7],"startOffset":[5,5,5,5,5,5,5,5]})");
    rig.dialog.setModele(4);
    QCOMPARE(rig.column(0), repeated(8, QStringLiteral("7")));
    LogCapture log;
    rig.dialog.applyJson(QJsonDocument::fromJson(R"({"lineSizes":[10,20,30]})"));
    QCOMPARE(rig.column(0), (QStringList{"10", "20", "30", "7", "7", "7", "7", "7"}));
    // No startOffset: 0 in the rows the sizes cover, the others as they were.
    QCOMPARE(rig.column(1), (QStringList{"0", "0", "0", "5", "5", "5", "5", "5"}));
    // The total is the sum of the array and not of the column: 10 + 20 + 30 = 60, while the five
    // rows below still show 7 each.
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->text(), QStringLiteral("60"));
    QVERIFY(g_debug.contains(QStringLiteral("lineSizes : 3")));
    QVERIFY(!g_debug.contains(QStringLiteral("cell changed 0"))); // filled with the table's signals blocked

    // Entries past the table's rows are ignored but still count in the total.
    rig.dialog.applyJson(QJsonDocument::fromJson(R"({"lineSizes":[1,1,1,1,1,1,1,1,100]})"));
    QCOMPARE(rig.column(0), repeated(8, QStringLiteral("1")));
    // Eight rows of 1 plus the ninth entry of 100, which has no row to go to.
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->text(), QStringLiteral("108"));
}

void TestConfigDialog::binaryAddressAndLine_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("addressEnd");
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("slave at 17, two lines") << 17 << 0 << "60,0,40" << 3 << "à 32" << "à 4";
    QTest::newRow("slave at 1, one line") << 1 << 0 << "60" << 1 << "à 8" << "à 1";
    QTest::newRow("slave at 505: line 64") << 505 << 0 << "10" << 64 << "à 512" << "à 64";
    QTest::newRow("slave at 18: no line") << 18 << 0 << "60,40" << 0 << "->" << "->";
    QTest::newRow("slave at 513: past line 64") << 513 << 0 << "60" << 0 << "->" << "->";
    QTest::newRow("master at 17") << 17 << 1 << "60,40" << 0 << "->" << "->";
    QTest::newRow("master+slave at 17") << 17 << 2 << "60,40" << 0 << "->" << "->";
}

// The record goes on a card as well as straight into the dialog, because setBinaryConfig then asks
// that card for its version.
void TestConfigDialog::binaryAddressAndLine()
{
    QFETCH(int, address);
    QFETCH(int, mode);
    QFETCH(QString, sizes);
    QFETCH(int, line);
    QFETCH(QString, addressEnd);
    QFETCH(QString, lineEnd);
    Rig rig;
    rig.addBinaryCard(makeRecord(address, mode, ints(sizes)));
    rig.dialog.setModele(2);
    rig.dialog.setBinaryConfig(makeRecord(address, mode, ints(sizes)));

    QCOMPARE(rig.w<QLineEdit>("S8DmxAddrLineEdit")->text(), QString::number(address));
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Salle"));
    QCOMPARE(rig.w<QComboBox>("S8ModeComboBox")->currentIndex(), mode);
    QCOMPARE(rig.w<QCheckBox>("S8MontageSCheckBox")->isChecked(), true);
    QCOMPARE(rig.w<QCheckBox>("S8RegroupeesCheckBox")->isChecked(), false);
    QCOMPARE(rig.w<QComboBox>("S8DonneesComboBox")->currentIndex(), 2);
    QCOMPARE(rig.w<QSpinBox>("S8RafraichissementSpinBox")->value(), 25);
    // Without a line number the spin box stays at its minimum of 1, so its value alone says
    // nothing; the radio button checked next tells the two cases apart.
    QCOMPARE(rig.w<QSpinBox>("S8numeroLigneSpinBox")->value(), line > 0 ? line : 1);
    QCOMPARE(rig.w<QRadioButton>("S8LigneRadioButton")->isChecked(), line > 0);
    // While a line number is in charge it decides the address, so the field is locked and grey,
    // and typing can't make the two disagree.
    QCOMPARE(rig.w<QLineEdit>("S8DmxAddrLineEdit")->isReadOnly(), line > 0);
    QCOMPARE(rig.w<QLineEdit>("S8DmxAddrLineEdit")->styleSheet(), line > 0 ? kGrey : QString());
    QCOMPARE(rig.w<QLabel>("S8DmxAddrEndLabel")->text(), addressEnd);
    QCOMPARE(rig.w<QLabel>("S8LigneEndLabel")->text(), lineEnd);
    // Showing the record changed none of it.
    QCOMPARE(rig.dialog.binaryRecord(), makeRecord(address, mode, ints(sizes)));
    // A fresh record is followed, after 800 ms, by the card's version.
    QCOMPARE(rig.w<QLineEdit>("versionLineEdit")->text(), QStringLiteral("0.3.0.9"));
    // Counted in the raw list, where the 150 ms waits of the RDM requests also stand. Exactly one
    // shows that the version was asked once for one record.
    QCOMPARE(rig.waits.count(800), 1);
}

void TestConfigDialog::flashRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lineNumber"); // 0: type the address instead
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    const QString badAddress = QStringLiteral("Err : Adresse entre 1 et 504");
    const QString badLines = QStringLiteral("Entrer le nombre de lignes entre 1 et 128");
    QTest::newRow("line 64 gives 505") << 0 << 64 << "" << "" << badAddress;
    QTest::newRow("address 0") << 0 << 0 << "0" << "" << badAddress;
    QTest::newRow("address not a number") << 0 << 0 << "douze" << "" << badAddress;
    QTest::newRow("master, 0 lines") << 1 << 0 << "1" << "0" << badLines;
    QTest::newRow("master, 129 lines") << 1 << 0 << "1" << "129" << badLines;
    QTest::newRow("master, lines fine, address 505") << 1 << 0 << "505" << "128" << badAddress;
}

// The checks have to come before the first request: a refusal after the init or the reset would
// already have disturbed a card that was working.
void TestConfigDialog::flashRefused()
{
    QFETCH(int, mode);
    QFETCH(int, lineNumber);
    QFETCH(QString, address);
    QFETCH(QString, lines);
    QFETCH(QString, message);
    Rig rig;
    rig.addJsonCard(QStringLiteral(R"({"masterMode":%1,"DMXaddr":9})").arg(mode).toUtf8());
    rig.dialog.setModele(4);
    // The radio button is clicked first, so that the line number is what sets the address when the
    // spin box changes.
    if (lineNumber > 0) {
        rig.w<QRadioButton>("S8LigneRadioButton")->click();
        rig.w<QSpinBox>("S8numeroLigneSpinBox")->setValue(lineNumber);
        QCOMPARE(rig.w<QLineEdit>("S8DmxAddrLineEdit")->text(), QString::number(lineNumber * 8 - 7));
    } else {
        rig.w<QLineEdit>("S8DmxAddrLineEdit")->setText(address);
    }
    if (!lines.isEmpty())
        rig.w<QLineEdit>("nbrLinesLineEdit")->setText(lines);
    // Taken right before the click, because opening the model has already sent requests of its
    // own.
    const int requests = rig.bus.rdmRequests();
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message), QStringList{message});
    QCOMPARE(rig.bus.rdmRequests(), requests); // nothing sent, not even the reset
    // Compared byte for byte with the text the card was given, so even the same content written
    // again in another layout would fail.
    QCOMPARE(rig.card().jsonConfig, QStringLiteral(R"({"masterMode":%1,"DMXaddr":9})").arg(mode).toUtf8());
}

// Pages hold 128 bytes and at least one is sent. The progress bar's maximum is size / 128 + 3 in
// whole division, which is not always pages + 2: 300 bytes give 3 pages and 5 steps, 128 bytes
// give 1 page and 4 steps, and 129 bytes give 2 pages and also 4 steps.
void TestConfigDialog::writeConfigImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("steps");
    QTest::newRow("300 bytes: 3 pages") << 300 << 3 << 5;
    QTest::newRow("empty: one zero page") << 0 << 1 << 3;
    QTest::newRow("92-byte record") << 92 << 1 << 3;
    QTest::newRow("128 bytes: one page") << 128 << 1 << 4;
    QTest::newRow("129 bytes: two pages") << 129 << 2 << 4;
}

// Calls the page writer directly, without the form's checks before it or the reset after it, which
// the flash tests cover.
void TestConfigDialog::writeConfigImage()
{
    QFETCH(int, size);
    QFETCH(int, pages);
    QFETCH(int, steps);
    Rig rig;
    rig.addJsonCard("{}");
    QByteArray data(size, '\0');
    // The letters repeat every 26 bytes, which does not divide 128, so pages differ from one
    // another and a page sent twice or out of place changes the result.
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    // Set up just before the write, so the list holds the messages of this write alone.
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    LogCapture log;
    rig.dialog.writeConfigImage(data, size);

    const SimCard card = rig.card();
    QList<int> expectedPages;
    for (int p = 0; p < pages; ++p)
        expectedPages << p;
    // Pages are numbered from 0 on the wire, and each arrives once and in order. The status bar
    // numbers the same pages from 1.
    QCOMPARE(card.pagesReceived, expectedPages);
    // The commit carries the real size, so the padding of the last page does not become part of
    // the stored text. The transfer area compared next does show it: 300 bytes travel as 384, the
    // last 84 of them zeros.
    QCOMPARE(card.stored.value(qMakePair(0, 0)), data); // committed with size L
    QCOMPARE(card.transferData, data + QByteArray(pages * 128 - size, '\0'));
    QProgressBar *bar = rig.w<QProgressBar>("progressBar");
    QCOMPARE(bar->maximum(), steps);
    // The bar ends full whatever the number of pages, also for 128 bytes, where init, one page and
    // commit are three actions but the maximum is 4.
    QCOMPARE(bar->value(), steps);
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:green}"));
    // The expected waits: 1200 ms for the init, 200 for each page and 200 for the commit. For 300
    // bytes that is 1200 and then 200 four times.
    QList<int> waits{1200};
    for (int p = 0; p < pages; ++p)
        waits << 200;
    waits << 200;
    QCOMPARE(rig.dialogWaits(), waits);
    QStringList messages{"Init Carte"};
    for (int p = 1; p <= pages; ++p)
        messages << QStringLiteral("page: %1").arg(p);
    messages << "Flash";
    QCOMPARE(rig.statusMessages(status), messages);
    QVERIFY(g_debug.contains(QStringLiteral("MAX %1").arg(steps)));
    QVERIFY(g_debug.contains(QStringLiteral("Steps = %1").arg(steps)));
    // Counts whole pages and not the data's size: 384 for 300 bytes, and 128 for an empty image.
    QVERIFY(g_debug.contains(QStringLiteral("sent %1").arg(pages * 128)));
    QVERIFY(!g_debug.contains(QStringLiteral("Recu NACK")));
    QVERIFY(rig.prompts.calls().isEmpty());
}

// If the card doesn't answer the init, no page may follow. The operator is told in three places: a
// message, the status bar and a red bar.
void TestConfigDialog::initNotAcknowledged()
{
    Rig rig; // no card on the line
    rig.dialog.setModele(4);
    // Opening the model failed to read anything, and writing needs a record. This one also passes
    // the address check, so the click gets as far as the init.
    rig.dialog.applyJson(QJsonDocument(QJsonObject{{"masterMode", 0}, {"DMXaddr", 1}}));
    // Drops the waits of the failed read above, so that those checked below belong to the write.
    rig.waits.clear();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    LogCapture log;
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    QProgressBar *bar = rig.w<QProgressBar>("progressBar");
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    // The bar is filled so that the red is seen over its whole length. A write that fails later
    // stops where it was, as in cardLeavesDuringWrite.
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{QStringLiteral("Err à l'initialisation de la carte")});
    // No page and no commit; the reset still goes out after its wait.
    QCOMPARE(rig.statusMessages(status), (QStringList{"Init Carte", "Init Carte : Err", "... RESET ..."}));
    // 1200 for the init and 1500 before the reset. A wait of 200 here would mean that a page or
    // the commit had gone out.
    QCOMPARE(rig.dialogWaits(), (QList<int>{1200, 1500}));
    QVERIFY(g_debug.contains(QStringLiteral("Send Reset")));
}

void TestConfigDialog::cardLeavesDuringWrite()
{
    // The card answers the init and two pages of three, then leaves the line: nothing is committed, the card keeps
    // its configuration and the dialog says the write failed.
    Rig rig;
    const QByteArray before = R"({"masterMode":0,"DMXaddr":9})";
    // Built by hand because the Rig's helpers don't set the number of pages answered before the
    // card falls silent.
    SimCard c;
    c.uid = kUid;
    c.model = 4;
    c.version = 0x00030102;
    c.jsonConfig = before;
    c.pagesBeforeSilence = 2;
    rig.bus.addCard(c);
    // 300 bytes need three pages, one more than the card will answer.
    QByteArray data(300, 'x');
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    LogCapture log;
    QVERIFY(!rig.dialog.writeConfigImage(data, data.size()));
    QCOMPARE(rig.card().pagesReceived, (QList<int>{0, 1}));
    // The commit is what makes the card take over the pages it received. Without it the two pages
    // stay in the transfer area and have no effect.
    QVERIFY(!rig.card().stored.contains(qMakePair(0, 0)));
    QCOMPARE(rig.card().jsonConfig, before);
    QProgressBar *bar = rig.w<QProgressBar>("progressBar");
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    QVERIFY(bar->value() < bar->maximum());
    const QStringList messages = rig.statusMessages(status);
    QVERIFY(!messages.contains(QStringLiteral("Flash")));
    QCOMPARE(messages.last(), QStringLiteral("Err"));
    // The log counts pages from 1, so this is page index 2, the first one missing from the list
    // checked above.
    QVERIFY(g_debug.contains(QStringLiteral("page 3: no answer")));
}

void TestConfigDialog::lineTest_data()
{
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<int>("selectRow"); // -1: stay on row 0
    QTest::addColumn<int>("slider");    // -1: leave it
    QTest::addColumn<QByteArray>("expected");
    //                          row  0  length  sizes of rows 1..8
    QTest::newRow("600 LEDs on line 1") << "0,30" << -1 << 600
                                        << hex("00 00 58 02  58 02 1E 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("selecting line 3") << "0,0,30" << 2 << -1
                                      << hex("02 00 1E 00  00 00 00 00 1E 00 00 00 00 00 00 00 00 00 00 00");
    // The record has 8 for this line and the slider is moved to 9, so 09 must appear twice, while
    // the other seven sizes stay as they are.
    QTest::newRow("slider on line 8") << "1,2,3,4,5,6,7,8" << 7 << 9
                                      << hex("07 00 09 00  01 00 02 00 03 00 04 00 05 00 06 00 07 00 09 00");
}

// Model 1 has a budget of 850, which leaves the slider room for 600 beside the other line's 30.
// With model 2 the slider would stop at 310.
void TestConfigDialog::lineTest()
{
    QFETCH(QString, sizes);
    QFETCH(int, selectRow);
    QFETCH(int, slider);
    QFETCH(QByteArray, expected);
    Rig rig;
    rig.addBinaryCard(makeRecord(1, 0, ints(sizes)), 1);
    rig.dialog.setModele(1);
    rig.dialog.setBinaryConfig(makeRecord(1, 0, ints(sizes)));
    // The row comes first, since the slider belongs to the selected line. Selecting sends a
    // request by itself, and the last request the card got is the one compared.
    if (selectRow >= 0)
        rig.table()->selectRow(selectRow);
    if (slider >= 0)
        rig.w<QSlider>("S8TestLengthHorizontalSlider")->setValue(slider);
    QCOMPARE(rig.card().lastLineTest, expected);
    // Puts the length back together from its two bytes: 0x58 | 0x02 << 8 = 600. The shift binds
    // tighter than the or.
    QCOMPARE(rig.w<QLabel>("S8LengthTestLabel")->text(), QString::number(quint8(expected[2]) | quint8(expected[3]) << 8));
}

void TestConfigDialog::masterModeModel4_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("slave") << 0;
    QTest::newRow("master") << 1;
    QTest::newRow("master + slave") << 2;
}

// Only mode 1 counts as master here; "Master + Slave" keeps the slave's fields. A master shows the
// cut line and the line count, a slave the cut pixel, the line table and the wiring.
void TestConfigDialog::masterModeModel4()
{
    QFETCH(int, mode);
    const bool master = mode == 1;
    Rig rig;
    const QJsonObject card{{"modele", 4}, {"masterMode", mode}, {"cutPixel", 170}, {"nbrLines", 12},
                           {"montage", 3}, {"ledType", 4}};
    rig.addJsonCard(QJsonDocument(card).toJson(QJsonDocument::Compact));
    rig.dialog.setModele(4);
    QCOMPARE(rig.w<QLineEdit>("ligneCoupureLineEdit")->isVisibleTo(&rig.dialog), master);
    QCOMPARE(rig.w<QLabel>("ligneCoupureLabel")->isVisibleTo(&rig.dialog), master);
    QCOMPARE(rig.w<QLineEdit>("pointCoupureLineEdit")->isVisibleTo(&rig.dialog), !master);
    QCOMPARE(rig.w<QLabel>("pointCoupureLabel")->isVisibleTo(&rig.dialog), !master);
    QCOMPARE(rig.w<QLineEdit>("nbrLinesLineEdit")->isEnabled(), master);
    // The card reports 12 lines in all three modes, but outside master mode the field is left
    // empty.
    QCOMPARE(rig.w<QLineEdit>("nbrLinesLineEdit")->text(), master ? QStringLiteral("12") : QString());
    QCOMPARE(rig.table()->isEnabled(), !master);
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->isEnabled(), !master);
    QCOMPARE(rig.w<QCheckBox>("S8RegroupeesCheckBox")->isEnabled(), !master);
    QCOMPARE(rig.w<QCheckBox>("S8MontageSCheckBox")->isEnabled(), !master);

    // Fields are set here whether or not the mode shows them, to check that a value in a hidden or
    // disabled field does not reach the record.
    rig.w<QLineEdit>("ligneCoupureLineEdit")->setText("5");
    rig.w<QLineEdit>("pointCoupureLineEdit")->setText("99");
    rig.w<QCheckBox>("S8MontageSCheckBox")->setChecked(false);
    rig.w<QComboBox>("S8DonneesComboBox")->setCurrentIndex(1);
    const QJsonObject json = rig.dialog.dialogToJson();
    // The default of -1 tells a missing key from one that holds 0: a slave's record must have no
    // cutLine at all.
    QCOMPARE(json.value("cutLine").toInt(-1), master ? 5 : -1);
    // As master the 99 typed in the hidden field is dropped and the card's 170 stays.
    QCOMPARE(json.value("cutPixel").toInt(), master ? 170 : 99);
    QCOMPARE(json.value("nbrLines").toInt(-1), master ? 12 : -1);
    // In master mode the wiring and the LED type are the card's.
    QCOMPARE(json.value("montage").toInt(), master ? 3 : 2);
    QCOMPARE(json.value("ledType").toInt(), master ? 4 : 1);
    // The object returned is also the record the dialog now keeps, so what is saved or copied
    // afterwards matches it.
    QCOMPARE(rig.dialog.currentRecord(), json);

    // Switching the mode swaps the pairs back and forth.
    rig.w<QComboBox>("S8ModeComboBox")->setCurrentIndex(master ? 0 : 1);
    QCOMPARE(rig.w<QLineEdit>("ligneCoupureLineEdit")->isVisibleTo(&rig.dialog), !master);
    QCOMPARE(rig.w<QLineEdit>("pointCoupureLineEdit")->isVisibleTo(&rig.dialog), master);
}

// On model 21 the output kind and the mode limit each other: LED output rules out master, and a
// master can't switch to LED output. The steps go through both directions on one dialog.
void TestConfigDialog::ambrelOutput()
{
    Rig rig;
    rig.addJsonCard(R"({"modele":21,"masterMode":1,"outMode":1})", 21);
    rig.dialog.setModele(21);
    // setModele alone would leave the entry disabled, as its own test shows. Here the card's
    // outMode of 1 selects DMX output, which allows it.
    QVERIFY(rig.masterEntryEnabled());
    QVERIFY(rig.w<QRadioButton>("outDmxRadioButton")->isChecked());
    QVERIFY(!rig.w<QCheckBox>("S8RegroupeesCheckBox")->isEnabled());

    // LED output is refused while the card is master.
    rig.w<QRadioButton>("outLedRadioButton")->click();
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{QStringLiteral("Mode Led Impossible en \"master\"")});
    // The click had already moved the radio button, so a refusal has to put the choice back to DMX
    // as well as show the message.
    QVERIFY(rig.w<QRadioButton>("outDmxRadioButton")->isChecked());
    QVERIFY(rig.masterEntryEnabled());

    // As a slave the LED output takes the master entry away; DMX gives it back.
    rig.w<QComboBox>("S8ModeComboBox")->setCurrentIndex(0);
    QVERIFY(rig.w<QCheckBox>("S8MontageSCheckBox")->isEnabled());
    // Grouped outputs stay disabled on this model in slave mode too, whereas the other wiring box
    // comes back.
    QVERIFY(!rig.w<QCheckBox>("S8RegroupeesCheckBox")->isEnabled());
    rig.w<QRadioButton>("outLedRadioButton")->click();
    QVERIFY(!rig.masterEntryEnabled());
    QCOMPARE(rig.dialog.dialogToJson().value("outMode").toInt(), 0);
    rig.w<QRadioButton>("outDmxRadioButton")->click();
    QVERIFY(rig.masterEntryEnabled());
    // Still the one message from the refused click, so the two later changes went through without
    // a question.
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message).size(), 1);
}

// Reads a record, changes one size and the name, and writes it back. The expected bytes are the
// reported ones with just those changes and the two counts that follow from them.
void TestConfigDialog::binaryReadAndFlash()
{
    Rig rig;
    const QByteArray reported = makeRecord(17, 0, {60, 0, 40}, "Salle", {0, 0, 5});
    rig.addBinaryCard(reported);
    // Model 2 does not read the card as it opens, so the form is filled by the click on the read
    // button below.
    rig.dialog.setModele(2);
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.w<QPushButton>("LireConfigPushButton")->click();
    QCOMPARE(rig.statusMessages(status), QStringList{QStringLiteral("reçu config")});
    QCOMPARE(rig.column(0), (QStringList{"60", "0", "40", "0", "0", "0", "0", "0"}));
    QCOMPARE(rig.column(1), (QStringList{"0", "0", "5", "0", "0", "0", "0", "0"}));
    QCOMPARE(rig.w<QLineEdit>("versionLineEdit")->text(), QStringLiteral("0.3.0.9"));

    rig.type(1, 0, "77");
    rig.w<QLineEdit>("nomLineEdit")->setText("Scène");
    // Leaves just the waits of the write for the check further down.
    rig.waits.clear();
    rig.w<QPushButton>("FlasherConfigPushButton")->click();

    QByteArray expected = reported;
    putLe16(expected, 56, 77);            // line 2
    putLe16(expected, 50, 177);           // total
    expected[52] = char(3);               // three lines in use
    // In Latin-1 the è is the single byte E8, so the new name is as long as "Salle"; in UTF-8 it
    // would take one byte more. The explicit length of 6 takes in the closing zero.
    expected.replace(10, 6, QByteArray("Sc\xE8ne\0", 6)); // Latin-1 name
    const SimCard card = rig.card();
    // Hex text makes a failed comparison readable, byte by byte.
    QCOMPARE(card.stored.value(qMakePair(0, 0)).toHex(' '), expected.toHex(' '));
    QCOMPARE(card.record, expected);
    QCOMPARE(card.resetCount, 1);
    // Init, one page for the 92 bytes, the commit, then the wait before the reset.
    QCOMPARE(rig.dialogWaits(), (QList<int>{1200, 200, 200, 1500}));
    QCOMPARE(rig.w<QProgressBar>("progressBar")->value(), 3);
}

// Reads a JSON card, changes the name and writes it back. Keys unknown to the form, such as
// futureKey, have to come back as they were, so a dialog older than the card's firmware does not
// delete settings.
void TestConfigDialog::jsonReadAndFlash()
{
    Rig rig;
    // Every key the form writes back holds what the form shows, plus keys the form never shows.
    const QJsonObject reported{
        {"modele", 4}, {"nomCarte", "Avant"}, {"DMXaddr", 33}, {"masterMode", 0}, {"periodeLed", 25},
        {"ledType", 2}, {"montage", 1}, {"cutPixel", 170}, {"defaultDmx", 1}, {"invertSens", 0},
        {"lineSizes", QJsonArray{100, 50, 0, 0, 0, 0, 0, 0}}, {"startOffset", QJsonArray{0, 4, 0, 0, 0, 0, 0, 0}},
        {"col253", QJsonArray{255, 128, 0, 10}}, {"col254", QJsonArray{1, 2, 3, 4}},
        {"lineInvert", QJsonArray{0, 1, 0, 0, 0, 0, 0, 0}},
        {"outLines", QJsonArray{QJsonObject{{"qzrLines", QJsonArray{1, 2}}, {"invert", 0},
                                            {"ledsOnOff", QJsonArray{10, 2}}}}},
        {"map", QJsonArray{QJsonObject{{"type", 4}, {"val", "3*m+15"}, {"desc", "entrée"}}}},
        {"futureKey", "kept"}};
    rig.addJsonCard(QJsonDocument(reported).toJson(QJsonDocument::Compact));
    LogCapture log;
    rig.dialog.setModele(4);
    QVERIFY(g_debug.contains(QStringLiteral("Read Page : 1"))); // a record of several pages
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Avant"));
    QCOMPARE(rig.w<QLineEdit>("c253WLineEdit")->text(), QStringLiteral("10"));
    QVERIFY(!rig.w<QCheckBox>("invertSensCheckBox")->isChecked());
    QVERIFY(rig.w<QRadioButton>("dmxDefaultPlayListRadioButton")->isChecked());

    rig.w<QLineEdit>("nomLineEdit")->setText("Après");
    rig.waits.clear();
    rig.w<QPushButton>("FlasherConfigPushButton")->click();

    // Compared as objects, so the order of the keys in the text does not matter, while any key
    // lost, added or changed does.
    QJsonObject expected = reported;
    expected.insert("nomCarte", "Après");
    const SimCard card = rig.card();
    const QByteArray stored = card.stored.value(qMakePair(0, 0));
    QCOMPARE(parse(stored), expected);
    // The compact form is sent, because each line break and indent would add bytes and so perhaps
    // pages. Files and the clipboard get the indented form.
    QVERIFY(!stored.contains('\n'));
    QVERIFY(g_debug.contains(QStringLiteral("Send size : %1").arg(stored.size())));
    QCOMPARE(card.resetCount, 1);
    QCOMPARE(rig.dialogWaits().last(), 1500); // the reset follows the commit
    QCOMPARE(rig.w<QProgressBar>("progressBar")->value(), rig.w<QProgressBar>("progressBar")->maximum());
}

// debugLine is compared with whole log lines, so the line break at the end of "Invalid JSON...\n"
// is part of it. A silent card and an unreadable answer must give different status texts.
void TestConfigDialog::readFailures_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("cardText"); // empty: no card on the line
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("debugLine");
    QTest::addColumn<QString>("status");
    // 1115 bytes with its key and brackets, which is nine pages of 128. Six pages bring 768 bytes,
    // so the text ends inside the name and is not valid JSON.
    const QByteArray longText = "{\"nomCarte\":\"" + QByteArray(1100, 'x') + "\"}";
    // Every failure is shown; the form keeps the record it had.
    QTest::newRow("JSON card silent") << 4 << QByteArray() << 128 << "Invalid JSON...\n"
                                      << "*** La carte ne répond pas ***";
    QTest::newRow("cut after six pages") << 4 << longText << 128 << "Invalid JSON...\n" << "Configuration illisible";
    QTest::newRow("page past the receive area") << 4 << longText << 174 << "Invalid JSON...\n"
                                                << "Configuration illisible";
    // Valid JSON of the wrong kind: the log line differs, but the operator sees the same text as
    // for damaged JSON.
    QTest::newRow("not an object") << 4 << QByteArray("[1,2]") << 128 << "Document is not an object"
                                   << "Configuration illisible";
    QTest::newRow("binary card silent") << 2 << QByteArray() << 128 << "" << "*** La carte ne répond pas ***";
}

// A failed read must change nothing. The dialog is given a known record first, and after the click
// the JSON record, the binary record and the name field must all be as before.
void TestConfigDialog::readFailures()
{
    QFETCH(int, model);
    QFETCH(QByteArray, cardText);
    QFETCH(int, pageSize);
    QFETCH(QString, debugLine);
    QFETCH(QString, status);
    Rig rig;
    if (!cardText.isEmpty())
        rig.addJsonCard(cardText, model, pageSize);
    rig.dialog.setModele(model);
    const QJsonObject before{{"nomCarte", "Avant"}, {"outLines", QJsonArray{}}};
    // Comes after setModele, which on the JSON models has already tried to read the card.
    // Otherwise that attempt could overwrite the known record.
    rig.dialog.applyJson(QJsonDocument(before));
    if (model <= 2)
        rig.dialog.setBinaryConfig(makeRecord(9, 0, {10}, "Avant"));
    const QByteArray binaryBefore = rig.dialog.binaryRecord();

    QSignalSpy statusSpy(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    LogCapture log;
    rig.w<QPushButton>("LireConfigPushButton")->click();
    if (!debugLine.isEmpty())
        QVERIFY(g_debug.contains(debugLine));
    QStringList shown = rig.statusMessages(statusSpy);
    shown.removeAll(QString()); // the status bar is cleared first, so the same failure shows again
    QCOMPARE(shown, status.isEmpty() ? QStringList() : QStringList{status});
    QCOMPARE(rig.dialog.currentRecord(), before);
    QCOMPARE(rig.dialog.binaryRecord(), binaryBefore);
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Avant"));
    // Read failures go to the status bar; no message box has to be closed.
    QVERIFY(rig.prompts.calls().isEmpty());
}

// A saved file holds the whole record, also the parts the form does not show, and another dialog
// can load it, even one opened for another model.
void TestConfigDialog::saveAndLoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("carte.json");
    Rig rig;
    rig.addJsonCard(R"({"modele":4,"nomCarte":"Fichier","outLines":[{"invert":1}],"map":[]})");
    rig.dialog.setModele(4);
    // The answer has to be queued before the click, because the dialog asks for the path while the
    // click is being handled.
    rig.prompts.queueSaveFile(path);
    rig.w<QPushButton>("SaveConfigPushButton")->click();
    QCOMPARE(rig.prompts.calls().size(), 1);
    QCOMPARE(rig.prompts.calls().at(0).text, QStringLiteral("Enregistrer sous"));
    QCOMPARE(rig.prompts.calls().at(0).detail, QStringLiteral("JSON Files (*.json)"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Exact bytes: the file is the indented text of the record the dialog keeps after saving.
    QCOMPARE(saved, QJsonDocument(rig.dialog.currentRecord()).toJson(QJsonDocument::Indented));
    QCOMPARE(parse(saved).value("outLines").toArray(), (QJsonArray{QJsonObject{{"invert", 1}}}));

    // Another dialog, another model: loading takes the record but keeps the model.
    Rig other;
    other.dialog.setModele(2);
    other.prompts.queueOpenFile(path);
    other.w<QPushButton>("loadConfigPushButton")->click();
    QCOMPARE(other.prompts.calls().at(0).text, QStringLiteral("Open File"));
    QCOMPARE(other.dialog.currentRecord(), parse(saved));
    QCOMPARE(other.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Fichier"));
    // The file says model 4, but the model belongs to the card the dialog was opened for, so it
    // stays 2.
    QCOMPARE(other.dialog.modele(), 2);

    // Cancelled dialogs do nothing.
    other.w<QPushButton>("loadConfigPushButton")->click();
    // Nothing was queued for this second click, so the scripted prompt gave no file name, as when
    // the operator cancels.
    QCOMPARE(other.dialog.currentRecord(), parse(saved));
    QVERIFY(other.prompts.texts(ScriptedPrompts::Kind::Message).isEmpty());
}

// Text that can't be parsed, an empty file, a directory and a missing file all give the same
// message. A file with a valid array shows no message and only leaves a log line.
void TestConfigDialog::loadFailures_data()
{
    QTest::addColumn<QString>("kind"); // "file", "directory", "missing"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << "file" << QByteArray("nomCarte: x") << "Invalid JSON...";
    QTest::newRow("empty file") << "file" << QByteArray() << "Invalid JSON...";
    QTest::newRow("an array: not an object") << "file" << QByteArray("[1,2,3]") << "";
    QTest::newRow("a directory") << "directory" << QByteArray() << "Invalid JSON...";
    QTest::newRow("missing file") << "missing" << QByteArray() << "Invalid JSON...";
}

// For "missing" nothing is created, so the path handed to the dialog leads nowhere. In every row
// the record and the form must stay as they were.
void TestConfigDialog::loadFailures()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("entree.json");
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir("entree.json"));
    }
    Rig rig;
    const QJsonObject before{{"nomCarte", "Garde"}, {"map", QJsonArray{}}};
    rig.dialog.applyJson(QJsonDocument(before));
    rig.prompts.queueOpenFile(path);
    LogCapture log;
    rig.w<QPushButton>("loadConfigPushButton")->click();
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message),
             message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty())
        QVERIFY(g_debug.contains(QStringLiteral("Document is not an object")));
    QCOMPARE(rig.dialog.currentRecord(), before);
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Garde"));
}

// The two rows fail at different moments: one while the data is being written, the other because a
// directory already has the file's name.
void TestConfigDialog::failedSaveKeepsFile_data()
{
    QTest::addColumn<bool>("fileLimit"); // true: the write runs out of room; false: the target is a directory
    QTest::newRow("write fails part way") << true;
    QTest::newRow("target is a directory") << false;
}

// The old file has to survive a save that fails, so the new text may replace it only once it is
// complete.
void TestConfigDialog::failedSaveKeepsFile()
{
    QFETCH(bool, fileLimit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("carte.json");
    const QByteArray old = "{\"nomCarte\":\"ancienne\"}";
    if (fileLimit) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    } else {
        QVERIFY(QDir(dir.path()).mkdir("carte.json"));
    }
    Rig rig;
    // The 200 letters make the JSON far longer than the 64 bytes allowed below, so the write is
    // sure to hit the limit.
    rig.dialog.applyJson(QJsonDocument(QJsonObject{{"nomCarte", QString(200, QLatin1Char('n'))}}));
    rig.prompts.queueSaveFile(path);

    // A file size limit makes the write fail like a full disk would (root ignores permissions).
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error that the dialog can handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (fileLimit) {
        rlimit small = saved;
        // Only the soft limit is lowered. A process may raise that again up to the hard limit
        // without special rights, which the restore after the click depends on.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    {
        LogCapture log;
        rig.w<QPushButton>("SaveConfigPushButton")->click();
        // Restored before any check, since a failing check leaves the function at once and the
        // limit would then hit the files of later tests and the test log.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(g_warnings.contains(QStringLiteral("Couldn't open save file.")));
    }
    if (fileLimit) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
    // The folder holds nothing but the target, so a failed save must not leave a temporary file
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"carte.json"});
}

// The copy takes in what is typed in the form but not yet written, as well as keys the form
// doesn't show.
void TestConfigDialog::clipboard()
{
    Rig rig;
    rig.dialog.applyJson(QJsonDocument(QJsonObject{{"nomCarte", "Presse"}, {"outLines", QJsonArray{1}}}));
    rig.w<QLineEdit>("nomLineEdit")->setText("Papier");
    rig.w<QPushButton>("pushButton")->click();
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text, QString::fromUtf8(QJsonDocument(rig.dialog.currentRecord()).toJson(QJsonDocument::Indented)));
    QCOMPARE(parse(text.toUtf8()).value("nomCarte").toString(), QStringLiteral("Papier"));
    QCOMPARE(parse(text.toUtf8()).value("outLines").toArray(), QJsonArray{1});
}

// The bar keeps its final state while a message is shown and goes back to 0 once the status bar is
// empty, ready for the next write.
void TestConfigDialog::statusBarClears()
{
    Rig rig;
    rig.addJsonCard("{}");
    rig.dialog.writeConfigImage(QByteArray(300, 'x'), 300);
    QProgressBar *bar = rig.w<QProgressBar>("progressBar");
    // 300 / 128 + 3 = 5, the full bar from the write above.
    QCOMPARE(bar->value(), 5);
    LogCapture log;
    rig.dialog.statusBar()->showMessage("autre");
    QCOMPARE(bar->value(), 5);
    rig.dialog.statusBar()->clearMessage();
    QCOMPARE(bar->value(), 0);
    // One for showing "autre" and one for clearing it. The messages of the write came before the
    // capture and are not counted.
    QCOMPARE(g_debug.count(QStringLiteral("Status bar message changed")), 2);
}

// Setting the texts again would put the form's starting labels back, so the ones that depend on
// the model or the record have to be restored: the model's name, the "à 4" of a slave at 17 with
// two lines, and the tool tip with the budget.
void TestConfigDialog::retranslateKeepsValues()
{
    Rig rig;
    rig.addBinaryCard(makeRecord(17, 0, {60, 40}), 2);
    rig.dialog.setModele(2);
    rig.dialog.setBinaryConfig(makeRecord(17, 0, {60, 40}));
    rig.dialog.retranslate();
    QCOMPARE(rig.w<QLabel>("modelNameLabel")->text(), QStringLiteral("Carte 8 sorties (DMX)"));
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Salle"));
    QCOMPARE(rig.w<QLabel>("S8LigneEndLabel")->text(), QStringLiteral("à 4"));
    QCOMPARE(rig.w<QComboBox>("S8ModeComboBox")->currentIndex(), 0);
    QCOMPARE(rig.w<QLineEdit>("S8TotalLedsLineEdit")->toolTip(), QStringLiteral("340 Leds Max"));
    QCOMPARE(rig.column(0).mid(0, 2), (QStringList{"60", "40"}));
}

// Opened for card A (model 2, "Scene A" at 33), then for a model 17 card whose read fails: nothing of A is left,
// the failure is shown, and writing is disabled.
void TestConfigDialog::anotherCardStartsEmpty()
{
    Rig rig;
    // Its values differ from those of an empty form, so anything left over from card A shows up in
    // the checks after the second setCard.
    rig.addBinaryCard(makeRecord(33, 0, {120, 60}, "Scene A")); // montage S, LED type 2, period 25
    rig.dialog.setCard(kUid, 2, QStringLiteral("0.3.0.9"), QStringLiteral("Scene A"));
    rig.w<QPushButton>("LireConfigPushButton")->click();
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QStringLiteral("Scene A"));
    QCOMPARE(rig.w<QLabel>("modelNameLabel")->text(), QStringLiteral("Carte 8 sorties (DMX)"));
    QVERIFY(rig.w<QPushButton>("FlasherConfigPushButton")->isEnabled());

    // No such card is on the line, so the read fails and nothing can fill the form again.
    constexpr quint64 uidB = 0x7A7000000017ULL;
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.setCard(uidB, 17, QStringLiteral("0.3.1.2"), QStringLiteral("B"));
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration — 7a7000000017 B"));
    QCOMPARE(rig.w<QLineEdit>("uidLineEdit")->text(), QStringLiteral("7a7000000017"));
    rig.w<QPushButton>("LireConfigPushButton")->click();
    // Neither card A's name, nor the "qzr" of a new form, nor the "B" given to setCard: the field
    // holds what was read, and nothing was.
    QCOMPARE(rig.w<QLineEdit>("nomLineEdit")->text(), QString());
    QCOMPARE(rig.w<QLineEdit>("S8DmxAddrLineEdit")->text(), QString());
    QCOMPARE(rig.column(0), repeated(8, QStringLiteral("0")));
    QCOMPARE(rig.w<QLabel>("modelNameLabel")->text(), QStringLiteral("Carte 8 sorties"));
    QCOMPARE(rig.w<QLabel>("S8LigneEndLabel")->text(), QStringLiteral("->"));
    QVERIFY(!rig.w<QCheckBox>("S8MontageSCheckBox")->isChecked());
    QCOMPARE(rig.w<QComboBox>("S8DonneesComboBox")->currentIndex(), 0);
    // 20 is the form's starting value, while card A's record had 25.
    QCOMPARE(rig.w<QSpinBox>("S8RafraichissementSpinBox")->value(), 20);
    QCOMPARE(rig.w<QSpinBox>("S8numeroLigneSpinBox")->value(), 1);
    QCOMPARE(rig.w<QLabel>("S8LengthTestLabel")->text(), QStringLiteral("0"));
    QVERIFY(rig.statusMessages(status).contains(QStringLiteral("*** La carte ne répond pas ***")));
    QVERIFY(!rig.w<QPushButton>("FlasherConfigPushButton")->isEnabled());
    const int requests = rig.bus.rdmRequests();
    rig.dialog.show();
    screenshotFor(&rig.dialog, QStringLiteral("config-dialog-failed-read"));
    // Clicking a disabled button does nothing, so the slot is called by name to check that it
    // refuses by itself when there is no record.
    QMetaObject::invokeMethod(&rig.dialog, "on_FlasherConfigPushButton_clicked");
    QCOMPARE(rig.bus.rdmRequests(), requests);
}

// A name typed but not written survives a line size edit and a line number change, and is what gets written.
void TestConfigDialog::typedValuesSurviveReshows()
{
    Rig rig;
    rig.addBinaryCard(makeRecord(17, 0, {100, 100}, "Avant"));
    rig.dialog.setCard(kUid, 2, QStringLiteral("0.3.0.9"), QString());
    rig.w<QPushButton>("LireConfigPushButton")->click();
    QLineEdit *name = rig.w<QLineEdit>("nomLineEdit");
    // Selects "Avant" so that the keys replace it instead of adding to it. Real key events go
    // through the field's own editing, unlike setText.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Scene G2"));
    rig.type(2, 0, QStringLiteral("40"));
    QCOMPARE(name->text(), QStringLiteral("Scene G2"));
    rig.w<QSpinBox>("S8numeroLigneSpinBox")->setValue(5);
    QCOMPARE(name->text(), QStringLiteral("Scene G2"));
    QSignalSpy written(&rig.dialog, &configDialog::configWritten);
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    CardRecord stored;
    // Parsed from what the card committed, not from the dialog, so the values below made the whole
    // way. The total is 100 + 100 + 40 = 240 over 3 lines.
    QVERIFY(CardRecord::parse(rig.card().stored.value(qMakePair(0, 0)), &stored));
    QCOMPARE(stored.nameText(), QStringLiteral("Scene G2"));
    QCOMPARE(stored.address, quint16(33));
    QCOMPARE(stored.lineSizes[2], quint16(40));
    QCOMPARE(stored.totalLeds, quint16(240));
    QCOMPARE(stored.lines, quint8(3));
    QCOMPARE(written.size(), 1);
    // The third argument of the signal holds the bytes written, and they must match the card's
    // stored record exactly.
    QCOMPARE(written.first().at(2).toByteArray(), stored.build());
    // What the card held before is kept.
    const QStringList kept = QDir(QStringLiteral("cards/7a7000000042")).entryList({"*.json"}, QDir::Files);
    // The folder is named after the UID and lies in the working folder that initTestCase set.
    QVERIFY(!kept.isEmpty());
}

// A record loaded from a file is written only after a question naming the card and what differs.
void TestConfigDialog::loadedFileAsksBeforeWriting()
{
    Rig rig;
    rig.addJsonCard(R"({"modele":4,"nomCarte":"Tessa","DMXaddr":65,"masterMode":0,"lineSizes":[80,60]})");
    rig.dialog.setCard(kUid, 4, QStringLiteral("0.3.1.2"), QStringLiteral("Tessa"));
    const QString path = m_folder.filePath(QStringLiteral("autre.json"));
    {
        // The inner block closes the file, and so flushes it, before the dialog opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"modele":4,"nomCarte":"Autre","DMXaddr":129,"masterMode":0,"lineSizes":[80,60]})");
    }
    rig.prompts.queueOpenFile(path);
    rig.w<QPushButton>("loadConfigPushButton")->click();
    rig.prompts.queueAsk(QMessageBox::No);
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    // After "No" nothing may have been committed.
    QVERIFY(rig.card().stored.isEmpty());
    const ScriptedPrompts::Call question = rig.prompts.calls().last();
    QCOMPARE(question.kind, ScriptedPrompts::Kind::Ask);
    QVERIFY2(question.text.contains("7a7000000042 Tessa") && question.text.contains("autre.json"),
             qPrintable(question.text));
    // The card's value comes first and the file's second, so the operator sees what would be
    // replaced.
    QVERIFY2(question.detail.contains("DMXaddr: 65 -> 129"), qPrintable(question.detail));
    // A second attempt asks again: the earlier "No" is not remembered, and the loaded record is
    // still there to be written.
    rig.prompts.queueAsk(QMessageBox::Yes);
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    QCOMPARE(parse(rig.card().stored.value(qMakePair(0, 0))).value("nomCarte").toString(), QStringLiteral("Autre"));
}

namespace {

// The fields only a JSON record has a place for.
const char *const kJsonOnlyFields[] = {
    "dmxDefaultLabel", "dmxDefaultContinueRadioButton", "dmxDefaultPlayListRadioButton", "pointCoupureLabel",
    "pointCoupureLineEdit", "ligneCoupureLabel", "ligneCoupureLineEdit", "c253Label", "c253RLineEdit",
    "c253GLineEdit", "c253BLineEdit", "c253WLineEdit", "c254Label", "c254RLineEdit", "c254GLineEdit",
    "c254BLineEdit", "c254WLineEdit", "invertSensLabel", "invertSensCheckBox", "outmodeLabel", "outLedRadioButton",
    "outDmxRadioButton"};
// What the 92-byte record holds, always shown.
const char *const kRecordFields[] = {"nomLineEdit", "S8DmxAddrLineEdit", "S8numeroLigneSpinBox", "S8ModeComboBox",
                                     "S8RafraichissementSpinBox", "S8DonneesComboBox", "S8MontageSCheckBox",
                                     "S8RegroupeesCheckBox", "confLignesTableWidget", "S8TotalLedsLineEdit",
                                     "nbrLinesLineEdit"};

// Lists the JSON-only fields whose visibility is the given one. A test asks for the wrong state
// and expects an empty list, so a failure names the fields at fault.
QStringList shownOf(configDialog &dialog, bool wanted)
{
    QStringList names;
    for (const char *name : kJsonOnlyFields) {
        if (find<QWidget>(&dialog, name)->isVisibleTo(&dialog) == wanted)
            names << QString::fromLatin1(name);
    }
    return names;
}

} // namespace

void TestConfigDialog::recordCardsShowTheirFieldsOnly_data()
{
    // Cards opened one after the other in the same dialog, the last one is looked at.
    QTest::addColumn<QVector<int>>("models");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<bool>("jsonShown");
    QTest::newRow("model 1") << QVector<int>{1} << QStringList{"0.3.0.9"} << false;
    QTest::newRow("model 2") << QVector<int>{2} << QStringList{"0.3.0.9"} << false;
    QTest::newRow("model 17, JSON firmware") << QVector<int>{17} << QStringList{"0.3.1.2"} << true;
    QTest::newRow("model 17 with older firmware keeps a record") << QVector<int>{17} << QStringList{"0.3.1.1"} << false;
    QTest::newRow("model 2, then model 17") << QVector<int>{2, 17} << QStringList{"0.3.0.9", "0.3.1.2"} << true;
    QTest::newRow("model 17, then model 2") << QVector<int>{17, 2} << QStringList{"0.3.1.2", "0.3.0.9"} << false;
    QTest::newRow("model 2, then model 30") << QVector<int>{2, 30} << QStringList{"0.3.0.9", "0.3.2.2"} << true;
}

// Opens the cards in turn in one dialog, because fields hidden for one card have to come back for
// the next, and the other way round.
void TestConfigDialog::recordCardsShowTheirFieldsOnly()
{
    QFETCH(QVector<int>, models);
    QFETCH(QStringList, versions);
    QFETCH(bool, jsonShown);
    Rig rig;
    // Only kUid is on the line. The second card of a row gets kUid + 1 and can't be read, so its
    // fields must follow from the model and version alone.
    rig.addJsonCard(R"({"modele":17,"nomCarte":"Arche","masterMode":0,"lineSizes":[300,300]})", 17);
    rig.dialog.show();
    for (int i = 0; i < models.size(); ++i)
        rig.dialog.setCard(kUid + quint64(i), models.at(i), versions.at(i), QStringLiteral("Carte"));
    QCOMPARE(shownOf(rig.dialog, !jsonShown), QStringList());
    for (const char *name : kRecordFields)
        QVERIFY2(rig.w<QWidget>(name)->isVisibleTo(&rig.dialog), name);
}

void TestConfigDialog::binaryMasterLineCount()
{
    // A master record: byte 52 is the number of lines it drives.
    Rig rig;
    // With no sizes makeRecord puts 0 in byte 52, so the 12 is set by hand.
    QByteArray reported = makeRecord(1, 1, {});
    reported[52] = char(12);
    rig.addBinaryCard(reported);
    rig.dialog.setModele(2);
    rig.w<QPushButton>("LireConfigPushButton")->click();
    QCOMPARE(rig.w<QLineEdit>("nbrLinesLineEdit")->text(), QStringLiteral("12"));
    QVERIFY(rig.w<QLineEdit>("nbrLinesLineEdit")->isEnabled());

    rig.w<QLineEdit>("nbrLinesLineEdit")->setText(QStringLiteral("20"));
    rig.w<QPushButton>("FlasherConfigPushButton")->click();
    // 20 lies within the 1 to 128 lines allowed for a master, and the address 1 is valid too, so
    // nothing stops the write.
    QVERIFY(rig.prompts.texts(ScriptedPrompts::Kind::Message).isEmpty());
    // Byte 52 is the only difference. The line sizes and the total stay 0, so the count must come
    // from the field and not be worked out from the empty table.
    QByteArray expected = reported;
    expected[52] = char(20);
    QCOMPARE(rig.card().stored.value(qMakePair(0, 0)).toHex(' '), expected.toHex(' '));
}

void TestConfigDialog::binaryFileFitsTheRecord()
{
    // A record card's file holds only what its record keeps, so it can be written back (here or with
    // glintrow-card) without a key that has no place in the record.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("record.json");
    Rig rig;
    rig.addBinaryCard(makeRecord(17, 0, {60, 40}));
    rig.dialog.setModele(2);
    rig.w<QPushButton>("LireConfigPushButton")->click();
    rig.prompts.queueSaveFile(path);
    rig.w<QPushButton>("SaveConfigPushButton")->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = parse(file.readAll());
    QCOMPARE(saved.value("nomCarte").toString(), QStringLiteral("Salle"));
    // The form has widgets for these settings even while they are hidden, so saving must leave
    // them out instead of writing their unused values.
    for (const char *key : {"defaultDmx", "invertSens", "col253", "col254", "cutPixel", "cutLine", "outMode"})
        QVERIFY2(!saved.contains(QLatin1String(key)), key);
    // Receives the reason when the record does not fit, so a failure tells which part is wrong.
    QString why;
    QVERIFY2(cardform::fitsRecord(saved, &why), qPrintable(why));
}

void TestConfigDialog::nothingCutOff()
{
    // Every header of the line table, every label and every field of the form shows whole, for a JSON card (every
    // property shown) and for a record card.
    for (const int model : {4, 2}) {
        // A new dialog for each model, so that widths from the first layout can't help the second.
        Rig rig;
        rig.dialog.setModele(model);
        rig.dialog.show();
        // Widths mean something only after the layout has run, which happens when the window is
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        QHeaderView *header = rig.table()->horizontalHeader();
        // Headers of selected sections are drawn in bold.
        QFont bold = header->font();
        // Bold text is usually wider, so a section that just fits the normal font could cut its
        // header off as soon as a cell in it is selected.
        bold.setBold(true);
        // The style leaves this margin on both sides of the text, hence twice.
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < rig.table()->columnCount(); ++c) {
            const QString text = rig.table()->horizontalHeaderItem(c)->text();
            QVERIFY2(header->sectionSize(c) >= QFontMetrics(bold).horizontalAdvance(text) + margins, qPrintable(text));
        }
        for (QLabel *label : rig.dialog.findChildren<QLabel *>()) {
            if (!label->isVisibleTo(&rig.dialog) || label->text().isEmpty())
                continue;
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->objectName()));
        }
        // The properties scroll down, never out of sight sideways.
        auto *area = rig.w<QScrollArea>("configScrollArea");
        for (QWidget *field : area->widget()->findChildren<QWidget *>()) {
            // Only direct children of the scrolled widget are measured. Parts inside a field, such
            // as a spin box's own line edit, lie within their parent.
            if (!field->isVisibleTo(&rig.dialog) || field->parentWidget() != area->widget())
                continue;
            // The field's right edge in the viewport's coordinates. Past the viewport's width it
            // could be reached only by scrolling sideways.
            const int right = field->mapTo(area->viewport(), QPoint(field->width(), 0)).x();
            QVERIFY2(right <= area->viewport()->width(), qPrintable(field->objectName()));
        }
        // A button of the form says what it does.
        QVERIFY(rig.w<QPushButton>("pushButton")->text() != QLatin1String("PushButton"));
    }
}

// Makes the QApplication that widgets, the clipboard and the status bar need. The .moc file is
// included after it because the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
