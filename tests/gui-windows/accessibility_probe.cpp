// Reads a running viewer from another process, as assistive technology does:
// the window texts of its controls, the rows of its list view, each link's
// and button's accessible object, the window's name and the focused object;
// or does a link's default action; or listens to the events the viewer
// raises. For the Wine display tests only; not shipped.
//
//   accessibility_probe dump    one line a thing, tab-separated, UTF-8:
//     control NUMBER CLASS visible|hidden TEXT   every window in the main window
//     row INDEX TEXT                              every row of the list view
//     link NUMBER ROLE STATES ACTION NAME          every link's accessible object
//     button NUMBER ROLE STATES ACTION NAME        every button's
//     window NAME NAME                             the window's object's name, its client area's
//     focus NUMBER ROLE STATES ACTION NAME         the object with the keyboard focus
//                                                  (NUMBER -1 and no more: none)
//   accessibility_probe act N   the default action of control N's object
//   accessibility_probe listen SECONDS
//     for that long, one line an event the viewer raises (show, hide, focus,
//     state, name), as a screen reader hears them out of context:
//     event KIND NUMBER NAME     NUMBER "window" for the main window itself;
//                                NAME the object's name read at that moment
//
// NUMBER is the toolkit's object number (the window's control id less 1000).
// Exit status 0, or 1 when the viewer's window or the object is not found or
// a call fails (said on stderr).
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[128];
  const int n = GetClassNameW(hwnd, name, 128);
  return std::wstring(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

int NumberOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)) - 1000; }

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Descendants(HWND top) {
  std::vector<HWND> out;
  EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&out));
  return out;
}

VARIANT Self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

// The texts of the list view's rows, read as another process must: the item
// and its text buffer live in the viewer's memory.
std::vector<std::wstring> Rows(HWND list) {
  std::vector<std::wstring> rows;
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return rows;
  constexpr int kChars = 512;
  const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  if (remote) {
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      LVITEMW item{};
      item.iSubItem = 0;
      item.cchTextMax = kChars;
      item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
      std::wstring text(kChars, L'\0');
      SIZE_T moved = 0;
      if (!WriteProcessMemory(process, remote, &item, sizeof item, &moved)) break;
      const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                                                  reinterpret_cast<LPARAM>(remote)));
      if (n > 0 && ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(),
                                     static_cast<SIZE_T>(n < kChars ? n : kChars - 1) * sizeof(wchar_t), &moved))
        text.resize(static_cast<std::size_t>(n < kChars ? n : kChars - 1));
      else
        text.clear();
      rows.push_back(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return rows;
}

// The accessible object of a window's client area; null when there is none.
IAccessible* ObjectOf(HWND hwnd) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object))))
    return nullptr;
  return object;
}

std::wstring Take(BSTR text) {
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// The name of a window's object `id` (OBJID_WINDOW, OBJID_CLIENT); "<none>"
// when it has no object or answers no name.
std::wstring NameOf(HWND hwnd, LONG id) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, id, __uuidof(IAccessible), reinterpret_cast<void**>(&object))) ||
      !object)
    return L"<none>";
  BSTR name = nullptr;
  const HRESULT hr = object->get_accName(Self(), &name);
  object->Release();
  return hr == S_OK ? Take(name) : L"<none>";
}

std::string ObjectLine(const char* kind, HWND hwnd) {
  std::string line = std::string(kind) + "\t" + std::to_string(NumberOf(hwnd)) + "\t";
  IAccessible* object = ObjectOf(hwnd);
  if (!object) return line + "<no object>";
  VARIANT role, state;
  VariantInit(&role);
  VariantInit(&state);
  BSTR name = nullptr, action = nullptr;
  object->get_accRole(Self(), &role);
  object->get_accState(Self(), &state);
  object->get_accName(Self(), &name);
  object->get_accDefaultAction(Self(), &action);
  object->Release();
  line += role.vt == VT_I4 ? std::to_string(role.lVal) : "<none>";
  line += "\t";
  std::string states;
  if (state.vt == VT_I4) {
    const struct {
      LONG flag;
      const char* word;
    } words[] = {{STATE_SYSTEM_LINKED, "linked"},
                 {STATE_SYSTEM_INVISIBLE, "invisible"},
                 {STATE_SYSTEM_FOCUSABLE, "focusable"},
                 {STATE_SYSTEM_FOCUSED, "focused"},
                 {STATE_SYSTEM_TRAVERSED, "traversed"},
                 {STATE_SYSTEM_EXPANDED, "expanded"},
                 {STATE_SYSTEM_COLLAPSED, "collapsed"}};
    for (const auto& w : words)
      if (state.lVal & w.flag) states += std::string(states.empty() ? "" : ",") + w.word;
  }
  line += (states.empty() ? "-" : states) + "\t" + Utf8(Take(action)) + "\t" + Utf8(Take(name));
  VariantClear(&role);
  VariantClear(&state);
  return line;
}

int Dump(HWND window) {
  for (const HWND hwnd : Descendants(window)) {
    const std::wstring cls = ClassOf(hwnd);
    Line("control\t" + std::to_string(NumberOf(hwnd)) + "\t" + Utf8(cls) + "\t" +
         (IsWindowVisible(hwnd) ? "visible" : "hidden") + "\t" + Utf8(TextOf(hwnd)));
    if (cls == WC_LISTVIEWW) {
      int i = 0;
      for (const std::wstring& row : Rows(hwnd)) Line("row\t" + std::to_string(i++) + "\t" + Utf8(row));
    }
  }
  for (const HWND hwnd : Descendants(window)) {
    const std::wstring cls = ClassOf(hwnd);
    if (cls == L"TvshelfLink") Line(ObjectLine("link", hwnd));
    if (cls == L"Button") Line(ObjectLine("button", hwnd));
  }
  Line("window\t" + Utf8(NameOf(window, OBJID_WINDOW)) + "\t" + Utf8(NameOf(window, OBJID_CLIENT)));
  // The focus of another process's thread, as a screen reader finds it.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
      info.hwndFocus != window)
    Line(ObjectLine("focus", info.hwndFocus));
  else
    Line("focus\t-1");
  return 0;
}

// The events the viewer's process raises, until `seconds` have passed.
DWORD viewer_process = 0;
HWND viewer_window = nullptr;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  const char* kind = nullptr;
  switch (event) {
    case EVENT_OBJECT_SHOW: kind = "show"; break;
    case EVENT_OBJECT_HIDE: kind = "hide"; break;
    case EVENT_OBJECT_FOCUS: kind = "focus"; break;
    case EVENT_OBJECT_STATECHANGE: kind = "state"; break;
    case EVENT_OBJECT_NAMECHANGE: kind = "name"; break;
    default: return;
  }
  if (!hwnd || (object != OBJID_CLIENT && object != OBJID_WINDOW)) return;
  std::string name;
  IAccessible* accessible = nullptr;
  VARIANT which;
  VariantInit(&which);
  if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, object, child, &accessible, &which)) && accessible) {
    BSTR text = nullptr;
    if (accessible->get_accName(which, &text) == S_OK) name = Utf8(Take(text));
    accessible->Release();
  }
  VariantClear(&which);
  const std::string number = hwnd == viewer_window ? "window" : std::to_string(NumberOf(hwnd));
  Line(std::string("event\t") + kind + "\t" + number + "\t" + name);
  std::fflush(stdout);
}

int Listen(HWND window, int seconds) {
  viewer_window = window;
  GetWindowThreadProcessId(window, &viewer_process);
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_NAMECHANGE, nullptr, OnEvent,
                                             viewer_process, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) {
    std::fprintf(stderr, "accessibility_probe: no event hook\n");
    return 1;
  }
  // Said once listening, so that a test sends its keys only then.
  Line("listening");
  std::fflush(stdout);
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(end - now) <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  UnhookWinEvent(hook);
  return 0;
}

int Act(HWND window, int number) {
  for (const HWND hwnd : Descendants(window)) {
    if (NumberOf(hwnd) != number) continue;
    IAccessible* object = ObjectOf(hwnd);
    if (!object) {
      std::fprintf(stderr, "accessibility_probe: control %d has no accessible object\n", number);
      return 1;
    }
    const HRESULT hr = object->accDoDefaultAction(Self());
    object->Release();
    if (hr != S_OK) {
      std::fprintf(stderr, "accessibility_probe: the default action of control %d failed: 0x%08lx\n", number,
                   static_cast<unsigned long>(hr));
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "accessibility_probe: no control %d\n", number);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb != "dump" && !((verb == "act" || verb == "listen") && argc > 2)) {
    std::fprintf(stderr, "usage: accessibility_probe dump | act N | listen SECONDS\n");
    return 1;
  }
  const HWND window = FindWindowW(L"TvshelfWindow", nullptr);
  if (!window) {
    std::fprintf(stderr, "accessibility_probe: no viewer window\n");
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int status = verb == "dump"  ? Dump(window)
                     : verb == "act" ? Act(window, std::atoi(argv[2]))
                                     : Listen(window, std::atoi(argv[2]));
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
