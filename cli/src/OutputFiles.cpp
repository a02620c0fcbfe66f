#include "OutputFiles.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shapetrace/Errors.h"

namespace shapetrace::cli {

namespace fs = std::filesystem;

TStagedOutputs::~TStagedOutputs() {
    for (const TEntry& e : entries_) {
        std::error_code ec;
        fs::remove(e.Temp, ec);
    }
}

std::string TStagedOutputs::Stage(const std::string& target) {
    static unsigned counter = 0;
    const fs::path path(target);
    std::string name(1, '.');
    name += path.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(++counter);
    name += ".tmp";
    name += path.extension().string();
    const std::string temp = (path.parent_path() / name).string();
    entries_.push_back({temp, target});
    return temp;
}

void TStagedOutputs::StageText(const std::string& target, const std::string& text) {
    const std::string temp = Stage(target);
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) throw EFOpenError(target);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw EFOpenError(target);
}

void TStagedOutputs::Commit() {
    while (!entries_.empty()) {
        const TEntry e = entries_.front();
        std::error_code ec;
        fs::rename(e.Temp, e.Target, ec);
        if (ec) throw EFOpenError(e.Target);
        entries_.erase(entries_.begin());
    }
}

}  // namespace shapetrace::cli
