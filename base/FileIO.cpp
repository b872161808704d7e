#include "base/FileIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Hash.h"

namespace base {

namespace {

void setError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::mutex gFaultLock;
std::optional<FileFault> gFault;
std::atomic<bool> gFaultArmed{false};

// The armed fault of this kind for this path, if any.
std::optional<FileFault> faultFor(FileFault::Kind kind, const std::filesystem::path& path) {
    if (!gFaultArmed.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(gFaultLock);
    if (!gFault || gFault->kind != kind || gFault->path != path) return std::nullopt;
    return gFault;
}

// Reads go through a buffer of this size.
constexpr size_t kReadPiece = size_t{1} << 16;

// The read of mapped bytes running on this thread, if any. Initial-exec, so
// that the signal handler finds it without the dynamic loader allocating it.
thread_local sigjmp_buf* tMappedRead __attribute__((tls_model("initial-exec"))) = nullptr;

struct sigaction gPreviousBusAction {};

void onBusError(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* read = tMappedRead) siglongjmp(*read, 1);
    // Not ours: whoever handled the signal before, or the default action.
    const struct sigaction& previous = gPreviousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // A fault happens again when the instruction is retried on return, now
    // with the default action; a signal that was sent is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    if (!info || info->si_code <= 0) ::raise(sig);
}

void installBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPreviousBusAction);
    });
}

}  // namespace

MappedBytes::~MappedBytes() { unmap(); }

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        base_ = std::exchange(other.base_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedBytes::unmap() noexcept {
    if (base_) ::munmap(base_, mapped_);
    base_ = nullptr;
    mapped_ = 0;
}

namespace {
uintptr_t pageBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<uintptr_t>(page > 0 ? page : 4096);
}
}  // namespace

void MappedBytes::willRead(size_t from, size_t count) const {
    if (from >= size_ || count == 0) return;
    count = std::min(count, size_ - from);
    const uintptr_t page = pageBytes();
    const uintptr_t first = reinterpret_cast<uintptr_t>(data_ + from) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(data_ + from + count);
    // Pages past the end of a file cut short are left out with an error;
    // reading them then fails the read as it should.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ);
}

void MappedBytes::doneBefore(size_t end) const {
    if (!base_) return;
    end = std::min(end, size_);
    const uintptr_t page = pageBytes();
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_);
    const uintptr_t last = reinterpret_cast<uintptr_t>(data_ + end) & ~(page - 1);
    if (last > start) ::madvise(base_, last - start, MADV_DONTNEED);
}

bool readMapped(const std::function<void()>& read) {
    installBusHandler();
    sigjmp_buf here;
    sigjmp_buf* const outer = tMappedRead;
    // The signal mask is saved with the jump point: the handler runs with
    // SIGBUS blocked, and jumping out of it must unblock it again.
    if (sigsetjmp(here, 1) != 0) {
        tMappedRead = outer;
        return false;
    }
    tMappedRead = &here;
    try {
        read();
    } catch (...) {
        tMappedRead = outer;
        throw;
    }
    tMappedRead = outer;
    return true;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, std::error_code& error) {
    return openAs(path, false, error);
}

std::optional<ReadOnlyFile> ReadOnlyFile::openRegular(const std::filesystem::path& path, std::error_code& error) {
    return openAs(path, true, error);
}

std::optional<ReadOnlyFile> ReadOnlyFile::openAs(const std::filesystem::path& path, bool regularOnly,
                                                 std::error_code& error) {
    // O_NONBLOCK makes opening a pipe return at once (it changes nothing for
    // regular files); fstat then turns the pipe away.
    if (const auto fault = faultFor(FileFault::Kind::openForReading, path)) {
        error = std::error_code(fault->error, std::generic_category());
        return std::nullopt;
    }
    const int flags = O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK | O_NOCTTY : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = lastError();
        return std::nullopt;
    }
    ReadOnlyFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    if (regularOnly && !S_ISREG(st.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);  // errors while closing a read-only file change nothing
}

std::optional<uint64_t> ReadOnlyFile::size(std::error_code& error) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::optional<std::string> ReadOnlyFile::read(uint64_t offset, uint64_t count, std::error_code& error) const {
    constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    std::string out;
    if (offset >= kMaxOffset) return out;
    count = std::min(count, kMaxOffset - offset);
    // Room for what the file says it holds. Beyond that the string grows
    // with what arrives, so a file that does not know its size (or grows)
    // costs memory only for what it really has.
    std::error_code sizeError;
    const uint64_t known = size(sizeError).value_or(0);
    const uint64_t expected = known > offset ? std::min(count, known - offset) : 0;
    if (expected > out.max_size()) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return std::nullopt;
    }
    out.reserve(static_cast<size_t>(expected));
    // Through a small buffer rather than into a zero-filled string: the copy
    // out of a buffer in cache costs less than clearing the memory first.
    char piece[kReadPiece];
    uint64_t got = 0;
    while (got < count) {
        const uint64_t want = std::min<uint64_t>(sizeof piece, count - got);
        const ssize_t n = ::pread(fd_, piece, static_cast<size_t>(want), static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = lastError();
            return std::nullopt;
        }
        if (n == 0) break;
        if (out.size() > out.max_size() - static_cast<size_t>(n)) {
            error = std::make_error_code(std::errc::not_enough_memory);
            return std::nullopt;
        }
        out.append(piece, static_cast<size_t>(n));
        got += static_cast<uint64_t>(n);
    }
    return out;
}

std::optional<size_t> ReadOnlyFile::readInto(uint64_t offset, char* out, size_t size, std::error_code& error) const {
    constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset >= kMaxOffset) return size_t{0};
    size = static_cast<size_t>(std::min<uint64_t>(size, kMaxOffset - offset));
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = lastError();
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

std::optional<MappedBytes> ReadOnlyFile::map(uint64_t offset, size_t count, std::error_code& error) const {
    const std::optional<uint64_t> fileSize = size(error);
    if (!fileSize) return std::nullopt;
    if (offset > *fileSize || count > *fileSize - offset) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    if (count == 0) return MappedBytes();
    const long page = ::sysconf(_SC_PAGESIZE);
    const uint64_t start = offset - offset % static_cast<uint64_t>(page > 0 ? page : 4096);
    const auto lead = static_cast<size_t>(offset - start);
    void* base = ::mmap(nullptr, lead + count, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        error = lastError();
        return std::nullopt;
    }
    return MappedBytes(base, lead + count, static_cast<const unsigned char*>(base) + lead, count);
}

std::optional<std::string> readFile(const std::filesystem::path& path, uint64_t maxBytes, std::string* error) {
    std::error_code ec;
    auto file = ReadOnlyFile::open(path, ec);
    if (!file) {
        if (error) *error = "cannot open " + path.string() + ": " + ec.message();
        return std::nullopt;
    }
    const auto tooLarge = [&]() -> std::optional<std::string> {
        if (error) *error = path.string() + " is too large";
        return std::nullopt;
    };
    if (file->size(ec).value_or(0) > maxBytes) return tooLarge();
    // One byte more than allowed tells a file that grew past the limit (or
    // did not report its size) from one that fits.
    auto data = file->read(0, maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1, ec);
    if (!data) {
        if (error) *error = "cannot read " + path.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (data->size() > maxBytes) return tooLarge();
    return data;
}

void injectFileFault(std::optional<FileFault> fault) {
    std::lock_guard lock(gFaultLock);
    gFault = std::move(fault);
    gFaultArmed.store(gFault.has_value(), std::memory_order_release);
}

namespace {

// A temporary file of a write of the file named `name`: "." name "." the
// writer's process id "." six letters or digits ".tmp".
constexpr std::string_view kTemporarySuffix = ".tmp";

bool isTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    if (entry.size() < prefix.size() + 1 + 1 + 6 + kTemporarySuffix.size()) return false;
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    if (entry.compare(entry.size() - kTemporarySuffix.size(), kTemporarySuffix.size(), kTemporarySuffix) != 0)
        return false;
    const std::string_view middle(entry.data() + prefix.size(), entry.size() - prefix.size() - kTemporarySuffix.size());
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string_view::npos || middle.size() - dot - 1 != 6) return false;
    const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (size_t i = 0; i < dot; ++i)
        if (middle[i] < '0' || middle[i] > '9') return false;
    for (size_t i = dot + 1; i < middle.size(); ++i)
        if (!alnum(middle[i])) return false;
    return true;
}

// Removes what writes of `name` in `dir` left behind when their process died:
// a writer holds its temporary file locked until it is renamed, so one that
// can be locked has no live writer.
void removeStaleTemporaries(const std::filesystem::path& dir, const std::string& name) {
    // The folder's names are read as they are: a path object made of each
    // entry cost more than the rest of writing a small file.
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    const std::string prefix = "." + name + ".";
    for (int seen = 0; seen < 100000; ++seen) {
        const dirent* e = ::readdir(folder);
        if (!e) break;
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string entry(e->d_name);
        if (!isTemporaryOf(entry, name)) continue;
        const std::string full = (dir / entry).string();
        const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::lstat(full.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(full.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

// Makes the temporary file for a write of `name` in `dir`, locked; -1 with
// errno set when it cannot be made. A file removed by another writer's
// cleaning between its creation and its lock is made anew.
int createLockedTemporary(const std::filesystem::path& dir, const std::string& name, std::string& tmpl) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        tmpl = (dir / ("." + name + "." + std::to_string(::getpid()) + ".XXXXXX" + std::string(kTemporarySuffix)))
                   .string();
        const int fd = ::mkstemps(tmpl.data(), static_cast<int>(kTemporarySuffix.size()));
        if (fd < 0) return -1;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(tmpl.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::filesystem::path writeTargetOf(const std::filesystem::path& path, std::error_code* code) {
    std::filesystem::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
        target.resize(static_cast<size_t>(n));
        const std::filesystem::path next(target);
        at = next.is_absolute() || !at.has_parent_path() ? next : at.parent_path() / next;
    }
    if (code) *code = std::error_code(ELOOP, std::generic_category());
    return at;
}

bool isReadOnlyFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Without any write bit a file is meant to stay as it is, also for root,
    // whom the system would let write it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                         std::error_code* code, Flush flush) {
    return writeFileAtomically(
        path, [&](const std::function<void(std::string_view)>& write) { write(bytes); }, error, code, flush);
}

namespace {
// Thrown through a producer once a piece could not be written.
struct PieceNotWritten {};
}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, const ByteProducer& produce, std::string* error,
                         std::error_code* code, Flush flush, uint64_t* writtenOut) {
    const auto fail = [&](const std::string& what) {
        if (code) *code = lastError();
        setError(error, what);
        return false;
    };
    // Through a symbolic link the file it names is written, in its own
    // folder, and the link stays a link.
    std::error_code loop;
    const std::filesystem::path target = writeTargetOf(path, &loop);
    if (loop) {
        errno = loop.value();
        return fail("cannot resolve " + path.string());
    }
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacing && isReadOnlyFile(target)) {
        errno = EACCES;
        return fail("cannot replace the read-only file " + target.string());
    }
    std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string name = target.filename().string();
    removeStaleTemporaries(dir, name);
    std::string tmpl;
    int fd = -1;
    if (const auto fault = faultFor(FileFault::Kind::create, path))
        errno = fault->error;
    else
        fd = createLockedTemporary(dir, name, tmpl);
    if (fd < 0) return fail("cannot create a temporary file in " + dir.string());
    const auto failAndRemove = [&](const std::string& what) {
        const int reason = errno;
        ::unlink(tmpl.c_str());
        if (fd >= 0) ::close(fd);
        errno = reason;
        return fail(what);
    };
    const std::optional<FileFault> writeFault = faultFor(FileFault::Kind::write, path);
    const std::optional<FileFault> killFault = faultFor(FileFault::Kind::kill, path);
    uint64_t written = 0;
    // Why the piece that failed did, and what failed.
    int pieceErrno = 0;
    std::string pieceFailure;
    const auto writePiece = [&](std::string_view bytes) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            size_t piece = left;
            for (const auto& fault : {writeFault, killFault}) {
                if (!fault) continue;
                if (written >= fault->atByte) {
                    if (fault->kind == FileFault::Kind::kill) ::raise(SIGKILL);
                    pieceErrno = fault->error;
                    pieceFailure = "cannot write " + tmpl;
                    throw PieceNotWritten{};
                }
                piece = static_cast<size_t>(std::min<uint64_t>(piece, fault->atByte - written));
            }
            ssize_t n = ::write(fd, p, piece);
            if (n < 0) {
                if (errno == EINTR) continue;
                pieceErrno = errno;
                pieceFailure = "cannot write " + tmpl;
                throw PieceNotWritten{};
            }
            p += n;
            left -= static_cast<size_t>(n);
            written += static_cast<uint64_t>(n);
        }
    };
    try {
        produce(writePiece);
    } catch (const PieceNotWritten&) {
        errno = pieceErrno;
        return failAndRemove(pieceFailure);
    } catch (...) {
        const int reason = errno;
        ::unlink(tmpl.c_str());
        ::close(fd);
        errno = reason;
        throw;
    }
    if (writtenOut) *writtenOut = written;
    if (replacing) {
        // The replaced file's owner, group and mode carry over. Owner and group
        // first: changing them may clear set-id bits the mode then restores.
        // Where the process may not give the file away it keeps at least the
        // group, if the user is among its members.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
            (void)ignored;
        }
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        // mkstemp creates the file readable by the owner only; a new file gets the usual mode.
        ::fchmod(fd, 0644);
    }
    if (flush == Flush::toDisk && ::fsync(fd) != 0) return failAndRemove("cannot flush " + tmpl);
    if (killFault) ::raise(SIGKILL);
    if (const auto fault = faultFor(FileFault::Kind::rename, path)) {
        errno = fault->error;
        return failAndRemove("cannot replace " + target.string());
    }
    if (flush == Flush::none && replacing) {
        // Swapped, not renamed over: renaming over a file makes the file
        // system start writing the new bytes out at once (its guard for
        // writers that do not flush), the very wait Flush::none leaves out,
        // and on a disk that discards freed blocks at once the next
        // replacement then waits for the discard of those blocks. The old
        // file, now under the temporary name, goes right after; a writer
        // that dies between the two leaves it as a stale temporary file,
        // which the next write removes. Where the file system cannot swap,
        // the rename below replaces the file.
        if (::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            if (::unlink(tmpl.c_str()) == 0 || errno == ENOENT) {
                ::close(fd);
                return true;
            }
            // What was swapped out is no file (a folder put there since):
            // it goes back, and the rename fails as it fails over a folder.
            ::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        }
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) return failAndRemove("cannot replace " + target.string());
    // The lock goes with the descriptor, once the temporary name is gone.
    ::close(fd);
    // The rename itself reaches the disk with the folder.
    if (flush == Flush::none) return true;
    if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

namespace {

// A file time in nanoseconds since the epoch.
int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

std::optional<FileStamp> stampFile(const std::filesystem::path& path, std::string_view bytes) {
    return stampFile(path, fnv1a64(bytes));
}

std::optional<FileStamp> stampFile(const std::filesystem::path& path, uint64_t contentHash) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.contentHash = contentHash;
    return stamp;
}

std::optional<FileIdentity> identifyFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.modifiedNs = nanoseconds(st.st_mtim);
    id.changedNs = nanoseconds(st.st_ctim);
    return id;
}

bool changedSince(const std::filesystem::path& path, const FileStamp& stamp, uint64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const int64_t modified = nanoseconds(st.st_mtim);
    if (static_cast<uint64_t>(st.st_size) == stamp.size && modified == stamp.modifiedNs) return false;
    // Touched or copied back unchanged is not a change; only the bytes tell.
    if (static_cast<uint64_t>(st.st_size) != stamp.size) return true;
    const std::optional<std::string> now = readFile(path, maxBytes);
    return !now || fnv1a64(*now) != stamp.contentHash;
}

}  // namespace base
