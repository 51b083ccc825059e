/*
 * Computes the texts and small decisions behind the channel panel and the player, keeping no
 * state. refreshFor() tells which description a slider change affects; effectDescription() and
 * modulationDescription() produce the two HTML halves that helpText() sets side by side. Sliders
 * and array positions count from 0 but channels from 1, so values[8] is channel 9. That channel
 * packs two digits: the tens give the channel the modulation acts on, the units its shape.
 */
#include "channelpanel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

#include <limits>

namespace panel {

namespace {

// Value of a channel by its number, counted from 1. A number outside 1 to kChannels gives 0
// instead of reading outside the array.
int channel(const ChannelValues &values, int number)
{
    return number >= 1 && number <= kChannels ? values[size_t(number - 1)] : 0;
}

} // namespace

// With channel 9 at 45 the modulation acts on channel 4, so sliders 3 and 9 refresh it; with
// channel 9 below 10 neither does. Sliders 8 and 13 (channels 9 and 14) refresh it whatever the
// value.
Refresh refreshFor(int index, int channel9)
{
    if (index == 0)
        return Refresh::Effect;
    if (index == 8 || index == 13)
        return Refresh::Modulation;
    // Channel 10 and the channel the modulation acts on feed the modulation's two values.
    if (channel9 >= 10 && (index == 9 || index + 1 == channel9 / 10))
        return Refresh::Modulation;
    return Refresh::None;
}

// Only these exact values have a map of their own: a neighbour such as 249 falls back to map 0.
int channelMapIndex(int effect)
{
    switch (effect) {
    case 9:
        return 1;
    case 69:
        return 5;
    case 247:
        return 2;
    case 248:
        return 3;
    case 250:
        return 4;
    default:
        return 0;
    }
}

EffectDescription effectDescription(int effect, const QJsonArray &effects)
{
    EffectDescription d;
    if (effect <= 0) {
        // familyName stays empty on this path, and the flag tells the caller not to show it.
        d.keepsComment = true;
        d.half = QStringLiteral("<h3><center> ") + QCoreApplication::translate("MainWindow", "Canal")
                 + QStringLiteral(" 1: 0  ") + QCoreApplication::translate("MainWindow", "Eteint")
                 + QStringLiteral("</center></h3>");
        return d;
    }
    // Tens and units are split: 247 takes family 24 and, if that family has a "sub" array, its
    // variant 7. An index past the end of a QJsonArray gives an undefined value, which converts to
    // an empty object and then to empty texts.
    const QJsonObject family = effects.at(effect / 10).toObject();
    d.familyName = family.value(QStringLiteral("nom")).toString();
    const QJsonValue sub = family.value(QStringLiteral("sub"));
    // A family without variants carries the description and the channel list itself.
    const QJsonObject text = sub.isArray() ? sub.toArray().at(effect % 10).toObject() : family;
    d.half = QStringLiteral("<h3><center>") + QCoreApplication::translate("MainWindow", "Canal")
             + QStringLiteral(" 1: ") + QString::number(effect) + QStringLiteral("  ") + d.familyName
             + QStringLiteral("</center></h3>") + QStringLiteral("<center>") + text.value(QStringLiteral("desc")).toString()
             + QStringLiteral("</center>") + QStringLiteral("<br><b>") + QCoreApplication::translate("MainWindow", "canaux")
             + QStringLiteral("</b><br>") + text.value(QStringLiteral("canaux")).toString();
    return d;
}

ModulationDescription modulationDescription(const ChannelValues &values)
{
    ModulationDescription d;
    const int m = values[8];
    // Two digits are all the scheme covers; beyond them described stays false and both texts stay
    // empty.
    if (m > 99)
        return d;
    d.described = true;
    // 43 means channel 4 with the triangle shape: f is 4 and r is 3.
    const int f = m / 10;
    const int r = m % 10;
    d.half = QStringLiteral("<h3><center>") + QCoreApplication::translate("MainWindow", "Canal")
             + QStringLiteral(" 9: ") + QString::number(m) + QStringLiteral("</center></h3><p>");
    // 0 ends here with neither caption nor opening line. Values 1 to 9 name no channel, yet they
    // still get the opening line below.
    if (m == 0) {
        d.half += QCoreApplication::translate("MainWindow", "Pas d'effet");
        return d;
    }
    if (m < 10) {
        d.caption = QCoreApplication::translate("MainWindow", "Pas de modulation");
        d.half += QStringLiteral(" ") + d.caption;
    } else {
        QString shape;
        if (r <= 1) {
            d.half += QCoreApplication::translate("MainWindow", "Modulation Signal <b>carré</b>");
            shape = QCoreApplication::translate("MainWindow", "forme <b>crénaux</b>");
        } else if (r <= 3) {
            d.half += QCoreApplication::translate("MainWindow", "Modulation Signal <b>triangle</b>");
            shape = QCoreApplication::translate("MainWindow", "forme <b>triangle</b>");
        } else if (r <= 5) {
            d.half += QCoreApplication::translate("MainWindow", "Modulation Signal <b>Sinus</b>");
            shape = QCoreApplication::translate("MainWindow", "forme <b>Sinus</b>");
        }
        // One text with its numbers as arguments, so a translation may reorder them.
        d.caption = QCoreApplication::translate("MainWindow",
                                                "Modulation %1 sur canal %2<br>Valeur 1: %3&nbsp; Valeur 2: %4")
                        .arg(shape, QString::number(f), QString::number(channel(values, f)),
                             QString::number(channel(values, 10)));
    }
    // Channel 14. Unless it is 0 or 255, the parity of the units digit of channel 9 picks the
    // text: 43 gives the curtain, 42 right to left.
    const int opening = values[13];
    d.half += QStringLiteral("<br>") + QCoreApplication::translate("MainWindow", "Ouverture : ");
    if (opening == 0 || opening == 255)
        d.half += QCoreApplication::translate("MainWindow", "Immédiate");
    else if (r % 2 == 1)
        d.half += QCoreApplication::translate("MainWindow", "Rideau<br>");
    else
        d.half += QCoreApplication::translate("MainWindow", "Droite à Gauche");
    return d;
}

// The halves are inserted as they are, so they must already be HTML.
QString helpText(const QString &effectHalf, const QString &modulationHalf)
{
    return QStringLiteral("<table><tr><td width=50%>") + effectHalf + QStringLiteral("</td><td width=50%>")
           + modulationHalf + QStringLiteral("</td></tr></table>");
}

QString channel10StyleSheet(int channel9, const QJsonArray &map0Entries)
{
    const int f = channel9 / 10;
    if (f < 1)
        return QString();
    return map0Entries.at(f - 1).toObject().value(QStringLiteral("ss")).toString();
}

QString valuesText(const ChannelValues &values)
{
    QStringList parts;
    for (int v : values)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

int durationSeconds(const QString &text)
{
    // "1:30" gives 90 and "x:30" gives 30. A third part is ignored, and an empty text still splits
    // into one part, so at(0) exists.
    const QStringList parts = text.split(QLatin1Char(':'));
    auto number = [](const QString &part) -> qint64 {
        bool ok = false;
        const qint64 v = part.trimmed().toLongLong(&ok, 10);
        // Out-of-range parts count as unreadable, like any other non-number.
        return ok && v > -1000000000 && v < 1000000000 ? v : 0;
    };
    // The limits on each part keep this sum far inside 64 bits.
    const qint64 seconds = parts.size() < 2 ? number(parts.at(0)) : number(parts.at(0)) * 60 + number(parts.at(1));
    if (seconds <= 0)
        return 0;
    // "40000000:00" makes 2400000000 seconds, more than an int holds, so the result is capped at
    // 2147483647.
    return seconds > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(seconds);
}

QString playerLabel(int seconds)
{
    return QStringLiteral("  ") + QString::number(seconds) + QStringLiteral(" s");
}

} // namespace panel
