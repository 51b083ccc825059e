// The real main window, headless: the channel panel (universe bytes, labels, tooltips, style sheets, help text),
// the memory table's editing operations and the list player, driven through the window's own widgets.
#include "clicklabel.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "mainwindow.h"
#include "prompts.h"
#include "simulation.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include "workingfolder.h"
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Builds the expected style sheet character by character, because the tests compare whole strings.
// Some sliders carry variants with other spacing after the semicolons, and those are spelled out
// where they are tested. image("sliderCol") gives "QSlider {width: 19px;border-image:
// url(:/images/img/sliderCol.png);}".
QString image(const QString &name)
{
    return "QSlider {width: 19px;border-image: url(:/images/img/" + name + ".png);}";
}

// Text of the values column for a row whose sixteen channels are all 0, in the comma-joined form
// that rowText() returns as its third cell.
const QString kZeros = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

// One list of memories named and timed as given; memory k has value k + 1 on channel 1 and k + 100 on channel 16.
QByteArray showOf(const QList<QPair<QString, QString>> &memories)
{
    QJsonArray list;
    int k = 0;
    for (const auto &m : memories) {
        QJsonArray dmx;
        // The two marked channels tell the memories apart: the second memory (k = 1) has 2 on
        // channel 1 and 101 on channel 16. Reading slider 1 is therefore enough to know which
        // memory is on the panel, and channel 16 shows whether the rest of it came along.
        for (int c = 0; c < 16; ++c)
            dmx.append(c == 0 ? k + 1 : c == 15 ? k + 100 : 0);
        list.append(QJsonObject{{"Nom", m.first}, {"Tps", m.second}, {"DMX", dmx}});
        ++k;
    }
    // The memories go into a single list named "L". An empty argument still gives non-empty JSON,
    // so start() would write it to disk as a show.
    const QJsonObject root{{"DMX2Kalto_V", "V0.3"},
                           {"listes", QJsonArray{QJsonObject{{"Liste", "L"}, {"Memoires", list}}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs init() and cleanup() around every slot, and around every data row of the
// data-driven ones. A slot calls start() first and keeps the returned window in a local variable,
// so the window is gone before cleanup() drops the folder. The helpers read m_window, which means
// they work only between start() and the end of the slot.
class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Channel panel.
    void panelBuilt();
    void everySliderPathWritesTheUniverse();
    void channelMapFollowsEffect_data();
    void channelMapFollowsEffect();
    void effectDescriptionAndLanguages();
    void showLoadedAtStartDescribedInEnglish();
    void modulationDescription();
    void modulationAbove99();
    void blackOut();
    void recopy();
    void recopyRefusedAwayFromAddress1();
    void address_data();
    void address();
    void reverseDirectionAndClear();

    // Memory editing.
    void newMemoryAfterCurrent();
    void newMemoryCancelledOrEmpty_data();
    void newMemoryCancelledOrEmpty();
    void storeOnlyValues();
    void removals();
    void operationsOnEmptyTable();
    void sorting();
    void moveUpAndDown();
    void contextMenuInsertAndCopy();
    void cellClickAndRefresh();

    // List player.
    void playerSteps();
    void playerStartsOnCurrentRowWithoutRecall();
    void playerFollowsManualSelection();
    void playerZeroAndUnreadableDurations();
    void playerWithoutCurrentRowOrRows();

private:
    // Writes the optional show, builds the window and hands ownership to the caller. Discarding
    // the result would destroy the window at once and leave m_window dangling.
    std::unique_ptr<MainWindow> start(const QByteArray &show = QByteArray());
    // Finds a widget by object name and type, and ends the whole run if there is none, so callers
    // use the result without a null check.
    template<class T> T *child(const QString &name) const;
    // Takes the channel number as printed on the panel, 1 to 16, while potar() counts from 0.
    QSlider *slider(int channel) const { return m_window->potar(channel - 1); }
    void setChannel(int channel, int value) { slider(channel)->setValue(value); }
    // Index into the universe from 0: at address 1, channel 5 is byte(4).
    int byte(int index) const { return m_window->universe()[index]; }
    QStringList names() const;
    QStringList comboNames() const;
    QString rowText(int row) const;
    // Runs the button's slot before returning, so any answer the slot will ask for must be queued
    // in m_prompts first.
    void click(const char *button) { child<QPushButton>(button)->click(); }

    // Recreated for each test, so that a show or settings file written by one test is not found by
    // the next.
    std::unique_ptr<WorkingFolder> m_dir;
    // The window gets the address of this object, so it has to outlive the window. init() resets
    // it by assignment, which keeps the address the same.
    ScriptedPrompts m_prompts;
    // Borrowed from the unique_ptr that start() returned. It is set back to null in cleanup(),
    // after the slot's local variable has already destroyed the window.
    MainWindow *m_window = nullptr;
};

void TestPanel::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    // A failed check here makes Qt Test skip the slot, so no test runs without a usable folder.
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
}

void TestPanel::cleanup()
{
    m_window = nullptr;
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestPanel::start(const QByteArray &show)
{
    // Without a show, neither the show file nor the settings file is written and the window starts
    // with what it finds by default.
    if (!show.isEmpty()) {
        QFile f(m_dir->filePath("show.qzr"));
        // qFatal() rather than QVERIFY, because the QVERIFY macro contains a plain return and
        // cannot be used in a function that returns a value. The same holds for child().
        if (!f.open(QIODevice::WriteOnly) || f.write(show) != show.size())
            qFatal("cannot write the show");
        // Closing flushes the buffered bytes before the window reads the file. The settings file
        // gets the same from its destructor at the end of this block, ahead of the window's
        // construction.
        f.close();
        QFile c(m_dir->filePath("config"));
        if (!c.open(QIODevice::WriteOnly) || c.write(R"({"curentFile":"show.qzr","useNetwork":"0"})") <= 0)
            qFatal("cannot write the settings");
    }
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    // Forgets what was asked while the window was being built, so that a test counts only the
    // prompts caused by its own actions.
    m_prompts.clearCalls();
    return w;
}

template<class T> T *TestPanel::child(const QString &name) const
{
    T *found = m_window->findChild<T *>(name);
    if (!found)
        qFatal("missing widget %s", qPrintable(name));
    return found;
}

QStringList TestPanel::names() const
{
    // Reads the first column of every row, top to bottom. It expects an item in that column;
    // rowText() is the helper that copes with empty cells.
    QStringList out;
    for (int r = 0; r < m_window->memoryTable()->rowCount(); ++r)
        out << m_window->memoryTable()->item(r, 0)->text();
    return out;
}

// Same order and form as names(), so comparing the two shows whether the combo box and the table
// agree.
QStringList TestPanel::comboNames() const
{
    QStringList out;
    auto *combo = child<QComboBox>("memoiresComboBox");
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QString TestPanel::rowText(int row) const
{
    // Joins name, duration and values with '|', as in "A|0:01|1,0,...,100". A cell without an item
    // gives "<null>", which keeps it distinct from a cell whose text is empty.
    QStringList cells;
    for (int c = 0; c < 3; ++c) {
        const QTableWidgetItem *item = m_window->memoryTable()->item(row, c);
        cells << (item ? item->text() : QStringLiteral("<null>"));
    }
    return cells.join('|');
}

// ---- Channel panel ------------------------------------------------------------------------------------------

void TestPanel::panelBuilt()
{
    auto w = start();
    auto *left = child<QWidget>("dmx1GridWidget");
    auto *right = child<QWidget>("dmx2GridWidget");
    for (int ch = 1; ch <= 16; ++ch) {
        const QString n = QString::number(ch);
        QSlider *s = slider(ch);
        QVERIFY(s);
        QCOMPARE(s->objectName(), "dmxSlider" + n);
        QCOMPARE(s->orientation(), Qt::Vertical);
        QCOMPARE(s->minimum(), 0);
        QCOMPARE(s->maximum(), 255);
        QCOMPARE(s->pageStep(), 1);
        // Channels 1 to 8 sit in the left grid and 9 to 16 in the right one; isAncestorOf()
        // accepts any depth of nesting below the grid.
        QVERIFY((ch <= 8 ? left : right)->isAncestorOf(s));
        QCOMPARE(child<clickLabel>("dmxValueLabel" + n)->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>("dmxChannelLabel" + n)->text(), n);
        QCOMPARE(child<QLabel>("dmxNumberLabel" + n)->text(), n);
    }
    // Map 0 on start: tooltips (the map's French texts, shown in English) and slider images by "n".
    QCOMPARE(slider(1)->toolTip(), QStringLiteral("Effect choice"));
    QCOMPARE(slider(2)->toolTip(), QStringLiteral("Colour 1"));
    QCOMPARE(slider(2)->styleSheet(), image("sliderCol"));
    // Channel 7 uses the same picture as channel 2 but its style has a space after "19px;", so the
    // string is written out instead of coming from image().
    QCOMPARE(slider(7)->styleSheet(), QStringLiteral("QSlider {width: 19px; border-image: url(:/images/img/sliderCol.png);}"));
    QCOMPARE(slider(10)->toolTip(), QStringLiteral("Max value"));
    QCOMPARE(slider(13)->toolTip(), QStringLiteral("Roll"));
    QCOMPARE(slider(14)->toolTip(), QStringLiteral("Opening"));
    QCOMPARE(slider(9)->toolTip(), QString());
    QCOMPARE(w->channelMapIndex(), 0);
}

void TestPanel::everySliderPathWritesTheUniverse()
{
    auto w = start();
    // Drag (keyboard step), program (setPotar) and memory recall all go through valueChanged.
    slider(5)->setFocus();
    // The Up key raises a vertical slider by one single step, so channel 5 goes from 0 to 1 the
    // way a user would do it, without a call to setValue().
    QTest::keyClick(slider(5), Qt::Key_Up);
    QCOMPARE(byte(4), 1);
    QCOMPARE(child<QLabel>("dmxValueLabel5")->text(), QStringLiteral("1"));
    // setPotar() and channelValue() count from 0: index 6 is channel 7, hence byte 6 and the label
    // numbered 7.
    w->setPotar(6, 42);
    QCOMPARE(byte(6), 42);
    QCOMPARE(child<QLabel>("dmxValueLabel7")->text(), QStringLiteral("42"));
    QCOMPARE(w->channelValue(6), 42);
    // Index 0 is the effect channel. The description label changing to "Round trip" shows that a
    // value set by program also runs the effect handling and does not merely write the byte.
    w->setPotar(0, 151);
    QCOMPARE(child<QLabel>("effectCommentLabel")->text(), QStringLiteral("Round trip"));
    // The simulation reads the same universe.
    QCOMPARE(w->simulationWindow()->universe, w->universe());
}

void TestPanel::channelMapFollowsEffect_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("map");
    QTest::addColumn<QStringList>("tooltips");  // channels 1 to 8, in English (the window starts in English)
    QTest::addColumn<QStringList>("images");    // channels 1 to 8, "" for none
    QTest::newRow("9: RGB dimmers") << 9 << 1
        << QStringList{"Effect choice", "", "", "Red", "Green", "Blue", "", ""}
        << QStringList{"", "", "", "sliderDimmR", "sliderDimmV", "sliderDimmB", "", ""};
    QTest::newRow("247: RGB with validation") << 247 << 2
        << QStringList{"Effect choice", "", "", "Red", "Green", "Blue", "", "Confirm"}
        << QStringList{"", "", "", "sliderDimmR", "sliderDimmV", "sliderDimmB", "", "slider_128_255"};
    QTest::newRow("248: switch") << 248 << 3
        << QStringList{"Effect choice", "On/Off", "", "", "", "", "", "Confirm"}
        << QStringList{"", "slider_0_255", "", "", "", "", "", "slider_255"};
    QTest::newRow("250: fade") << 250 << 4
        << QStringList{"Effect choice", "On/Off", "", "", "", "", "", "Confirm"}
        << QStringList{"", "sliderFade", "", "", "", "", "", "slider_255"};
    // The asterisk marks a picture whose style has two spaces after "19px;".
    // channelMapFollowsEffect() strips it and builds that variant.
    QTest::newRow("69: three colours") << 69 << 5
        << QStringList{"Effect choice", "colour 1", "colour 2", "", "", "", "colour 3", "Dimmer"}
        << QStringList{"", "sliderColBlack", "sliderColBlack", "", "", "", "sliderColBlack", "*potDimmer2"};
}

void TestPanel::channelMapFollowsEffect()
{
    QFETCH(int, effect);
    QFETCH(int, map);
    QFETCH(QStringList, tooltips);
    QFETCH(QStringList, images);
    auto w = start();
    const QStringList map0Tips{"Effect choice", "Colour 1", "Dimmer", "Speed", "Size", "Spacing",
                               "Background colour (2)", "Background colour dimmer"};
    // Captured from the live sliders before the effect changes, so the return to map 0 is checked
    // against what the window really showed at the start, with its mixed spacing. It must stay
    // above the first setChannel() call.
    const QStringList map0Styles = [&] {
        QStringList s;
        for (int ch = 1; ch <= 8; ++ch)
            s << slider(ch)->styleSheet();
        return s;
    }();
    // These channels lie outside the eight that the other maps describe, so their texts and
    // picture must survive both switches. A failed QCOMPARE in here leaves only the lambda; the
    // failure is recorded and the test goes on.
    auto checkUnlisted = [&] {
        QCOMPARE(slider(10)->toolTip(), QStringLiteral("Max value"));
        QCOMPARE(slider(13)->toolTip(), QStringLiteral("Roll"));
        QCOMPARE(slider(14)->toolTip(), QStringLiteral("Opening"));
        QCOMPARE(slider(13)->styleSheet(),
                 QStringLiteral("width: 19px;  border-image: url(:/images/img/potSpeed.png);left: 0px; right:0px;"));
    };

    setChannel(1, effect);
    QCOMPARE(w->channelMapIndex(), map);
    for (int ch = 1; ch <= 8; ++ch) {
        QCOMPARE(slider(ch)->toolTip(), tooltips.at(ch - 1));
        const QString img = images.at(ch - 1);
        // Three cases: an empty name means that the slider has lost its style sheet altogether,
        // "*potDimmer2" gives the two-space form with potDimmer2.png, and a plain name such as
        // "sliderDimmR" goes through image(). An empty expectation matters here, since it shows
        // that map 0's style does not linger on channels the new map leaves out.
        const QString expected = img.isEmpty() ? QString()
                                 : img.startsWith('*')
                                     ? "QSlider {width: 19px;  border-image: url(:/images/img/" + img.mid(1) + ".png);}"
                                     : image(img);
        QCOMPARE(slider(ch)->styleSheet(), expected);
    }
    checkUnlisted();

    // Any other effect brings map 0 back on channels 1 to 8.
    setChannel(1, 10);
    QCOMPARE(w->channelMapIndex(), 0);
    for (int ch = 1; ch <= 8; ++ch) {
        QCOMPARE(slider(ch)->toolTip(), map0Tips.at(ch - 1));
        QCOMPARE(slider(ch)->styleSheet(), map0Styles.at(ch - 1));
    }
    checkUnlisted();
}

void TestPanel::effectDescriptionAndLanguages()
{
    auto w = start();
    // Kept to check that switching language does not retranslate the title, either on the way to
    // French or on the way back.
    const QString title = w->windowTitle();
    auto *comment = child<QLabel>("effectCommentLabel");

    // English at start: English effect table and English words.
    setChannel(1, 151);
    QCOMPARE(comment->text(), QStringLiteral("Round trip"));
    // Compared whole, including the empty right half: with channel 9 at 0 since the start, there
    // is no modulation text yet.
    QCOMPARE(w->helpToolText(),
             QStringLiteral("<table><tr><td width=50%><h3><center>Channel 1: 151  Round trip</center></h3>"
                            "<center>A block moves back and forth along the line</center><br><b>channels</b><br>"
                            "6 : travel distance from the centre</td><td width=50%></td></tr></table>"));
    QVERIFY(w->helpToolWindow()->helpText().contains("A block moves back and forth along the line"));
    setChannel(1, 10);
    QVERIFY(w->helpToolText().contains(
        QStringLiteral("<h3><center>Channel 1: 10  Chasers</center></h3><center>Solid pattern</center><br><b>"
                       "channels</b><br>5: Size of blocks<br>6: Space between blocs</td>")));

    // French: the table and the words switch, the tooltips at once; the title stays.
    w->findChild<QAction *>("actionFran_ais")->trigger();
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(slider(1)->toolTip(), QStringLiteral("Choix de l'effet"));
    QCOMPARE(slider(14)->toolTip(), QStringLiteral("Ouverture"));
    setChannel(1, 151);
    QCOMPARE(comment->text(), QStringLiteral("Aller Retour"));
    QCOMPARE(w->helpToolText(),
             QStringLiteral("<table><tr><td width=50%><h3><center>Canal 1: 151  Aller Retour</center></h3>"
                            "<center>Un bloc effectue des aller-retours sur la ligne</center><br><b>canaux</b><br>"
                            "6 : distance de parcours par rapport au centre</td><td width=50%></td></tr></table>"));
    setChannel(1, 10);
    QVERIFY(w->helpToolText().contains(
        QStringLiteral("<h3><center>Canal 1: 10  Chenillards</center></h3><center>Motif uni</center><br><b>canaux"
                       "</b><br>5: Taille des blocs<br>6: Espace entre les blocs</td>")));

    // 0 switches off and keeps the comment label.
    setChannel(1, 0);
    // The two outputs differ here: the label still names the group of effect 10, while the help
    // text below already says that the effect is off.
    QCOMPARE(comment->text(), QStringLiteral("Chenillards"));
    QVERIFY(w->helpToolText().startsWith(
        QStringLiteral("<table><tr><td width=50%><h3><center> Canal 1: 0  Eteint</center></h3></td>")));

    // Back to English: the description is rebuilt at the next change only.
    w->findChild<QAction *>("actionAnglais")->trigger();
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(slider(1)->toolTip(), QStringLiteral("Effect choice"));
    QVERIFY(w->helpToolText().contains(QStringLiteral("Eteint")));
    // A slider emits valueChanged only when its value really changes. Channel 1 is already at 0,
    // so setting 0 again would rebuild nothing; the detour through 1 forces the description to be
    // made again, this time in English.
    setChannel(1, 1);
    setChannel(1, 0);
    QVERIFY(w->helpToolText().contains(QStringLiteral("<h3><center> Channel 1: 0  shutdown</center></h3>")));
    setChannel(1, 252);
    QCOMPARE(comment->text(), QStringLiteral("Special functions"));
}

void TestPanel::showLoadedAtStartDescribedInEnglish()
{
    // The show is loaded before the language step of the start: its first memory is still described in English.
    auto w = start(showOf({{"A", "0:01"}}));
    // Memory A has 1 on channel 1. Its description is entry 1 of the first effect group, and the
    // expected texts are read from the window's own resource in both languages rather than copied
    // here.
    const QJsonObject english = w->configResource().value("effets_en").toArray().at(0).toObject();
    const QJsonObject french = w->configResource().value("effets").toArray().at(0).toObject();
    const QString englishText = english.value("sub").toArray().at(1).toObject().value("desc").toString();
    const QString frenchText = french.value("sub").toArray().at(1).toObject().value("desc").toString();
    // These two checks give the later ones their meaning: contains("") is true for any text, and
    // identical texts in both tables could not tell which language was used.
    QVERIFY(!englishText.isEmpty());
    QVERIFY(englishText != frenchText);
    QVERIFY(w->helpToolText().contains(QStringLiteral("<h3><center>Channel 1: 1  Fixes</center></h3>")));
    QVERIFY(w->helpToolText().contains(englishText));
    QVERIFY(!w->helpToolText().contains(frenchText));
}

void TestPanel::modulationDescription()
{
    auto w = start();
    QSignalSpy captions(w.get(), &MainWindow::modulationCaptionChanged);
    auto *master = child<QLabel>("MasterCommentLabel");

    // The values are in place before channel 9 moves, because the caption quotes them. Clearing
    // the spy afterwards leaves exactly one signal to count, the one caused by channel 9.
    setChannel(2, 77);
    setChannel(10, 130);
    setChannel(14, 50);
    captions.clear();
    // At 23 the caption names channel 2. Value 1 is then that channel's own slider (77) and Value
    // 2 is channel 10's (130), while channel 14 at 50 supplies the "Opening" line of the help
    // text.
    setChannel(9, 23);
    const QString caption23 =
        QStringLiteral("Modulation <b>triangle</b> wave on channel 2<br>Value 1: 77&nbsp; Value 2: 130");
    QCOMPARE(w->modulationCaption(), caption23);
    QCOMPARE(master->text(), caption23);
    QCOMPARE(captions.count(), 1);
    QCOMPARE(captions.last().at(0).toString(), caption23);
    // Searches all labels of the simulation window by their text, so the test does not depend on
    // the name of the label that shows the caption there.
    auto overlayShows = [&](const QString &text) {
        for (const QLabel *l : w->simulationWindow()->findChildren<QLabel *>())
            if (l->text() == text)
                return true;
        return false;
    };
    QVERIFY(overlayShows(caption23));
    // English words from the translation; the help tool shows both halves.
    QVERIFY(w->helpToolText().endsWith(
        QStringLiteral("<td width=50%><h3><center>Channel 9: 23</center></h3><p>Triangle wave modulation"
                       "<br>Opening: Center to side</td></tr></table>")));
    QVERIFY(w->helpToolWindow()->helpText().contains("Triangle wave modulation"));
    // Channel 10 shows the image of map 0's position 1.
    QCOMPARE(slider(10)->styleSheet(), image("sliderCol"));

    // The modulated channel and channel 10 refresh the values; another channel does not.
    setChannel(2, 80);
    QVERIFY(w->modulationCaption().contains("Value 1: 80&nbsp; Value 2: 130"));
    setChannel(10, 5);
    QVERIFY(w->modulationCaption().contains("Value 1: 80&nbsp; Value 2: 5"));
    // Channel 3 is not the one being modulated and channel 16 plays no part in the caption, so
    // moving them must send no further signal.
    const int before = captions.count();
    setChannel(3, 99);
    setChannel(16, 99);
    QCOMPARE(captions.count(), before);

    // Opening 255 is immediate, whatever the parity.
    setChannel(14, 255);
    QVERIFY(w->helpToolText().contains("Opening: Immediate"));

    // 5 and 0.
    setChannel(9, 5);
    // 5 still produces a message and an opening line, whereas 0 further down empties the caption,
    // emits the empty string to its listeners and leaves "No effect" in the help text.
    QCOMPARE(master->text(), QStringLiteral("No modulation"));
    QVERIFY(w->helpToolText().contains("<p> No modulation<br>Opening: "));
    setChannel(9, 0);
    QCOMPARE(w->modulationCaption(), QString());
    QCOMPARE(captions.last().at(0).toString(), QString());
    QVERIFY(w->helpToolText().endsWith("<p>No effect</td></tr></table>"));
}

void TestPanel::modulationAbove99()
{
    auto w = start();
    // Sets up a valid modulation first, so that there is a help text and a caption which 105 can
    // be seen to leave alone.
    setChannel(9, 23);
    const QString help = w->helpToolText();
    const QString caption = w->modulationCaption();
    // 105: f = 10, map 0's position 9 ("n" 12, Roll), not the entry numbered 9.
    setChannel(9, 105);
    // Only the comment label and the picture of channel 10 react to 105; the help text and the
    // caption stay those of 23.
    QCOMPARE(child<QLabel>("MasterCommentLabel")->text(), QStringLiteral("..."));
    QCOMPARE(w->helpToolText(), help);
    QCOMPARE(w->modulationCaption(), caption);
    QCOMPARE(slider(10)->styleSheet(),
             QStringLiteral("width: 19px;  border-image: url(:/images/img/potSpeed.png);left: 0px; right:0px;"));
    // Past map 0's entries the style is empty.
    setChannel(9, 200);
    QCOMPARE(slider(10)->styleSheet(), QString());
}

void TestPanel::blackOut()
{
    auto w = start();
    setChannel(1, 10);
    setChannel(3, 100);
    auto *box = child<QCheckBox>("BlackOutCheckBox");
    // Bytes outside the panel (as another address would have left them).
    w->universe()[300] = 9;

    box->setChecked(true);
    QCOMPARE(box->styleSheet(), QStringLiteral("background-color: rgb(255, 0, 0);"));
    for (int i = 0; i < MainWindow::kUniverseSize; ++i)
        QCOMPARE(byte(i), 0);
    // Moving a slider keeps its byte dark.
    setChannel(3, 120);
    QCOMPARE(byte(2), 0);
    QCOMPARE(child<QLabel>("dmxValueLabel3")->text(), QStringLiteral("120"));

    box->setChecked(false);
    QCOMPARE(box->styleSheet(), QStringLiteral("background-color: rgb(240, 240, 240);"));
    // Leaving black-out writes the sixteen slider values again, including the 120 set in the dark.
    // Byte 300 belonged to no slider, so its 9 is lost.
    QCOMPARE(byte(0), 10);
    QCOMPARE(byte(2), 120);
    QCOMPARE(byte(300), 0);

    // Recopy under black-out leaves the universe dark; the copies made before are not restored afterwards.
    child<QCheckBox>("recopieCheckBox")->setChecked(true);
    QCOMPARE(byte(18), 120);
    box->setChecked(true);
    // setChecked(true) on a box that is already checked does nothing, so it is cleared first to
    // make recopy really start again under black-out.
    child<QCheckBox>("recopieCheckBox")->setChecked(false);
    child<QCheckBox>("recopieCheckBox")->setChecked(true);
    for (int i = 0; i < MainWindow::kUniverseSize; ++i)
        QCOMPARE(byte(i), 0);
    // Channel 3 comes back in the first block, but byte 18, its copy sixteen channels further,
    // stays 0 although the recopy box is still checked.
    box->setChecked(false);
    QCOMPARE(byte(2), 120);
    QCOMPARE(byte(18), 0);
}

void TestPanel::recopy()
{
    auto w = start();
    setChannel(3, 100);
    setChannel(16, 16);
    auto *box = child<QCheckBox>("recopieCheckBox");
    box->setChecked(true);
    QVERIFY(!child<QSpinBox>("dmxAddrSpinBox")->isEnabled());
    // Channel 3 is byte 2 of each block of sixteen: 2, 18, 34 and so on up to 498, which makes 32
    // blocks for 512 bytes.
    for (int i = 2; i < 512; i += 16)
        QCOMPARE(byte(i), 100);
    // 511 is 31 x 16 + 15, the last channel of the last block, so the copy reaches the very end of
    // the universe.
    QCOMPARE(byte(511), 16);
    QCOMPARE(byte(3), 0);
    // Sliders keep copying while recopy is on.
    setChannel(3, 7);
    for (int i = 2; i < 512; i += 16)
        QCOMPARE(byte(i), 7);
    box->setChecked(false);
    QVERIFY(child<QSpinBox>("dmxAddrSpinBox")->isEnabled());
    setChannel(3, 8);
    QCOMPARE(byte(2), 8);
    // Stopping recopy does not erase the copies: byte 18 keeps the last copied 7 while channel 3
    // moves on to 8 in the first block.
    QCOMPARE(byte(18), 7);
    QVERIFY(m_prompts.calls().isEmpty());
}

void TestPanel::recopyRefusedAwayFromAddress1()
{
    auto w = start();
    // Address 2 shifts the panel by one byte, so channel 3 is written to byte 3. Its first copy
    // would land on byte 19, which must stay 0.
    child<QSpinBox>("dmxAddrSpinBox")->setValue(2);
    setChannel(3, 100);
    auto *box = child<QCheckBox>("recopieCheckBox");
    box->setChecked(true);
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{QStringLiteral("The DMX address must be 1")});
    // The refusal also unchecks the box and leaves the address editable; otherwise the panel would
    // claim that a recopy is running.
    QVERIFY(!box->isChecked());
    QVERIFY(child<QSpinBox>("dmxAddrSpinBox")->isEnabled());
    QCOMPARE(byte(3), 100);
    QCOMPARE(byte(19), 0);
    setChannel(3, 50);
    QCOMPARE(byte(19), 0);
}

void TestPanel::address_data()
{
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<QList<int>>("spinValues");
    QTest::addColumn<int>("offset");
    // The window starts at address 1, so going to 5 first makes the return to 1 a real change that
    // the spin box reports.
    QTest::newRow("address 1") << false << QList<int>{5, 1} << 0;
    QTest::newRow("address 2") << false << QList<int>{2} << 1;
    QTest::newRow("address 497, the last") << false << QList<int>{497} << 496;
    QTest::newRow("line 3 drives 17 to 32") << true << QList<int>{3} << 16;
    QTest::newRow("line 63") << true << QList<int>{63} << 496;
    QTest::newRow("line 64 and above keep the offset") << true << QList<int>{3, 64} << 16;
    QTest::newRow("line 200 keeps it too") << true << QList<int>{5, 200} << 32;
}

void TestPanel::address()
{
    QFETCH(bool, lineMode);
    QFETCH(QList<int>, spinValues);
    QFETCH(int, offset);
    auto w = start();
    // Gives each byte a value that follows from its position, so a slider shows which byte it was
    // loaded from: at offset 496, channel 1 must read 496 % 256 = 240. It also shows that moving
    // the address loads the panel from the universe and does not write the old slider values to
    // the new place.
    for (int i = 0; i < 512; ++i)
        w->universe()[i] = static_cast<unsigned char>(i % 256);
    (lineMode ? child<QRadioButton>("kaltoLineRadioButton") : child<QRadioButton>("dmxAddRadioButton"))
        ->setChecked(true);
    for (int v : spinValues)
        child<QSpinBox>("dmxAddrSpinBox")->setValue(v);

    QCOMPARE(w->dmxOffset(), offset);
    QCOMPARE(w->simulationWindow()->dmxStart, offset);
    for (int ch = 1; ch <= 16; ++ch) {
        // The offset counts from 0 and the label from 1: at offset 16 channel 1 is labelled 17.
        QCOMPARE(child<QLabel>("dmxNumberLabel" + QString::number(ch))->text(), QString::number(offset + ch));
        // The panel shows what the address holds.
        QCOMPARE(slider(ch)->value(), (offset + ch - 1) % 256);
    }
    setChannel(1, 250);
    QCOMPARE(byte(offset), 250);
}

void TestPanel::reverseDirectionAndClear()
{
    auto w = start();
    setChannel(4, 200);
    setChannel(12, 9);
    // Reversing gives 255 minus the value, so 200 becomes 55, and the byte follows because the
    // slider itself is moved.
    QTest::mouseDClick(child<clickLabel>("dmxValueLabel4"), Qt::LeftButton);
    QCOMPARE(slider(4)->value(), 55);
    QCOMPARE(byte(3), 55);
    // Only channel 4's label reverses.
    QTest::mouseDClick(child<clickLabel>("dmxValueLabel12"), Qt::LeftButton);
    QCOMPARE(slider(12)->value(), 9);
    // Channel 12's label still reports clicks, so its value staying at 9 is not due to the label
    // being deaf to the mouse.
    QSignalSpy clicks(child<clickLabel>("dmxValueLabel12"), &clickLabel::clicked);
    QTest::mouseClick(child<clickLabel>("dmxValueLabel12"), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);

    click("dmxClearPushButton");
    for (int ch = 1; ch <= 16; ++ch)
        QCOMPARE(slider(ch)->value(), 0);
    QCOMPARE(byte(3), 0);
    QCOMPARE(byte(11), 0);
}

// ---- Memory editing -----------------------------------------------------------------------------------------

void TestPanel::newMemoryAfterCurrent()
{
    auto w = start(showOf({{"A", "0:01"}, {"B", "0:02"}, {"C", "0:03"}}));
    // Selecting B recalls it onto the panel, so channel 16 holds 101 before the two changes below.
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(1);
    QCOMPARE(w->memoryTable()->currentRow(), 1);
    setChannel(1, 33);
    setChannel(9, 44);
    m_prompts.queueTextInput("X");
    click("nouvellePushButton");

    QCOMPARE(names(), (QStringList{"A", "B", "X", "C"}));
    QCOMPARE(comboNames(), names());
    // The new memory stores the panel and not zeros: 33 and 44 come from the sliders just moved
    // and 101 is left over from B. The duration starts at 0:30.
    QCOMPARE(rowText(2), QStringLiteral("X|0:30|33,0,0,0,0,0,0,0,44,0,0,0,0,0,0,101"));
    QVERIFY(!(w->memoryTable()->item(2, 2)->flags() & Qt::ItemIsEditable));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 2);
    QCOMPARE(w->memoryTable()->currentRow(), 2);
    QCOMPARE(slider(1)->value(), 33);
    QCOMPARE(w->dirtyFlag(), 1);

    const QList<ScriptedPrompts::Call> calls = m_prompts.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).text, QStringLiteral("New Memory"));
    QCOMPARE(calls.at(0).detail, QStringLiteral("Enter Name :"));
    // The name proposed in the dialog is the last part of the home directory's path, computed here
    // so that the test passes on any account.
    QCOMPARE(calls.at(0).extra, QDir::home().dirName());
}

void TestPanel::newMemoryCancelledOrEmpty_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("cancelled") << false << QString();
    QTest::newRow("empty name") << true << QString();
}

void TestPanel::newMemoryCancelledOrEmpty()
{
    QFETCH(bool, answer);
    QFETCH(QString, text);
    auto w = start(showOf({{"A", "0:01"}}));
    // With nothing queued the prompt comes back without an answer, which is the cancelled case.
    // The other row answers with an empty name, and both must leave the table and the dirty flag
    // alone.
    if (answer)
        m_prompts.queueTextInput(text);
    click("nouvellePushButton");
    QCOMPARE(names(), QStringList{"A"});
    QCOMPARE(w->dirtyFlag(), 0);
}

void TestPanel::storeOnlyValues()
{
    auto w = start(showOf({{"A", "0:01"}, {"B", "0:02"}}));
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(1);
    // A name typed in the table reaches the combo box only at its next refill.
    w->memoryTable()->item(1, 0)->setText("B2");
    setChannel(5, 55);
    click("modifierPushButton");
    // Storing replaces the values column only: the typed name B2 and the duration stay, and
    // channel 5 becomes 55.
    QCOMPARE(rowText(1), QStringLiteral("B2|0:02|2,0,0,0,55,0,0,0,0,0,0,0,0,0,0,101"));
    QCOMPARE(rowText(0), QStringLiteral("A|0:01|1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100"));
    QCOMPARE(comboNames(), (QStringList{"A", "B"}));
    QCOMPARE(w->dirtyFlag(), 1);

    // Saving writes the stored values.
    w->findChild<QAction *>("actionSave")->trigger();
    // A successful save clears the dirty flag. The file is then read back, since the flag alone
    // would not show what was written.
    QCOMPARE(w->dirtyFlag(), 0);
    QFile f(m_dir->filePath("show.qzr"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray memories = QJsonDocument::fromJson(f.readAll()).object().value("listes").toArray().at(0)
                                    .toObject().value("Memoires").toArray();
    QCOMPARE(memories.at(1).toObject().value("DMX").toArray().at(4).toInt(), 55);
    QCOMPARE(memories.at(1).toObject().value("Nom").toString(), QStringLiteral("B2"));
}

void TestPanel::removals()
{
    auto w = start(showOf({{"A", "0:01"}, {"B", "0:02"}, {"C", "0:03"}}));
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(1);
    setChannel(7, 70);
    click("effacerPushButton");
    QCOMPARE(names(), (QStringList{"A", "C"}));
    QCOMPARE(comboNames(), names());
    // The panel keeps its values.
    QCOMPARE(slider(1)->value(), 2);
    QCOMPARE(slider(7)->value(), 70);
    QCOMPARE(w->dirtyFlag(), 1);

    // The memories tab keeps the last one.
    w->setDirtyFlag(0);
    click("memDelPushButton");
    QCOMPARE(names().size(), 1);
    QCOMPARE(comboNames(), names());
    // One row is left, so this click removes nothing. The flag checked below is still the one set
    // by the previous click, which is why it is reset once more before the refused removal is
    // tried alone.
    click("memDelPushButton");
    QCOMPARE(names().size(), 1);
    QCOMPARE(w->dirtyFlag(), 1);
    w->setDirtyFlag(0);
    click("memDelPushButton");
    QCOMPARE(w->dirtyFlag(), 0);
    // The DMX tab's "Effacer" can empty the table.
    click("effacerPushButton");
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), 0);
}

void TestPanel::operationsOnEmptyTable()
{
    auto w = start(showOf({{"A", "0:01"}}));
    // Emptying the table leaves the panel as A had set it, 1 on channel 1 and 100 on channel 16.
    // Both values turn up again in the memory created at the end.
    click("effacerPushButton");
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    w->setDirtyFlag(0);
    setChannel(2, 22);
    // With no current row these change nothing and invent no row.
    for (const char *button : {"effacerPushButton", "modifierPushButton", "memUpPushButton", "memDownPushButton",
                               "memDelPushButton"})
        click(button);
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    QCOMPARE(w->dirtyFlag(), 0);
    QCOMPARE(slider(2)->value(), 22);
    // Sorting an empty table is harmless.
    click("memOrderAZPushButton");
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    // A new memory goes to row 0.
    m_prompts.queueTextInput("N");
    click("nouvellePushButton");
    QCOMPARE(rowText(0), QStringLiteral("N|0:30|1,22,0,0,0,0,0,0,0,0,0,0,0,0,0,100"));
    QCOMPARE(comboNames(), QStringList{"N"});
}

void TestPanel::sorting()
{
    auto w = start(showOf({{"b", "0:01"}, {"A", "0:02"}, {"c", "0:03"}}));
    click("memOrderZAPushButton");
    QCOMPARE(names(), (QStringList{"c", "b", "A"}));
    QCOMPARE(comboNames(), names());
    // Values travel with their names; memory 0 is on the panel.
    QCOMPARE(rowText(0), QStringLiteral("c|0:03|3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,102"));
    // The first row is recalled after the sort: c was the third memory, so channel 1 reads 3.
    QCOMPARE(slider(1)->value(), 3);
    QCOMPARE(w->dirtyFlag(), 1);
    click("memOrderAZPushButton");
    QCOMPARE(names(), (QStringList{"A", "b", "c"}));
    QCOMPARE(comboNames(), names());
    QCOMPARE(rowText(0), QStringLiteral("A|0:02|2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,101"));
}

void TestPanel::moveUpAndDown()
{
    auto w = start(showOf({{"a", "0:01"}, {"b", "0:02"}, {"c", "0:03"}}));
    auto *combo = child<QComboBox>("memoiresComboBox");
    combo->setCurrentIndex(1);
    click("memUpPushButton");
    QCOMPARE(names(), (QStringList{"b", "a", "c"}));
    QCOMPARE(comboNames(), names());
    QCOMPARE(rowText(0), QStringLiteral("b|0:02|2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,101"));
    // The selection follows the moved memory in the table and in the combo box, so a second click
    // goes on moving the same one.
    QCOMPARE(w->memoryTable()->currentRow(), 0);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(slider(1)->value(), 2);
    QCOMPARE(w->dirtyFlag(), 1);

    // First row up, last row down: nothing.
    w->setDirtyFlag(0);
    click("memUpPushButton");
    QCOMPARE(names(), (QStringList{"b", "a", "c"}));
    QCOMPARE(w->dirtyFlag(), 0);

    click("memDownPushButton");
    QCOMPARE(names(), (QStringList{"a", "b", "c"}));
    QCOMPARE(w->memoryTable()->currentRow(), 1);
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(w->dirtyFlag(), 1);
    click("memDownPushButton");
    QCOMPARE(names(), (QStringList{"a", "c", "b"}));
    QCOMPARE(w->memoryTable()->currentRow(), 2);
    // b has gone from row 0 to row 2 and its value 2 is still on the panel.
    QCOMPARE(slider(1)->value(), 2);
    w->setDirtyFlag(0);
    click("memDownPushButton");
    QCOMPARE(names(), (QStringList{"a", "c", "b"}));
    QCOMPARE(w->dirtyFlag(), 0);
}

void TestPanel::contextMenuInsertAndCopy()
{
    auto w = start(showOf({{"init", "0:30"}, {"B", "0:02"}, {"C", "0:03"}}));
    w->show();
    // The cell positions computed below need a window that has been laid out, so the test waits
    // until it is really on screen and then brings the table's tab to the front.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    kaltoTableWidget *table = w->memoryTable();
    // Centre of the row's second cell in viewport coordinates, the system in which a context menu
    // request gives its position.
    auto cellPos = [&](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };

    // "Insert a line" on row 2.
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(2);
    // Queued before the signal is emitted, because the menu is asked for while emit is still
    // running. 0 is the first entry, "Insert a line".
    m_prompts.queueMenuChoice(0);
    emit table->customContextMenuRequested(cellPos(2));
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Menu),
             QStringList{QStringLiteral("Insert a line|Copy the line")});
    // The new row takes position 2 and pushes C down; it does not go after the selected row, as a
    // new memory from the button does.
    QCOMPARE(names(), (QStringList{"init", "B", "...", "C"}));
    QCOMPARE(rowText(2), "...|0:10|" + kZeros);
    QVERIFY(!(table->item(2, 2)->flags() & Qt::ItemIsEditable));
    QCOMPARE(comboNames(), names());
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 2);
    // The inserted row is part of the show: closing must offer to save it.
    QCOMPARE(w->dirtyFlag(), 1);

    // "Copier la ligne" on row 0.
    QGuiApplication::clipboard()->setText("before");
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(1);
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(0);
    m_prompts.queueMenuChoice(1);
    emit table->customContextMenuRequested(cellPos(0));
    // The three columns are separated by tabs, the usual form for pasting a row into a
    // spreadsheet.
    QCOMPARE(QGuiApplication::clipboard()->text(), "init\t0:30\t1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100");
    QCOMPARE(names().size(), 4);

    // Closed without a choice, or requested outside the cells: nothing.
    m_prompts.clearCalls();
    emit table->customContextMenuRequested(cellPos(1));
    // The menu did open once, so the unchanged table is the effect of choosing nothing and not of
    // a request that was ignored.
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Menu).size(), 1);
    QCOMPARE(names().size(), 4);
    m_prompts.clearCalls();
    // Two pixels inside the bottom right corner, where no cell lies. Here the menu must not even
    // be offered.
    emit table->customContextMenuRequested(QPoint(table->viewport()->width() - 2, table->viewport()->height() - 2));
    QVERIFY(m_prompts.calls().isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), "init\t0:30\t1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100");
    w->setDirtyFlag(0);
}

void TestPanel::cellClickAndRefresh()
{
    auto w = start(showOf({{"A", "0:01"}, {"B", "0:02"}, {"C", "0:03"}}));
    emit w->memoryTable()->cellClicked(2, 0);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 2);
    QCOMPARE(slider(1)->value(), 3);
    QCOMPARE(w->dirtyFlag(), 0);
    // Row 7 does not exist among three memories, so the selection stays on row 2.
    emit w->memoryTable()->cellClicked(7, 0);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 2);

    // The table's refresh request refills the combo box (typed names included) and selects the line.
    w->memoryTable()->item(0, 0)->setText("A2");
    emit w->memoryTable()->refreshTables(1);
    QCOMPARE(comboNames(), (QStringList{"A2", "B", "C"}));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 1);
    QCOMPARE(slider(1)->value(), 2);
}

// ---- List player --------------------------------------------------------------------------------------------

void TestPanel::playerSteps()
{
    auto w = start(showOf({{"A", "0:02"}, {"B", "0:01"}}));
    auto *action = w->findChild<QAction *>("actionPlayerPlay");
    auto *label = child<QLabel>("playerLabel");
    auto *timer = child<QTimer>("playerTimer");
    // QIcon has no equality operator, so the icons are compared as rendered 16-pixel images.
    const QImage playIcon = QIcon(":/images/img/playerPlay.png").pixmap(16).toImage();
    const QImage stopIcon = QIcon(":/images/img/playerStop.png").pixmap(16).toImage();
    // If both pictures were equal, the icon checks below would pass whichever one the action
    // showed.
    QVERIFY(playIcon != stopIcon);
    QVERIFY(!timer->isActive());

    action->trigger();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QCOMPARE(action->icon().pixmap(16).toImage(), stopIcon);
    QCOMPARE(label->text(), QStringLiteral("  2 s"));

    // Trace with A at 2 s and B at 1 s: the first tick takes A down to 1, the second ends A and
    // plays B, the third ends B and starts A again at 2, and the last two repeat the first two.
    // The ticks are direct calls, so the test does not wait for the clock.
    const QStringList expected{"  1 s", "  1 s", "  2 s", "  1 s", "  1 s"};
    const QList<int> channel1{1, 2, 1, 1, 2};
    for (int step = 0; step < expected.size(); ++step) {
        w->playerTimerfunc();
        QCOMPARE(label->text(), expected.at(step));
        QCOMPARE(byte(0), channel1.at(step));
        // Channel 1 holds the row number plus one, so the same list gives the expected row.
        QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), channel1.at(step) - 1);
        QCOMPARE(w->memoryTable()->currentRow(), channel1.at(step) - 1);
    }

    action->trigger();
    QVERIFY(!timer->isActive());
    QCOMPARE(label->text(), QStringLiteral("  ..."));
    QCOMPARE(action->icon().pixmap(16).toImage(), playIcon);
    QCOMPARE(slider(1)->value(), 2);
    QCOMPARE(slider(16)->value(), 101);
    // Playing recalls memories but does not count as an edit.
    QCOMPARE(w->dirtyFlag(), 0);
}

void TestPanel::playerStartsOnCurrentRowWithoutRecall()
{
    auto w = start(showOf({{"A", "0:01"}, {"B", "0:01"}, {"C", "0:01"}, {"D", "1:05"}}));
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(3);
    // Differs from D's own 4, so a recall at the start would be visible.
    setChannel(1, 200);
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    // "1:05" is minutes and seconds, 60 + 5.
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  65 s"));
    QCOMPARE(slider(1)->value(), 200);
    // 64 ticks leave 65 - 64 = 1 second, still on D and still with the hand-set 200. The next tick
    // ends it.
    for (int i = 0; i < 64; ++i)
        w->playerTimerfunc();
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  1 s"));
    QCOMPARE(slider(1)->value(), 200);
    // Past the last row the list starts over.
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 1);
    QCOMPARE(w->memoryTable()->currentRow(), 0);
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
}

void TestPanel::playerFollowsManualSelection()
{
    auto w = start(showOf({{"A", "0:02"}, {"B", "0:02"}, {"C", "0:02"}, {"D", "0:02"}}));
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    // A goes from 2 s to 1 s, so the next tick is the one that changes memory.
    w->playerTimerfunc();
    // The operator picks C by hand while A counts down.
    emit w->memoryTable()->cellClicked(2, 0);
    QCOMPARE(slider(1)->value(), 3);
    // The countdown was not restarted by the selection, so it ends here. The next memory is
    // counted from the selected row 2, which gives D with value 4, and not from A, which would
    // give B.
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 4);
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  2 s"));
    // With one memory left, it stays on and its countdown restarts.
    click("effacerPushButton");
    click("effacerPushButton");
    click("effacerPushButton");
    QCOMPARE(w->memoryTable()->rowCount(), 1);
    QCOMPARE(w->memoryTable()->currentRow(), 0);
    // Two ticks use up a 2-second countdown. With a single row the next memory is the same one, so
    // the label is back at 2 s instead of 0.
    w->playerTimerfunc();
    w->playerTimerfunc();
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  2 s"));
    QCOMPARE(w->memoryTable()->currentRow(), 0);
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
}

void TestPanel::playerZeroAndUnreadableDurations()
{
    // Two ways to get a duration of zero: written as such, or a text that cannot be read as
    // minutes and seconds.
    auto w = start(showOf({{"A", "0:00"}, {"B", "bad"}, {"C", "0:01"}}));
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  0 s"));
    // Each lasts one tick.
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 2);
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  0 s"));
    // B's unreadable time counts as 0, so this tick already moves on to C.
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 3);
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  1 s"));
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 1);
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
}

void TestPanel::playerWithoutCurrentRowOrRows()
{
    auto w = start(showOf({{"A", "0:03"}, {"B", "0:01"}}));
    // No current row: the countdown is over at once and the first tick plays row 0.
    w->memoryTable()->setCurrentCell(-1, -1);
    QCOMPARE(w->memoryTable()->currentRow(), -1);
    // Neither memory has 77 on channel 1, so the first tick visibly replaces it with A's 1.
    setChannel(1, 77);
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    // The player does run although no row is current; it is the number of rows that decides, as
    // the last check of this test shows.
    QVERIFY(w->playerPlaying());
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  0 s"));
    w->playerTimerfunc();
    QCOMPARE(slider(1)->value(), 1);
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  3 s"));

    // Rows removed while playing: ticks change nothing.
    click("effacerPushButton");
    click("effacerPushButton");
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    for (int i = 0; i < 5; ++i)
        w->playerTimerfunc();
    QCOMPARE(w->memoryTable()->rowCount(), 0);
    // Removing rows leaves the panel alone and the ticks have nothing to recall, so A's value
    // remains.
    QCOMPARE(slider(1)->value(), 1);
    // The player was still running on the empty table, so this trigger stops it. The next one is
    // the attempt to start.
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    QVERIFY(!w->playerPlaying());

    // An empty list does not start.
    w->findChild<QAction *>("actionPlayerPlay")->trigger();
    QVERIFY(!w->playerPlaying());
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("  ..."));
}

int main(int argc, char *argv[])
{
    // Registers the compiled-in resources by hand, which is needed when they are linked from a
    // static library. It comes before any window is built, since icons and style sheets use ":/"
    // paths.
    Q_INIT_RESOURCE(resources);
    // Must exist before the first widget. The test object is declared after it and so is destroyed
    // before it.
    QApplication app(argc, argv);
    TestPanel test;
    // Returns non-zero when a test fails, which becomes the exit code that a test runner looks at.
    return QTest::qExec(&test, argc, argv);
}

#include "test_panel.moc"
