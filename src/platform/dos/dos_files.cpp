// Handles: 0-4 the standard devices (input, output, error, AUX, PRN), 5 and
// up the files the program opens. A program reaches only the files of its
// current directory, by plain name, and only for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace zv {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The linear extent of a buffer at seg:off of n bytes, or false when it would
// run past the first megabyte (the emulated memory's end).
bool bufferInMemory(std::uint16_t segment, std::uint16_t offset, std::uint16_t n, std::uint32_t& linear) {
  linear = (std::uint32_t{segment} << 4) + offset;
  return linear + n <= Memory::kSize;
}

}  // namespace

Dos::Handle* Dos::handle(std::uint16_t n) {
  if (n >= kHandles || handles_[n].kind == Kind::Closed) return nullptr;
  return &handles_[n];
}

void Dos::closeAll() {
  for (Handle& h : handles_) {
    if (h.kind != Kind::File) continue;
    if (h.fd >= 0) ::close(h.fd);
    h = Handle{};
  }
}

// The exact name first; otherwise the directory's one regular file whose name
// matches ignoring case (the first in name order when there are several).
int Dos::openHostFile(const std::string& name, std::uint16_t& error) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = config_.directory / name;
  if (!fs::is_regular_file(path, ec)) {
    std::vector<std::string> matches;
    for (const auto& entry : fs::directory_iterator(config_.directory, ec)) {
      std::string candidate = entry.path().filename().string();
      if (sameIgnoringCase(candidate, name) && entry.is_regular_file(ec)) matches.push_back(candidate);
    }
    if (matches.empty()) {
      error = dos_error::kFileNotFound;
      return -1;
    }
    std::sort(matches.begin(), matches.end());
    path = config_.directory / matches.front();
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno == ENOENT ? dos_error::kFileNotFound : dos_error::kAccessDenied;
  return fd;
}

// 3Dh: DS:DX the name (ASCIZ), AL the access mode -> AX handle.
void Dos::open(Regs& r) {
  if ((r.al() & 0x07) != 0) return fail(r, dos_error::kAccessDenied);  // read-only is all there is
  std::string name;
  const Memory& mem = m_.memory();
  for (std::uint16_t i = 0;; ++i) {
    if (i > kMaxDosName) return fail(r, dos_error::kFileNotFound);
    char c = static_cast<char>(mem.read8(FarPtr{r.ds, static_cast<std::uint16_t>(r.dx + i)}.linear()));
    if (c == 0) break;
    name.push_back(c);
  }
  if (!isPlainDosName(name)) return fail(r, dos_error::kFileNotFound);
  auto free = std::find_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.kind == Kind::Closed; });
  if (free == handles_.end()) return fail(r, dos_error::kTooManyOpenFiles);
  if (auto memory = config_.memoryFiles.find(name); memory != config_.memoryFiles.end()) {
    *free = Handle{Kind::File, -1, 0, memory->second};
  } else {
    std::uint16_t error = 0;
    int fd = openHostFile(name, error);
    if (fd < 0) return fail(r, error);
    *free = Handle{Kind::File, fd, 0, nullptr};
  }
  r.ax = static_cast<std::uint16_t>(free - handles_.begin());
  succeed(r);
}

// 3Eh: BX the handle.
void Dos::close(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(r, dos_error::kInvalidHandle);
  if (h->kind == Kind::File && h->fd >= 0) ::close(h->fd);
  *h = Handle{};
  succeed(r);
}

// 3Fh: BX handle, CX bytes, DS:DX buffer -> AX bytes read (fewer at the end
// of the file). A buffer that would run past the first megabyte is refused
// whole (access denied): nothing is read and the position stays.
void Dos::read(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(r, dos_error::kInvalidHandle);
  std::uint32_t linear = 0;
  if (!bufferInMemory(r.ds, r.dx, r.cx, linear)) return fail(r, dos_error::kAccessDenied);
  if (h->kind != Kind::File) {  // the console's input is the keyboard's business: nothing here
    r.ax = 0;
    return succeed(r);
  }
  std::vector<std::uint8_t> data(r.cx);
  std::size_t got = 0;
  if (h->memory) {
    const std::vector<std::uint8_t>& file = *h->memory;
    got = h->position < file.size() ? std::min<std::size_t>(data.size(), file.size() - h->position) : 0;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(h->position, file.size())), got,
                data.begin());
  }
  while (!h->memory && got < data.size()) {
    ssize_t n = ::pread(h->fd, data.data() + got, data.size() - got, static_cast<off_t>(h->position) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(r, dos_error::kAccessDenied);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  {
    // The buffer may be the frame a device shows.
    std::lock_guard lock(m_.deviceLock());
    m_.memory().copyIn(linear, data.data(), static_cast<std::uint32_t>(got));
  }
  h->position += static_cast<std::uint32_t>(got);
  r.ax = static_cast<std::uint16_t>(got);
  succeed(r);
}

// 40h: BX handle, CX bytes, DS:DX data -> AX bytes written.
void Dos::write(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(r, dos_error::kInvalidHandle);
  if (h->kind == Kind::File) return fail(r, dos_error::kAccessDenied);  // files are open for reading only
  std::uint32_t linear = 0;
  if (!bufferInMemory(r.ds, r.dx, r.cx, linear)) return fail(r, dos_error::kAccessDenied);
  auto bytes = m_.memory().span(linear, r.cx);
  writeConsole(h->kind, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  r.ax = r.cx;
  succeed(r);
}

// 42h: BX handle, AL origin (0 start, 1 current, 2 end), CX:DX offset (signed
// from the current position or the end) -> DX:AX the new position. A position
// before the start or past 4 GB is refused and the position stays.
void Dos::seek(Regs& r) {
  Handle* h = handle(r.bx);
  if (!h) return fail(r, dos_error::kInvalidHandle);
  if (r.al() > 2) return fail(r, dos_error::kInvalidFunction);
  const std::uint32_t raw = (std::uint32_t{r.cx} << 16) | r.dx;
  std::int64_t target = 0;
  if (h->kind == Kind::File) {
    switch (r.al()) {
      case 0:
        target = raw;
        break;
      case 1:
        target = std::int64_t{h->position} + static_cast<std::int32_t>(raw);
        break;
      default: {
        struct stat st {};
        if (h->memory) {
          st.st_size = static_cast<off_t>(h->memory->size());
        } else if (::fstat(h->fd, &st) != 0) {
          return fail(r, dos_error::kAccessDenied);
        }
        target = std::int64_t{st.st_size} + static_cast<std::int32_t>(raw);
      }
    }
    if (target < 0 || target > 0xFFFFFFFFll) return fail(r, dos_error::kSeekError);
    h->position = static_cast<std::uint32_t>(target);
  }
  // Devices have no position: they stay at 0.
  r.dx = static_cast<std::uint16_t>(target >> 16);
  r.ax = static_cast<std::uint16_t>(target);
  succeed(r);
}

}  // namespace zv
