// What both systems share of the file helpers.
#include "platform/files.h"

std::size_t ReadFully(const FileHandle& file, char* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::ptrdiff_t n = ReadSome(file, to + done, length - done);
    // The end of the file and an error stop the loop alike, so a caller learns only from a count
    // below `length` that something is missing.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool ReadWholeFile(std::string_view cp1251_path, std::size_t max_bytes, std::string* bytes) {
  const FileHandle file = OpenForReading(cp1251_path);
  return file && ReadWholeFile(file, max_bytes, bytes);
}

bool ReadWholeFile(const FileHandle& file, std::size_t max_bytes, std::string* bytes) {
  return ReadWholeOpenFile(file, max_bytes, bytes) == WholeRead::Read;
}

WholeRead ReadWholeOpenFile(const FileHandle& file, std::size_t max_bytes, std::string* bytes) {
  std::uint64_t size = 0;
  if (!file || !FileSize(file, &size)) return WholeRead::Failed;
  // Checked before the reserve below, so an oversized file costs no memory.
  if (size > max_bytes) return WholeRead::TooLarge;
  if (!Rewind(file)) return WholeRead::Failed;
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  char buf[64 * 1024];
  // Reads until the end is reported instead of trusting `size`, which may be out of date by now.
  for (;;) {
    const std::ptrdiff_t n = ReadSome(file, buf, sizeof buf);
    if (n < 0) return WholeRead::Failed;
    if (n == 0) break;
    // `out` never holds more than `max_bytes`, so the subtraction cannot wrap: with a cap of 100
    // and 90 bytes held, a piece of 11 is refused.
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) return WholeRead::TooLarge;  // grew meanwhile
    out.append(buf, static_cast<std::size_t>(n));
  }
  *bytes = std::move(out);
  return WholeRead::Read;
}

WholeRead ReadWholeArgumentFile(const std::string& native_name, std::size_t max_bytes, std::string* bytes) {
  const FileHandle file = OpenArgumentFile(native_name);
  if (!file) return WholeRead::Failed;
  return ReadWholeOpenFile(file, max_bytes, bytes);
}

bool ReplaceFileContents(std::string_view cp1251_path, std::string_view bytes) {
  ReplacementFile file(cp1251_path);
  if (!file.file()) return false;
  // Commit runs only after a complete write; otherwise the destructor of `file` deletes the
  // partial new file.
  return WriteFully(file.file(), bytes) && file.Commit();
}
