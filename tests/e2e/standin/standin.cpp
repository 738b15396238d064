// Stand-in for the navigation application, driven by the end-to-end tests.
//
// It shows the two top-level windows the overlay looks for, logs every event
// the overlay can cause (one line each, flushed at once) and executes commands
// that a test drops into "standin.cmd" in the current directory.
//
// Both windows get the same rectangle (the overlay moves both to one rectangle
// anyway); the inner window is created second, so it lies on top and paints
// green everywhere, with a white "Welcome" panel in its middle half until an
// Escape arrives. A test that wants to see the blue main window destroys or
// moves the inner one first. The inner window's background can also be plain
// white, black or mid-grey, or a busy map of streets and labels.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Config {
  std::string mainClass = "QUE_SUBAPP_WND_CLASS";
  std::string subClass = "CDP_FIELD_WND";
  std::string mainTitle = "Garmin Mobile PC";
  std::string subTitle = "Map";
  int delayMs = 300;
  std::string windows = "both";
  RECT rect{100, 60, 740, 460};  // left, top, right, bottom
  bool quitEnds = true;
  int quitDelayMs = 0;
  std::string log = "standin.log";
  int hangOnKey = 0;
  int hangMs = 2000;
  int hangAfterWindowsMs = 0;  // the GUI thread blocks this long right after showing the windows
  bool welcome = true;
  bool single = false;  // one copy per session: a second start refuses and ends
  std::string background = "green";
  bool unicode = false;  // classes registered wide: characters arrive as UTF-16 code units
  bool denyOpen = false;  // no other program may open the process (an empty DACL on it)
  // Aware of the system DPI: its windows are in screen pixels, as a navigation program that
  // scales itself has them; else Wine shows it 533 by 300 of 800 by 450 at 144 DPI.
  bool dpiAware = false;
  bool editInner = false;  // the inner window is Windows' own edit control under the inner class
  std::string editText;  // its text at creation, the caret before the first character
};

// One of the two navigation windows.
struct NavWindow {
  const char* role;  // "main" or "sub", as it appears in the log
  COLORREF colour;
  HWND hwnd = nullptr;
  bool announced = false;  // "window" line written; rect changes are logged from then on
  RECT lastRect{};
};

Config g_cfg;
bool isBackground(const std::string& name);
NavWindow g_main{"main", RGB(0, 0, 255)};
NavWindow g_sub{"sub", RGB(0, 255, 0)};
FILE* g_log = nullptr;
LARGE_INTEGER g_start{};
LARGE_INTEGER g_freq{};
bool g_welcomeShown = true;
// The inner window's text caret as a text field keeps it: made again whenever the window takes the
// focus and destroyed when it loses it, as an edit control does.
struct FieldCaret {
  bool made = false;
  bool shown = false;
  int x = 0, y = 0;
} g_caret;
int g_keydowns = 0;
int g_hangOnDeactivate = 0;  // ms of the hang armed for the next loss of the activation
int g_hangOnActivate = 0;  // ms of the hang armed for the next activation of either window
HWND g_lastForeground = reinterpret_cast<HWND>(-1);  // nothing seen yet
WNDPROC g_editProc = nullptr;  // the system's edit control, under the inner class with inner=edit
constexpr UINT_PTR kPollMs = 20;

long long elapsedMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (now.QuadPart - g_start.QuadPart) * 1000 / g_freq.QuadPart;
}

[[gnu::format(printf, 1, 2)]] void logLine(const char* fmt, ...) {
  if (!g_log) return;
  std::fprintf(g_log, "%lld ", elapsedMs());
  va_list args;
  va_start(args, fmt);
  std::vfprintf(g_log, fmt, args);
  va_end(args);
  std::fputc('\n', g_log);
  std::fflush(g_log);  // tests read the log while we run, and we may be killed at any time
}

unsigned long long handleValue(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); }

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool parseInt(const std::string& text, int& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (*end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

std::vector<std::string> splitWords(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    const bool isSep = sep == ' ' ? (c == ' ' || c == '\t') : c == sep;
    if (isSep) {
      if (sep != ' ' || !cur.empty()) parts.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (sep != ' ' || !cur.empty()) parts.push_back(trim(cur));
  return parts;
}

// Rectangle given as "x,y,w,h".
bool parseRect(const std::string& text, RECT& out) {
  const auto parts = splitWords(text, ',');
  int v[4];
  if (parts.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (!parseInt(parts[i], v[i])) return false;
  out = RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return true;
}

void applySetting(const std::string& rawKey, const std::string& rawValue) {
  const std::string key = trim(rawKey);
  const std::string value = trim(rawValue);
  int n = 0;
  if (key == "main_class")
    g_cfg.mainClass = value;
  else if (key == "sub_class")
    g_cfg.subClass = value;
  else if (key == "main_title")
    g_cfg.mainTitle = value;
  else if (key == "sub_title")
    g_cfg.subTitle = value;
  else if (key == "delay_ms" && parseInt(value, n))
    g_cfg.delayMs = n;
  else if (key == "windows")
    g_cfg.windows = value;
  else if (key == "rect")
    parseRect(value, g_cfg.rect);
  else if (key == "quit")
    g_cfg.quitEnds = value != "ignore";
  else if (key == "quit_delay_ms" && parseInt(value, n))
    g_cfg.quitDelayMs = n;
  else if (key == "log")
    g_cfg.log = value;
  else if (key == "hang_on_key" && parseInt(value, n))
    g_cfg.hangOnKey = n;
  else if (key == "hang_ms" && parseInt(value, n))
    g_cfg.hangMs = n;
  else if (key == "hang_after_windows_ms" && parseInt(value, n))
    g_cfg.hangAfterWindowsMs = n;
  else if (key == "welcome" && parseInt(value, n))
    g_cfg.welcome = n != 0;
  else if (key == "single" && parseInt(value, n))
    g_cfg.single = n != 0;
  else if (key == "background")
    g_cfg.background = value;
  else if (key == "unicode" && parseInt(value, n))
    g_cfg.unicode = n != 0;
  else if (key == "deny_open" && parseInt(value, n))
    g_cfg.denyOpen = n != 0;
  else if (key == "dpi_aware" && parseInt(value, n))
    g_cfg.dpiAware = n != 0;
  else if (key == "inner")
    g_cfg.editInner = value == "edit";
  else if (key == "edit_text")
    g_cfg.editText = value;
}

void loadConfig() {
  static const char* const keys[] = {
      "main_class", "sub_class",     "main_title", "sub_title",   "delay_ms", "windows",   "rect",
      "quit",       "quit_delay_ms", "log",        "hang_on_key", "hang_ms",  "welcome",   "single",
      "background", "unicode",       "deny_open",  "dpi_aware",   "inner",    "edit_text", "hang_after_windows_ms"};
  const char* sentinel = "\x01";  // tells an absent key, which keeps the default, from an empty one
  for (const char* key : keys) {
    char buf[1024];
    // A bare file name would be looked up in the Windows folder.
    GetPrivateProfileStringA("standin", key, sentinel, buf, sizeof buf, ".\\STANDIN.INI");
    if (std::strcmp(buf, sentinel) != 0) applySetting(key, buf);
  }
  for (int i = 1; i < __argc; ++i) {
    const std::string arg = __argv[i];
    const auto eq = arg.find('=');
    if (eq != std::string::npos) applySetting(arg.substr(0, eq), arg.substr(eq + 1));
  }
}

// A setting (ANSI code page) as UTF-16, for the wide calls.
std::wstring wide(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

NavWindow* roleOf(HWND hwnd) {
  if (hwnd && hwnd == g_main.hwnd) return &g_main;
  if (hwnd && hwnd == g_sub.hwnd) return &g_sub;
  return nullptr;
}

void logRect(NavWindow& w) {
  RECT r;
  if (!GetWindowRect(w.hwnd, &r)) return;
  if (w.announced && EqualRect(&r, &w.lastRect)) return;
  w.lastRect = r;
  logLine("rect %s %ld %ld %ld %ld", w.role, r.left, r.top, r.right, r.bottom);
}

void checkForeground() {
  const HWND fg = GetForegroundWindow();
  if (fg == g_lastForeground) return;
  g_lastForeground = fg;
  if (fg && fg == g_main.hwnd) {
    logLine("foreground main");
  } else if (fg && fg == g_sub.hwnd) {
    logLine("foreground sub");
  } else {
    char cls[256] = "";
    if (fg) GetClassNameA(fg, cls, sizeof cls);
    logLine("foreground other 0x%llx %s", handleValue(fg), cls);
  }
}

LRESULT callEdit(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return g_cfg.unicode ? CallWindowProcW(g_editProc, hwnd, msg, wp, lp)
                       : CallWindowProcA(g_editProc, hwnd, msg, wp, lp);
}

// The edit control's text, one word: printable ASCII as it is, every other unit (and the space,
// the backslash) as \uXXXX; then the caret (the selection's end).
void logEditText(HWND hwnd) {
  std::string out;
  if (g_cfg.unicode) {
    wchar_t buf[512] = L"";
    GetWindowTextW(hwnd, buf, 512);
    for (const wchar_t* p = buf; *p; ++p) {
      char esc[8];
      if (*p > 0x20 && *p < 0x7F && *p != L'\\') {
        out += static_cast<char>(*p);
      } else {
        std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(*p));
        out += esc;
      }
    }
  } else {
    char buf[512] = "";
    GetWindowTextA(hwnd, buf, 512);
    for (const char* p = buf; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      char esc[8];
      if (c > 0x20 && c < 0x7F && c != '\\') {
        out += static_cast<char>(c);
      } else {
        std::snprintf(esc, sizeof esc, "\\u%04X", c);
        out += esc;
      }
    }
  }
  DWORD start = 0, end = 0;
  callEdit(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  logLine("text sub value=%s caret=%lu", out.c_str(), end);
}

void hangFor(int ms) {
  logLine("hang begin %d", ms);
  Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
  logLine("hang end");
}

void createNavWindow(NavWindow& w) {
  if (w.hwnd) return;
  const bool isMain = &w == &g_main;
  const RECT& r = g_cfg.rect;
  w.announced = false;
  // Created hidden and shown afterwards, so that the window procedure knows the
  // handle (and logs activation) by the time the window can take any input.
  const std::string& cls = isMain ? g_cfg.mainClass : g_cfg.subClass;
  const std::string& title = isMain ? g_cfg.mainTitle : g_cfg.subTitle;
  const HWND h =
      g_cfg.unicode
          ? CreateWindowExW(0, wide(cls).c_str(), wide(title).c_str(), WS_POPUP, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)
          : CreateWindowExA(0, cls.c_str(), title.c_str(), WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!h) {
    logLine("error create %s %lu", w.role, GetLastError());
    return;
  }
  w.hwnd = h;
  if (&w == &g_sub && g_editProc) {
    if (g_cfg.unicode)
      SetWindowTextW(h, wide(g_cfg.editText).c_str());
    else
      SetWindowTextA(h, g_cfg.editText.c_str());
    callEdit(h, EM_SETSEL, 0, 0);
  }
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  logLine("window %s hwnd=0x%llx class=%s unicode=%d", w.role, handleValue(w.hwnd), cls.c_str(),
          IsWindowUnicode(h) ? 1 : 0);
  logRect(w);
  w.announced = true;
  if (&w == &g_sub && g_editProc) logEditText(h);
  checkForeground();
}

void createConfiguredWindows() {
  const std::string& which = g_cfg.windows;
  if (which == "both" || which == "main") createNavWindow(g_main);
  if (which == "both" || which == "sub") createNavWindow(g_sub);
  // Shown, then stuck: a slow disk or a licence check right after the windows came up.
  if (g_cfg.hangAfterWindowsMs > 0) hangFor(g_cfg.hangAfterWindowsMs);
}

NavWindow* windowByName(const std::string& name) {
  if (name.empty() || name == "main") return &g_main;
  if (name == "sub") return &g_sub;
  return nullptr;
}

void runCommand(const std::string& line) {
  const auto words = splitWords(line, ' ');
  if (words.empty()) return;
  logLine("cmd %s", line.c_str());
  const std::string& verb = words[0];
  const std::string arg1 = words.size() > 1 ? words[1] : std::string();
  int v[4] = {0, 0, 0, 0};
  const size_t numbers = words.size() - 1;
  bool numeric = true;
  for (size_t i = 0; i < numbers && i < 4; ++i) numeric = numeric && parseInt(words[i + 1], v[i]);

  if ((verb == "move" || verb == "movesub") && numbers == 4 && numeric) {
    const HWND h = verb == "move" ? g_main.hwnd : g_sub.hwnd;
    MoveWindow(h, v[0], v[1], v[2], v[3], TRUE);
    return;
  }
  if (verb == "exit" && numbers == 1 && numeric) {
    logLine("exit %d", v[0]);
    ExitProcess(static_cast<UINT>(v[0]));
  }
  if (verb == "hang" && numbers == 1 && numeric) {
    hangFor(v[0]);
    return;
  }
  if (verb == "hang_on_deactivate" && numbers == 1 && numeric) {
    g_hangOnDeactivate = v[0];
    return;
  }
  if (verb == "hang_on_activate" && numbers == 1 && numeric) {
    g_hangOnActivate = v[0];
    return;
  }
  if (NavWindow* w = numbers <= 1 ? windowByName(arg1) : nullptr) {
    static const struct {
      const char* verb;
      int show;
    } showVerbs[] = {{"minimize", SW_MINIMIZE}, {"restore", SW_RESTORE}, {"hide", SW_HIDE}, {"show", SW_SHOW}};
    for (const auto& sv : showVerbs) {
      if (verb == sv.verb) {
        ShowWindow(w->hwnd, sv.show);
        return;
      }
    }
    if (verb == "foreground") {
      SetForegroundWindow(w->hwnd);
      return;
    }
    if (verb == "create") {
      createNavWindow(*w);
      return;
    }
    if (verb == "destroy" && numbers == 1) {
      if (w->hwnd) DestroyWindow(w->hwnd);
      return;
    }
  }
  // The caret of the inner window, as a program's text field makes it (CreateCaret, SetCaretPos,
  // ShowCaret, HideCaret, DestroyCaret; on this, the window's thread). Each logs its result and
  // the performance counter in microseconds, a clock every program of the session shares.
  if (verb == "caret" && (numbers == 1 || (numbers == 3 && arg1 == "create"))) {
    BOOL ok = FALSE;
    if (arg1 == "create") {
      int x = 0, y = 0;
      ok = g_sub.hwnd != nullptr && parseInt(words[2], x) && parseInt(words[3], y) &&
           CreateCaret(g_sub.hwnd, nullptr, 2, 18) && SetCaretPos(x, y);
      g_caret = {ok != FALSE, false, x, y};
    } else if (arg1 == "show") {
      ok = ShowCaret(g_sub.hwnd);
      g_caret.shown = true;
    } else if (arg1 == "hide") {
      ok = HideCaret(g_sub.hwnd);
      g_caret.shown = false;
    } else if (arg1 == "destroy") {
      ok = DestroyCaret();
      g_caret = {};
    } else {
      logLine("error unknown command");
      return;
    }
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    logLine("caret %s ok=%d qpc_us=%lld", arg1.c_str(), ok ? 1 : 0,
            static_cast<long long>(now.QuadPart / freq.QuadPart * 1000000 +
                                   now.QuadPart % freq.QuadPart * 1000000 / freq.QuadPart));
    return;
  }
  if (verb == "msgbox") {
    // Modal, as the error boxes that tests look for are; commands keep running
    // meanwhile because the box's own loop dispatches our timers.
    const std::string text = trim(line.substr(verb.size()));
    const int result = MessageBoxA(nullptr, text.c_str(), "standin", MB_OK);
    logLine("msgbox closed %d", result);
    return;
  }
  if (verb == "background" && numbers == 1 && isBackground(arg1)) {
    g_cfg.background = arg1;
    if (g_sub.hwnd) InvalidateRect(g_sub.hwnd, nullptr, TRUE);
    return;
  }
  if (verb == "welcome" && numbers == 0) {
    g_welcomeShown = true;
    if (g_sub.hwnd) InvalidateRect(g_sub.hwnd, nullptr, TRUE);
    return;
  }
  logLine("error unknown command");
}

// Takes the command file out of the way before reading it, so that a test
// writing the next one can never have it deleted unread.
void pollCommands() {
  const char* file = ".\\standin.cmd";
  const char* taken = ".\\standin.cmd.taken";
  if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) return;
  if (!MoveFileExA(file, taken, MOVEFILE_REPLACE_EXISTING)) return;
  std::vector<std::string> lines;
  if (FILE* f = std::fopen(taken, "rb")) {
    char buf[1024];
    while (std::fgets(buf, sizeof buf, f)) lines.push_back(trim(buf));
    std::fclose(f);
  }
  DeleteFileA(taken);
  for (const auto& line : lines)
    if (!line.empty()) runCommand(line);
}

void CALLBACK onPollTimer(HWND, UINT, UINT_PTR, DWORD) {
  checkForeground();
  pollCommands();
}

void CALLBACK onCreateTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  createConfiguredWindows();
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void line(HDC dc, int x0, int y0, int x1, int y1, int width, COLORREF colour) {
  const HPEN pen = CreatePen(PS_SOLID, width, colour);
  const HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A map as busy as a city's: land, parks, water and a dark wood; streets of four kinds with
// their casings; a route; labels and points of interest in many colours. Always the same map.
void paintMap(HDC dc, const RECT& c) {
  const int w = c.right - c.left, h = c.bottom - c.top;
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n > 0 ? n : 1));
  };
  fill(dc, c, RGB(242, 239, 233));
  const struct {
    int l, t, r, b;  // in percent of the window
    COLORREF colour;
  } areas[] = {{5, 8, 30, 40, RGB(200, 228, 180)},   {60, 5, 95, 30, RGB(170, 208, 240)},
               {35, 55, 65, 95, RGB(38, 78, 52)},    {70, 50, 98, 90, RGB(222, 220, 216)},
               {0, 70, 25, 100, RGB(30, 42, 64)},    {40, 20, 55, 45, RGB(250, 230, 200)},
               {82, 32, 100, 48, RGB(120, 180, 230)}};
  for (const auto& a : areas)
    fill(dc, {c.left + w * a.l / 100, c.top + h * a.t / 100, c.left + w * a.r / 100, c.top + h * a.b / 100}, a.colour);
  // Streets: casing first, then the street over it.
  const struct {
    int width;
    COLORREF casing, colour;
  } kinds[] = {{5, RGB(190, 190, 190), RGB(255, 255, 255)},
               {9, RGB(200, 150, 50), RGB(252, 214, 112)},
               {12, RGB(150, 60, 40), RGB(230, 120, 90)},
               {3, RGB(120, 120, 120), RGB(160, 160, 160)}};
  for (int i = 0; i < 26; ++i) {
    const auto& k = kinds[i % 4];
    const bool across = next(2) == 0;
    const int a = next(across ? h : w), b = a + next(120) - 60;
    const int x0 = across ? c.left : c.left + a, y0 = across ? c.top + a : c.top;
    const int x1 = across ? c.right : c.left + b, y1 = across ? c.top + b : c.bottom;
    line(dc, x0, y0, x1, y1, k.width + 2, k.casing);
    line(dc, x0, y0, x1, y1, k.width, k.colour);
  }
  // The route, as a navigation program draws it over everything.
  POINT route[8];
  for (int i = 0; i < 8; ++i) route[i] = {c.left + w * i / 7, c.top + h / 5 + next(h * 3 / 5)};
  for (int i = 0; i + 1 < 8; ++i) line(dc, route[i].x, route[i].y, route[i + 1].x, route[i + 1].y, 8, RGB(90, 60, 220));
  // Points of interest and labels.
  const COLORREF poi[] = {RGB(220, 40, 40), RGB(40, 90, 220), RGB(240, 140, 0), RGB(0, 150, 80)};
  for (int i = 0; i < 40; ++i) {
    const int x = c.left + next(w), y = c.top + next(h);
    const HBRUSH brush = CreateSolidBrush(poi[i % 4]);
    const HGDIOBJ old = SelectObject(dc, brush);
    Ellipse(dc, x - 5, y - 5, x + 5, y + 5);
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  static const char* const names[] = {"Main St",  "Elm Ave", "Harbour Rd", "Park Ln",   "A7",        "Kings Way",
                                      "Old Mill", "Station", "Lake View",  "Bridge St", "Market Sq", "E45"};
  const COLORREF ink[] = {RGB(0, 0, 0),     RGB(60, 60, 60),    RGB(30, 60, 160), RGB(30, 100, 30),
                          RGB(130, 70, 20), RGB(255, 255, 255), RGB(200, 30, 30)};
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 70; ++i) {
    const HFONT font =
        CreateFontA(-(11 + next(8)), 0, 0, 0, next(2) ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Arial");
    const HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, ink[i % 7]);
    const char* name = names[next(12)];
    TextOutA(dc, c.left + next(w) - 20, c.top + next(h), name, static_cast<int>(std::strlen(name)));
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

bool isBackground(const std::string& name) {
  return name == "green" || name == "white" || name == "black" || name == "grey" || name == "map";
}

void paintBackground(HDC dc, const RECT& client, COLORREF plain) {
  const std::string& b = g_cfg.background;
  if (b == "map")
    paintMap(dc, client);
  else
    fill(dc, client,
         b == "white"   ? RGB(255, 255, 255)
         : b == "black" ? RGB(0, 0, 0)
         : b == "grey"  ? RGB(128, 128, 128)
                        : plain);
}

void paint(NavWindow& w) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(w.hwnd, &ps);
  RECT client;
  GetClientRect(w.hwnd, &client);
  if (&w == &g_sub)
    paintBackground(dc, client, w.colour);
  else
    fill(dc, client, w.colour);
  if (&w == &g_sub && g_welcomeShown) {
    const int dx = (client.right - client.left) / 4;
    const int dy = (client.bottom - client.top) / 4;
    RECT panel{client.left + dx, client.top + dy, client.right - dx, client.bottom - dy};
    FillRect(dc, &panel, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextA(dc, "Welcome", -1, &panel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(w.hwnd, &ps);
  if (&w == &g_sub) logLine("painted sub %s", g_cfg.background.c_str());
}

const char* keyMessageName(UINT msg) {
  switch (msg) {
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_CHAR: return "char";
    case WM_SYSKEYDOWN: return "syskeydown";
    case WM_SYSKEYUP: return "syskeyup";
    case WM_SYSCHAR: return "syschar";
    default: return nullptr;
  }
}

LRESULT onKeyMessage(NavWindow& w, UINT msg, WPARAM wp, LPARAM lp) {
  logLine("msg %s %s wparam=%llu lparam=%lld", w.role, keyMessageName(msg), static_cast<unsigned long long>(wp),
          static_cast<long long>(lp));
  if (&w == &g_sub && (msg == WM_KEYDOWN || msg == WM_CHAR) && wp == VK_ESCAPE && g_welcomeShown) {
    g_welcomeShown = false;
    logLine("welcome dismissed");
    InvalidateRect(w.hwnd, nullptr, TRUE);
  }
  if (msg == WM_KEYDOWN && ++g_keydowns == g_cfg.hangOnKey) hangFor(g_cfg.hangMs);
  // System keys are not passed on: the default handling would open a window menu.
  return 0;
}

// What either window procedure logs of a window's other messages.
void noteMessage(NavWindow* w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_WINDOWPOSCHANGED:
      if (w->announced) logRect(*w);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // A tap meant for the overlay that lands here shows up in the log.
      logLine("click %s %s %d %d", w->role, msg == WM_LBUTTONDOWN ? "down" : "up", static_cast<short>(LOWORD(lp)),
              static_cast<short>(HIWORD(lp)));
      break;
    case WM_SETFOCUS:
      // Under Wine the window has just been raised in X, above a stay-on-top overlay.
      logLine("focus %s", w->role);
      if (w == &g_sub && g_caret.made) {
        const BOOL ok = CreateCaret(w->hwnd, nullptr, 2, 18) && SetCaretPos(g_caret.x, g_caret.y) &&
                        (!g_caret.shown || ShowCaret(w->hwnd));
        logLine("caret remade ok=%d", ok ? 1 : 0);
      }
      break;
    case WM_KILLFOCUS:
      if (w == &g_sub && g_caret.made) {
        DestroyCaret();
        logLine("caret focus lost");
      }
      break;
    case WM_ACTIVATE:
      logLine("activate %s %d", w->role, LOWORD(wp) != WA_INACTIVE ? 1 : 0);
      checkForeground();
      // Slow to take the activation: whoever waits for it waits this long.
      if (LOWORD(wp) != WA_INACTIVE && g_hangOnActivate > 0) {
        const int ms = g_hangOnActivate;
        g_hangOnActivate = 0;
        hangFor(ms);
      }
      break;
    case WM_ACTIVATEAPP:
      // Hung the moment another program takes the foreground, before anyone can take it back.
      if (wp == FALSE && g_hangOnDeactivate > 0) {
        const int ms = g_hangOnDeactivate;
        g_hangOnDeactivate = 0;
        hangFor(ms);
      }
      break;
    case WM_CLOSE: logLine("close %s", w->role); break;  // the default destroys the window
    case WM_DESTROY:
      logLine("destroyed %s", w->role);
      w->hwnd = nullptr;
      w->announced = false;
      break;
    default: break;
  }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  NavWindow* w = roleOf(hwnd);
  if (!w) return g_cfg.unicode ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
  if (keyMessageName(msg)) return onKeyMessage(*w, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: paint(*w); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills everything
    case WM_DESTROY: noteMessage(w, msg, wp, lp); return 0;
    default: noteMessage(w, msg, wp, lp); break;
  }
  return g_cfg.unicode ? DefWindowProcW(hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

// The inner window as Windows' own edit control: every message goes to it, the key messages
// logged before and its text after each.
LRESULT CALLBACK editWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  NavWindow* w = roleOf(hwnd);
  if (w && keyMessageName(msg)) {
    onKeyMessage(*w, msg, wp, lp);
    const LRESULT result = callEdit(hwnd, msg, wp, lp);
    logEditText(hwnd);
    return result;
  }
  if (w) noteMessage(w, msg, wp, lp);
  return callEdit(hwnd, msg, wp, lp);
}

// The system's edit class under the inner window's class name (a superclass): the same extra
// bytes and everything, its procedure ours, which hands each message on to the edit control's.
bool registerEditClass(const std::string& name) {
  if (g_cfg.unicode) {
    const std::wstring wideName = wide(name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, L"EDIT", &wc)) return false;
    g_editProc = wc.lpfnWndProc;
    wc.lpfnWndProc = editWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = wideName.c_str();
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExA(nullptr, "EDIT", &wc)) return false;
  g_editProc = wc.lpfnWndProc;
  wc.lpfnWndProc = editWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name.c_str();
  return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool registerClass(const std::string& name) {
  if (g_cfg.unicode) {
    const std::wstring wideName = wide(name);
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = wideName.c_str();
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name.c_str();
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  QueryPerformanceFrequency(&g_freq);
  QueryPerformanceCounter(&g_start);
  loadConfig();
  if (g_cfg.dpiAware) SetProcessDPIAware();  // before any window
  g_welcomeShown = g_cfg.welcome;
  g_log = std::fopen(g_cfg.log.c_str(), "ab");  // a restarted stand-in adds to the same log

  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  logLine("start pid=%lu acp=%u cwd=%s", GetCurrentProcessId(), GetACP(), cwd);

  // As a program of another user or of higher rights is to us: OpenProcess of it is refused.
  // An empty DACL grants nothing to anyone; the process's own pseudo-handle needs none.
  if (g_cfg.denyOpen) {
    ACL acl;
    SECURITY_DESCRIPTOR sd;
    const bool denied = InitializeAcl(&acl, sizeof acl, ACL_REVISION) &&
                        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
                        SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE) &&
                        SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, &sd);
    logLine("deny_open %s", denied ? "ok" : "failed");
  }

  // As navigation programs that allow one copy per session do; the handle lives with the process.
  if (g_cfg.single) {
    CreateMutexA(nullptr, FALSE, "Local\\standin.single");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      logLine("refused second instance");
      logLine("exit 4");
      return 4;
    }
  }

  if (!registerClass(g_cfg.mainClass) ||
      !(g_cfg.editInner ? registerEditClass(g_cfg.subClass) : registerClass(g_cfg.subClass))) {
    logLine("error register %lu", GetLastError());
    logLine("exit 3");
    return 3;
  }
  SetTimer(nullptr, 0, kPollMs, onPollTimer);
  checkForeground();
  if (g_cfg.delayMs > 0)
    SetTimer(nullptr, 0, static_cast<UINT>(g_cfg.delayMs), onCreateTimer);
  else
    createConfiguredWindows();

  MSG msg;
  for (;;) {
    const BOOL got = g_cfg.unicode ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      logLine("quit received");
      if (g_cfg.quitEnds) break;
      continue;
    }
    // No TranslateMessage: a key message reaches the window exactly as it was sent.
    if (g_cfg.unicode)
      DispatchMessageW(&msg);
    else
      DispatchMessageA(&msg);
  }
  if (g_cfg.quitDelayMs > 0) Sleep(static_cast<DWORD>(g_cfg.quitDelayMs));
  logLine("exit 0");
  if (g_log) std::fclose(g_log);
  return 0;
}
