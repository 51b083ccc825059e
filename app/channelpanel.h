#pragma once

// Widget-free pieces of the channel panel and the list player: which description a slider change refreshes, the
// effect and modulation texts, the channel map of an effect, memory value texts and durations.

#include <QJsonArray>
#include <QString>

#include <array>

namespace panel {

constexpr int kChannels = 16;
using ChannelValues = std::array<int, kChannels>;

// Which description a change of slider `index` refreshes, given the channel 9 value.
enum class Refresh { None, Effect, Modulation };
Refresh refreshFor(int index, int channel9);

// Channel map used for a channel-1 value: 1 for 9, 5 for 69, 2 for 247, 3 for 248, 4 for 250, else 0.
int channelMapIndex(int effect);

struct EffectDescription
{
    QString half;        // the effect half of the help tool's text
    QString familyName;  // "nom" of the family; meaningless when `keepsComment`
    bool keepsComment = false;  // value 0: the effect comment label keeps its text
};
// `effects` is the current effect table ("effets" or "effets_en"). Families or variants the table lacks give
// empty texts.
EffectDescription effectDescription(int effect, const QJsonArray &effects);

struct ModulationDescription
{
    bool described = false;  // false above 99: only the master comment label changes (to "...")
    QString half;            // the modulation half of the help tool's text
    QString caption;         // the simulation window's overlay text
};
ModulationDescription modulationDescription(const ChannelValues &values);

// The help tool's text: the two halves side by side.
QString helpText(const QString &effectHalf, const QString &modulationHalf);

// Style sheet channel 10 takes for channel 9 value `channel9`: map 0's entry at position channel9 / 10 - 1 (by
// position, not by "n"); null when channel9 < 10, empty past the end of the map.
QString channel10StyleSheet(int channel9, const QJsonArray &map0Entries);

// The sixteen values joined by "," (a memory's "Dmx" cell).
QString valuesText(const ChannelValues &values);

// A duration "m:ss" in seconds: minutes * 60 + seconds, each part a decimal integer, anything else counting 0.
// A text without ":" is a number of seconds. Never negative.
int durationSeconds(const QString &text);
// The player label for a countdown: "  30 s".
QString playerLabel(int seconds);

} // namespace panel
