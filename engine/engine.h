// The cards' effects engine: sixteen channel values in, the colour of every pixel of every output line out.
//
// Plain procedural C++17 over one set of global state, exactly as it runs on the cards: no Qt, no allocation,
// no threads, no error reporting. One instance per process; every entry point runs on one thread.
//
// How a consumer drives it (the simulation window, glintrow-render, the tests):
//
//   sequenceurInit(ledsPerLine, lineCount);   // whenever the geometry changes (also selects master mode)
//   every frame:
//     engineMode = 2 (master) | 0 (slave) | 3 (pro);
//     master and pro: copy the 16 channels into dmxIn[0..15] (dmxIn[0] = channel 1, the effect number);
//     slave: copy 8 channels per line into slaveChannels (line l uses bytes 8*l .. 8*l+7; lines from 64 on
//            have no slave channels and stay off);
//     engineClock = elapsed milliseconds / 10 (or / 100 in slow mode): one engine time unit = 10 ms;
//     sequenceurFrame();
//     expandPixelGroups();                      // spreads lines grouped by special function 244 over their LEDs
//     read pixelBuffer: 3 bytes R, G, B per LED, lines one after another (line l starts at LED
//     lineStates[l].firstLed, engineConfig.ledsPerLine[l] LEDs), engineConfig.totalLeds LEDs in all.
//
// After a frame the consumer may also show: lineStates[0].sparkles / .fading, dimmerMix, opacity (the last line
// rendered), shownOpacity (the opacity recorded by the last rendered line) and lineValue[] (the per-line value of
// the modulated channel in master mode).
//
// Effects are dispatched through effectTable (engine_internal.h): one function per effect family; numbers
// without a family draw nothing.
#pragma once

#include <cstdint>

constexpr int kMaxLines = 70;          // output lines of the largest card
constexpr int kMaxLeds = 40000;        // pixels of the whole pixel buffer
constexpr int kMaxParticles = 20002;   // moving objects: half a record per LED, plus slack
constexpr int kSlaveLines = 64;        // a DMX universe holds 64 blocks of 8 slave channels

// Engine modes (engineMode).
constexpr uint8_t kModeSlave = 0;
constexpr uint8_t kModeMaster = 2;
constexpr uint8_t kModePro = 3;

// A colour register: 8-bit components held in 16 bits so intermediate products never wrap.
struct Colour {
    uint16_t r = 0, g = 0, b = 0;
};

struct EngineConfig {
    uint8_t lineCount = 0;                  // at most kMaxLines
    uint16_t ledsPerLine[kMaxLines] = {};   // configured LED count of each line
    uint16_t totalLeds = 0;
    uint8_t col253[3] = {255, 255, 255};    // programmed colours selected by colour value 253 and 254
    uint8_t col254[3] = {255, 128, 24};
};

// A timed colour transition (colour fading, special function 250).
struct FadeRecord {
    uint32_t start = 0;
    uint16_t active = 0;
    uint16_t from[3] = {};
    uint16_t target[3] = {};
    uint16_t shown[3] = {};
};

struct LineState {
    uint8_t *pixels = nullptr;   // first pixel of the line in pixelBuffer
    uint16_t index = 0;
    uint16_t count = 0;          // pixels the effects render (ledsPerLine unless grouped)
    uint16_t hueCounter = 0;     // rainbow phase of the foreground, 0..252
    uint8_t strobeCounter = 1;
    uint8_t strobeOn = 0;
    uint8_t lastEffect = 0;
    uint16_t firstLed = 0;       // also the index of the line's cells in sparkleLevels
    uint16_t firstParticle = 0;
    uint16_t particleCount = 0;
    uint8_t fxA = 0, fxB = 0, fxC = 0;            // effect-private bytes
    uint16_t fxPos = 0, fxPos2 = 0, fxPos3 = 0;   // effect-private positions and counters
    uint16_t groupSize = 0;      // pixel grouping of special function 244 (0 or 1: none)
    uint8_t sparkles = 0;
    uint8_t fading = 0;
    uint16_t fadeTime = 60;      // engine time units, never 0
    uint16_t fadeEffect = 0;
    FadeRecord fgFade;
    FadeRecord bgFade;
    uint32_t fadeInStart = 0;
    uint16_t fadeInState = 0;
    uint8_t savedChannels[8] = {};   // working channels of the last rendered frame
    uint16_t savedSpeedWord = 0;     // its raw speed (low byte) and reverse flag (high byte)
};

// A moving object of the trains, blobs, drops, vehicles and sparks.
struct Particle {
    uint8_t kind = 0;          // shape index + 1; 0 = free
    uint8_t colour[3] = {};
    uint8_t rainbowFlag = 0;   // 255: drawn in rainbow mode
    uint8_t speed = 0;         // index into speedTable
    uint8_t dir = 0;           // 1: moves toward the line start
    uint8_t weight = 255;      // opacity factor of the record
    int32_t pixelPos = 0;      // leading copy in 1/32 pixel (32 bits: lines reach 40000 pixels)
    uint16_t bodyLen = 0;
    uint8_t copies = 0;
    uint16_t period = 0;       // distance between copies, 1/16384 of the line
    uint16_t limit = 0;        // end of a rocket spark's travel, 1/32 pixel
    int32_t endPos = 0;        // second position, 1/16384 of the line
    uint32_t lastTime = 0;
    int32_t pos = 0;           // leading copy, 1/16384 of the line
};

// Frame-level state of the line stage (roll, opening, transition) in master mode.
struct SequenceurVar {
    uint8_t lineMode = 0;
    uint8_t rollStep = 1;
    uint8_t rollReverse = 0;
    uint8_t rollCountdown = 0;
    int16_t rollPos = 0;
    int16_t openCount = 0;
    uint8_t openCountdown = 0;
    uint8_t openReverse = 0;
    uint8_t openStep = 1;
    uint8_t centred = 0;
    uint8_t transitionState = 0;   // 0 off, 1 enabled, 2 finishing
    uint16_t transitionTime = 60;
    uint32_t transitionStart = 0;
    uint16_t transitionActive = 0;
    uint16_t transitionLevel = 255;
    uint8_t heldChannels[8] = {};
    uint8_t user8_1 = 0;
};

// ---- Inputs, written by the caller before each frame ----
extern uint8_t dmxIn[16];
extern uint8_t slaveChannels[kSlaveLines * 8];
extern uint32_t engineClock;
extern uint8_t engineMode;

// ---- Configuration and output ----
extern EngineConfig engineConfig;
extern uint8_t pixelBuffer[kMaxLeds * 3];
extern LineState lineStates[kMaxLines];
extern Particle particles[kMaxParticles];
extern uint8_t sparkleLevels[kMaxLeds];

// ---- Working registers of the line being rendered (valid during one sequenceurLine call) ----
extern uint8_t workCh[8];
extern uint8_t reverse;      // raw speed channel was >= 128; workCh[3] then holds 255 - value
extern uint8_t rawSpeed;     // speed channel before folding
extern Colour fgColour;
extern Colour bgColour;
extern uint16_t brightness;  // dimmer percentage 0..100, then 0..255 (or 0..256 in pro mode)
extern uint16_t opacity;     // 0..256: weight of effect pixels over what is already in the line
extern uint8_t headFraction; // coverage in 32nds of the first and last pixel of a shape
extern uint8_t tailFraction;
extern uint8_t *cursor;
extern uint8_t *lineStart;
extern uint8_t *lineEnd;     // the line's last pixel
extern uint32_t wheelWord;   // colour value in bits 0..15, dimmer in bits 24..31
extern Colour wheelOut;

// ---- Other shared state ----
extern uint8_t dimmerMix;    // background scaled by the dimmer too (special function 246)
extern uint8_t lineGroup;    // lines per group (special function 245)
extern uint8_t proGroup;     // lines per group in pro mode (channel 16)
extern uint16_t shownOpacity;   // opacity recorded by the last rendered line (shown by the simulation)
extern SequenceurVar sequenceurVar;
extern const uint16_t speedTable[128];

// Line stage globals (master mode).
extern uint16_t blockSize;
extern uint16_t gapSize;
extern uint8_t patternPeriod;
extern uint8_t lastEffect0;
extern uint16_t bgHueCounter;
extern uint8_t lineValue[kMaxLines];

// ---- Entry points ----
// Every line gets `ledsPerLine` LEDs (clamped so that the layout fits the buffers); lines <= 0 keeps the
// previous line count. Selects master mode and resets lines and particles.
void sequenceurInit(int ledsPerLine, int lines);
// One frame into pixelBuffer from dmxIn / slaveChannels, engineClock and engineMode.
void sequenceurFrame();
// Renders one line from workCh (called by sequenceurFrame only).
void sequenceurLine(int line);

// The colour of a channel value: wheelWord = value | dimmer << 24. Also left in wheelOut.
Colour colourWheel(uint32_t wheelWord);
// The finer 384-step wheel of effect 1's rainbow.
Colour colourWheel384(int value, int dimmer);

// Pixel group expansion after a frame: every line grouped by 244 is spread over its configured LEDs.
void expandPixelGroups();
void expandPixelGroup(int line);

// Returns every global of the engine to its program-start state, then sequenceurInit(ledsPerLine, lines).
// For tools and tests that need a fresh engine in one process.
void engineReset(int ledsPerLine, int lines);

// The engine's pseudo-random source (fixed seed at program start, reseedable for reproducible runs).
uint32_t engineRandom();
void engineRandomSeed(uint32_t seed);
