// The player's command line: assembly, host switch, cancellation, switch table and file names.
#include "player/command_line.h"

#include <climits>

#include "platform/platform.h"
#include "util/switch_core.h"

namespace {

// The player reads bytes 0x80..0xFF as ordinary characters (not blanks, not below "0").
constexpr SwitchBytes kBytes = SWITCH_BYTES_UNSIGNED;

// A blank is any character up to the space code (control characters included).
bool is_blank(char c) { return switch_is_blank(c, kBytes); }
bool is_digit(char c) { return switch_is_digit(c); }

void trim(std::string* s) {
  size_t b = 0, e = 0;
  switch_trim_span(s->data(), s->size(), kBytes, &b, &e);
  *s = s->substr(b, e - b);
}

// Reads the signed decimal number at s[*i] (a digit, or a minus and a digit) and moves *i past all its
// digits. Returns false when the value lies outside [lo, hi]; the digits are consumed either way.
bool read_number(const std::string& s, size_t* i, int64_t lo, int64_t hi, int64_t* value) {
  // switch_read_number only reports whether the number fit its int64_t result; the [lo, hi] bounds
  // are checked here.
  bool fits = switch_read_number(s.data(), s.size(), i, value);
  return fits && *value >= lo && *value <= hi;
}

// The first slash followed by the letter (compared in upper case) and the form; npos when there is none.
size_t find_switch(const std::string& s, char letter, SwitchForm form) {
  size_t at = switch_find(s.data(), s.size(), letter, form, kBytes);
  return at == SWITCH_NOT_FOUND ? std::string::npos : at;
}

// Cuts count characters at index at.
void cut(std::string* s, size_t at, size_t count) { s->resize(switch_cut(&(*s)[0], s->size(), at, count)); }

// Cuts the first flag form of /letter; returns whether there was one.
bool take_flag(std::string* s, char letter) {
  size_t at = find_switch(*s, letter, SWITCH_FORM_FLAG);
  if (at == std::string::npos) return false;
  cut(s, at, 2);
  return true;
}

enum class Value { kAbsent, kTaken, kOutOfRange };

// Cuts the first value form of /letter with all its digits and stores the number in *value.
Value take_value(std::string* s, char letter, int32_t* value) {
  size_t at = find_switch(*s, letter, SWITCH_FORM_NUMBER);
  if (at == std::string::npos) return Value::kAbsent;
  // The digits start right after the slash and the letter: in "a /X12 b", at is 2 and end moves
  // from 4 to 6, so "/X12" is cut and "a  b" is left.
  size_t end = at + 2;
  int64_t v = 0;
  bool fits = read_number(*s, &end, INT32_MIN, INT32_MAX, &v);
  // The switch is cut before the range result is acted on, so an out-of-range value leaves no
  // slash behind and the caller fails through kOutOfRange.
  cut(s, at, end - at);
  if (!fits) return Value::kOutOfRange;
  *value = static_cast<int32_t>(v);
  return Value::kTaken;
}

void set_flag(uint32_t* flags, uint32_t bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

void decode_video_type(int32_t v, PlayerOptions* o) {
  // Bits 128 and 256 choose the screen flags and the remaining bits the type: 258 gives
  // VEXIL_SCREEN_SMOOTH with type 2.
  switch (v & 384) {
    case 384: o->screen_flags = VEXIL_SCREEN_NO_DIRECTDRAW; break;
    case 256: o->screen_flags = VEXIL_SCREEN_SMOOTH; break;
    case 128: o->screen_flags = VEXIL_SCREEN_INTERLACE; break;
    default: o->screen_flags = 0; break;
  }
  switch (v & ~384) {
    case 1: o->screen_type = VEXIL_SCREEN_320X240; break;
    // Type 2 depends on double_buffer, which /B sets earlier in the switch table, so /B has to be
    // applied before /V.
    case 2: o->screen_type = o->double_buffer ? VEXIL_SCREEN_320X200 : VEXIL_SCREEN_320X200_DIRECT; break;
    case 3: o->screen_type = VEXIL_SCREEN_DIB; break;
    case 4: o->screen_type = VEXIL_SCREEN_DIBSECTION; break;
    default: o->screen_type = VEXIL_SCREEN_AUTO; break;
  }
}

void decode_window_style(int32_t i, PlayerOptions* o) {
  // 1203 gives blank_cursor, then i becomes 203: style code 3 and topmost, since 203 / 100 is 2.
  // Codes outside 1 to 4 fall back to PLAYER_STYLE_DEFAULT.
  if (i >= 1000) {
    o->blank_cursor = true;
    i %= 1000;
  }
  int32_t code = i % 100;
  o->window_style = (code >= 1 && code <= 4) ? code : PLAYER_STYLE_DEFAULT;
  o->topmost = i / 100 >= 1;
}

std::string quick_play_from_profile() {
  char buffer[PLAYER_QUICK_PLAY_LIMIT + 2] = {};
  plat_profile_string("ZLT Video Tools", "VexilQuickPlay", "", buffer, sizeof buffer);
  return buffer;  // one character over the limit shows that the value was too long
}

void show_usage(const PlayerSystem& system, size_t skip) {
  if (system.show_usage) {
    // skip drops leading characters of the syntax text; player_setup passes 1 when no file name is
    // left.
    system.show_usage(system.context, player_usage_caption().c_str(), player_syntax_text().c_str() + skip);
  }
}

// Applies the switch table to the trimmed, expanded text. Returns false when a value is out of range.
bool apply_switch_table(std::string* s, PlayerOptions* o, const PlayerSystem& system) {
  bool ok = true;
  // A value out of range clears ok, but the rest of the table is still applied; the lambda returns
  // true only when a number was stored.
  auto value = [&](char letter, int32_t* v) {
    Value r = take_value(s, letter, v);
    if (r == Value::kOutOfRange) ok = false;
    return r == Value::kTaken;
  };
  int32_t v = 0;

  // Every switch is cut once taken, so later searches cannot see it; for L and F the numbered form
  // is taken before the bare one.
  value('X', &o->window_x);
  value('Y', &o->window_y);
  if (take_flag(s, 'B')) o->double_buffer = true;
  if (take_flag(s, 'C')) o->keep_screen = true;
  if (take_flag(s, 'O')) o->sound_only = true;
  if (value('M', &v)) {
    o->read_speed = static_cast<uint32_t>(v);
    set_flag(&o->open_flags, VEXIL_SIMULATE_SPEED, v != 0);
  }
  value('E', &o->extra_buffer);
  bool loop_taken = false;
  // /L with a nonzero number sets the count and hides a bare /L; after /L0 a bare /L still sets
  // -1.
  if (value('L', &v) && v != 0) {
    o->loop_count = v;
    loop_taken = true;
  }
  if (!loop_taken && take_flag(s, 'L')) o->loop_count = -1;
  if (take_flag(s, 'P')) o->open_flags |= VEXIL_PRELOAD;
  if (take_flag(s, 'N')) o->open_flags |= VEXIL_NO_SKIP;
  if (take_flag(s, '@')) o->no_mmx = true;
  if (take_flag(s, 'G')) o->open_flags |= VEXIL_FILL_BUFFER;
  if (value('T', &v)) {
    // The old track bits are cleared, and the low seven bits of /T, multiplied by VEXIL_TRACK0,
    // take their place.
    o->open_flags = (o->open_flags & ~VEXIL_ALL_TRACKS) | ((static_cast<uint32_t>(v) & 127u) * VEXIL_TRACK0);
  }
  // Values from 255 up change nothing. Below that, the VEXIL_Y_NONE bits are cleared and 1, 2 or 3
  // sets one mode; other values leave them clear.
  if (value('A', &v) && v < 255) {
    o->open_flags &= ~VEXIL_Y_NONE;
    if (v == 1) o->open_flags |= VEXIL_Y_INTERLACE;
    if (v == 2) o->open_flags |= VEXIL_Y_DOUBLE;
    if (v == 3) o->open_flags |= VEXIL_Y_NONE;
  }
  // Values from -2 down to -1500 are multiplied by 100, so /F-25 becomes -2500; a bare /F, taken
  // next, sets 0 over any value.
  if (value('F', &v)) o->frame_rate = (v < -1 && v >= -1500) ? v * 100 : v;
  if (take_flag(s, 'F')) o->frame_rate = 0;
  if (o->frame_rate != -1) o->open_flags |= VEXIL_OVERRIDE_RATE;
  if (value('U', &v)) o->control_mask = static_cast<uint32_t>(v);
  if (take_flag(s, 'S')) o->summary = true;
  if (take_flag(s, 'K')) o->differences_only = true;
  if (take_flag(s, 'Q')) o->frame_caption = true;
  if (take_flag(s, 'Z')) {
    o->direct_sound = system.select_direct_sound ? system.select_direct_sound(system.context) : false;
  }
  if (value('I', &v)) decode_window_style(v, o);
  if (value('R', &v)) o->remap_mode = static_cast<uint8_t>(v);
  // 1024 has none of the tested bits, so without /V the flags become 0 and the type
  // VEXIL_SCREEN_AUTO.
  int32_t video = 1024;  // selects nothing
  value('V', &video);
  decode_video_type(video, o);
  if (take_flag(s, 'J')) o->ignore_focus = true;
  value('H', &o->stretch_height);
  value('W', &o->stretch_width);
  value('D', &o->display_mode);

  if (o->sound_only) o->screen_type = VEXIL_SCREEN_DIB;
  return ok;
}

// Cuts the blanks after a name and one comma after those blanks.
size_t skip_separator(const std::string& s, size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  if (i < s.size() && s[i] == ',') ++i;
  return i;
}

// A non-empty run of decimal digits that fits an int64_t, as the whole of s.
bool parse_offset(const std::string& s, int64_t* offset) {
  // Only digits pass, so a sign or a blank gives false; read_number then checks that the value
  // fits int64_t.
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  size_t i = 0;
  return read_number(s, &i, 0, INT64_MAX, offset);
}

}  // namespace

intptr_t player_remove_host_switch(std::string* command_line) {
  std::string& s = *command_line;
  intptr_t host = 0;
  // The numbered /# is handled first; a value outside intptr_t leaves host at 0 but is still cut,
  // and a bare /# left over is cut as well.
  size_t at = find_switch(s, '#', SWITCH_FORM_NUMBER);
  if (at != std::string::npos) {
    size_t end = at + 2;
    int64_t v = 0;
    if (read_number(s, &end, INTPTR_MIN, INTPTR_MAX, &v)) host = static_cast<intptr_t>(v);
    cut(&s, at, end - at);
  }
  at = find_switch(s, '#', SWITCH_FORM_FLAG);
  if (at != std::string::npos) cut(&s, at, 2);
  return host;
}

bool player_assemble_command_line(const char* embedded, size_t embedded_size,
                                  const std::string& resource_text,
                                  const std::string& process_command_line, std::string* out) {
  size_t embedded_length = 0;
  while (embedded_length < embedded_size && embedded[embedded_length] != '\0') ++embedded_length;
  // A scan reaching embedded_size without a NUL means the field has no terminator.
  if (embedded_length == embedded_size) return false;  // damaged field: no terminator
  // Resource text ends at its first tilde, or at its end when there is none.
  size_t resource_length = resource_text.find('~');
  if (resource_length == std::string::npos) resource_length = resource_text.size();
  if (resource_length > PLAYER_RESOURCE_LIMIT) return false;
  // The order is embedded text, resource text, then the process's command line, with no separators
  // added.
  out->assign(embedded, embedded_length);
  out->append(resource_text, 0, resource_length);
  out->append(process_command_line);
  return true;
}

void player_cancel_switches(std::string* text) {
  text->resize(switch_cancel(&(*text)[0], text->size(), kBytes));
}

bool player_parse_switches(std::string* text, PlayerOptions* options, const PlayerSystem& system) {
  std::string& s = *text;
  trim(&s);
  // The bare /! is cut and the stored text appended, so its switches are parsed with the rest; a
  // value that is too long is still appended but fails the parse.
  size_t quick = find_switch(s, '!', SWITCH_FORM_FLAG);
  bool ok = true;
  if (quick != std::string::npos) {
    cut(&s, quick, 2);
    std::string value = system.quick_play_value ? system.quick_play_value(system.context)
                                                : quick_play_from_profile();
    if (value.size() > PLAYER_QUICK_PLAY_LIMIT) ok = false;
    s += value;
  }
  if (!apply_switch_table(&s, options, system)) ok = false;
  // Any slash left after the table is a switch nothing took.
  if (!ok || s.find('/') != std::string::npos) {
    show_usage(system, 0);
    return false;
  }
  return true;
}

bool player_setup(const char* embedded, size_t embedded_size, const std::string& resource_text,
                  const std::string& process_command_line, const PlayerSystem& system,
                  PlayerOptions* options, std::string* file_list) {
  std::string text;
  if (!player_assemble_command_line(embedded, embedded_size, resource_text, process_command_line, &text)) {
    show_usage(system, 0);
    return false;
  }
  player_cancel_switches(&text);
  if (!player_parse_switches(&text, options, system)) return false;
  trim(&text);
  if (text.empty()) {
    show_usage(system, 1);
    return false;
  }
  *file_list = text;
  return true;
}

bool player_next_file_name(std::string* list, std::string* name) {
  std::string& s = *list;
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  if (i == s.size()) {
    s.clear();
    return false;
  }
  size_t rest;
  // A quoted name runs to the next quote, or to the end when there is none; "\"a b\", c" yields a
  // b and leaves "c".
  if (s[i] == '"') {
    size_t close = s.find('"', i + 1);
    if (close == std::string::npos) close = s.size();
    *name = s.substr(i + 1, close - i - 1);
    rest = skip_separator(s, close < s.size() ? close + 1 : close);
  } else {
    size_t end = i;
    while (end < s.size() && !is_blank(s[end])) ++end;
    *name = s.substr(i, end - i);
    rest = skip_separator(s, end);
  }
  s.erase(0, rest);
  trim(name);
  trim(&s);
  return true;
}

PlayerFileName player_interpret_name(const std::string& name) {
  PlayerFileName out;
  int64_t offset = 0;
  size_t bar = name.rfind('|');
  // A colon followed only by digits is PLAYER_NAME_OWN_CLIP, which gets no extension and no length
  // check.
  if (name.size() > 1 && name[0] == ':' && parse_offset(name.substr(1), &offset)) {
    out.kind = PLAYER_NAME_OWN_CLIP;
    out.shown = name;
    out.offset = offset;
    return out;
  }
  // The last bar splits path and offset when only digits follow it: "clip.vxl|4096" gives path
  // clip.vxl and offset 4096. A leading bar keeps the whole name as a path.
  if (bar != std::string::npos && bar > 0 && parse_offset(name.substr(bar + 1), &offset)) {
    out.kind = PLAYER_NAME_PATH_OFFSET;
    out.path = name.substr(0, bar);
    out.offset = offset;
  } else {
    out.kind = PLAYER_NAME_PATH;
    out.path = name;
    // Only the part after the last colon or backslash is searched for a dot, so "C:clip" becomes
    // "C:clip.Vxl", and so does "dir.x\clip".
    size_t last_part = name.find_last_of(":\\");
    last_part = last_part == std::string::npos ? 0 : last_part + 1;
    if (name.find('.', last_part) == std::string::npos) out.path += ".Vxl";
  }
  out.shown = out.path;
  // The length is checked after the extension is added.
  if (out.path.size() > PLAYER_NAME_LIMIT) out.kind = PLAYER_NAME_TOO_LONG;
  return out;
}

std::string player_open_error_text(const std::string& shown) {
  return " Error opening file: " + shown + ".";
}
