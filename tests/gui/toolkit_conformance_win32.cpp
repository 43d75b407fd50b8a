// The Win32 side of the toolkit conformance program: a close request is the
// WM_CLOSE the system posts for the title bar's close button, and the
// system's request to end the program is WM_QUIT; a control's name is its
// window text, which the system's accessibility reads.
#include "platform/wide_text_windows.h"
#include "toolkit/win32/win32_internal.h"
#include "toolkit_conformance.h"

#include <ole2.h>

#include <oleacc.h>

namespace conformance {

void ClickClose(tk::WindowId window) {
  const auto it = tk::win32::T().windows.find(window);
  if (it != tk::win32::T().windows.end() && it->second.hwnd) PostMessageW(it->second.hwnd, WM_CLOSE, 0, 0);
}

bool CloseStillPending() {
  MSG m;
  return PeekMessageW(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE;
}

bool AskToQuit() {
  PostQuitMessage(0);
  return true;
}

// The press is the message the system posts to the focused control: with
// Alt held, WM_SYSKEYDOWN. The modifiers are the thread's key state, which
// the toolkit reads when it handles the message, so they stay set until the
// next press.
void PressKey(tk::WindowId, tk::ControlId focus, tkcore::Key key, bool ctrl, bool alt, bool shift) {
  tk::win32::Control* c = tk::win32::Find(focus);
  if (!c || !c->hwnd) return;
  SetFocus(c->hwnd);
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  state[VK_MENU] = alt ? 0x80 : 0;
  state[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(state);
  // The key as the toolkit names it; Other is a key the toolkit does not
  // report.
  WPARAM vk = VK_ESCAPE;
  for (const tk::win32::KeyName& k : tk::win32::kKeys)
    if (k.key == key) {
      vk = k.vk;
      break;
    }
  PostMessageW(c->hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? (1 | (1 << 29)) : 1);
}

std::string AccessibleName(tk::ControlId control) {
  tk::win32::Control* c = tk::win32::Find(control);
  if (!c || !c->hwnd) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(c->hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(c->hwnd, text.data(), static_cast<int>(text.size()))));
  return Cp1251FromWide(text);
}

// What the window's accessible object answers as its name, as a screen
// reader asks for it.
std::string WindowAccessibleName(tk::WindowId window) {
  const auto it = tk::win32::T().windows.find(window);
  if (it == tk::win32::T().windows.end() || !it->second.hwnd) return {};
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(it->second.hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) || !object)
    return "<no object>";
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT hr = object->get_accName(self, &name);
  object->Release();
  if (FAILED(hr)) return "<failed>";
  const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  SysFreeString(name);
  return Cp1251FromWide(text);
}

bool ReadsWindowName() { return true; }

int FocusedControl(tk::WindowId) {
  const HWND focus = GetFocus();
  return focus ? tk::win32::NumberOf(focus) : -1;
}

}  // namespace conformance
