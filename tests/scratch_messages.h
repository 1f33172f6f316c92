// A scratch current directory holding a message file of one record, so that
// every message the countdown loads is that record.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/message_file.h"

namespace tw::test {

class ScratchMessages {
public:
    explicit ScratchMessages(const std::vector<std::string>& lines) {
        // The process id keeps test processes running side by side apart. Two objects alive in one
        // process would share the directory, so keep one at a time.
        dir_ =
            std::filesystem::path(testing::TempDir()) / ("countdown-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::string bytes(kRecordMarker);
        for (const auto& line : lines) {
            for (char c : line + "\r\n") {
                bytes += static_cast<char>(encode_text_byte(static_cast<std::uint8_t>(c)));
            }
        }
        bytes += static_cast<char>(encode_text_byte(13));
        bytes += static_cast<char>(encode_text_byte(10));
        bytes += std::string(100, kPaddingByte);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything loads it.
        std::ofstream(dir_ / kMessageFileName, std::ios::binary) << bytes;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~ScratchMessages() {
        // Go back first: the scratch directory should not be the current one while it is being
        // removed.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

}  // namespace tw::test
