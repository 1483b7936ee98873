// The player's command line: assembly, host switch, cancellation, the switch table and file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "player/command_line.h"

namespace {

// A fake system that records usage messages and serves a fixed quick-play value.
struct FakeSystem {
  // Returned through quick_play_value when the parser expands the /! switch.
  std::string quick_play;
  // The result reported by select_direct_sound.
  bool direct_sound_usable = true;
  // Counts the select_direct_sound calls, so a test can check the selection happens once.
  int direct_sound_calls = 0;
  // One entry for each show_usage call. Tests expect none on success and exactly one on failure.
  std::vector<std::string> usage_texts;
  // The caption of the most recent usage message.
  std::string usage_caption;

  // The table holds plain function pointers, so the lambdas capture nothing and reach this object
  // through the context pointer. The context is this object's address, so the table is valid only
  // while the object stays where it is. parse and setup use it only within one call.
  PlayerSystem table() {
    PlayerSystem s;
    s.context = this;
    s.quick_play_value = [](void* c) { return static_cast<FakeSystem*>(c)->quick_play; };
    s.select_direct_sound = [](void* c) {
      auto* f = static_cast<FakeSystem*>(c);
      ++f->direct_sound_calls;
      return f->direct_sound_usable;
    };
    s.show_usage = [](void* c, const char* caption, const char* text) {
      auto* f = static_cast<FakeSystem*>(c);
      f->usage_caption = caption;
      f->usage_texts.push_back(text);
    };
    return s;
  }
};

// rest starts as the whole command line and holds what the parser left after cutting out the
// switches.
struct Parsed {
  bool ok;
  PlayerOptions options;
  std::string rest;
  FakeSystem system;
};

Parsed parse(const std::string& text, const std::string& quick_play = "") {
  Parsed p;
  p.system.quick_play = quick_play;
  p.rest = text;
  // The parser edits rest in place and fills options. It reports false after showing the usage
  // message through the fake.
  p.ok = player_parse_switches(&p.rest, &p.options, p.system.table());
  return p;
}

// Removes only spaces, so a passing row must leave nothing but "m" and the blanks around the
// switches that were cut.
std::string without_blanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Puts text at the start of a field of PLAYER_EMBEDDED_SIZE zero bytes. Any shorter text is then
// followed by a terminator inside the field.
std::string embedded_field(const std::string& text) {
  std::string field(PLAYER_EMBEDDED_SIZE, '\0');
  field.replace(0, text.size(), text);
  return field;
}

TEST(PlayerHostSwitch, CutsNumberedThenBareSwitch) {
  struct Case {
    const char* in;
    intptr_t host;
    const char* out;
  } cases[] = {
      {"movie /#1234 /P", 1234, "movie  /P"},
      {"/#-77movie", -77, "movie"},
      {"a /# b /#55", 55, "a  b "},        // numbered first, then the bare one
      {"a /#/P", 0, "a /P"},               // bare /# followed by a slash
      {"a /#x", 0, "a /#x"},               // "x" is not below the digit zero
      {"a /#", 0, "a "},                   // bare at the end
      {"a /#- b", 0, "a - b"},             // "-" without a digit is the bare form
      {"a /#99999999999999999999 b", 0, "a  b"},  // too large: no host, switch still cut
      {"no host", 0, "no host"},
  };
  // Each case checks both results: the returned host and the edited text. A numbered /# is cut
  // before a bare one, and a number that does not fit gives host 0 but is still cut.
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(player_remove_host_switch(&s), c.host) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(PlayerAssemble, JoinsThreePartsWithoutSeparators) {
  std::string field = embedded_field(":4096 /L");
  std::string out;
  // The resource part is kept up to its first tilde, so "/P~~~~/Q" adds only "/P". The three parts
  // are joined directly: ":4096 /L" + "/P" + "/-L".
  ASSERT_TRUE(player_assemble_command_line(field.data(), field.size(), "/P~~~~/Q", "/-L", &out));
  EXPECT_EQ(out, ":4096 /L/P/-L");
  // The shipped resource (all tildes) contributes nothing; an empty one neither.
  ASSERT_TRUE(player_assemble_command_line(field.data(), field.size(), std::string(512, '~'), "", &out));
  EXPECT_EQ(out, ":4096 /L");
  // An empty resource adds nothing, and the process part follows the field with no blank.
  ASSERT_TRUE(player_assemble_command_line(field.data(), field.size(), "", "x", &out));
  EXPECT_EQ(out, ":4096 /Lx");
}

TEST(PlayerAssemble, RefusesOverlongPartsInsteadOfTruncating) {
  std::string out;
  std::string field = embedded_field("");
  // 511 characters before the tilde fit, so the result is 511 long.
  EXPECT_TRUE(player_assemble_command_line(field.data(), field.size(), std::string(511, 'a') + "~", "", &out));
  EXPECT_EQ(out.size(), 511u);
  // 512 characters with no tilde are refused, not cut to fit.
  EXPECT_FALSE(player_assemble_command_line(field.data(), field.size(), std::string(512, 'a'), "", &out));
  std::string full(PLAYER_EMBEDDED_SIZE, 'x');  // no terminator inside the field
  // A field with no zero byte inside it has no end, so it is refused.
  EXPECT_FALSE(player_assemble_command_line(full.data(), full.size(), "", "", &out));
  // The process command line is unbounded.
  std::string big(100000, 'b');
  // The process part has no such limit: 100000 characters go through whole.
  ASSERT_TRUE(player_assemble_command_line(field.data(), field.size(), "", big, &out));
  EXPECT_EQ(out, big);
}

TEST(PlayerCancel, CancelsEarlierSwitchesOfTheSameLetter) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {":4096 /L/-L", ":4096 "},
      {"/L3 a /l /-l", " a  "},             // both earlier /L, compared in upper case
      {"a /L2 /-L /L5", "a   /L5"},          // later switches stay
      {"/P/T5 /-t", "/P "},
      {"/F\"x y\"z /-F", "z "},              // a quoted argument runs to the closing quote
      {"/Fabc/P /-F", "/P "},                // the argument ends at a slash
      {"movie /P /-", "movie /P "},          // /- at the end cuts the text there
      {"/-Xmovie", "movie"},
      {"/P/-P/P", "/P"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // Each /-X removes itself and every earlier switch of letter X, letters compared in upper
    // case, together with that switch's argument. Switches after it stay. For example "/P/-P/P"
    // keeps only the last "/P", and "/-Xmovie" with no earlier /X leaves "movie".
    player_cancel_switches(&s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// One row: a command line, whether parsing succeeds, and a check of the options.
struct SwitchCase {
  const char* text;
  bool ok;
  // Called only for rows whose ok is true. Failing rows carry nullptr.
  std::function<void(const PlayerOptions&)> check;
};

TEST(PlayerSwitches, DefaultsWithoutSwitches) {
  // With no switches, only the blanks at the two ends are removed.
  Parsed p = parse("  movie  ");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.rest, "movie");
  const PlayerOptions& o = p.options;
  EXPECT_EQ(o.host_window, 0);
  EXPECT_EQ(o.window_x, -1);
  EXPECT_EQ(o.window_y, -1);
  EXPECT_EQ(o.loop_count, 1);
  EXPECT_EQ(o.open_flags, 0xFE000u);
  EXPECT_EQ(o.extra_buffer, -1);
  EXPECT_EQ(o.read_speed, 0u);
  EXPECT_EQ(o.frame_rate, -1);
  EXPECT_EQ(o.control_mask, 0u);
  EXPECT_EQ(o.screen_type, VEXIL_SCREEN_AUTO);
  EXPECT_EQ(o.screen_flags, 0u);
  EXPECT_EQ(o.window_style, 0);
  EXPECT_FALSE(o.topmost || o.blank_cursor || o.double_buffer || o.keep_screen || o.summary ||
               o.sound_only || o.differences_only || o.frame_caption || o.direct_sound ||
               o.ignore_focus || o.no_mmx);
  EXPECT_EQ(o.stretch_width, 0);
  EXPECT_EQ(o.stretch_height, 0);
  EXPECT_EQ(o.display_mode, 0);
  EXPECT_EQ(o.remap_mode, 0);
  EXPECT_TRUE(p.system.usage_texts.empty());
}

// The rows show the interplay of switches as well as single ones. A second /L after /L0 is
// accepted, while one after a nonzero count or another count is refused. /F-40 and /F-1500 are
// multiplied by 100, while -2000 is kept as given with the override flag set.
TEST(PlayerSwitches, EffectsOfEachSwitch) {
  const SwitchCase cases[] = {
      {"m /X10 /Y-5", true, [](const PlayerOptions& o) { EXPECT_EQ(o.window_x, 10); EXPECT_EQ(o.window_y, -5); }},
      {"m /x10/y20", true, [](const PlayerOptions& o) { EXPECT_EQ(o.window_x, 10); EXPECT_EQ(o.window_y, 20); }},
      {"m /s", true, [](const PlayerOptions& o) { EXPECT_TRUE(o.summary); }},
      {"m /S1", false, nullptr},
      {"m /L0", true, [](const PlayerOptions& o) { EXPECT_EQ(o.loop_count, 1); }},
      {"m /L0 /L", true, [](const PlayerOptions& o) { EXPECT_EQ(o.loop_count, -1); }},
      {"m /L", true, [](const PlayerOptions& o) { EXPECT_EQ(o.loop_count, -1); }},
      {"m /L3 /L", false, nullptr},
      {"m /L2 /L3", false, nullptr},
      {"m /L3", true, [](const PlayerOptions& o) { EXPECT_EQ(o.loop_count, 3); }},
      {"m /F20 /F", true, [](const PlayerOptions& o) {
         EXPECT_EQ(o.frame_rate, 0);
         EXPECT_TRUE(o.open_flags & VEXIL_OVERRIDE_RATE);
       }},
      {"m /F-1", true, [](const PlayerOptions& o) {
         // /F-1 changes nothing: the rate and the flags keep their defaults.
         EXPECT_EQ(o.frame_rate, -1);
         EXPECT_EQ(o.open_flags, 0xFE000u);
       }},
      {"m /F-40", true, [](const PlayerOptions& o) { EXPECT_EQ(o.frame_rate, -4000); }},
      {"m /F-1500", true, [](const PlayerOptions& o) { EXPECT_EQ(o.frame_rate, -150000); }},
      {"m /F-2000", true, [](const PlayerOptions& o) {
         EXPECT_EQ(o.frame_rate, -2000);
         EXPECT_TRUE(o.open_flags & VEXIL_OVERRIDE_RATE);
       }},
      {"m /F15", true, [](const PlayerOptions& o) { EXPECT_EQ(o.frame_rate, 15); }},
      {"m /T5", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags, VEXIL_TRACK0 | (VEXIL_TRACK0 << 2)); }},
      {"m /T0", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags & VEXIL_ALL_TRACKS, 0u); }},
      {"m /T255", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags, VEXIL_ALL_TRACKS); }},
      {"m /A1", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags & VEXIL_Y_NONE, VEXIL_Y_INTERLACE); }},
      {"m /A2", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags & VEXIL_Y_NONE, VEXIL_Y_DOUBLE); }},
      {"m /A3", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags & VEXIL_Y_NONE, VEXIL_Y_NONE); }},
      {"m /A7", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags, 0xFE000u); }},
      {"m /A255", true, [](const PlayerOptions& o) { EXPECT_EQ(o.open_flags, 0xFE000u); }},
      {"m /M5000", true, [](const PlayerOptions& o) {
         EXPECT_EQ(o.read_speed, 5000u);
         // A nonzero /M both stores the speed and sets the simulate flag. /M0 leaves the flag
         // clear.
         EXPECT_TRUE(o.open_flags & VEXIL_SIMULATE_SPEED);
       }},
      {"m /M0", true, [](const PlayerOptions& o) { EXPECT_FALSE(o.open_flags & VEXIL_SIMULATE_SPEED); }},
      {"m /P/N/G", true, [](const PlayerOptions& o) {
         // /P, /N and /G each add one flag to the default flags.
         EXPECT_EQ(o.open_flags, 0xFE000u | VEXIL_PRELOAD | VEXIL_NO_SKIP | VEXIL_FILL_BUFFER);
       }},
      {"m /E65536", true, [](const PlayerOptions& o) { EXPECT_EQ(o.extra_buffer, 65536); }},
      {"m /U7", true, [](const PlayerOptions& o) { EXPECT_EQ(o.control_mask, 7u); }},
      {"m /B /C /K /Q /J /@", true, [](const PlayerOptions& o) {
         EXPECT_TRUE(o.double_buffer && o.keep_screen && o.differences_only && o.frame_caption &&
                     o.ignore_focus && o.no_mmx);
       }},
      {"m /Z", true, [](const PlayerOptions& o) { EXPECT_TRUE(o.direct_sound); }},
      {"m /R257", true, [](const PlayerOptions& o) { EXPECT_EQ(o.remap_mode, 1); }},
      {"m /W-2 /H480 /D2", true, [](const PlayerOptions& o) {
         EXPECT_EQ(o.stretch_width, -2);
         EXPECT_EQ(o.stretch_height, 480);
         EXPECT_EQ(o.display_mode, 2);
       }},
      // /V and /B.
      {"m /V384", true, [](const PlayerOptions& o) {
         // 384 leaves the type automatic and sets only the no-DirectDraw flag.
         EXPECT_EQ(o.screen_type, VEXIL_SCREEN_AUTO);
         EXPECT_EQ(o.screen_flags, VEXIL_SCREEN_NO_DIRECTDRAW);
       }},
      {"m /V130", true, [](const PlayerOptions& o) {
         // 130 splits into the interlace flag (128) and a screen type. A later /B turns that type
         // into the plain 320x200 one.
         EXPECT_EQ(o.screen_type, VEXIL_SCREEN_320X200_DIRECT);
         EXPECT_EQ(o.screen_flags, VEXIL_SCREEN_INTERLACE);
       }},
      {"m /V130 /B", true, [](const PlayerOptions& o) { EXPECT_EQ(o.screen_type, VEXIL_SCREEN_320X200); }},
      {"m /V257", true, [](const PlayerOptions& o) {
         // 257 is 256 for smoothing plus 1 for the screen type.
         EXPECT_EQ(o.screen_type, VEXIL_SCREEN_320X240);
         EXPECT_EQ(o.screen_flags, VEXIL_SCREEN_SMOOTH);
       }},
      {"m /V3", true, [](const PlayerOptions& o) { EXPECT_EQ(o.screen_type, VEXIL_SCREEN_DIB); }},
      {"m /V4", true, [](const PlayerOptions& o) { EXPECT_EQ(o.screen_type, VEXIL_SCREEN_DIBSECTION); }},
      {"m /V5", true, [](const PlayerOptions& o) { EXPECT_EQ(o.screen_type, VEXIL_SCREEN_AUTO); }},
      {"m /O /V4", true, [](const PlayerOptions& o) {
         EXPECT_TRUE(o.sound_only);
         EXPECT_EQ(o.screen_type, VEXIL_SCREEN_DIB);
       }},
      // /I.
      {"m /I1104", true, [](const PlayerOptions& o) {
         // 1104 is 1000 to hide the cursor, 100 for always-on-top and 4 for the window style.
         EXPECT_TRUE(o.blank_cursor);
         EXPECT_TRUE(o.topmost);
         EXPECT_EQ(o.window_style, PLAYER_STYLE_NOTHING);
       }},
      {"m /I2", true, [](const PlayerOptions& o) {
         EXPECT_FALSE(o.blank_cursor || o.topmost);
         EXPECT_EQ(o.window_style, PLAYER_STYLE_NO_CAPTION_THIN);
       }},
      {"m /I107", true, [](const PlayerOptions& o) {
         // 107 gives always-on-top, and its remaining 7 gives the default style.
         EXPECT_TRUE(o.topmost);
         EXPECT_EQ(o.window_style, PLAYER_STYLE_DEFAULT);
       }},
      // Leftovers and bad values end in the usage message.
      {"m /Y", false, nullptr},
      {"m /Y-", false, nullptr},
      {"dir/movie", false, nullptr},
      {"m /#", false, nullptr},            // the host switch is only taken from the process command line
      {"m /X2147483647", true, [](const PlayerOptions& o) { EXPECT_EQ(o.window_x, INT32_MAX); }},
      {"m /X2147483648", false, nullptr},  // does not fit: refused, not wrapped
      {"m /E-99999999999999999999", false, nullptr},
  };
  for (const SwitchCase& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.ok, c.ok) << c.text << " -> " << p.rest;
    if (c.ok) {
      // Every switch of a passing row must be cut out, leaving only "m" and blanks, with no usage
      // message.
      EXPECT_EQ(without_blanks(p.rest), "m") << c.text;
      EXPECT_TRUE(p.system.usage_texts.empty()) << c.text;
      c.check(p.options);
    } else {
      // A failing row shows exactly one message, and it is the full syntax text.
      ASSERT_EQ(p.system.usage_texts.size(), 1u) << c.text;
      EXPECT_EQ(p.system.usage_texts[0], player_syntax_text()) << c.text;
    }
  }
}

TEST(PlayerSwitches, FlagFormNeedsACharacterBelowZero) {
  // "/P" followed by a letter is not the flag (the slash is left over); by "," or "-" it is.
  EXPECT_FALSE(parse("m /Pa").ok);
  // ',' sorts below '0', so "/P" here is the flag form and ",x" stays in the text. After "/Pa" the
  // slash is left over, and parsing fails.
  Parsed p = parse("m /P,x");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.rest, "m ,x");
  EXPECT_TRUE(p.options.open_flags & VEXIL_PRELOAD);
}

TEST(PlayerSwitches, DirectSoundIsSelectedOnceAndItsResultKept) {
  Parsed p;
  // The fake reports direct sound as unusable, so /Z parses but the option ends false.
  p.system.direct_sound_usable = false;
  p.rest = "m /Z";
  EXPECT_TRUE(player_parse_switches(&p.rest, &p.options, p.system.table()));
  EXPECT_EQ(p.system.direct_sound_calls, 1);
  EXPECT_FALSE(p.options.direct_sound);
}

TEST(PlayerSwitches, QuickPlayAppendsTheProfileValueOnce) {
  // "/!" is replaced by the profile value "/L3/P", which is then parsed like typed switches,
  // leaving " movie".
  Parsed p = parse("/! movie", "/L3/P");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.rest, " movie");
  EXPECT_EQ(p.options.loop_count, 3);
  EXPECT_TRUE(p.options.open_flags & VEXIL_PRELOAD);
  // Only the first /! is expanded: the second is left over.
  EXPECT_FALSE(parse("a /! /!", "/P").ok);
  // The value may name the files.
  Parsed q = parse("/!", "clip /S");
  // The file name in the value stays in the rest, and its /S is parsed.
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.rest, "clip ");
  // An over-long value is refused rather than cut.
  EXPECT_FALSE(parse("m /!", std::string(256, 'a')).ok);
  // 255 characters of profile value are accepted and 256 are refused.
  EXPECT_TRUE(parse("m /!", std::string(255, 'a')).ok);
}

struct SetupRun {
  bool ok;
  PlayerOptions options;
  std::string list;
  FakeSystem system;
};

// The embedded text is padded to a full field. list receives the file-list text left after all
// switches are handled.
SetupRun setup(const std::string& embedded, const std::string& resource, const std::string& process) {
  SetupRun r;
  std::string field = embedded_field(embedded);
  r.ok = player_setup(field.data(), field.size(), resource, process, r.system.table(), &r.options, &r.list);
  return r;
}

TEST(PlayerSetup, UsageMessageForBadSwitchesAndEmptyLists) {
  SetupRun bad = setup("", "", "movie /Y");
  EXPECT_FALSE(bad.ok);
  ASSERT_EQ(bad.system.usage_texts.size(), 1u);
  // A bad switch shows the full syntax text, under a caption that is checked exactly.
  EXPECT_EQ(bad.system.usage_texts[0].substr(0, 10), "  SYNTAX: ");
  EXPECT_EQ(bad.system.usage_caption, "VexilPlay  V 4.2b - Copyright (c) 2026 The Vexilor developers");

  // Lists that are empty, blank or made only of switches give the syntax text without its first
  // character.
  for (const char* empty : {"", "   ", "/P", "/P /S"}) {
    SetupRun r = setup("", "", empty);
    EXPECT_FALSE(r.ok) << empty;
    ASSERT_EQ(r.system.usage_texts.size(), 1u) << empty;
    EXPECT_EQ(r.system.usage_texts[0], player_syntax_text().substr(1)) << empty;
  }

  // 600 characters with no tilde are over the 511-character resource limit, so setup shows the
  // usage message.
  SetupRun long_resource = setup("", std::string(600, 'a'), "movie");
  EXPECT_FALSE(long_resource.ok);
  ASSERT_EQ(long_resource.system.usage_texts.size(), 1u);
}

TEST(PlayerSetup, ProcessCancellationOverridesEmbeddedSwitches) {
  // The parts join to ":4096 /L /-L". The cancellation removes the embedded /L, so the loop count
  // stays 1 and the list is ":4096" with its end blank trimmed.
  SetupRun r = setup(":4096 /L", "~~~~", " /-L");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.loop_count, 1);
  EXPECT_EQ(r.list, ":4096");
  SetupRun keep = setup(":4096 /L", "/P~~", " extra");
  ASSERT_TRUE(keep.ok);
  EXPECT_EQ(keep.options.loop_count, -1);
  EXPECT_TRUE(keep.options.open_flags & VEXIL_PRELOAD);
  // ":4096 " + "" + " extra" keeps both inner blanks, so only the ends of the list are trimmed.
  EXPECT_EQ(keep.list, ":4096  extra");
}

TEST(PlayerFileList, SplitsNamesAndSeparators) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  } cases[] = {
      {"a , b", {"a", "b"}},
      {"a,b", {"a,b"}},
      {"  one   two  ", {"one", "two"}},
      {"\"with space.vxl\" next", {"with space.vxl", "next"}},
      {"\"quoted\" , after", {"quoted", "after"}},
      {"\"unclosed name", {"unclosed name"}},
      {"a ,, b", {"a", ",", "b"}},  // only one comma is a separator
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string list = c.list;
    std::vector<std::string> got;
    std::string name;
    while (player_next_file_name(&list, &name)) got.push_back(name);
    // A comma separates names only with blanks around it. "a,b" is one name, and in "a ,, b" the
    // second comma becomes a name of its own.
    EXPECT_EQ(got, c.names) << c.list;
    // Names are consumed from the front until the list is empty.
    EXPECT_TRUE(list.empty()) << c.list;
  }
}

TEST(PlayerFileName, InterpretsTheThreeForms) {
  struct Case {
    const char* name;
    PlayerNameKind kind;
    const char* path;
    const char* shown;
    int64_t offset;
  } cases[] = {
      {"movie", PLAYER_NAME_PATH, "movie.Vxl", "movie.Vxl", 0},
      {"movie.dat", PLAYER_NAME_PATH, "movie.dat", "movie.dat", 0},
      {"clips.v2\\movie", PLAYER_NAME_PATH, "clips.v2\\movie.Vxl", "clips.v2\\movie.Vxl", 0},
      {"c:movie", PLAYER_NAME_PATH, "c:movie.Vxl", "c:movie.Vxl", 0},
      {"c:\\a.b\\c.", PLAYER_NAME_PATH, "c:\\a.b\\c.", "c:\\a.b\\c.", 0},
      {":4096", PLAYER_NAME_OWN_CLIP, "", ":4096", 4096},
      {":0", PLAYER_NAME_OWN_CLIP, "", ":0", 0},
      {":x1", PLAYER_NAME_PATH, ":x1.Vxl", ":x1.Vxl", 0},
      {"big.dat|1234", PLAYER_NAME_PATH_OFFSET, "big.dat", "big.dat", 1234},
      {"big|77", PLAYER_NAME_PATH_OFFSET, "big", "big", 77},
      {"big.dat|", PLAYER_NAME_PATH, "big.dat|", "big.dat|", 0},
      {"big.dat|99999999999999999999", PLAYER_NAME_PATH, "big.dat|99999999999999999999",
       "big.dat|99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    // ".Vxl" is added only when the last component has no dot, so "clips.v2\\movie" gets it and
    // "c:\\a.b\\c." does not. ":digits" gives an offset into the player's own file with no path.
    // "path|digits" splits off the offset, but an empty or oversized number leaves the whole name
    // as a plain path.
    PlayerFileName n = player_interpret_name(c.name);
    EXPECT_EQ(n.kind, c.kind) << c.name;
    EXPECT_EQ(n.path, c.path) << c.name;
    EXPECT_EQ(n.shown, c.shown) << c.name;
    EXPECT_EQ(n.offset, c.offset) << c.name;
  }
}

TEST(PlayerFileName, OverlongNamesAreRefusedNotTruncated) {
  // With the added extension, 256 characters make a 260-character name, which is refused. shown
  // still holds that full name.
  std::string fits(255, 'a');  // 255 + ".Vxl" = 259 characters
  EXPECT_EQ(player_interpret_name(fits).kind, PLAYER_NAME_PATH);
  PlayerFileName over = player_interpret_name(fits + "a");
  EXPECT_EQ(over.kind, PLAYER_NAME_TOO_LONG);
  EXPECT_EQ(over.shown, fits + "a.Vxl");
  // The offset form is refused as well when its path part is too long.
  EXPECT_EQ(player_interpret_name(std::string(300, 'b') + "|5").kind, PLAYER_NAME_TOO_LONG);
  // The open error text starts with a blank and ends with a period after the name.
  EXPECT_EQ(player_open_error_text("nosuchfile.Vxl"), " Error opening file: nosuchfile.Vxl.");
}

TEST(PlayerUsage, SyntaxTextLayout) {
  const std::string& t = player_syntax_text();
  // The text starts with this exact prefix.
  EXPECT_EQ(t.rfind("  SYNTAX: VexilPly <Vexil1 Vexil2...> [/Switches]\r\n  Switches:\r\n    /P  \t- Preload", 0), 0u);
  EXPECT_NE(t.find("\r\n        \t    Add 100 for always-on-top.  Add 1000 to hide the cursor.\r\n"), std::string::npos);
  const std::string last = "        \t    Add 128 for interlaced, 256 for smoothing, or 384 for no DirectDraw.";
  ASSERT_GE(t.size(), last.size());
  // The text ends with the last line and no line break after it.
  EXPECT_EQ(t.substr(t.size() - last.size()), last);  // no line break after the last line
  size_t lines = 1;
  // Counting CR LF pairs plus one for the last unterminated line gives 31 lines.
  for (size_t i = 0; (i = t.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
  EXPECT_EQ(lines, 31u);
  // Any line feed not preceded by a carriage return fails the test.
  for (size_t i = 0; (i = t.find('\n', i)) != std::string::npos; ++i) {
    ASSERT_EQ(t[i - 1], '\r') << "bare line feed at " << i;  // every line break is CR LF
  }
  // The hidden switches are not advertised.
  EXPECT_EQ(t.find("/#"), std::string::npos);
  // The hidden switches /!, /- and /# are not mentioned anywhere in the text.
  EXPECT_EQ(t.find("/!"), std::string::npos);
  EXPECT_EQ(t.find("/-"), std::string::npos);
}

}  // namespace
