// The channel panel's texts and rules without a window: which description a change refreshes, the effect and
// modulation descriptions (French source texts, no translator installed), channel maps, value texts, durations.
#include "channelpanel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Takes pairs of channel number and value. Channels count from 1 and are stored one index lower,
// so {16, 255} lands at index 15. Channels not listed stay 0, and a number outside 1 to 16 would
// write outside the array.
panel::ChannelValues values(std::initializer_list<std::pair<int, int>> channels)
{
    panel::ChannelValues v{};
    for (const auto &c : channels)
        v[size_t(c.first - 1)] = c.second;
    return v;
}

// Family 0 with two variants (the second lacking "canaux"), family 1 without variants, family 2 with one
// complete variant, and nothing more.
const QByteArray kSmallTable = R"([
 {"n":"0","nom":"Fam0","sub":[{"desc":"v0","canaux":"c0"},{"desc":"v1"}]},
 {"n":"1","nom":"Fam1","desc":"d1","canaux":"c1"},
 {"n":"2","nom":"Fam2","sub":[{"desc":"Motif uni","canaux":"5: Taille<br>6: Espace"}]}])";

} // namespace

class TestChannelPanel : public QObject
{
    Q_OBJECT

private slots:
    void refreshRule_data();
    void refreshRule();
    void mapForEffect_data();
    void mapForEffect();
    void effectTexts_data();
    void effectTexts();
    void modulationTexts_data();
    void modulationTexts();
    void channel10Style_data();
    void channel10Style();
    void durations_data();
    void durations();
    void valuesAndLabels();
};

void TestChannelPanel::refreshRule_data()
{
    // The index is that of the changed channel, counted from 0, so 13 is channel 14. The tens of
    // channel 9 give the modulated channel f: 23 gives f = 2, so a change at index 1 refreshes the
    // modulation and one at index 2 refreshes nothing.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("channel9");
    QTest::addColumn<int>("expected");  // 0 none, 1 effect, 2 modulation
    QTest::newRow("channel 1 only the effect, even with a modulation on") << 0 << 11 << 1;
    QTest::newRow("channel 9 itself") << 8 << 0 << 2;
    QTest::newRow("channel 14 (opening)") << 13 << 0 << 2;
    // Channel 10 counts only once channel 9 reaches 10: 5 refreshes nothing, 10 does.
    QTest::newRow("channel 10 without modulation") << 9 << 5 << 0;
    QTest::newRow("channel 10 with modulation") << 9 << 10 << 2;
    QTest::newRow("modulated channel 2 at 23") << 1 << 23 << 2;
    QTest::newRow("other channel at 23") << 2 << 23 << 0;
    QTest::newRow("modulated channel 9 at 99") << 8 << 99 << 2;
    // 200 gives f = 20, which matches no channel of the panel.
    QTest::newRow("f beyond the panel at 200") << 3 << 200 << 0;
    QTest::newRow("channel 10 above 99 still refreshes") << 9 << 150 << 2;
    QTest::newRow("channel 16 at 23") << 15 << 23 << 0;
    QTest::newRow("channel 16 at 160: f = 16 refreshes (to \"...\")") << 15 << 160 << 2;
}

void TestChannelPanel::refreshRule()
{
    QFETCH(int, index);
    QFETCH(int, channel9);
    QFETCH(int, expected);
    QCOMPARE(int(panel::refreshFor(index, channel9)), expected);
}

void TestChannelPanel::mapForEffect_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("map");
    // Each pair is an effect value and the map expected for it. The neighbours 8, 10, 68 and 249
    // must fall back to map 0, which shows that single values select a map and not ranges.
    for (const auto &row : {std::pair<int, int>{0, 0}, {8, 0}, {9, 1}, {10, 0}, {69, 5}, {68, 0}, {247, 2},
                            {248, 3}, {249, 0}, {250, 4}, {255, 0}})
        QTest::addRow("%d", row.first) << row.first << row.second;
}

void TestChannelPanel::mapForEffect()
{
    QFETCH(int, effect);
    QFETCH(int, map);
    QCOMPARE(panel::channelMapIndex(effect), map);
}

void TestChannelPanel::effectTexts_data()
{
    // The tens of the effect pick the family and the units the variant: 20 is variant 0 of family
    // 2, and 5 is variant 5 of family 0, which has only two. Missing texts come out empty while
    // the surrounding markup stays.
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("half");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("0 is off") << 0 << "<h3><center> Canal 1: 0  Eteint</center></h3>" << QString() << true;
    QTest::newRow("variant with its texts")
        << 20 << "<h3><center>Canal 1: 20  Fam2</center></h3><center>Motif uni</center><br><b>canaux</b><br>"
                 "5: Taille<br>6: Espace"
        << "Fam2" << false;
    QTest::newRow("variant lacking canaux")
        << 1 << "<h3><center>Canal 1: 1  Fam0</center></h3><center>v1</center><br><b>canaux</b><br>" << "Fam0"
        << false;
    QTest::newRow("variant past the list gives empty texts")
        << 5 << "<h3><center>Canal 1: 5  Fam0</center></h3><center></center><br><b>canaux</b><br>" << "Fam0"
        << false;
    QTest::newRow("family without variants describes its decade")
        << 17 << "<h3><center>Canal 1: 17  Fam1</center></h3><center>d1</center><br><b>canaux</b><br>c1" << "Fam1"
        << false;
    // 255 gives family 25, absent from the small table, so the name is empty too and only the
    // number is left in the title.
    QTest::newRow("family missing from the table")
        << 255 << "<h3><center>Canal 1: 255  </center></h3><center></center><br><b>canaux</b><br>" << "" << false;
}

void TestChannelPanel::effectTexts()
{
    QFETCH(int, effect);
    QFETCH(QString, half);
    QFETCH(QString, family);
    QFETCH(bool, keeps);
    // Text that does not parse would give an empty array, so a typing error in the table shows up
    // as missing family names in the rows.
    const panel::EffectDescription d =
        panel::effectDescription(effect, QJsonDocument::fromJson(kSmallTable).array());
    QCOMPARE(d.half, half);
    QCOMPARE(d.keepsComment, keeps);
    // When the comment is kept, the family name is not compared, so the value in that row has no
    // effect.
    if (!keeps)
        QCOMPARE(d.familyName, family);
}

void TestChannelPanel::modulationTexts_data()
{
    // The tens of m name the modulated channel and its units go with the waveform: 0 square, 3
    // triangle, 4 sine, while 7 has none. An opening of 0 or 255 is immediate; otherwise an odd m
    // gives the curtain and an even one the side to side opening.
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("opening");
    QTest::addColumn<bool>("described");
    QTest::addColumn<QString>("tail");  // the half after "<h3><center>Canal 9: m</center></h3><p>"
    QTest::addColumn<QString>("caption");
    // Channel f holds 10 * f + 1 below, channel 10 holds 77.
    QTest::newRow("0: no effect") << 0 << 100 << true << "Pas d'effet" << "";
    QTest::newRow("5: no modulation, odd: curtain")
        << 5 << 100 << true << " Pas de modulation<br>Ouverture : Rideau<br>" << "Pas de modulation";
    QTest::newRow("10: square, opening 0 immediate")
        << 10 << 0 << true << "Modulation Signal <b>carré</b><br>Ouverture : Immédiate"
        << "Modulation forme <b>crénaux</b> sur canal 1<br>Valeur 1: 11&nbsp; Valeur 2: 77";
    QTest::newRow("23: triangle on channel 2, odd: curtain")
        << 23 << 100 << true << "Modulation Signal <b>triangle</b><br>Ouverture : Rideau<br>"
        << "Modulation forme <b>triangle</b> sur canal 2<br>Valeur 1: 21&nbsp; Valeur 2: 77";
    // Same m as the row above with only the opening changed, so the difference in the text comes
    // from channel 14 alone.
    QTest::newRow("23 with opening 255 is immediate whatever the parity")
        << 23 << 255 << true << "Modulation Signal <b>triangle</b><br>Ouverture : Immédiate"
        << "Modulation forme <b>triangle</b> sur canal 2<br>Valeur 1: 21&nbsp; Valeur 2: 77";
    QTest::newRow("44: sine, even: side to side")
        << 44 << 1 << true << "Modulation Signal <b>Sinus</b><br>Ouverture : Droite à Gauche"
        << "Modulation forme <b>Sinus</b> sur canal 4<br>Valeur 1: 41&nbsp; Valeur 2: 77";
    // Channel 9 is both the source and the target here, so value 1 is m itself, 97, and not a
    // value from the 10 * f + 1 series.
    QTest::newRow("97: no waveform, channel 9 modulates itself")
        << 97 << 100 << true << "<br>Ouverture : Rideau<br>"
        << "Modulation  sur canal 9<br>Valeur 1: 97&nbsp; Valeur 2: 77";
    QTest::newRow("100: not described") << 100 << 100 << false << "" << "";
}

void TestChannelPanel::modulationTexts()
{
    QFETCH(int, m);
    QFETCH(int, opening);
    QFETCH(bool, described);
    QFETCH(QString, tail);
    QFETCH(QString, caption);
    // Channels 1 to 8 get distinct values, so a caption that reads the wrong channel shows it: for
    // m = 44, value 1 must be 41. Channel 9 holds m, channel 10 the second value and channel 14
    // the opening.
    panel::ChannelValues v{};
    for (int ch = 1; ch <= 8; ++ch)
        v[size_t(ch - 1)] = 10 * ch + 1;
    v[8] = m;
    v[9] = 77;
    v[13] = opening;
    const panel::ModulationDescription d = panel::modulationDescription(v);
    QCOMPARE(d.described, described);
    // Nothing is promised about the texts of an undescribed value, so they are not compared.
    if (!described)
        return;
    QCOMPARE(d.half, "<h3><center>Canal 9: " + QString::number(m) + "</center></h3><p>" + tail);
    QCOMPARE(d.caption, caption);
}

void TestChannelPanel::channel10Style_data()
{
    // The position is the tens of m minus one: 59 gives 4, the last of the five entries, and 60
    // gives 5, past the end, hence an empty style.
    QTest::addColumn<int>("m");
    QTest::addColumn<QString>("style");
    QTest::newRow("below 10: none") << 9 << QString();
    QTest::newRow("23: position 1") << 23 << "ss-1";
    QTest::newRow("31: position 2, not n=2") << 31 << "ss-2";
    QTest::newRow("59: last position") << 59 << "ss-4";
    QTest::newRow("60: past the end") << 60 << QString();
    QTest::newRow("255: far past the end") << 255 << QString();
}

void TestChannelPanel::channel10Style()
{
    QFETCH(int, m);
    QFETCH(QString, style);
    // Entries whose "n" differ from their position: the position decides.
    QJsonArray entries;
    // The "n" values run 0, 3, 6, 9, 12. For m = 31 the tens are 3, and a search by "n" would find
    // position 1, while the expected entry is at position 2.
    for (int p = 0; p < 5; ++p)
        entries.append(QJsonObject{{"n", QString::number(p * 3)}, {"ss", "ss-" + QString::number(p)}});
    QCOMPARE(panel::channel10StyleSheet(m, entries), style);
}

void TestChannelPanel::durations_data()
{
    // Minutes times 60 plus seconds, with each unreadable part counted as 0: "2:y" is 120 and
    // "x:10" is 10. Text without a separator is taken as seconds.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("0:30") << "0:30" << 30;
    QTest::newRow("1:05") << "1:05" << 65;
    // The parts must be read in base 10. With automatic base detection the leading zero would mean
    // octal, where 08 is not a number.
    QTest::newRow("leading zero is decimal") << "0:08" << 8;
    QTest::newRow("spaces around parts") << " 2 : 09 " << 129;
    QTest::newRow("seconds above 59 add up") << "1:75" << 135;
    QTest::newRow("minutes not a number") << "x:10" << 10;
    QTest::newRow("seconds not a number") << "2:y" << 120;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("only a separator") << ":" << 0;
    QTest::newRow("no separator: seconds") << "45" << 45;
    QTest::newRow("no separator, not a number") << "abc" << 0;
    QTest::newRow("extra parts ignored") << "1:02:03" << 62;
    QTest::newRow("negative total is 0") << "-1:00" << 0;
    // The minutes do not fit in an int, so this part counts as unreadable, unlike the next row,
    // where both parts can be read and only the total is too large.
    QTest::newRow("huge part unreadable") << "99999999999:00" << 0;
    // 999999999 * 60 + 59 is 59999999999, above the int range, so the sum needs a wider type and
    // is then held at the maximum.
    QTest::newRow("large total held in int") << "999999999:59" << std::numeric_limits<int>::max();
}

void TestChannelPanel::durations()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(panel::durationSeconds(text), seconds);
}

void TestChannelPanel::valuesAndLabels()
{
    // All 16 channels are written in order, zeros included, with commas and no spaces.
    QCOMPARE(panel::valuesText(values({{1, 9}, {16, 255}})), QStringLiteral("9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255"));
    QCOMPARE(panel::playerLabel(30), QStringLiteral("  30 s"));
    // The effect half goes in the left cell and the modulation half in the right one, each given
    // half the width.
    QCOMPARE(panel::helpText("E", "M"),
             QStringLiteral("<table><tr><td width=50%>E</td><td width=50%>M</td></tr></table>"));
}

// These tests handle only strings, numbers and JSON, so a core application is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestChannelPanel)
#include "test_channelpanel.moc"
