// The MIDI and sync console's skin as the generator draws it: every picture
// the console's controls take by name, with the PNG's size and the kind of
// drawing. The sizes are the ones the controls lay out with (buttons 24
// high, menu fields 19, text wells 20, pages of 467 x 309 at (5, 40) inside
// the tab window's background); tests compare every installed file with
// this table, so a control and its picture cannot drift apart unnoticed.
#pragma once

namespace midi_console_images {

enum class Kind {
  kButton,       // a push button piece; a: 0 left cap, 1 middle, 2 right cap; b: 1 pressed
  kCheck,        // a check box; a: 1 on
  kSliderWell,   // the slider's groove piece; a: 0 left, 1 middle, 2 right
  kSliderKnob,   // the slider's knob
  kDigit,        // a seven-segment counter digit; a: the digit
  kLamp,         // a status lamp; a: 1 lit
  kMenuField,    // the pop-up menu field; a: 0 left, 1 middle, 2 right (with the arrow)
  kTabWindow,    // the tab window's ground with the page recess at (5, 40)
  kTab,          // a tab piece; a: 0 left, 1 middle, 2 right, 3 left separator, 4 right separator; b: 1 selected
  kTextWell,     // the edit field's well; a: 0 left, 1 middle, 2 right
  kPanel,        // a page's brushed panel
  kMessageWell,  // the pedal's message list: a dark well under a heading line
  kPedalIcon,    // a message row's pedal; a: 1 up
  kRouteWell,    // the Routings page's dark matrix well
  kRouteIcon,    // a route end's icon; a: 0 MIDI port, 1 computer, 2 ADAT, 3 MTC, 4 MMC, 5 pedal
  kStatusWell,   // the Sync page's well behind the status lamps
  kMonitor,      // the Video page's picture of a video monitor
  kTransportPanel,  // the transport area's panel; a: 1 the short panel of the models without MMC
  kTransportKey,    // a transport key; a: 0 rewind, 1 stop, 2 play, 3 pause, 4 record; b: 0 up, 1 down, 2 lit
  kCounterGround,   // the SMPTE counter's ground with its separators; a: 1 drop frame
  kLocateKey,       // a locate-point key; a: 1 lit
  kModeLamp,        // a menu's lamp; a: 0 the clock, 1 record mode; b: 1 lit
  kMmcStrip,        // one MMC machine's strip
  kMachineIcon,     // a machine's badge; a: 0 ADAT, 1 Tascam, 2 Sony 9-pin
  kTrackKey,        // a track's record-ready key; a: 1 on
  kSignKey,         // the offset's sign; a: 0 minus, 1 plus
  kOffsetWell,      // the well behind the four offset boxes
};

struct ImageEntry {
  const char* name;
  int width;
  int height;
  Kind kind;
  int a = 0;
  int b = 0;
};

inline constexpr ImageEntry kImages[] = {
    {"btnupl", 5, 24, Kind::kButton, 0, 0},
    {"btnupc", 8, 24, Kind::kButton, 1, 0},
    {"btnupr", 5, 24, Kind::kButton, 2, 0},
    {"btndnl", 5, 24, Kind::kButton, 0, 1},
    {"btndnc", 8, 24, Kind::kButton, 1, 1},
    {"btndnr", 5, 24, Kind::kButton, 2, 1},
    {"checkon", 10, 10, Kind::kCheck, 1},
    {"checkoff", 10, 10, Kind::kCheck, 0},
    {"sliderwelll", 5, 6, Kind::kSliderWell, 0},
    {"sliderwellc", 5, 6, Kind::kSliderWell, 1},
    {"sliderwellr", 5, 6, Kind::kSliderWell, 2},
    {"sliderknob", 10, 14, Kind::kSliderKnob},
    {"counterdig0", 16, 24, Kind::kDigit, 0},
    {"counterdig1", 16, 24, Kind::kDigit, 1},
    {"counterdig2", 16, 24, Kind::kDigit, 2},
    {"counterdig3", 16, 24, Kind::kDigit, 3},
    {"counterdig4", 16, 24, Kind::kDigit, 4},
    {"counterdig5", 16, 24, Kind::kDigit, 5},
    {"counterdig6", 16, 24, Kind::kDigit, 6},
    {"counterdig7", 16, 24, Kind::kDigit, 7},
    {"counterdig8", 16, 24, Kind::kDigit, 8},
    {"counterdig9", 16, 24, Kind::kDigit, 9},
    {"StatusOn", 12, 12, Kind::kLamp, 1},
    {"StatusOff", 12, 12, Kind::kLamp, 0},
    {"menuleft", 19, 19, Kind::kMenuField, 0},
    {"menucenter", 8, 19, Kind::kMenuField, 1},
    {"menuright", 19, 19, Kind::kMenuField, 2},
    {"tabwndbackground", 477, 354, Kind::kTabWindow},
    {"tabuponl", 8, 26, Kind::kTab, 0, 1},
    {"tabuponc", 4, 26, Kind::kTab, 1, 1},
    {"tabuponr", 8, 26, Kind::kTab, 2, 1},
    {"tabuponlsep", 8, 26, Kind::kTab, 3, 1},
    {"tabuponrsep", 8, 26, Kind::kTab, 4, 1},
    {"tabupoffl", 8, 26, Kind::kTab, 0, 0},
    {"tabupoffc", 4, 26, Kind::kTab, 1, 0},
    {"tabupoffr", 8, 26, Kind::kTab, 2, 0},
    {"tabupofflsep", 8, 26, Kind::kTab, 3, 0},
    {"tabupoffrsep", 8, 26, Kind::kTab, 4, 0},
    {"textwelll", 6, 20, Kind::kTextWell, 0},
    {"textwellc", 8, 20, Kind::kTextWell, 1},
    {"textwellr", 6, 20, Kind::kTextWell, 2},
    {"pageground", 467, 309, Kind::kPanel},
    // The pedal page's message list: twelve rows of 20 below a heading of 20.
    {"pedal2well", 220, 262, Kind::kMessageWell},
    {"pedalupicon", 10, 8, Kind::kPedalIcon, 1},
    {"pedaldnicon", 10, 8, Kind::kPedalIcon, 0},
    // The Routings page: its well at (8, 8) and the route ends' icons.
    {"routingswell", 451, 293, Kind::kRouteWell},
    {"porticon", 20, 18, Kind::kRouteIcon, 0},
    {"computericon", 20, 18, Kind::kRouteIcon, 1},
    {"adaticon", 20, 18, Kind::kRouteIcon, 2},
    {"mtcicon", 20, 18, Kind::kRouteIcon, 3},
    {"mmcicon", 20, 18, Kind::kRouteIcon, 4},
    {"pedalicon", 20, 18, Kind::kRouteIcon, 5},
    // The Sync page's status lamps stand in a well at (6, 28).
    {"statuswell", 196, 124, Kind::kStatusWell},
    // The Video page: a monitor at (10, 25) and the overlay's lines in a
    // well that moves over it with the text offsets.
    {"Monitor", 260, 240, Kind::kMonitor},
    {"videomsgwell", 200, 186, Kind::kStatusWell},
    // The transport area: its panel is as wide as the tab window below it.
    {"panel", 477, 116, Kind::kTransportPanel, 0},
    {"panel2", 477, 116, Kind::kTransportPanel, 1},
    {"rewind", 40, 40, Kind::kTransportKey, 0, 0},
    {"rewinddown", 40, 40, Kind::kTransportKey, 0, 1},
    {"stop", 40, 40, Kind::kTransportKey, 1, 0},
    {"stopdown", 40, 40, Kind::kTransportKey, 1, 1},
    {"play", 40, 40, Kind::kTransportKey, 2, 0},
    {"playdown", 40, 40, Kind::kTransportKey, 2, 1},
    {"playon", 40, 40, Kind::kTransportKey, 2, 2},
    {"pause", 40, 40, Kind::kTransportKey, 3, 0},
    {"pausedown", 40, 40, Kind::kTransportKey, 3, 1},
    {"pauseon", 40, 40, Kind::kTransportKey, 3, 2},
    {"rec", 40, 40, Kind::kTransportKey, 4, 0},
    {"recdown", 40, 40, Kind::kTransportKey, 4, 1},
    {"recon", 40, 40, Kind::kTransportKey, 4, 2},
    // Four fields of two 16-pixel digits at 1, 51, 103 and 156.
    {"counternondrop", 192, 24, Kind::kCounterGround, 0},
    {"counterdrop", 192, 24, Kind::kCounterGround, 1},
    {"transportbtn", 24, 14, Kind::kLocateKey, 0},
    {"transportbtnon", 24, 14, Kind::kLocateKey, 1},
    {"clockbtnon", 24, 21, Kind::kModeLamp, 0, 1},
    {"recordmodeonbtn", 24, 21, Kind::kModeLamp, 1, 1},
    {"recordmodeoffbtn", 24, 21, Kind::kModeLamp, 1, 0},
    // The MMC machines' strips.
    {"mmcbackground", 477, 80, Kind::kMmcStrip},
    {"Adat", 70, 26, Kind::kMachineIcon, 0},
    {"Tascam", 70, 26, Kind::kMachineIcon, 1},
    {"Sony9Pin", 70, 26, Kind::kMachineIcon, 2},
    {"recordenableon", 20, 12, Kind::kTrackKey, 1},
    {"recordenableoff", 20, 12, Kind::kTrackKey, 0},
    {"tbpluson", 10, 20, Kind::kSignKey, 1},
    {"tbminuson", 10, 20, Kind::kSignKey, 0},
    {"timebaseoffsetwell", 176, 40, Kind::kOffsetWell},
};

inline constexpr int kImageCount = sizeof kImages / sizeof kImages[0];

// The string table's entries: the four framework faces and the texts the
// controls pass through the localised strings.
struct StringEntry {
  const char* key;
  const char* text;
};

inline constexpr StringEntry kStrings[] = {
    {"Font1", "DejaVu Sans"},
    {"Font2", "DejaVu Sans Bold"},
    {"Font3", "DejaVu Sans Mono"},
    {"Font4", "DejaVu Sans Condensed"},
    {"Value must be between ", "Value must be between "},
    {" and ", " and "},
    {".", "."},
    {"Invalid Number", "Invalid Number"},
    {"File", "File"},
    {"OK", "OK"},
    {"Cancel", "Cancel"},
    // The console program's texts whose keys are not their English text.
    {"factoryresetmsg", "Restore the interface's factory settings? Every setting stored in it is lost."},
    {"knobmsgtobig", "The knob's message is too long: a knob sends at most 28 bytes."},
    {"pedalmsgtobig", "The footswitch's message is too long: a footswitch sends at most 28 data bytes between F0 and F7."},
    {"preseterrmsg", "The factory preset Direct cannot be recalled from here."},
    {"safemodemsg", "The record mode is Safe. Switch to Record and arm the track?"},
    {"donotsendtxt", "Do not send MMC"},
    // The windows' tabs, captions and menu items.
    {"0 Frames", "0 Frames"},
    {"Auto-detect input frame rate", "Auto-detect input frame rate"},
    {"Direct", "Direct"},
    {"Dual split", "Dual split"},
    {"External timecode detect", "External timecode detect"},
    {"Frame lock", "Frame lock"},
    {"Framelocked", "Framelocked"},
    {"Generate signal when stopped", "Generate signal when stopped"},
    {"Input frame phase lock", "Input frame phase lock"},
    {"Input quarter frame phase", "Input quarter frame phase"},
    {"Live keyboards", "Live keyboards"},
    {"MIDI machine", "MIDI machine"},
    {"Merge all", "Merge all"},
    {"Merge some", "Merge some"},
    {"Note off", "Note off"},
    {"Notes", "Notes"},
    {"Output phase lock", "Output phase lock"},
    {"Sequencer 25 fps", "Sequencer 25 fps"},
    {"Sequencer 30 fps", "Sequencer 30 fps"},
    {"Loading configuration", "Loading configuration"},
    {"Saving configuration", "Saving configuration"},
    {"Warning", "Warning"},
    {"Restoring factory defaults", "Restoring factory defaults"},
    {"Empty", "Empty"},
    {"MIDI Message", "MIDI Message"},
    {"Output cable", "Output cable"},
    {"Channel", "Channel"},
    {"80 3c 64", "80 3c 64"},
    {"Pitch ", "Pitch "},
    {"80 3c 7f", "80 3c 7f"},
    {"Note on", "Note on"},
    {"Knob", "Knob"},
    {"Steps Per Click", "Steps Per Click"},
    {"Default value", "Default value"},
    {"Minimum value", "Minimum value"},
    {"Maximum value", "Maximum value"},
    {"Invalid Message", "Invalid Message"},
    {"Wait for device on play", "Wait for device on play"},
    {"Insert", "Insert"},
    {"Assemble", "Assemble"},
    {"Crash/Full Record", "Crash/Full Record"},
    {"Note:", "Note:"},
    {"on", "on"},
    {"Input", "Input"},
    {"Output", "Output"},
    {"Default", "Default"},
    {"Mute", "Mute"},
    {"cables", "cables"},
    {"Set All", "Set All"},
    {"Clear", "Clear"},
    {"Threshold", "Threshold"},
    {"Decay", "Decay"},
    {"Convert click to:", "Convert click to:"},
    {"Controller", "Controller"},
    {"Merge with cable", "Merge with cable"},
    {"Value", "Value"},
    {"Pitch", "Pitch"},
    {"Velocity", "Velocity"},
    {"Midi Message", "Midi Message"},
    {"Polarity", "Polarity"},
    {"Down velocity", "Down velocity"},
    {"Up velocity", "Up velocity"},
    {"Pedal type", "Pedal type"},
    {"Pedal Normally", "Pedal Normally"},
    {"Bytes remaining:", "Bytes remaining:"},
    {"Remove", "Remove"},
    {"Add", "Add"},
    {"80 3c 40", "80 3c 40"},
    {"Open", "Open"},
    {"Closed", "Closed"},
    {"Off", "Off"},
    {"Click to MIDI", "Click to MIDI"},
    {"Normal", "Normal"},
    {"Bytes remaining: %d down, %d up", "Bytes remaining: %d down, %d up"},
    {"Pedal", "Pedal"},
    {"Pedal Type", "Pedal Type"},
    {"Roland", "Roland"},
    {"Korg", "Korg"},
    {"LRC", "LRC"},
    {"Footswitch", "Footswitch"},
    {"Trigger via", "Trigger via"},
    {"None", "None"},
    {"Computer", "Computer"},
    {"Any MIDI In", "Any MIDI In"},
    {"MIDI In", "MIDI In"},
    {"Any Channel", "Any Channel"},
    {"Patch change to trigger preset", "Patch change to trigger preset"},
    {"User Presets", "User Presets"},
    {"Patch", "Patch"},
    {"Save", "Save"},
    {"Factory Presets", "Factory Presets"},
    {"ADAT", "ADAT"},
    {"MMC", "MMC"},
    {"MTC", "MTC"},
    {"Timebase: ", "Timebase: "},
    {"LTC Output", "LTC Output"},
    {"Still frame sensitivity:", "Still frame sensitivity:"},
    {"Freewheel", "Freewheel"},
    {"Sample Rate", "Sample Rate"},
    {"MMC ID", "MMC ID"},
    {"Offset entire ADAT chain", "Offset entire ADAT chain"},
    {"hours", "hours"},
    {"Offset external timebase by", "Offset external timebase by"},
    {"Status", "Status"},
    {"23.976 fps", "23.976 fps"},
    {"Video source", "Video source"},
    {"Video format", "Video format"},
    {"Enable video overlay", "Enable video overlay"},
    {"Text attributes", "Text attributes"},
    {"Text horizontal offset", "Text horizontal offset"},
    {"Text vertical offset", "Text vertical offset"},
    {"Internal", "Internal"},
    {"25 fps", "25 fps"},
    {"Routings", "Routings"},
    {"Presets", "Presets"},
    {"Mutings", "Mutings"},
    {"Mappings", "Mappings"},
    {"Sync", "Sync"},
};

}  // namespace midi_console_images
