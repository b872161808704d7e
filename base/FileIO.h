#pragma once
// Reading files, whole or in bounded pieces, and crash-safe writes. Every file
// the program reads itself goes through here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace base {

// Bytes of a file mapped read-only, unmapped with their owner. Move-only.
// Touching them once the file has been cut short below them raises SIGBUS:
// read them inside readMapped, which turns that into a failed read.
class MappedBytes {
public:
    MappedBytes() = default;
    ~MappedBytes();
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

    // Bytes [from, from + count) are about to be read: their pages are mapped
    // in one call instead of a fault every few pages.
    void willRead(size_t from, size_t count) const;
    // Bytes before `end` are not read again: the whole pages among them are
    // dropped from the mapping (a later read would map them anew), so that
    // what is mapped of a large file stays small while it is read through.
    void doneBefore(size_t end) const;

private:
    friend class ReadOnlyFile;
    MappedBytes(void* base, size_t mapped, const unsigned char* data, size_t size)
        : base_(base), mapped_(mapped), data_(data), size_(size) {}
    void unmap() noexcept;

    void* base_ = nullptr;  // the mapping, which starts at a page boundary
    size_t mapped_ = 0;
    const unsigned char* data_ = nullptr;  // the bytes asked for, inside it
    size_t size_ = 0;
};

// Runs `read`, which touches MappedBytes, and says whether it ran to its end:
// false when a page it touched lay past the end of its file (SIGBUS), the rest
// of `read` then skipped. Everything `read` leaves unfinished at that point
// is simply abandoned, so between here and its touches of the mapping it must
// own nothing that a destructor would release: it writes into memory its
// caller owns. SIGBUS outside such a read goes where it went before.
bool readMapped(const std::function<void()>& read);

// A file opened for reading. Reads name their offset, so one open file serves
// reads anywhere in it, in any order.
class ReadOnlyFile {
public:
    // Nothing (and the reason in error) when the file cannot be opened or is a
    // folder, which opens for reading but holds no bytes.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path, std::error_code& error);
    // As open, but anything other than a regular file fails at once: a pipe
    // would wait for a writer and a device may never answer, so a path that
    // came from outside and should name a file opens this way.
    static std::optional<ReadOnlyFile> openRegular(const std::filesystem::path& path, std::error_code& error);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // The size the file has now (0 for files such as those of /proc that
    // only know their length once read).
    std::optional<uint64_t> size(std::error_code& error) const;

    // Up to count bytes from offset; fewer only where the file ends (none from
    // an offset at or past its end). Memory grows with what is read, not with
    // count, so a caller may ask for "everything up to a limit".
    std::optional<std::string> read(uint64_t offset, uint64_t count, std::error_code& error) const;
    // Up to size bytes from offset into out, which the caller keeps from one
    // read to the next; the count read, fewer only where the file ends.
    std::optional<size_t> readInto(uint64_t offset, char* out, size_t size, std::error_code& error) const;
    // count bytes from offset mapped read-only; nothing (the reason in error)
    // for a range that does not lie inside the file as it is now, or when the
    // system refuses.
    std::optional<MappedBytes> map(uint64_t offset, size_t count, std::error_code& error) const;

private:
    explicit ReadOnlyFile(int fd) : fd_(fd) {}
    static std::optional<ReadOnlyFile> openAs(const std::filesystem::path& path, bool regularOnly,
                                              std::error_code& error);
    int fd_ = -1;
};

// The file's bytes, or nothing (with a reason in *error) when it cannot be read
// or is larger than maxBytes.
std::optional<std::string> readFile(const std::filesystem::path& path, uint64_t maxBytes = UINT64_MAX,
                                    std::string* error = nullptr);

// Whether a replacing write waits for its bytes to reach the disk before the
// rename and for the rename to reach it after: a workspace or a setting must
// survive a power cut; a file that can be made again from its source (an
// export of a batch conversion) needs only never to be seen torn.
enum class Flush { toDisk, none };

// Writes the bytes to a temporary file beside the target, flushes it to disk
// (unless told Flush::none) and renames it over the target, so the target
// holds either its old or its new content, never a torn mix. On failure the target is left untouched; the
// system's reason goes to *code for callers that tell the user in their words.
//
// Through a symbolic link the file the link names is written (in that file's
// folder) and the link stays. A file the user may not write (isReadOnlyFile)
// is not replaced: the write fails with EACCES. A replaced file keeps its
// mode, and its owner and group where the process may set them; a new file
// gets 0644. The temporary file is named "." + the target's name + "." + the
// writer's process id + "." + six letters + ".tmp" and is locked (flock) while
// it exists; each write first removes those of the same target that no live
// writer holds, which a write killed half-way leaves.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                         std::error_code* code = nullptr, Flush flush = Flush::toDisk);

// The bytes of a replacing write as `produce` makes them: it hands them on
// to the function it is given, in as many pieces as it likes.
using ByteProducer = std::function<void(const std::function<void(std::string_view)>& write)>;

// As writeFileAtomically, with the bytes coming from produce as it writes
// them, so that a file far larger than what should be held at once is never
// whole in memory. Once a piece fails to be written the rest of produce is
// cut short (it must leave nothing behind it that unwinding would not
// release). produce may give up by throwing: the write is abandoned, the
// target untouched, and the exception passes on. *written receives the
// number of bytes written.
bool writeFileAtomically(const std::filesystem::path& path, const ByteProducer& produce, std::string* error,
                         std::error_code* code = nullptr, Flush flush = Flush::toDisk, uint64_t* written = nullptr);

// The file a write of path puts its bytes in: path with every symbolic link
// followed (a dangling one to the file it would name). After 40 links the
// path reached so far, and ELOOP in *code.
std::filesystem::path writeTargetOf(const std::filesystem::path& path, std::error_code* code = nullptr);

// Whether path (links followed) is an existing regular file that may not be
// written: the user lacks write permission, or it has no write bit at all,
// which also keeps root, whom the system lets write anything, from replacing it.
bool isReadOnlyFile(const std::filesystem::path& path);

// What a file was when this program last read or wrote it, to tell later
// whether something else has written it since.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;    // modification time, ns since the epoch
    uint64_t contentHash = 0;  // fnv1a64 of the bytes
    bool operator==(const FileStamp&) const = default;
};
// The stamp of bytes just read from or written to path: the file's size and
// time as they are now and the hash of the bytes. Nothing when the file
// cannot be examined.
std::optional<FileStamp> stampFile(const std::filesystem::path& path, std::string_view bytes);
// The same, from the hash of the bytes (fnv1a64, as Fnv1a64 gives it when
// fed them in pieces).
std::optional<FileStamp> stampFile(const std::filesystem::path& path, uint64_t contentHash);
// Whether the file at path now holds other bytes than the stamped ones. Size
// and time unchanged: not changed. Same size, other time: its bytes (read up
// to maxBytes; a file past that or unreadable counts as changed) are hashed
// and compared. A file that is gone holds nothing that a write would lose:
// not changed.
bool changedSince(const std::filesystem::path& path, const FileStamp& stamp, uint64_t maxBytes = UINT64_MAX);

// Which file a path names and the state it is in. Two identities taken at
// different times are equal when nothing has replaced or written the file in
// between, to the resolution of the file system's clock.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;  // the inode's change time, which no one can set back
    bool operator==(const FileIdentity&) const = default;
};
// Nothing when the file cannot be examined.
std::optional<FileIdentity> identifyFile(const std::filesystem::path& path);

// A failure made to happen in the file operations above, for tests: they run
// as root, where no file is unreadable and no folder read-only, and a full
// disk or a crash half-way through a write cannot be had on demand.
struct FileFault {
    enum class Kind {
        openForReading,  // opening `path` for reading fails with `error`
        create,          // the temporary file for a write of `path` cannot be made (`error`)
        write,           // writing `path` fails with `error` once `atByte` bytes of it are written
        rename,          // putting the written file in the place of `path` fails with `error`
        kill,            // the process is killed once `atByte` bytes of `path` are written; at or
                         // past the size, after the last byte and before the rename
    };
    Kind kind = Kind::openForReading;
    std::filesystem::path path;
    uint64_t atByte = 0;
    int error = 5;  // EIO
};
// Arms the fault (nothing clears it); it applies to the given path only.
void injectFileFault(std::optional<FileFault> fault);

}  // namespace base
