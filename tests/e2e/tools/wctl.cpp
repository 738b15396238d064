// wctl: looks at and pokes the windows of other programs for the end-to-end tests.
//
// Runs in the same Wine session as the programs under test. Every sub-command
// prints one line on stdout and exits 0 on success, 1 when the window, box or
// process was not found (or a wait timed out), 2 on bad usage.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;
constexpr DWORD kPollMs = 10;

const char* const kUsageText =
    "usage: wctl find CLASS|- [TITLE]\n"
    "       wctl rect|client|style|close|setfg TARGET\n"
    "       wctl show TARGET SW_NUMBER\n"
    "       wctl move TARGET X Y WIDTH HEIGHT\n"
    "       wctl setwindowpos TARGET INSERT_AFTER FLAGS\n"
    "       wctl post|send TARGET MSG WPARAM LPARAM\n"
    "       wctl fg\n"
    "       wctl box CAPTION [--ok]\n"
    "       wctl nobox CAPTION MS\n"
    "       wctl child TARGET ID\n"
    "       wctl wait-window CLASS MS [visible]\n"
    "       wctl wait-gone CLASS MS\n"
    "       wctl run DIR FILE [ARGS...]\n"
    "       wctl proc-exit PID MS\n"
    "       wctl ini FILE SECTION KEY DEFAULT\n"
    "       wctl tap TARGET X Y N\n"
    "       wctl res PID\n"
    "       wctl pid CLASS\n"
    "       wctl nccreate TARGET PARAM|userdata+N\n"
    "       wctl capture TARGET\n"
    "       wctl caret TARGET\n"
    "       wctl caretevents TARGET MS\n"
    "       wctl attach TARGET\n"
    "       wctl postflood TARGET N X Y [X Y...]\n"
    "       wctl bigtext TARGET CHARS\n"
    "       wctl copydata TARGET BYTES\n"
    "       wctl gestures PID\n"
    "       wctl broadcast MSG WPARAM LPARAM\n"
    "       wctl cover X Y W H MS\n"
    "       wctl answers CLASS STOPFILE MS\n"
    "TARGET is a window class or a handle written 0x...\n";

int usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

// Even a miss prints its line: a wctl that ends without one never got to run.
int notFound() {
  std::printf("not found\n");
  return kNotFound;
}

unsigned long long handleValue(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); }

// Decimal (optionally negative) or 0x hexadecimal; nothing else, so "010" is ten.
bool parseNumber(const char* text, long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!text[2]) return false;
    out = static_cast<long long>(std::strtoull(text + 2, &end, 16));
  } else {
    out = std::strtoll(text, &end, 10);
  }
  return *end == '\0';
}

struct NamedMessage {
  const char* name;
  UINT id;
};

constexpr NamedMessage kMessages[] = {
    {"WM_KEYDOWN", WM_KEYDOWN},     {"WM_KEYUP", WM_KEYUP},
    {"WM_CHAR", WM_CHAR},           {"WM_SYSKEYDOWN", WM_SYSKEYDOWN},
    {"WM_SYSKEYUP", WM_SYSKEYUP},   {"WM_SYSCHAR", WM_SYSCHAR},
    {"WM_QUIT", WM_QUIT},           {"WM_CLOSE", WM_CLOSE},
    {"WM_COMMAND", WM_COMMAND},     {"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
    {"WM_LBUTTONUP", WM_LBUTTONUP}, {"WM_SYSCOMMAND", WM_SYSCOMMAND},
};

bool parseMessage(const char* text, UINT& out) {
  for (const auto& m : kMessages) {
    if (_stricmp(text, m.name) == 0) {
      out = m.id;
      return true;
    }
  }
  long long v = 0;
  if (!parseNumber(text, v) || v < 0) return false;
  out = static_cast<UINT>(v);
  return true;
}

// A class name, or a handle written as 0x... (what "find" prints).
HWND resolveTarget(const char* target) {
  if (target[0] == '0' && (target[1] == 'x' || target[1] == 'X')) {
    long long v = 0;
    if (!parseNumber(target, v)) return nullptr;
    const HWND h = reinterpret_cast<HWND>(static_cast<UINT_PTR>(v));
    return IsWindow(h) ? h : nullptr;
  }
  return FindWindowA(target, nullptr);
}

std::string windowText(HWND h) {
  char buf[1024] = "";
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

std::string className(HWND h) {
  char buf[256] = "";
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

// A test that starts a watcher beside what it watches must know when the watch has begun, or
// what it waits for could come first: the file named by WCTL_READY is made at that moment.
void announceWatching() {
  char path[MAX_PATH] = "";
  const DWORD n = GetEnvironmentVariableA("WCTL_READY", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  const HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// Polls until found() gives a window or ms have passed (0: looks once).
template <typename Find>
HWND pollFor(DWORD ms, Find found) {
  announceWatching();
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    if (const HWND h = found()) return h;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(kPollMs);
  }
}

bool parseMs(const char* text, DWORD& out) {
  long long v = 0;
  if (!parseNumber(text, v) || v < 0) return false;
  out = static_cast<DWORD>(v);
  return true;
}

HWND findBox(const char* caption) {
  const HWND box = FindWindowA("#32770", caption);
  return box && IsWindowVisible(box) ? box : nullptr;
}

int cmdFind(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usage();
  const char* cls = std::strcmp(argv[0], "-") == 0 ? nullptr : argv[0];
  const HWND h = FindWindowA(cls, argc == 2 ? argv[1] : nullptr);
  if (!h) return notFound();
  std::printf("hwnd=0x%llx\n", handleValue(h));
  return kOk;
}

int cmdWindowQuery(const char* verb, int argc, char** argv) {
  if (argc != 1) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  if (std::strcmp(verb, "rect") == 0) {
    RECT r;
    GetWindowRect(h, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  } else if (std::strcmp(verb, "client") == 0) {
    RECT r;
    GetClientRect(h, &r);
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
  } else if (std::strcmp(verb, "style") == 0) {
    const auto style = static_cast<unsigned long>(GetWindowLongA(h, GWL_STYLE));
    const auto exstyle = static_cast<unsigned long>(GetWindowLongA(h, GWL_EXSTYLE));
    std::printf("style=0x%lx exstyle=0x%lx visible=%d iconic=%d title=%s\n", style, exstyle, IsWindowVisible(h) ? 1 : 0,
                IsIconic(h) ? 1 : 0, windowText(h).c_str());
  } else if (std::strcmp(verb, "close") == 0) {
    if (!PostMessageA(h, WM_CLOSE, 0, 0)) return notFound();
    std::printf("ok\n");
  } else if (std::strcmp(verb, "setfg") == 0) {
    std::printf("ok=%d\n", SetForegroundWindow(h) ? 1 : 0);
  }
  return kOk;
}

int cmdShow(int argc, char** argv) {
  long long sw = 0;
  if (argc != 2 || !parseNumber(argv[1], sw)) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  std::printf("was_visible=%d\n", ShowWindow(h, static_cast<int>(sw)) ? 1 : 0);
  return kOk;
}

// MoveWindow from this process, as another program (or a window manager) would place the window.
int cmdMove(int argc, char** argv) {
  long long v[4] = {};
  if (argc != 5) return usage();
  for (int i = 0; i < 4; ++i)
    if (!parseNumber(argv[i + 1], v[i])) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  const BOOL ok = MoveWindow(h, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                             static_cast<int>(v[3]), TRUE);
  std::printf("moved=%d\n", ok ? 1 : 0);
  return kOk;
}

// SetWindowPos from this process with SWP_NOMOVE | SWP_NOSIZE added: a hide (SWP_HIDEWINDOW) or a
// move in the z order (INSERT_AFTER -2 is HWND_NOTOPMOST) as another program would make it.
int cmdSetWindowPos(int argc, char** argv) {
  long long after = 0, flags = 0;
  if (argc != 3 || !parseNumber(argv[1], after) || !parseNumber(argv[2], flags)) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  const BOOL ok = SetWindowPos(h, reinterpret_cast<HWND>(static_cast<INT_PTR>(after)), 0, 0, 0, 0,
                               static_cast<UINT>(flags) | SWP_NOMOVE | SWP_NOSIZE);
  std::printf("placed=%d\n", ok ? 1 : 0);
  return kOk;
}

int cmdForeground(int argc) {
  if (argc != 0) return usage();
  const HWND h = GetForegroundWindow();
  if (!h) return notFound();
  std::printf("hwnd=0x%llx class=%s title=%s\n", handleValue(h), className(h).c_str(), windowText(h).c_str());
  return kOk;
}

int cmdMessage(bool send, int argc, char** argv) {
  UINT msg = 0;
  long long wp = 0, lp = 0;
  if (argc != 4 || !parseMessage(argv[1], msg) || !parseNumber(argv[2], wp) || !parseNumber(argv[3], lp))
    return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  const auto wparam = static_cast<WPARAM>(wp);
  const auto lparam = static_cast<LPARAM>(lp);
  if (!send) {
    if (!PostMessageA(h, msg, wparam, lparam)) return notFound();
    std::printf("ok\n");
    return kOk;
  }
  // Bounded, so that a hung receiver cannot leave a wctl behind.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(h, msg, wparam, lparam, SMTO_NORMAL, 30000, &result)) {
    std::printf("timeout\n");
    return kNotFound;
  }
  std::printf("result=%lld\n", static_cast<long long>(result));
  return kOk;
}

int cmdBox(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usage();
  const bool confirm = argc == 2;
  if (confirm && std::strcmp(argv[1], "--ok") != 0) return usage();
  const HWND box = pollFor(5000, [&] { return findBox(argv[0]); });
  if (!box) return notFound();
  std::printf("text=%s\n", windowText(GetDlgItem(box, 0xFFFF)).c_str());
  if (confirm) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(box, WM_COMMAND, IDOK, 0, SMTO_NORMAL, 5000, &ignored);
  }
  return kOk;
}

// A child window by its control id (a box's OK button is IDOK, 1).
int cmdChild(int argc, char** argv) {
  if (argc != 2) return usage();
  const HWND parent = resolveTarget(argv[0]);
  char* end = nullptr;
  const long id = std::strtol(argv[1], &end, 0);
  if (!parent || *end != '\0') return parent ? usage() : notFound();
  const HWND child = GetDlgItem(parent, static_cast<int>(id));
  if (!child) return notFound();
  std::printf("hwnd=0x%llx\n", handleValue(child));
  return kOk;
}

int cmdNoBox(int argc, char** argv) {
  DWORD ms = 0;
  if (argc != 2 || !parseMs(argv[1], ms)) return usage();
  const HWND box = pollFor(ms, [&] { return findBox(argv[0]); });
  if (!box) {
    std::printf("none\n");
    return kOk;
  }
  std::printf("text=%s\n", windowText(GetDlgItem(box, 0xFFFF)).c_str());
  return kNotFound;
}

int cmdWaitWindow(int argc, char** argv) {
  DWORD ms = 0;
  if (argc < 2 || argc > 3 || !parseMs(argv[1], ms)) return usage();
  const bool needVisible = argc == 3;
  if (needVisible && std::strcmp(argv[2], "visible") != 0) return usage();
  const HWND h = pollFor(ms, [&]() -> HWND {
    const HWND w = FindWindowA(argv[0], nullptr);
    return w && (!needVisible || IsWindowVisible(w)) ? w : nullptr;
  });
  if (!h) return notFound();
  std::printf("hwnd=0x%llx\n", handleValue(h));
  return kOk;
}

int cmdWaitGone(int argc, char** argv) {
  DWORD ms = 0;
  if (argc != 2 || !parseMs(argv[1], ms)) return usage();
  announceWatching();
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (const HWND h = FindWindowA(argv[0], nullptr)) {
    if (GetTickCount64() >= deadline) {
      std::printf("hwnd=0x%llx\n", handleValue(h));
      return kNotFound;
    }
    Sleep(kPollMs);
  }
  std::printf("gone\n");
  return kOk;
}

// Quotes one argument the way CommandLineToArgvW and the C run time read it back.
std::string quoteArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

int cmdRun(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string line = quoteArg(argv[1]);
  for (int i = 2; i < argc; ++i) line += " " + quoteArg(argv[i]);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, argv[0], &si, &pi)) {
    std::printf("error=%lu\n", GetLastError());
    return kNotFound;
  }
  std::printf("pid=%lu\n", pi.dwProcessId);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return kOk;
}

int cmdProcExit(int argc, char** argv) {
  long long pid = 0;
  DWORD ms = 0;
  if (argc != 2 || !parseNumber(argv[0], pid) || !parseMs(argv[1], ms)) return usage();
  const HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!p) {
    std::printf("error=%lu\n", GetLastError());
    return kNotFound;
  }
  announceWatching();  // the handle keeps the exit code, however soon the process ends
  const DWORD waited = WaitForSingleObject(p, ms);
  DWORD code = 0;
  GetExitCodeProcess(p, &code);
  CloseHandle(p);
  if (waited != WAIT_OBJECT_0) {
    std::printf("running\n");
    return kNotFound;
  }
  std::printf("exit=%lu\n", code);
  return kOk;
}

// What GetPrivateProfileStringA gives for one key, with the buffer size the overlay reads its
// settings with. The bytes are printed in hex so that blanks, quotes and bytes above 127 survive
// the trip to the test unchanged.
int cmdIni(int argc, char** argv) {
  if (argc != 4) return usage();
  char buf[2048];
  const DWORD n = GetPrivateProfileStringA(argv[1], argv[2], argv[3], buf, sizeof buf, argv[0]);
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (DWORD i = 0; i < n && i < sizeof buf; ++i) {
    const auto b = static_cast<unsigned char>(buf[i]);
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::printf("len=%lu value=%s\n", static_cast<unsigned long>(n), hex.c_str());
  return kOk;
}

// N taps at client point (x, y), each sent, not posted, so that the receiver has handled one
// completely (whatever it sends on in turn included) before the next begins.
int cmdTap(int argc, char** argv) {
  long long x = 0, y = 0, n = 0;
  if (argc != 4 || !parseNumber(argv[1], x) || !parseNumber(argv[2], y) || !parseNumber(argv[3], n) || n < 0)
    return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  long long done = 0;
  for (; done < n && IsWindow(h); ++done) {
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(h, WM_LBUTTONUP, 0, at);
  }
  std::printf("done %lld\n", done);
  return done == n ? kOk : kNotFound;
}

// The handles of one process in the system's handle list (-1 if that cannot be read): where
// GetProcessHandleCount of another process gives nothing, this still counts.
long long listedHandles(DWORD pid) {
  struct Entry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
  };
  struct List {
    ULONG count;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(int, PVOID, ULONG, PULONG);
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const FARPROC proc = ntdll ? GetProcAddress(ntdll, "NtQuerySystemInformation") : nullptr;
  if (!proc) return -1;
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(proc));
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004L);
  std::string buf(1 << 16, '\0');
  for (int tries = 0; tries < 12; ++tries) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buf.data(), static_cast<ULONG>(buf.size()), &needed);
    if (status == kLengthMismatch) {
      buf.assign(std::max<size_t>(buf.size() * 2, needed + 4096), '\0');
      continue;
    }
    if (status < 0) return -1;
    const auto* list = reinterpret_cast<const List*>(buf.data());
    long long n = 0;
    for (ULONG i = 0; i < list->count; ++i)
      if (list->entries[i].ownerPid == pid) ++n;
    return n;
  }
  return -1;
}

// Kernel handles and GDI / USER objects a process holds, for leak checks.
int cmdResources(int argc, char** argv) {
  long long pid = 0;
  if (argc != 1 || !parseNumber(argv[0], pid)) return usage();
  const HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!p) {
    std::printf("error=%lu\n", GetLastError());
    return kNotFound;
  }
  DWORD handles = 0;
  const long long handleCount = GetProcessHandleCount(p, &handles) ? handles : -1;
  const DWORD gdi = GetGuiResources(p, GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(p, GR_USEROBJECTS);
  CloseHandle(p);
  std::printf("handles=%lld gdi=%lu user=%lu listed=%lld\n", handleCount, static_cast<unsigned long>(gdi),
              static_cast<unsigned long>(user), listedHandles(static_cast<DWORD>(pid)));
  return kOk;
}

int cmdPid(int argc, char** argv) {
  if (argc != 1) return usage();
  const HWND h = FindWindowA(argv[0], nullptr);
  DWORD pid = 0;
  if (!h || !GetWindowThreadProcessId(h, &pid)) return notFound();
  std::printf("pid=%lu\n", static_cast<unsigned long>(pid));
  return kOk;
}

// A WM_NCCREATE long after the window was made, its create parameter a pointer of the sender's
// choosing: PARAM itself, or with "userdata+N" the target's own user data (readable from any
// process) moved by N bytes, an address that is mapped in the receiver. The record itself must
// be real, or the system cannot carry it across.
int cmdNcCreate(int argc, char** argv) {
  if (argc != 2) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return kNotFound;
  long long param = 0;
  constexpr char kUserData[] = "userdata+";
  if (std::strncmp(argv[1], kUserData, sizeof kUserData - 1) == 0) {
    long long offset = 0;
    if (!parseNumber(argv[1] + sizeof kUserData - 1, offset)) return usage();
    param = static_cast<long long>(GetWindowLongPtrA(h, GWLP_USERDATA)) + offset;
  } else if (!parseNumber(argv[1], param)) {
    return usage();
  }
  CREATESTRUCTA cs{};
  cs.lpCreateParams = reinterpret_cast<void*>(static_cast<UINT_PTR>(param));
  cs.lpszName = "";
  cs.lpszClass = "";
  cs.style = WS_POPUP;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), SMTO_NORMAL, 30000, &result)) {
    std::printf("timeout\n");
    return kNotFound;
  }
  std::printf("result=%lld\n", static_cast<long long>(result));
  return kOk;
}

// Which window holds the mouse capture in the thread of the target window (0x0: none).
int cmdCapture(int argc, char** argv) {
  if (argc != 1) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return kNotFound;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info)) return kNotFound;
  std::printf("capture=0x%llx\n", handleValue(info.hwndCapture));
  return kOk;
}

// The text caret of the target window's thread as GetGUIThreadInfo gives it.
int cmdCaret(int argc, char** argv) {
  if (argc != 1) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return kNotFound;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info)) return kNotFound;
  const RECT& r = info.rcCaret;
  std::printf("caret=0x%llx blinking=%d rect=%ld,%ld,%ld,%ld\n", handleValue(info.hwndCaret),
              (info.flags & GUI_CARETBLINKING) != 0 ? 1 : 0, static_cast<long>(r.left), static_cast<long>(r.top),
              static_cast<long>(r.right), static_cast<long>(r.bottom));
  return kOk;
}

// Attaches the target window's thread to our input and detaches it again, as a foreground
// correction by thread attachment does.
int cmdAttach(int argc, char** argv) {
  if (argc != 1) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return kNotFound;
  const DWORD thread = GetWindowThreadProcessId(h, nullptr);
  const BOOL on = AttachThreadInput(thread, GetCurrentThreadId(), TRUE);
  const BOOL off = on ? AttachThreadInput(thread, GetCurrentThreadId(), FALSE) : FALSE;
  std::printf("attached=%d detached=%d\n", on ? 1 : 0, off ? 1 : 0);
  return kOk;
}

// The caret's WinEvents (shown, hidden, moved, made, destroyed) that an out-of-context hook on the
// target window's thread hears within MS milliseconds, as a program other than the caret's.
int g_caretEvents = 0;
DWORD g_caretThread = 0;
void CALLBACK CaretEvent(HWINEVENTHOOK, DWORD, HWND hwnd, LONG idObject, LONG, DWORD thread, DWORD) {
  if (idObject == OBJID_CARET && (thread == g_caretThread || GetWindowThreadProcessId(hwnd, nullptr) == g_caretThread))
    ++g_caretEvents;
}
int cmdCaretEvents(int argc, char** argv) {
  long long ms = 0;
  if (argc != 2 || !parseNumber(argv[1], ms) || ms < 0) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return kNotFound;
  g_caretThread = GetWindowThreadProcessId(h, nullptr);
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, &CaretEvent, 0,
                                             0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  if (hook == nullptr) return kNotFound;
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  for (DWORD now = GetTickCount(); static_cast<int>(end - now) > 0; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  UnhookWinEvent(hook);
  std::printf("events=%d\n", g_caretEvents);
  return kOk;
}

// N taps posted at once, not sent, at client points taken in turn: they all wait in the
// receiver's queue before it has handled the first.
int cmdPostFlood(int argc, char** argv) {
  long long n = 0;
  if (argc < 4 || argc % 2 != 0 || !parseNumber(argv[1], n) || n < 0) return usage();
  std::vector<LPARAM> points;
  for (int i = 2; i + 1 < argc; i += 2) {
    long long x = 0, y = 0;
    if (!parseNumber(argv[i], x) || !parseNumber(argv[i + 1], y)) return usage();
    points.push_back(MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  long long done = 0;
  for (; done < n; ++done) {
    const LPARAM at = points[static_cast<size_t>(done) % points.size()];
    if (!PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at) || !PostMessageA(h, WM_LBUTTONUP, 0, at)) break;
  }
  std::printf("posted %lld\n", done);
  return done == n ? kOk : kNotFound;
}

// A message whose data is larger than the system hands over whole: WM_SETTEXT of CHARS
// characters, or WM_COPYDATA of BYTES bytes. Prints what the send gave; the receiver's fate is
// the test's to check.
int cmdBigMessage(bool copy, int argc, char** argv) {
  long long n = 0;
  if (argc != 2 || !parseNumber(argv[1], n) || n < 0) return usage();
  const HWND h = resolveTarget(argv[0]);
  if (!h) return notFound();
  std::string data(static_cast<size_t>(n), 'x');
  DWORD_PTR result = 0;
  SetLastError(0);
  LRESULT ok = 0;
  if (copy) {
    COPYDATASTRUCT cds{};
    cds.dwData = 1;
    cds.cbData = static_cast<DWORD>(data.size());
    cds.lpData = data.data();
    ok = SendMessageTimeoutA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &result);
  } else {
    ok = SendMessageTimeoutA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data.c_str()), SMTO_NORMAL, 10000, &result);
  }
  std::printf("sent=%d result=%lld error=%lu\n", ok != 0 ? 1 : 0, static_cast<long long>(result), GetLastError());
  return kOk;
}

// What the pen and touch service learns of a window: its answer to the gesture query (asked at
// the window's middle, as for a touch there) and the property it may carry instead.
constexpr UINT kGestureQuery = 0x02CC;  // WM_TABLET_QUERYSYSTEMGESTURESTATUS
constexpr char kPenServiceProperty[] = "MicrosoftTabletPenServiceProperty";

struct ProcessWindows {
  DWORD pid;
  std::string line;
  int count;
};

BOOL CALLBACK describeGestures(HWND h, LPARAM param) {
  auto* found = reinterpret_cast<ProcessWindows*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != found->pid) return TRUE;
  RECT r{};
  GetWindowRect(h, &r);
  const LPARAM middle = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  DWORD_PTR status = 0;
  const bool answered = SendMessageTimeoutA(h, kGestureQuery, 0, middle, SMTO_ABORTIFHUNG, 5000, &status) != 0;
  const ATOM atom = GlobalFindAtomA(kPenServiceProperty);
  const HANDLE prop = atom != 0 ? GetPropA(h, MAKEINTATOM(atom)) : nullptr;
  char answer[32] = "timeout";
  if (answered) std::snprintf(answer, sizeof answer, "0x%llx", static_cast<unsigned long long>(status));
  char entry[400];
  std::snprintf(entry, sizeof entry, "%s0x%llx,%s,%d,%s,0x%llx", found->count > 0 ? " " : "", handleValue(h),
                className(h).c_str(), IsWindowVisible(h) ? 1 : 0, answer,
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(prop)));
  found->line += entry;
  ++found->count;
  return TRUE;
}

// Every top-level window of the process: "n=N" then HWND,CLASS,VISIBLE,ANSWER,PROPERTY for each.
int cmdGestures(int argc, char** argv) {
  if (argc != 1) return usage();
  long long pid = 0;
  if (!parseNumber(argv[0], pid) || pid <= 0) return usage();
  ProcessWindows found{static_cast<DWORD>(pid), "", 0};
  EnumWindows(&describeGestures, reinterpret_cast<LPARAM>(&found));
  if (found.count == 0) return notFound();
  std::printf("n=%d %s\n", found.count, found.line.c_str());
  return kOk;
}

// As the system tells every top-level window of a display change or a resume: sent to all,
// each given a few seconds.
int cmdBroadcast(int argc, char** argv) {
  if (argc != 3) return usage();
  UINT msg = 0;
  long long wp = 0, lp = 0;
  if (!parseMessage(argv[0], msg) || !parseNumber(argv[1], wp) || !parseNumber(argv[2], lp)) return usage();
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(HWND_BROADCAST, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), SMTO_ABORTIFHUNG, 5000,
                      &ignored);
  std::printf("ok\n");
  return kOk;
}

LRESULT CALLBACK coverProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
      FillRect(dc, &ps.rcPaint, magenta);
      DeleteObject(magenta);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

// Another program's stay-on-top window (class WctlCover, magenta) over the given rectangle,
// shown without taking the activation or the focus, so that nothing tells the programs beneath
// of it; until it is closed or MS have passed. Prints "closed" or "timeout" at the end.
int cmdCover(int argc, char** argv) {
  if (argc != 5) return usage();
  long long x = 0, y = 0, w = 0, hgt = 0;
  DWORD ms = 0;
  if (!parseNumber(argv[0], x) || !parseNumber(argv[1], y) || !parseNumber(argv[2], w) || !parseNumber(argv[3], hgt) ||
      !parseMs(argv[4], ms))
    return usage();
  WNDCLASSA wc{};
  wc.lpfnWndProc = &coverProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "WctlCover";
  RegisterClassA(&wc);
  HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "WctlCover", "wctl cover", WS_POPUP,
                               static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(hgt),
                               nullptr, nullptr, wc.hInstance, nullptr);
  if (!cover) return notFound();
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const UINT_PTR timer = SetTimer(nullptr, 0, ms, nullptr);
  MSG m;
  bool timedOut = false;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == timer) {
      timedOut = true;
      DestroyWindow(cover);
      continue;
    }
    DispatchMessageA(&m);
  }
  std::printf(timedOut ? "timeout\n" : "closed\n");
  return kOk;
}

// From the moment a window of CLASS exists, a WM_NULL is sent to it every few milliseconds, each
// waiting for its answer (SendMessageTimeout, 10 s), until STOPFILE exists, the window is gone or
// MS have passed: how long the longest wait took, and when, from the window's first sight.
int cmdAnswers(int argc, char** argv) {
  DWORD ms = 0;
  if (argc != 3 || !parseMs(argv[2], ms)) return usage();
  announceWatching();
  const ULONGLONG deadline = GetTickCount64() + ms;
  HWND h = nullptr;
  while (!(h = FindWindowA(argv[0], nullptr))) {
    if (GetTickCount64() >= deadline) return notFound();
    Sleep(1);
  }
  LARGE_INTEGER freq, first, before, after;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&first);
  auto msSince = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
  };
  long pings = 0;
  double worst = 0, worstAt = 0, span = 0;
  bool gone = false, unanswered = false;
  while (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) {
    DWORD_PTR result = 0;
    QueryPerformanceCounter(&before);
    const bool ok = SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
    QueryPerformanceCounter(&after);
    if (!IsWindow(h)) {
      gone = true;
      break;
    }
    unanswered = unanswered || !ok;
    ++pings;
    const double took = msSince(before, after);
    if (took > worst) {
      worst = took;
      worstAt = msSince(first, before);
    }
    span = msSince(first, after);
    Sleep(5);
  }
  std::printf("pings=%ld worst=%.1f at=%.0f span=%.0f%s%s\n", pings, worst, worstAt, span, gone ? " gone" : "",
              unanswered ? " unanswered" : "");
  return pings > 0 ? kOk : kNotFound;
}

int dispatch(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* verb = argv[1];
  const int n = argc - 2;
  char** args = argv + 2;
  static const char* const windowQueries[] = {"rect", "client", "style", "close", "setfg"};
  for (const char* q : windowQueries)
    if (std::strcmp(verb, q) == 0) return cmdWindowQuery(verb, n, args);
  if (std::strcmp(verb, "find") == 0) return cmdFind(n, args);
  if (std::strcmp(verb, "show") == 0) return cmdShow(n, args);
  if (std::strcmp(verb, "move") == 0) return cmdMove(n, args);
  if (std::strcmp(verb, "setwindowpos") == 0) return cmdSetWindowPos(n, args);
  if (std::strcmp(verb, "fg") == 0) return cmdForeground(n);
  if (std::strcmp(verb, "post") == 0) return cmdMessage(false, n, args);
  if (std::strcmp(verb, "send") == 0) return cmdMessage(true, n, args);
  if (std::strcmp(verb, "box") == 0) return cmdBox(n, args);
  if (std::strcmp(verb, "nobox") == 0) return cmdNoBox(n, args);
  if (std::strcmp(verb, "child") == 0) return cmdChild(n, args);
  if (std::strcmp(verb, "wait-window") == 0) return cmdWaitWindow(n, args);
  if (std::strcmp(verb, "wait-gone") == 0) return cmdWaitGone(n, args);
  if (std::strcmp(verb, "run") == 0) return cmdRun(n, args);
  if (std::strcmp(verb, "proc-exit") == 0) return cmdProcExit(n, args);
  if (std::strcmp(verb, "ini") == 0) return cmdIni(n, args);
  if (std::strcmp(verb, "tap") == 0) return cmdTap(n, args);
  if (std::strcmp(verb, "res") == 0) return cmdResources(n, args);
  if (std::strcmp(verb, "pid") == 0) return cmdPid(n, args);
  if (std::strcmp(verb, "nccreate") == 0) return cmdNcCreate(n, args);
  if (std::strcmp(verb, "capture") == 0) return cmdCapture(n, args);
  if (std::strcmp(verb, "caret") == 0) return cmdCaret(n, args);
  if (std::strcmp(verb, "attach") == 0) return cmdAttach(n, args);
  if (std::strcmp(verb, "caretevents") == 0) return cmdCaretEvents(n, args);
  if (std::strcmp(verb, "postflood") == 0) return cmdPostFlood(n, args);
  if (std::strcmp(verb, "bigtext") == 0) return cmdBigMessage(false, n, args);
  if (std::strcmp(verb, "copydata") == 0) return cmdBigMessage(true, n, args);
  if (std::strcmp(verb, "gestures") == 0) return cmdGestures(n, args);
  if (std::strcmp(verb, "broadcast") == 0) return cmdBroadcast(n, args);
  if (std::strcmp(verb, "cover") == 0) return cmdCover(n, args);
  if (std::strcmp(verb, "answers") == 0) return cmdAnswers(n, args);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = dispatch(argc, argv);
  std::fflush(stdout);
  return rc;
}
