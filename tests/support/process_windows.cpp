/*
 * Runs a program with its output caught in a pipe, and counts open disk files, through the Windows
 * API. RunProgram turns its UTF-8 arguments into one quoted command line, since CreateProcessW
 * takes a single string. The FIFO and memory functions give fixed answers that tell tests to do
 * without them.
 */
#include <cstdint>

#include <windows.h>

#include "process.h"

namespace {

std::wstring WideFromUtf8(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text never reaches it.
  // Otherwise the first call measures and the second converts.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// One argument quoted the way the C runtime splits a command line back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An empty argument has to be quoted as well, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. One backslash and a quote become three
    // backslashes and the quote, while the one in "C:\my dir" stays single.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Backslashes at the end are doubled, or the last would escape the closing quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out) {
  std::wstring line;
  AppendQuoted(line, WideFromUtf8(program));
  for (const std::string& a : arguments) AppendQuoted(line, WideFromUtf8(a));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  // The pipe was made inheritable for the sake of its write end; the child has no use for this
  // one.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = null;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &process);
  // While the parent holds a write end, ReadFile would never see the end of the output.
  CloseHandle(write_end);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(read_end);
    return -1;
  }
  out->clear();
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) out->append(buf, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool ok = GetExitCodeProcess(process.hProcess, &code) != 0;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return ok ? static_cast<int>(code) : -1;
}

bool SystemHasFifos() { return false; }

bool MakeFifo(const std::string&) { return false; }

bool SystemMeasuresPeakMemory() { return false; }

long PeakGrowthMiB(const std::function<void()>&) { return -1; }

// The handles of files on disk, found by trying every handle value in turn:
// a handle is a multiple of 4, and the few a test holds are among the first.
long OpenDescriptors() {
  long n = 0;
  for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
    const HANDLE h = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    // The first call rejects values that are no open handle, the second leaves out pipes, consoles
    // and other handles that are not disk files.
    if (GetHandleInformation(h, &flags) && GetFileType(h) == FILE_TYPE_DISK) ++n;
  }
  return n;
}

bool SystemMeasuresHeap() { return false; }

std::size_t HeapInUse() { return 0; }
