#pragma once
// Writing a file so that readers see the old file or the whole new one,
// never a part: the bytes go to a temporary file next to the target, are
// flushed to the device, and the temporary is renamed over the target.
#include <string>
#include <string_view>

namespace shapetrace {

class TTemporaryFile {
public:
    // Creates a fresh, empty file in target's folder, named
    // ".shapetrace-XXXXXXXXXXXX.tmp" whatever target's name (so a target of
    // the longest legal name still has a temporary). Names are bytes as the
    // system gives them. Raises EFOpenError(target, reason).
    explicit TTemporaryFile(std::string target);
    // Removes the temporary unless it was committed.
    ~TTemporaryFile();
    TTemporaryFile(TTemporaryFile&& other) noexcept;
    TTemporaryFile& operator=(TTemporaryFile&& other) noexcept;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // Writes every byte, flushes them to the device and closes the file.
    // Raises EFOpenError(target, reason) when any step fails ("No space
    // left on device", "File too large", "Disk quota exceeded").
    void Write(std::string_view bytes);
    // Renames the written temporary over the target. Raises
    // EFOpenError(target, reason).
    void Commit();

    const std::string& Target() const { return target_; }
    const std::string& Path() const { return path_; }

    // Checks, without touching target, that it can be replaced: its folder
    // exists and takes a new file, its name is not too long for the file
    // system and it is not a folder. Raises EFOpenError(target, reason).
    static void CheckReplaceable(const std::string& target);

    // Removes the temporaries of this kind in folder that no living writer
    // holds (a writer holds its temporary locked until it is renamed or
    // removed) and that are older than kStaleAfterSeconds: those of a run
    // that was killed. Returns how many were removed; failures are ignored.
    static int RemoveStale(const std::string& folder);
    static constexpr int kStaleAfterSeconds = 10;

private:
    void Discard() noexcept;
    void ReleaseLock() noexcept;

    std::string target_, path_;
    int fd_ = -1;
    int lockFd_ = -1;  // holds the temporary's lock until it is renamed or removed
    bool committed_ = false;
};

}  // namespace shapetrace
