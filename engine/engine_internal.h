// Shared helpers of the engine and its effect families. Not for consumers: include engine.h instead.
#pragma once

#include "engine.h"

#include <array>

// ---- Effect dispatch ----
// A family renders the current line (lineStates[line], workCh, fgColour, bgColour, opacity, ...). `restart` is
// set on the first frame after the line's effect number changed: the family reinitialises its private fields.
using EffectFn = void (*)(LineState &line, bool restart);
// Effect number -> family; nullptr draws nothing. Filled in fx_table.cpp, one row per family.
extern const std::array<EffectFn, 256> effectTable;

// Families (one file each).
void fxFixed(LineState &line, bool restart);   // effects 1..9, fx_fixed.cpp

// ---- Pixels ----
inline uint8_t blendComponent(int p, int c, int w)
{
    // p + (c - p) * w / 256 with an arithmetic shift: w = 256 lands exactly on c, never outside p..c
    return static_cast<uint8_t>(p + (((c - p) * w) >> 8));
}

inline bool inLine(const uint8_t *px) { return px >= lineStart && px <= lineEnd; }

// Blends colour c with weight w (0..256) into the pixel at px; pixels outside the current line are skipped.
inline void blendPixel(uint8_t *px, const Colour &c, int w)
{
    if (!inLine(px))
        return;
    px[0] = blendComponent(px[0], c.r, w);
    px[1] = blendComponent(px[1], c.g, w);
    px[2] = blendComponent(px[2], c.b, w);
}

// Writes colour c (components 0..255) without blending; pixels outside the current line are skipped.
inline void writePixel(uint8_t *px, const Colour &c)
{
    if (!inLine(px))
        return;
    px[0] = static_cast<uint8_t>(c.r);
    px[1] = static_cast<uint8_t>(c.g);
    px[2] = static_cast<uint8_t>(c.b);
}

inline uint8_t *pixelAt(int index) { return lineStart + 3 * index; }   // may lie outside the line
inline int lineLength() { return static_cast<int>((lineEnd - lineStart) / 3) + 1; }

inline Colour scaleColour(const Colour &c, int num, int shift = 8)
{
    Colour s;
    s.r = static_cast<uint16_t>((c.r * num) >> shift);
    s.g = static_cast<uint16_t>((c.g * num) >> shift);
    s.b = static_cast<uint16_t>((c.b * num) >> shift);
    return s;
}

inline Colour makeColour(int r, int g, int b)
{
    Colour c;
    c.r = static_cast<uint16_t>(r);
    c.g = static_cast<uint16_t>(g);
    c.b = static_cast<uint16_t>(b);
    return c;
}

inline Colour wheelColour(int value, int dimmer)
{
    return colourWheel(static_cast<uint32_t>(value & 0xFFFF) | (static_cast<uint32_t>(dimmer & 0xFF) << 24));
}

// Writes bgColour into n pixels from cursor, without blending, and advances cursor (clipped to the line).
void fillBackground(int n);
// Blends colour c with opacity over n pixels from cursor toward the line end; advances cursor.
void blendRun(const Colour &c, int n);
// n pixels from cursor, head colour `head` running linearly to `tail` in 7-bit fixed point
// (step = difference * 128 / n), blended with opacity. dir 1 walks toward the line end, dir 0 toward its
// start. cursor ends on the pixel after the last one drawn. Returns n.
int drawGradient(const Colour &head, const Colour &tail, int n, int dir);

// Colour value of the current line's foreground (workCh[1], or the line's hue in rainbow mode).
extern uint16_t fgWheelValue;

// Rainbow foreground of the shape drawers: the colour of the running hue at the dimmer of wheelWord, then the
// hue advances by 2 (wrapping after 252).
extern uint16_t rainbowHue;
Colour nextRainbowColour();

// ---- Particles and sparkles ----
void freeLineParticles(const LineState &line);
// Draws every sparkle cell of the line (sparkleLevels from firstLed, line length cells) with peak level `peak`
// and ages it (the white flash while young, the colour, then a 16-frame fade).
void renderSparkleCells(const LineState &line, int peak, bool rainbow);

// ---- Line stage (linestage.cpp, master mode only) ----
// Frame channels of master mode: dmxIn as modified by the line stage for this frame.
extern uint8_t frameCh[16];
void lineStageFrame();                // before the line loop
void lineStageLine(int line);         // after workCh is loaded from frameCh
void lineStageFrameEnd();             // after the line loop
int stageSpeedSteps(int value, uint8_t *direction);
uint8_t rampValue(int pos, int a, int b);
uint8_t waveValue(int pos, int a, int b);
void resetLineStage();

// Fire flicker (effects 172..174) on workCh before the speed is folded.
void fireFlicker();
void resetFireFlicker();
