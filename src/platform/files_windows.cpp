// The file helpers on Windows: the wide file functions on names converted
// from Windows-1251 explicitly, so the system's own ANSI code page never
// decides what a name means, and in the "\\?\" form when they are too long
// for the plain one (SystemFileName).
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/wide_text_windows.h"

#include <shellapi.h>

#include "platform/files.h"

namespace {

// The name the file functions are given for a Windows-1251 path.
std::wstring FileNameOf(std::string_view cp1251_path) { return SystemFileName(WideFromCp1251(cp1251_path)); }

HANDLE Handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native()); }

FileHandle Own(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return {};
  return FileHandle(reinterpret_cast<std::intptr_t>(h));
}

bool IsPlainFile(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(h, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder part of a path, with its final separator; empty for a bare name.
std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8FromWide(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

bool IsFolderW(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

// A regular file opened for reading by its UTF-16 name.
FileHandle OpenWide(const std::wstring& name) {
  // Others may read the file meanwhile; if someone holds it open for writing,
  // share writing too rather than fail.
  FileHandle file = Own(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    file = Own(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !IsPlainFile(Handle(file))) return {};
  return file;
}

}  // namespace

void FileHandle::reset(std::intptr_t native) {
  if (native_ != kInvalid) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = native;
}

std::string NativeFileName(std::string_view cp1251_path) { return std::string(cp1251_path); }

FileHandle OpenForReading(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  return name.empty() ? FileHandle() : OpenWide(name);
}

bool FileSize(const FileHandle& file, std::uint64_t* size) {
  LARGE_INTEGER n{};
  if (!file || !GetFileSizeEx(Handle(file), &n) || n.QuadPart < 0) return false;
  *size = static_cast<std::uint64_t>(n.QuadPart);
  return true;
}

bool StreamFileSize(std::FILE* file, std::uint64_t* size) {
  if (file == nullptr) return false;
  const intptr_t handle = _get_osfhandle(_fileno(file));
  LARGE_INTEGER n{};
  if (handle == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &n) || n.QuadPart < 0) return false;
  *size = static_cast<std::uint64_t>(n.QuadPart);
  return true;
}

std::ptrdiff_t ReadSome(const FileHandle& file, char* to, std::size_t length) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  if (!ReadFile(Handle(file), to, want, &got, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

bool ReadAt(const FileHandle& file, std::uint64_t offset, char* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED at{};
    const std::uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(Handle(file), to + done, want, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

bool Rewind(const FileHandle& file) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(Handle(file), zero, nullptr, FILE_BEGIN) != 0;
}

Stream OpenStream(const FileHandle& file) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), Handle(file), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return {};
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(copy);
    return {};
  }
  Stream stream(_fdopen(fd, "rb"));
  if (!stream) {
    _close(fd);
    return {};
  }
  if (std::fseek(stream.get(), 0, SEEK_SET) != 0) return {};
  return stream;
}

bool WriteFully(const FileHandle& file, std::string_view bytes) { return WriteAll(Handle(file), bytes); }

bool WriteWholeFile(std::string_view cp1251_path, std::string_view bytes) {
  const std::wstring name = FileNameOf(cp1251_path);
  if (name.empty()) return false;
  FileHandle file = Own(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !IsPlainFile(Handle(file))) return false;
  if (!WriteFully(file, bytes)) return false;
  return CloseHandle(reinterpret_cast<HANDLE>(file.release())) != 0;
}

ReplacementFile::ReplacementFile(std::string_view cp1251_path) : target_(cp1251_path) {
  if (target_.empty() || target_.back() == '/' || target_.back() == '\\') return;
  // A fresh name beside the target: the same folder, so the rename stays on
  // one volume. A name that exists already is never opened; another one is
  // tried.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = FolderOf(target_) + "~tvshelf-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(GetTickCount64()) + ".tmp";
    FileHandle file = Own(CreateFileW(FileNameOf(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      temporary_ = std::move(name);
      file_ = std::move(file);
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ReplacementFile::~ReplacementFile() {
  file_.reset();
  if (!temporary_.empty()) DeleteFileW(FileNameOf(temporary_).c_str());
}

bool ReplacementFile::Commit() {
  if (!file_) return false;
  const bool closed = CloseHandle(reinterpret_cast<HANDLE>(file_.release())) != 0;
  const std::wstring temp = FileNameOf(temporary_);
  const std::wstring name = FileNameOf(target_);
  // The web view may still be reading the old page for a moment; the rename
  // is tried a few times before it is given up. A folder at the name is
  // never replaced.
  bool replaced = false;
  bool in_use = false;
  for (int attempt = 0; closed && !replaced && attempt < 5; ++attempt) {
    replaced = MoveFileExW(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!replaced) {
      const DWORD error = GetLastError();
      in_use = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
      if (!in_use || IsFolderW(name)) break;
      Sleep(20);
    }
  }
  // A reader that holds the file open without letting it be renamed over
  // (the web view, reading the page) keeps it from being replaced: then the
  // plain file itself, never a link or a folder, takes the new content, as
  // far as the reader lets others write. Windows has no FIFO to block on.
  if (!replaced && closed && in_use) {
    std::string bytes;
    FileHandle target = Own(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    replaced = target && IsPlainFile(Handle(target)) && GetFileInformationByHandle(Handle(target), &info) &&
               !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
               ReadWholeFile(temporary_, static_cast<std::size_t>(-1), &bytes) && WriteAll(Handle(target), bytes) &&
               SetEndOfFile(Handle(target)) != 0;
  }
  DeleteFileW(temp.c_str());
  temporary_.clear();
  return replaced;
}

bool RemoveFile(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  return !name.empty() && DeleteFileW(name.c_str()) != 0;
}

std::string WorkingDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return {};
  buf.resize(got);
  if (buf.size() > 3 && (buf.back() == L'\\' || buf.back() == L'/')) buf.pop_back();
  return Cp1251FromWide(buf);
}

std::string FileAddress(std::string_view cp1251_path) {
  const std::wstring name = WideFromCp1251(cp1251_path);
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return {};
  full.resize(got);
  std::string path = Cp1251FromWide(full);
  for (char& c : path)
    if (c == '\\') c = '/';
  // A share (//server/share/...) names its host; a drive path goes under
  // localhost.
  if (path.starts_with("//")) return "file:" + path;
  return "file://localhost/" + path;
}

void TextBufferFree::operator()(char* p) const { std::free(p); }

TextBuffer AllocateTextBuffer(std::size_t bytes) { return TextBuffer(static_cast<char*>(std::malloc(bytes))); }

bool PathExists(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  return !name.empty() && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string LocalPathOfFileUrl(const std::string& url_path) {
  const bool drive = url_path.size() >= 3 && url_path[0] == '/' && url_path[2] == ':' &&
                     ((url_path[1] >= 'A' && url_path[1] <= 'Z') || (url_path[1] >= 'a' && url_path[1] <= 'z'));
  return drive ? url_path.substr(1) : url_path;
}

bool PathIsMissing(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  if (name.empty() || GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  // A name with a character Windows forbids in names ("<", ">", """, …)
  // cannot stand there either.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

bool IsRegularFile(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  if (name.empty()) return false;
  const FileHandle file = Own(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && IsPlainFile(Handle(file));
}

bool IsFolder(std::string_view cp1251_path) {
  const std::wstring name = FileNameOf(cp1251_path);
  const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The arguments as the system keeps them, in UTF-16, not as the C runtime
// narrows them to the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

// The folder is given as it came, never in the "\\?\" form: the working
// folder keeps its plain form, from which relative names and the page's
// address are made. One of MAX_PATH or more is entered only where the system
// allows long paths (the manifest declares the program long-path aware).
bool ChangeDirectory(const std::string& native_name) {
  return SetCurrentDirectoryW(WideFromUtf8(native_name).c_str()) != 0;
}

// The name goes to the wide file functions from UTF-8 as it came, never
// through Windows-1251, so every name the system holds opens.
FileHandle OpenArgumentFile(const std::string& native_name) {
  const std::wstring name = SystemFileName(WideFromUtf8(native_name));
  return name.empty() ? FileHandle() : OpenWide(name);
}

// The text goes out byte for byte: UTF-8 to the console, and "\n" not
// widened to "\r\n" on its way to a file or a pipe.
void UseUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
